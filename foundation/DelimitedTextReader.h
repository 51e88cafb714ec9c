#pragma once
// A delimited text file the user brings, as spreadsheet programs write one:
// values between separators, a record per line. A value whose first character
// after blanks is a double quote runs to the quote that closes it, separators
// and line breaks included; "" inside it is one quote; anything between the
// closing quote and the next separator is kept after it. A backslash is a
// backslash. A quote left open runs to the end of the text: nothing is lost.
// Empty lines give no record. The table files the program writes have rules
// of their own (backslash escapes, see project/TableTextFormat.h), and are
// read by them wherever they come from.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

class DelimitedTextReader {
 public:
  // separators: each the bytes of one separator character in the text's code
  // page (several bytes for one outside ASCII in UTF-8); every one of them
  // ends a value.
  DelimitedTextReader(std::string_view text, std::vector<std::string> separators);

  // The next record's values, in the text's bytes; false when no record is left.
  bool NextRecord(std::vector<std::string>& values);

 private:
  // The length of the separator at the position, 0 when none stands there.
  std::size_t SeparatorAt(std::size_t at) const;
  void ReadValue(std::string& value);

  std::string_view text_;
  std::vector<std::string> separators_;
  // The bytes that may end an unquoted value: CR, LF and the separators' first bytes.
  std::string stops_;
  std::size_t at_ = 0;
};

}  // namespace vellamora
