// The records of a delimited text file as spreadsheet programs write it: what
// stands between the quotes of a value is its text, whatever separators, line
// breaks or backslashes it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/DelimitedTextReader.h"

namespace vellamora {
namespace {

using Records = std::vector<std::vector<std::string>>;

Records ReadAll(std::string_view text, const std::vector<std::string>& separators) {
  DelimitedTextReader reader(text, separators);
  Records records;
  // One vector serves every call and is copied into records each time, so values left over from a
  // longer record would show up in the next.
  std::vector<std::string> values;
  while (reader.NextRecord(values)) records.push_back(values);
  return records;
}

// A quote opens a quoted value only at the value's start, blanks aside; after the closing quote
// the rest is plain text, so "a"b"c" gives ab"c". An empty line gives no record, but a line
// holding just "" gives a record with one empty value.
TEST(DelimitedTextReader, ReadsValuesAsSpreadsheetProgramsWriteThem) {
  const std::vector<std::string> semicolon{";"};
  const struct {
    const char* name;
    // Some literals are split after a hex escape because a following b or c is itself a hex digit
    // and would be read as part of the escape.
    std::string text;
    std::vector<std::string> separators;
    Records records;
  } cases[] = {
      // clang-format off
      {"plain values, CR LF and LF, empty lines give no record", "a;b\r\n\r\nc;d\n\ne;f", semicolon,
       {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"every separator separates, at the ends too", ";a;;b;", semicolon, {{"", "a", "", "b", ""}}},
      {"quoted separators, line breaks and doubled quotes", "\"a;b\";\"1\r\n2\";\"say \"\"hi\"\"\"\r\nx", semicolon,
       {{"a;b", "1\r\n2", "say \"hi\""}, {"x"}}},
      {"a backslash is a backslash", "\"C:\\temp\\new\";\"D:\\\";E:\\;\\\"", semicolon,
       {{"C:\\temp\\new", "D:\\", "E:\\", "\\\""}}},
      {"an empty quoted value", "\"\";\"\"\r\n\"\"", semicolon, {{"", ""}, {""}}},
      {"blanks before a quote go, an unquoted value keeps its own", "  \"a\" ;  b ", semicolon, {{"a ", "  b "}}},
      {"a quote inside an unquoted value, an apostrophe", "5\" disk;O'Brien;'x;y'", semicolon,
       {{"5\" disk", "O'Brien", "'x", "y'"}}},
      {"text after the closing quote is kept", "\"a\"b\"c\";d", semicolon, {{"ab\"c\"", "d"}}},
      {"a quote left open takes the rest", "a;\"open\r\nb;c\r\n", semicolon, {{"a", "open\r\nb;c\r\n"}}},
      {"a tab as separator is no blank", "\t\"a\tb\"\tc", {"\t"}, {{"", "a\tb", "c"}}},
      {"a set of separators", "a,b;c", {";", ","}, {{"a", "b", "c"}}},
      {"a separator of two bytes, its first byte alone is text", "a\xC2\xA6" "b\xC2\xA7" "c", {"\xC2\xA6"},
       {{"a", "b\xC2\xA7" "c"}}},
      {"nothing", "", semicolon, {}},
      {"line ends only", "\r\n\n", semicolon, {}},
      // clang-format on
  };
  // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.text, c.separators), c.records) << c.name;
}

}  // namespace
}  // namespace vellamora
