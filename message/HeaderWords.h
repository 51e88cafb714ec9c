#pragma once
// Non-ASCII text in header fields: RFC 2047 encoded words
// ("=?" charset "?" B or Q "?" text "?="), the decoder of received headers
// beside the encoder of the headers the program sends.
#include <string>
#include <string_view>

// The header text with every encoded word replaced by its text. A word whose
// charset is unknown or whose encoding is neither B nor Q, and a "=?" that
// does not start a word, stay as they stand. Blanks and line breaks between
// two encoded words are dropped (a long text is split into several words);
// all other text is kept as it stands. A word without its closing "?=" takes
// the rest of the text.
std::wstring DecodeEncodedWords(std::wstring_view text);

namespace vellamora::mail_text {

// The charset a header text goes out in: the preferred one when it holds
// every character of the text, "utf-8" otherwise, so that no character is lost.
std::string HeaderCharsetFor(std::wstring_view text, std::string_view preferred);

// Header values from wide text. Printable ASCII stays as it is; any other
// text becomes RFC 2047 encoded words in the preferred charset (UTF-8 when
// that cannot hold it), each at most 75 characters and cut only between
// characters.
// An unstructured value (a subject): encoded words joined by CR LF and a blank.
std::string EncodeUnstructured(std::wstring_view text, std::string_view preferred);
// A display name before an address: a quoted string when ASCII, otherwise encoded words.
std::string EncodeDisplayName(std::wstring_view name, std::string_view preferred);
// A MIME parameter value (a file name), quoted; encoded words when not ASCII.
std::string EncodeParameterValue(std::wstring_view value, std::string_view preferred);

}  // namespace vellamora::mail_text
