#pragma once
// An HTML page's text and its bytes, as browsers meet them: the encoding
// labels its meta tags declare, the text of a page file and of a style sheet
// it links, and where a character reference shows as its character.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

// Every label the page's meta tags declare, in order, with its place: the
// value of a charset attribute (<meta charset="utf-8">), and the charset an
// http-equiv Content-Type names in its content ("text/html; charset=koi8-r"),
// found as browsers find them. A meta tag inside a comment declares nothing.
struct PageLabel {
  std::size_t at;
  std::size_t length;
};
std::vector<PageLabel> HtmlMetaCharsetLabels(std::wstring_view page);

// The label the page declares first, or none.
std::optional<std::wstring> HtmlMetaCharset(std::wstring_view page);

// The code page of the encoding the page declares, as browsers take the
// declaration: the first label that names an encoding (WebEncodingLabels.h:
// "latin1" is windows-1252, a UTF-16 label UTF-8) which this system converts;
// none when the page declares none.
std::optional<std::int32_t> HtmlPageCodePage(std::wstring_view page);

// A page file's text as read, and where it could not be read.
struct HtmlPageReading {
  std::wstring text;
  // Where the runs of bytes that are no UTF-8 begin in the text of a page
  // read as UTF-8 all the same, each such sequence a U+FFFD, as browsers
  // show it: the first kMostPlacesNamed of them, in increasing order, and
  // how many there are; none when the page was read whole.
  std::vector<std::size_t> unreadable;
  std::size_t unreadableCount = 0;
};
inline constexpr std::size_t kMostPlacesNamed = 20;

// The text of a page file's bytes, read as browsers read a page: by its
// byte-order mark; else in the encoding its meta tag declares, when the bytes
// are text of it; else as the user's other text files are read
// (UserTextFiles.h): UTF-8 when they are, else the ANSI code page. Under a
// UTF-8 label (or mark) a few stray sequences that are no UTF-8 (a word
// pasted in Latin-1, an emoji written as CESU-8) are read as browsers read
// them, each a U+FFFD, when the well-formed UTF-8 characters of the page
// outnumber them (kUtf8CharactersPerStray): a windows-1251 page under a copied
// label, whose letters practically never form UTF-8, is read in the ANSI code
// page as before, and so is a page with no other characters outside ASCII,
// whose bytes fit that reading as well. Only what stands before a zero byte
// counts, unless a mark says UTF-16.
HtmlPageReading ReadHtmlPageBytes(std::string_view bytes);
std::wstring HtmlPageBytesToText(std::string_view bytes);
inline constexpr std::size_t kUtf8CharactersPerStray = 4;

// Whether the page file at the path begins with a byte-order mark, by which
// it is read whatever its meta tag says; false when it cannot be read.
bool HtmlPageFileIsMarked(const std::wstring& path);

// The places of a text a box names, one a line: the line's number, ": ", and
// the text around the place on its line; at most the first kMostPlacesNamed
// of the positions, then how many more of count there are.
std::wstring TextPlaceLines(std::wstring_view text, std::span<const std::size_t> positions, std::size_t count);

// The text of a linked style sheet's bytes, read as browsers read one: by its
// byte-order mark; else by the label of the "@charset" rule it begins with;
// else in the encoding of the page that links it (pageCodePage, from
// HtmlPageCodePage); else as the user's other text files.
std::wstring StyleSheetBytesToText(std::string_view bytes, std::optional<std::int32_t> pageCodePage);

// The page with every label its meta tags declare made the charset, so that
// the page's own word agrees with the charset its text is sent in.
std::wstring RelabelHtmlPage(std::wstring page, std::wstring_view charset);

// Whether a character reference ("&#8381;") written in place of the
// character at each position (in increasing order) shows as that character:
// not inside a style or a script element, whose text is read as it stands.
bool CharacterReferencesShowAt(std::wstring_view page, std::span<const std::size_t> positions);

}  // namespace vellamora
