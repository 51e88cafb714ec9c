#pragma once
// HTML's character references ("&amp;", "&#38;", "&#x26;") read as browsers
// read them, in a page's text and in its tags' attribute values.
#include <string>

namespace vellamora {

// The text with its character references decoded: every named one of HTML
// (the older names also without their ";"), decimal and hexadecimal ones. In
// an attribute value (attribute true) a name without its ";" that runs on
// into letters, digits or "=" stays as written, as browsers leave it.
std::wstring DecodeHtmlCharacterReferences(const std::wstring& text, bool attribute = false);

}  // namespace vellamora
