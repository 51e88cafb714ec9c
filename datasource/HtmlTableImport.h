#pragma once
// Tables of an HTML page as CTables: a page from a file or from an http:// or
// https:// address, decoded by the charset its server or the page names (the
// Content-Type header, a meta tag of either form; UTF-8 or the ANSI code page
// when none is named), every table of
// the page in page order. A table's first row gives the column names; its
// head comes first, then its bodies and the rows placed directly in it in page
// order, then its foot; a table inside a cell stays part of that cell's text
// (its cells one after another) and is not listed on its own. Cell texts have
// their markup removed, character references decoded as browsers decode them
// and white space collapsed; a link keeps its text. A cell spanning columns
// or rows (colspan, rowspan) covers them as in a browser, so every value
// stays under its own heading. Markup with missing closing tags is read as
// browsers read it, and the import always ends, in time linear in the page's
// size: a page nesting tables deeper than a bound, or whose tables span more
// cells than a table can take (one table, or all of them together), is
// refused with a message.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/CTable.h"

namespace vellamora {

using HtmlTableList = std::vector<std::unique_ptr<CTable>>;

// Every table of the page at the address or path. The list is empty when the
// page has no table or cannot be had; a page that cannot be read or
// downloaded is reported in a message box first.
HtmlTableList ImportHtmlTable(const std::wstring& source);
// The same, but nothing when the page could not be read or downloaded, or
// there is not memory enough for it (the user has been told why), so that a
// caller tells only of a page without tables.
std::optional<HtmlTableList> TryImportHtmlTable(const std::wstring& source);
// The same for a page's bytes, decoded by the charset its server named in its
// Content-Type header, else by the one the page names.
HtmlTableList ImportHtmlTableFromBytes(const std::string& bytes, const std::string& contentType = {});
// The same for a page already decoded.
HtmlTableList ImportHtmlTableFromText(const std::wstring& page);

// The rows of one part of a table (the markup between a part's tags): the
// first row's cell texts as the column names, the later rows as rows.
std::unique_ptr<CTable> ParseHtmlRows(const std::wstring& part);
// The text of one cell or caption without its markup.
std::wstring GetHtmlCellText(const std::wstring& markup);

// The charset label the page's first meta tag that names an encoding's label
// names (WebEncodingLabels.h; a tag naming another is passed over, as browsers
// pass it), empty when none does.
std::string FindHtmlCharset(const std::string& bytes);
// The page's bytes as text: by a byte-order mark, the charset of the
// Content-Type header, the charset the page names (its labels read as
// browsers read them, a page's own UTF-16 label as UTF-8), else as UTF-8 when
// they are, else in the ANSI code page. The one rule of the table import and
// the message viewer.
std::wstring DecodeHtmlPage(const std::string& bytes, const std::string& contentType = {});

}  // namespace vellamora
