#pragma once
// What the sending tab's menus put into a message and onto the clipboard: the
// command numbers of the insert, row and resources menus, the fields each
// item inserts, and a recipient row as one line of text.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

// The columns submenu counts up from its first item, one command per column.
inline constexpr int kFirstColumnCommand = 35000;
inline constexpr int kMaxColumnItems = 500;
// The variables submenu has a range of its own below the columns', so that
// no variable item shares a command with a column item.
inline constexpr int kFirstVariableCommand = 34900;
inline constexpr int kMaxVariableItems = 17;
// The built-in values submenu: fifteen items, the last asks for a variable name.
inline constexpr int kInsertVariableByName = 32964;
// The row menu of the recipient list.
inline constexpr int kRowCopy = 33003;
inline constexpr int kRowDelete = 33004;
inline constexpr int kRowPaste = 33005;
// The resources menu lists at most this many files, from this command on.
inline constexpr int kFirstResourceCommand = 1330;
inline constexpr int kMaxResourceItems = 16;

struct BuiltInField {
  int command;
  std::wstring_view name;  // inserted between "{%" and "%}"; empty for the one asked for
};
// In menu order; item i takes text 78 + i of the window section "main".
std::span<const BuiltInField> BuiltInFields();
inline constexpr int kFirstBuiltInText = 78;

// "{%" name "%}".
std::wstring FieldText(std::wstring_view name);
std::wstring ColumnFieldName(std::wstring_view columnHeader);
std::wstring VariableFieldName(std::wstring_view variableName);

// The column or variable index a command of the insert menu stands for, or nothing.
std::optional<int> ColumnOfCommand(int command);
std::optional<int> VariableOfCommand(int command);

// A row copied from the list: its cells joined by ";", nothing quoted.
std::wstring JoinRowText(const std::vector<std::wstring>& cells);
// A pasted line split at ";": two neighbouring separators give an empty
// field, a separator at the very end adds none, and an empty text gives no field.
std::vector<std::wstring> SplitRowText(std::wstring_view text);

}  // namespace vellamora
