#pragma once
// The attributes of one HTML tag, and the search for the next tag of a name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HtmlTagAttributes {
 public:
  // Appends a pair; the name is kept with A to Z lower-cased.
  void Add(std::wstring_view name, std::wstring_view value);
  // The value of the first attribute of that name (A to Z lower-cased before
  // comparing), or null.
  const std::wstring* Find(std::wstring_view name) const;

  // In the order found; values as written, without their quotes.
  std::vector<std::wstring> names;
  std::vector<std::wstring> values;
  // Where the tag's "<" and each value stand in the text FindHtmlTag searched.
  std::size_t start = 0;
  std::vector<std::size_t> valueStarts;
};

// The next tag "<" + name (letter case ignored) at or after the position, with
// its attributes; the position moves one past the tag's ">" (the end of the
// text when it has none). None, with the position left alone, when there is
// no such tag.
std::optional<HtmlTagAttributes> FindHtmlTag(std::wstring_view text, std::wstring_view tagName, std::int64_t& position);
