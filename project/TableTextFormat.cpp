#include "project/TableTextFormat.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vellamora::table_text {
namespace {

constexpr char kSeparator = ';';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The escape letter a character is written with, or 0 when it is written as it is.
char EscapeLetter(char c) {
  switch (c) {
    case '\\': return '\\';
    case '"': return '"';
    case '\r': return 'r';
    case '\n': return 'n';
    case '\t': return 't';
    case kSeparator: return kSeparator;
    default: return 0;
  }
}

// Whether the writer writes the letter after a backslash.
bool EscapeLetterOf(char letter) {
  return letter == '\\' || letter == '"' || letter == 'r' || letter == 'n' || letter == 't' || letter == kSeparator;
}

// The character of a one-letter escape, or 0 when the letter is none.
char DecodedEscape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '?': return '?';
    case '\\': return '\\';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

// Counts the bytes it is given, in place of a line.
struct ByteCount {
  std::size_t bytes = 0;
  ByteCount& operator+=(char) {
    ++bytes;
    return *this;
  }
  ByteCount& operator+=(std::string_view text) {
    bytes += text.size();
    return *this;
  }
};

// One value as the table file writes it: the writer and the count of what it writes.
template <typename Line>
void WriteValue(Line& line, std::string_view value) {
  line += '"';
  for (char c : value) {
    if (const char letter = EscapeLetter(c)) {
      line += '\\';
      line += letter;
    } else {
      line += c;
    }
  }
  line += '"';
}

}  // namespace

void AppendValue(std::string& line, std::string_view value) { WriteValue(line, value); }

std::size_t WrittenValueBytes(std::string_view value) {
  ByteCount count;
  WriteValue(count, value);
  return count.bytes;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > start) lines.push_back(text.substr(start, stop - start));
    start = stop;
    while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
  }
  return lines;
}

std::vector<std::string_view> SplitFields(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  std::size_t pendingEmpty = 0;  // separators seen since the last field
  bool anyField = false;
  while (i < line.size()) {
    if (separators.find(line[i]) != std::string_view::npos) {
      ++pendingEmpty;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && separators.find(line[i]) == std::string_view::npos)
      i += (line[i] == '\\' && i + 1 < line.size()) ? 2 : 1;
    if (anyField)
      for (std::size_t n = 1; n < pendingEmpty; ++n) fields.emplace_back();
    fields.push_back(line.substr(start, i - start));
    anyField = true;
    pendingEmpty = 0;
  }
  return fields;
}

std::string DecodeField(std::string_view field, std::string_view separators) {
  std::size_t i = field.find_first_not_of(" \t");
  if (i == std::string_view::npos || (field[i] != '"' && field[i] != '\'')) return std::string(field);
  const char quote = field[i++];
  std::string value;
  while (i < field.size() && field[i] != quote) {
    if (field[i] != '\\' || i + 1 >= field.size()) {
      value += field[i++];
      continue;
    }
    const char escaped = field[i + 1];
    if (const char decoded = DecodedEscape(escaped)) {
      value += decoded;
      i += 2;
      continue;
    }
    if (escaped == kSeparator || separators.find(escaped) != std::string_view::npos) {
      value += escaped;
      i += 2;
      continue;
    }
    // A backslash before anything else: its digits are copied, or after a
    // backslash already decoded they give the character of that code, as the
    // reader has always done.
    std::size_t end = i + 1;
    unsigned code = 0;
    while (end < field.size() && IsDigit(field[end])) code = (code * 10 + (field[end++] - '0')) % 256;
    if (!value.empty() && value.back() == '\\')
      value += static_cast<char>(code);
    else
      value.append(field.substr(i + 1, end - i - 1));
    i = end;
  }
  return value;
}

bool IsWrittenTableText(std::string_view text, bool builtTable) {
  bool escapedQuote = false;
  std::optional<std::size_t> namesSeparators;
  // Line by line, without a list of them: the text may be as large as a table file.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // The reader passes over empty lines.
    if (line.empty()) continue;
    // A spreadsheet writes an empty first value as nothing, and the table
    // file's reader would then take the second for the first.
    if (line.front() != '"') return false;
    std::size_t separators = 0;
    for (std::size_t i = 0; i < line.size();) {
      // One value: between quotes, or nothing (an empty one of an earlier writer).
      if (line[i] == '"') {
        for (++i;; ++i) {
          if (i >= line.size()) return false;
          const char c = line[i];
          if (c == '"') break;
          if (c == kSeparator || c == '\t') return false;
          if (c != '\\') continue;
          const char letter = ++i < line.size() ? line[i] : '\0';
          if (letter == '"')
            escapedQuote = escapedQuote || (i + 1 < line.size() && line[i + 1] != '"');
          else if (!EscapeLetterOf(letter))
            return false;
        }
        ++i;
      }
      if (i < line.size()) {
        if (line[i++] != kSeparator) return false;
        ++separators;
      }
    }
    if (!namesSeparators)
      namesSeparators = separators;
    else if (separators != *namesSeparators)
      return false;
  }
  return namesSeparators.has_value() && (escapedQuote || builtTable);
}

SeparatorStandIns::SeparatorStandIns(std::string_view text, std::string_view separators, bool utf8) : text_(text) {
  std::size_t i = 0;
  while (i < separators.size()) {
    const auto lead = static_cast<unsigned char>(separators[i]);
    if (!utf8 || lead < 0x80) {
      separators_ += separators[i++];
      continue;
    }
    std::size_t length = 1;
    while (i + length < separators.size() && (static_cast<unsigned char>(separators[i + length]) & 0xC0) == 0x80)
      ++length;
    const std::string sequence(separators.substr(i, length));
    i += length;
    // A control byte that neither the text nor the set holds yet.
    char standIn = 0;
    for (char c = 1; c < 0x20 && standIn == 0; ++c)
      if (c != '\t' && c != '\r' && c != '\n' && text_.find(c) == std::string::npos &&
          separators_.find(c) == std::string::npos)
        standIn = c;
    if (standIn == 0) continue;
    for (std::size_t at = text_.find(sequence); at != std::string::npos; at = text_.find(sequence, at + 1))
      text_.replace(at, sequence.size(), 1, standIn);
    separators_ += standIn;
    standIns_.emplace_back(standIn, sequence);
  }
}

std::string SeparatorStandIns::Restored(std::string value) const {
  for (const auto& [standIn, sequence] : standIns_)
    for (std::size_t at = value.find(standIn); at != std::string::npos; at = value.find(standIn, at + sequence.size()))
      value.replace(at, 1, sequence);
  return value;
}

}  // namespace vellamora::table_text
