/*
 * Cuts a text into records and values in one forward pass. It keeps only a view of the text, which
 * must outlive the reader. NextRecord steps over line breaks and separators, and ReadValue stops
 * in front of them, so both move the one shared position.
 */
#include "foundation/DelimitedTextReader.h"

#include <utility>

namespace vellamora {

DelimitedTextReader::DelimitedTextReader(std::string_view text, std::vector<std::string> separators)
    : text_(text), stops_("\r\n") {
  for (std::string& separator : separators) {
    // An empty separator has no first byte and would match everywhere.
    if (separator.empty()) continue;
    stops_ += separator.front();
    separators_.push_back(std::move(separator));
  }
}

std::size_t DelimitedTextReader::SeparatorAt(std::size_t at) const {
  for (const std::string& separator : separators_)
    if (text_.substr(at, separator.size()) == separator) return separator.size();
  return 0;
}

bool DelimitedTextReader::NextRecord(std::vector<std::string>& values) {
  values.clear();
  while (at_ < text_.size() && (text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
  if (at_ >= text_.size()) return false;
  for (;;) {
    // A value is added before looking for a separator, so "a;" gives "a" and an empty value.
    ReadValue(values.emplace_back());
    const std::size_t separator = at_ < text_.size() ? SeparatorAt(at_) : 0;
    if (separator == 0) return true;
    at_ += separator;
  }
}

void DelimitedTextReader::ReadValue(std::string& value) {
  // Blanks are skipped only to look for a quote; an unquoted value keeps them, and a tab that is a
  // separator is not skipped.
  std::size_t start = at_;
  while (start < text_.size() && (text_[start] == ' ' || text_[start] == '\t') && SeparatorAt(start) == 0) ++start;
  if (start < text_.size() && text_[start] == '"') {
    at_ = start + 1;
    for (;;) {
      const std::size_t quote = text_.find('"', at_);
      if (quote == std::string_view::npos) {
        // A quote left open: the rest of the text is the value.
        value.append(text_.substr(at_));
        at_ = text_.size();
        return;
      }
      value.append(text_.substr(at_, quote - at_));
      at_ = quote + 1;
      // A second quote directly behind is a literal one: "a""b"c gives a"bc.
      if (at_ >= text_.size() || text_[at_] != '"') break;
      value += '"';
      ++at_;
    }
  }
  // An unquoted value, or what follows a closing quote, as it stands.
  for (;;) {
    const std::size_t stop = text_.find_first_of(stops_, at_);
    const std::size_t end = stop == std::string_view::npos ? text_.size() : stop;
    value.append(text_.substr(at_, end - at_));
    at_ = end;
    if (at_ >= text_.size() || text_[at_] == '\r' || text_[at_] == '\n' || SeparatorAt(at_) != 0) return;
    // The first byte of a separator that does not stand there whole.
    value += text_[at_++];
  }
}

}  // namespace vellamora
