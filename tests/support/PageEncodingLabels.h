#pragma once
// Pages that name their encoding by the labels browsers know, for the readers
// of a page's bytes (the HTML table import, the message viewer): each case's
// text is written in a code page and must come back as it was written.
#include <cstdint>
#include <string>
#include <vector>

#include "message/MimeCharsetTable.h"

namespace vellamora::test {

struct PageLabelCase {
  const char* label;       // as the page's meta tag names it
  std::int32_t writtenIn;  // the code page of the page's bytes
  const wchar_t* text;     // read back as it was written
};

// Each text reads otherwise in any other case's code page, and "РџСЂРёРІРµС‚" in
// windows-1251 is valid UTF-8 ("Привет"): a label read as no label at all
// gives another text for every case but those of a label no encoding has.
inline const std::vector<PageLabelCase>& PageLabelCases() {
  static const std::vector<PageLabelCase> cases = {
      {"koi8", 20866, L"Ёж"},
      {"koi8-r", 20866, L"Ёж"},
      {"csKOI8R", 20866, L"Ёж"},
      {" \tKoi8_R\n ", 20866, L"Ёж"},
      {"KOI8-RU", 21866, L"Ёж"},
      {"cyrillic", 28595, L"Ёж"},
      {"cp1251", 1251, L"РџСЂРёРІРµС‚"},
      {"x-cp1251", 1251, L"РџСЂРёРІРµС‚"},
      {"WINDOWS-1251", 1251, L"РџСЂРёРІРµС‚"},
      {"latin1", 1252, L"Café Ü"},
      {"ascii", 1252, L"Café Ü"},
      {"ISO-8859-1", 1252, L"Café € Ü"},
      {"x-user-defined", 1252, L"Café Ü"},
      {"sjis", 932, L"日本"},
      // A page's own UTF-16 label: its tag was read as ASCII bytes, so UTF-8.
      {"utf-16", 65001, L"Ёж €"},
      {"UTF-16LE", 65001, L"Ёж €"},
      {"utf-16be", 65001, L"Ёж €"},
      {"unicode-1-1-utf-8", 65001, L"Ёж €"},
      {"utf8", 65001, L"Ёж €"},
      // No encoding has the label, or one a browser shows as a single
      // replacement character: read as before, as UTF-8 when the bytes are,
      // else in the ANSI code page (windows-1251 in the tests).
      {"bogus", 65001, L"Ёж €"},
      {"bogus", 1251, L"Ёж"},
      {"iso-2022-kr", 1251, L"Ёж"},
      {"", 1251, L"Ёж"},
  };
  return cases;
}

// The page of a case: the label in a meta tag of the short form or of the
// Content-Type form, then a table of one cell holding the text.
inline std::string PageOfLabelCase(const PageLabelCase& c, bool contentTypeForm) {
  const std::wstring label(c.label, c.label + std::char_traits<char>::length(c.label));
  const std::wstring meta = contentTypeForm
                                ? L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + label + L"\">"
                                : L"<meta charset=\"" + label + L"\">";
  const std::wstring page = L"<html><head>" + meta + L"<title>t</title></head><body><table><tr><td>" +
                            std::wstring(c.text) + L"</td></tr></table></body></html>";
  return WideToCodePageBytes(page, c.writtenIn);
}

}  // namespace vellamora::test
