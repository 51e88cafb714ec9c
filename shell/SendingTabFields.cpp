/*
 * Builds the field texts inserted into a message, translates menu commands into column and
 * variable indexes, and converts table rows to and from one line of text. A field name is made
 * first, with its prefix, and FieldText then wraps it.
 */
#include "shell/SendingTabFields.h"

namespace vellamora {
namespace {

constexpr BuiltInField kBuiltIns[] = {
    // clang-format off
    {32932, L"$Now"},        {32934, L"$Today"},     {32936, L"$Time"},          {32938, L"$Time.Min"},
    {32940, L"$Time.Hour"},  {32942, L"$Year"},      {32944, L"$Year.Month"},    {32946, L"$Year.Day"},
    {32948, L"$Year.FullDay"}, {32950, L"$DateShot"}, {32952, L"$DayOfWeek"},    {32954, L"$Subject"},
    {32956, L"$MyName"},     {32963, L"$MyEMail"},   {kInsertVariableByName, L""},
    // clang-format on
};

}  // namespace

std::span<const BuiltInField> BuiltInFields() { return kBuiltIns; }

// The name "$Now" becomes "{%$Now%}", and a column headed City, by way of ColumnFieldName,
// "{%!City%}".
std::wstring FieldText(std::wstring_view name) { return L"{%" + std::wstring(name) + L"%}"; }

std::wstring ColumnFieldName(std::wstring_view columnHeader) { return L"!" + std::wstring(columnHeader); }

std::wstring VariableFieldName(std::wstring_view variableName) { return L"$Var." + std::wstring(variableName); }

// The index counts from 0 and the range's end is excluded, so the last command served is the first
// plus kMaxColumnItems less one.
std::optional<int> ColumnOfCommand(int command) {
  if (command < kFirstColumnCommand || command >= kFirstColumnCommand + kMaxColumnItems) return std::nullopt;
  return command - kFirstColumnCommand;
}

std::optional<int> VariableOfCommand(int command) {
  if (command < kFirstVariableCommand || command >= kFirstVariableCommand + kMaxVariableItems) return std::nullopt;
  return command - kFirstVariableCommand;
}

std::wstring JoinRowText(const std::vector<std::wstring>& cells) {
  std::wstring text;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) text += L';';
    text += cells[i];
  }
  return text;
}

// Empty fields at the start or in the middle are kept, but a final semicolon adds none: "a;;b"
// gives three fields, "a;" gives one, and empty text gives none. A row whose last cell is empty
// therefore comes back from JoinRowText one cell shorter.
std::vector<std::wstring> SplitRowText(std::wstring_view text) {
  std::vector<std::wstring> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(L';', start);
    if (end == std::wstring_view::npos) {
      fields.emplace_back(text.substr(start));
      break;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace vellamora
