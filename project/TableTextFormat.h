#pragma once
// The table file: a line of column names, then one line per row; each value
// between double quotes, ";" between values, CR LF after every line, texts in
// the ANSI code page.
//
// Values are written with backslash escapes for the characters that would
// otherwise break the line apart: \\ \" \r \n \t and \; for the separator. The
// reader has always decoded backslash escapes inside quoted values, so older
// readers take every escaped value but one holding ";" the same way; and
// since older writers escaped nothing, the only files that read differently
// now are those whose values held a raw backslash right before a separator,
// which could never be read back as written anyway. An empty value is written
// as "", like any other: the reader takes separators at the start or end of a
// line for no field (as it does in the files users bring), so an empty value
// written as nothing there was lost, and with it, for a column name, the
// column and its values. Earlier versions wrote an empty value as nothing
// (after the first of a line); their files read as before.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellamora::table_text {

// What the table file writes between values, whatever separator the project's
// source file uses: a project reads its own table file back with this.
inline constexpr const char* kWrittenSeparator = ";";

// Appends one value (ANSI bytes) as the table file writes it: between double
// quotes, escaped; an empty value as "".
void AppendValue(std::string& line, std::string_view value);
// How many bytes AppendValue adds for the value.
std::size_t WrittenValueBytes(std::string_view value);

// The file's lines: split at every run of CR and LF, so empty lines vanish.
std::vector<std::string_view> SplitLines(std::string_view text);

// The raw fields of a line. Any character of the separator set splits, but not
// one escaped by a backslash. Between two fields, n separators in a row give
// n - 1 empty fields; separators at the start or end of a line give none.
std::vector<std::string_view> SplitFields(std::string_view line, std::string_view separators);

// A field's value: when its first character after blanks and tabs is a double
// quote or an apostrophe, the text up to the next unescaped one of the same
// kind with backslash escapes decoded; otherwise the field as it stands.
std::string DecodeField(std::string_view field, std::string_view separators);

// Whether a text the user brings is a table file this program wrote (the
// filtering's built table, a project's table file), which reads by these
// rules rather than by a spreadsheet program's. The two readings differ
// wherever a backslash stands between quotes, and spreadsheet files hold
// backslashes in their cells as users' data does (folders, "C:\temp\new",
// escaped notes, vCard values): the text is the program's only on proof.
//
// It must have the shape the writer gives every line: values between double
// quotes joined by ";", the first always written ("" when empty; an earlier
// writer left a later empty one out) and as many separators as the line of
// names; every backslash between quotes one of the writer's escapes (\\ \"
// \r \n \t \;), and no ";" or tab bare between them, since the writer escapes
// both. A spreadsheet's file may well have that shape too. The proof is an
// escaped quote followed by anything but the value's closing quote: a
// spreadsheet doubles a quote inside a value, and a single one ends it, so no
// spreadsheet program writes one there. Without it the text is the program's
// only when builtTable says something else has proved it so: the file is the
// one the open project's filtering writes its built table to. The bytes are
// in UTF-8 or an ANSI code page, without a byte-order mark.
bool IsWrittenTableText(std::string_view text, bool builtTable = false);

// A UTF-8 table text is split byte by byte like an ANSI one; a separator
// outside ASCII, several bytes there, stands in as one control byte that the
// text does not hold while its lines are split and its fields decoded, and
// comes back in the values. In any other code page, and for ASCII
// separators, nothing changes.
class SeparatorStandIns {
 public:
  SeparatorStandIns(std::string_view text, std::string_view separators, bool utf8);
  // The text and the separator set to split with.
  const std::string& Text() const { return text_; }
  const std::string& Separators() const { return separators_; }
  // A decoded value with the separators it held put back.
  std::string Restored(std::string value) const;

 private:
  std::string text_;
  std::string separators_;
  std::vector<std::pair<char, std::string>> standIns_;
};

}  // namespace vellamora::table_text
