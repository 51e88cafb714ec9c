/*
 * Converts between attribute text and numbers, and wraps the pugixml calls that build and save a
 * document. Reading goes through Text, whose empty result for an absent attribute the parser turns
 * into 0. Writing appends in call order without looking for an attribute of the same name.
 */
#include "project/ProjectXmlValues.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <limits>
#include <sstream>

#include "foundation/XmlDocumentPtr.h"
#include "platform/Utf8.h"

namespace vellamora::project_xml {
namespace {

// The text after leading white space, with its sign taken off.
std::wstring_view SkipBlanksAndSign(std::wstring_view text, bool& negative) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  return text.substr(i);
}

}  // namespace

std::int32_t ParseNumber(std::wstring_view text) {
  bool negative = false;
  text = SkipBlanksAndSign(text, negative);
  std::int64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + (c - L'0');
    // Stopping here keeps long digit runs from overflowing 64 bits: "99999999999" stops at
    // 9999999999 and is clamped below.
    if (value > std::int64_t{1} << 32) break;  // already beyond every 32-bit value
  }
  // The sign is applied before clamping so that "-2147483648" survives, its magnitude being one
  // above the largest positive value.
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

double ParseFraction(std::wstring_view text) {
  bool negative = false;
  // from_chars accepts neither leading white space nor a plus sign, so both must be taken off
  // first.
  text = SkipBlanksAndSign(text, negative);
  std::string ascii;
  for (wchar_t c : text) {
    // Without this stop, narrowing could turn another character into a digit: U+0131 would become
    // "1".
    if (c > 0x7F) break;
    ascii += static_cast<char>(c);
  }
  double value = 0;
  // from_chars reads with a point whatever the locale, and stops at the first other character.
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond a double: infinity or zero as the C library gives them, not 0 for "1e999".
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    // The copy ends where from_chars stopped, so strtod_l sees the same number, with the
    // terminator it needs.
    value = ::strtod_l(ascii.substr(0, static_cast<std::size_t>(result.ptr - ascii.data())).c_str(), nullptr, cLocale);
  } else if (result.ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

std::wstring FractionText(float value) {
  char buffer[64];
  // The float overload chooses the digits for single precision: 0.1f gives "0.1", where a double
  // would give 0.10000000149011612.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Utf8ToWide(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::string_view BaseName(pugi::xml_node node) {
  const char* full = node.name();
  const char* colon = std::strchr(full, ':');
  // The view points into the node's own name, so it must not outlive that name in the document.
  return colon ? colon + 1 : full;
}

std::wstring Text(pugi::xml_node element, std::wstring_view name) {
  return GetAttributeTextByName(element, name).value_or(std::wstring());
}

std::int32_t Number(pugi::xml_node element, std::wstring_view name) { return ParseNumber(Text(element, name)); }

void AddText(pugi::xml_node element, const char* name, std::wstring_view value) {
  element.append_attribute(name).set_value(WideToUtf8(value).c_str());
}

void AddNumber(pugi::xml_node element, const char* name, std::int32_t value) {
  element.append_attribute(name).set_value(std::to_string(value).c_str());
}

void AddUnsigned(pugi::xml_node element, const char* name, std::int32_t value) {
  // The cast keeps the bit pattern, so -1 is written as 4294967295.
  element.append_attribute(name).set_value(std::to_string(static_cast<std::uint32_t>(value)).c_str());
}

pugi::xml_node AddElement(pugi::xml_node parent, const char* name) { return parent.append_child(name); }

std::string SaveToText(const pugi::xml_document& document) {
  std::ostringstream stream;
  // pugixml writes a default declaration here when the document has none.
  document.save(stream, "", pugi::format_raw, pugi::encoding_utf8);
  return stream.str();
}

void AddDeclaration(pugi::xml_document& document) {
  // The node goes after existing children, so call this before adding the root element.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
}

}  // namespace vellamora::project_xml
