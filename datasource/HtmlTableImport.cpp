#include "datasource/HtmlTableImport.h"

#include <algorithm>
#include <cwctype>
#include <map>

#include "foundation/CWebGrab.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "message/MimeCharsetTable.h"
#include "platform/Utf8.h"

namespace vellamora {

namespace {

// One piece of the page: a tag or the text between tags.
struct Token {
  enum Kind { Text, Start, End } kind = Text;
  std::wstring name;  // lower case
  std::wstring text;  // the text, or a tag's attribute text
};

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f' || c == 0xA0; }

// Splits the page into tags and texts. Comments, declarations and the
// content of scripts and styles are left out; a '<' that opens no tag is text.
std::vector<Token> Tokenize(const std::wstring& page) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::size_t n = page.size();
  auto addText = [&](std::size_t from, std::size_t to) {
    if (to <= from) return;
    if (!tokens.empty() && tokens.back().kind == Token::Text)
      tokens.back().text.append(page, from, to - from);
    else
      tokens.push_back({Token::Text, {}, page.substr(from, to - from)});
  };
  while (i < n) {
    const std::size_t open = page.find(L'<', i);
    if (open == std::wstring::npos) {
      addText(i, n);
      break;
    }
    addText(i, open);
    if (page.compare(open, 4, L"<!--") == 0) {
      const std::size_t close = page.find(L"-->", open + 4);
      i = close == std::wstring::npos ? n : close + 3;
      continue;
    }
    std::size_t p = open + 1;
    const bool closing = p < n && page[p] == L'/';
    if (closing) ++p;
    if (p >= n || !(std::iswalpha(static_cast<wint_t>(page[p])) || page[p] == L'!' || page[p] == L'?')) {
      addText(open, open + 1);
      i = open + 1;
      continue;
    }
    // The tag ends at the first '>' outside quoted attribute values.
    std::size_t q = p;
    wchar_t quote = 0;
    while (q < n && (quote != 0 || page[q] != L'>')) {
      if (quote == 0 && (page[q] == L'"' || page[q] == L'\'') && q > p && (page[q - 1] == L'=' || IsSpace(page[q - 1])))
        quote = page[q];
      else if (quote != 0 && page[q] == quote)
        quote = 0;
      ++q;
    }
    if (q >= n) {
      // No end: take up to the first '>' at all, or give up on the rest.
      q = page.find(L'>', p);
      if (q == std::wstring::npos) break;
    }
    std::size_t nameEnd = p;
    while (nameEnd < q && !IsSpace(page[nameEnd]) && page[nameEnd] != L'/') ++nameEnd;
    Token tag;
    tag.kind = closing ? Token::End : Token::Start;
    tag.name = Lower(page.substr(p, nameEnd - p));
    tag.text = page.substr(nameEnd, q - nameEnd);
    i = q + 1;
    if (tag.name.empty() || tag.name[0] == L'!' || tag.name[0] == L'?') continue;
    if (!closing && (tag.name == L"script" || tag.name == L"style")) {
      const std::wstring end = L"</" + tag.name;
      std::size_t close = i;
      for (;;) {
        close = page.find(L"</", close);
        if (close == std::wstring::npos || Lower(page.substr(close, end.size())) == end) break;
        close += 2;
      }
      if (close == std::wstring::npos) break;
      const std::size_t after = page.find(L'>', close);
      i = after == std::wstring::npos ? n : after + 1;
      continue;
    }
    tokens.push_back(std::move(tag));
  }
  return tokens;
}

const std::map<std::wstring, wchar_t>& NamedReferences() {
  static const std::map<std::wstring, wchar_t> names = {
      {L"amp", L'&'},       {L"lt", L'<'},        {L"gt", L'>'},        {L"quot", L'"'},     {L"apos", L'\''},
      {L"nbsp", 0xA0},      {L"copy", 0xA9},      {L"reg", 0xAE},       {L"laquo", 0xAB},    {L"raquo", 0xBB},
      {L"ndash", 0x2013},   {L"mdash", 0x2014},   {L"hellip", 0x2026},  {L"euro", 0x20AC},   {L"trade", 0x2122},
      {L"deg", 0xB0},       {L"plusmn", 0xB1},    {L"times", 0xD7},     {L"middot", 0xB7},   {L"bull", 0x2022},
      {L"lsquo", 0x2018},   {L"rsquo", 0x2019},   {L"ldquo", 0x201C},   {L"rdquo", 0x201D},  {L"bdquo", 0x201E},
      {L"sect", 0xA7},      {L"para", 0xB6},      {L"shy", 0xAD},       {L"numero", 0x2116}, {L"iexcl", 0xA1},
      {L"cent", 0xA2},      {L"pound", 0xA3},     {L"yen", 0xA5},       {L"eacute", 0xE9},   {L"egrave", 0xE8},
      {L"agrave", 0xE0},    {L"auml", 0xE4},      {L"ouml", 0xF6},      {L"uuml", 0xFC},     {L"szlig", 0xDF},
      {L"Auml", 0xC4},      {L"Ouml", 0xD6},      {L"Uuml", 0xDC},      {L"ccedil", 0xE7},   {L"ntilde", 0xF1}};
  return names;
}

// Character references: named ones of the common set, decimal and hexadecimal ones.
std::wstring DecodeReferences(const std::wstring& text) {
  if (text.find(L'&') == std::wstring::npos) return text;
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'&') {
      out += text[i];
      continue;
    }
    const std::size_t semicolon = text.find(L';', i + 1);
    if (semicolon == std::wstring::npos || semicolon - i > 12) {
      out += text[i];
      continue;
    }
    const std::wstring name = text.substr(i + 1, semicolon - i - 1);
    std::uint32_t code = 0;
    if (name.size() > 1 && name[0] == L'#') {
      const bool hex = name[1] == L'x' || name[1] == L'X';
      const std::wstring digits = name.substr(hex ? 2 : 1);
      const bool valid = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](wchar_t c) {
        return hex ? std::iswxdigit(static_cast<wint_t>(c)) : std::iswdigit(static_cast<wint_t>(c));
      });
      if (valid && digits.size() <= 7) code = static_cast<std::uint32_t>(std::wcstoul(digits.c_str(), nullptr, hex ? 16 : 10));
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) code = valid && digits.size() <= 7 ? 0xFFFD : 0;
    } else {
      const auto found = NamedReferences().find(name);
      if (found != NamedReferences().end()) code = found->second;
    }
    if (code == 0) {
      out += text[i];
      continue;
    }
    out += static_cast<wchar_t>(code);
    i = semicolon;
  }
  return out;
}

// Runs of white space become one blank; none at either end.
std::wstring Collapse(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  bool space = false;
  for (wchar_t c : text) {
    if (IsSpace(c)) {
      space = !out.empty();
    } else {
      if (space) out += L' ';
      space = false;
      out += c;
    }
  }
  return out;
}

// The value of one attribute of a tag's attribute text, references decoded; empty when missing.
std::wstring AttributeValue(const std::wstring& attributes, const std::wstring& wanted) {
  std::size_t i = 0;
  const std::size_t n = attributes.size();
  while (i < n) {
    while (i < n && (IsSpace(attributes[i]) || attributes[i] == L'/')) ++i;
    const std::size_t nameStart = i;
    while (i < n && !IsSpace(attributes[i]) && attributes[i] != L'=' && attributes[i] != L'/') ++i;
    const std::wstring name = Lower(attributes.substr(nameStart, i - nameStart));
    while (i < n && IsSpace(attributes[i])) ++i;
    std::wstring value;
    if (i < n && attributes[i] == L'=') {
      ++i;
      while (i < n && IsSpace(attributes[i])) ++i;
      if (i < n && (attributes[i] == L'"' || attributes[i] == L'\'')) {
        const wchar_t quote = attributes[i++];
        const std::size_t end = attributes.find(quote, i);
        value = attributes.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
        i = end == std::wstring::npos ? n : end + 1;
      } else {
        const std::size_t start = i;
        while (i < n && !IsSpace(attributes[i])) ++i;
        value = attributes.substr(start, i - start);
      }
    }
    if (name == wanted) return DecodeReferences(value);
    if (name.empty() && i < n) ++i;
  }
  return {};
}

struct HtmlTable {
  std::wstring caption;
  bool hasCaption = false;
  // Rows of head, bodies, rows placed directly in the table and foot.
  std::vector<std::vector<std::wstring>> parts[4];
};

enum Part { Head = 0, Body = 1, Bare = 2, Foot = 3 };

class TableReader {
 public:
  explicit TableReader(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // The table whose start tag stands just before the position; the position
  // ends after its closing tag, or at the end of the page.
  HtmlTable ReadTable(std::size_t& at) {
    HtmlTable table;
    Part part = Bare;
    std::vector<std::wstring>* row = nullptr;
    while (at < tokens_.size()) {
      const Token& token = tokens_[at];
      if (token.kind == Token::Text) {
        ++at;  // text between cells is not part of the table's cells
        continue;
      }
      const std::wstring& name = token.name;
      if (token.kind == Token::End) {
        ++at;
        if (name == L"table") return table;
        if (name == L"thead" || name == L"tbody" || name == L"tfoot") {
          part = Bare;
          row = nullptr;
        }
        if (name == L"tr") row = nullptr;
        continue;
      }
      if (name == L"caption") {
        ++at;
        table.caption = Collapse(ReadContent(at, {L"caption"}));
        table.hasCaption = true;
      } else if (name == L"thead" || name == L"tbody" || name == L"tfoot") {
        ++at;
        part = name == L"thead" ? Head : name == L"tbody" ? Body : Foot;
        row = nullptr;
      } else if (name == L"tr") {
        ++at;
        table.parts[part].emplace_back();
        row = &table.parts[part].back();
      } else if (name == L"td" || name == L"th") {
        ++at;
        if (!row) {
          table.parts[part].emplace_back();
          row = &table.parts[part].back();
        }
        row->push_back(Collapse(ReadContent(at, {L"td", L"th"})));
      } else if (name == L"table") {
        // A table outside any cell of this one: browsers show it on its own; here it is left out.
        ++at;
        ReadTable(at);
      } else {
        ++at;
      }
    }
    return table;
  }

  // The text of a cell or caption up to its closing tag, or up to a tag that
  // ends it implicitly (the next cell, row, part, or the table's end).
  std::wstring ReadContent(std::size_t& at, std::initializer_list<const wchar_t*> closers) {
    std::wstring text;
    while (at < tokens_.size()) {
      const Token& token = tokens_[at];
      if (token.kind == Token::Text) {
        text += DecodeReferences(token.text);
        ++at;
        continue;
      }
      const std::wstring& name = token.name;
      if (token.kind == Token::End) {
        if (std::any_of(closers.begin(), closers.end(), [&](const wchar_t* closer) { return name == closer; })) {
          ++at;
          return text;
        }
        if (name == L"tr" || name == L"table" || name == L"thead" || name == L"tbody" || name == L"tfoot" ||
            name == L"caption")
          return text;  // left for the table to see
        if (name == L"p" || name == L"div" || name == L"li") text += L' ';
        ++at;
        continue;
      }
      if (name == L"td" || name == L"th" || name == L"tr" || name == L"thead" || name == L"tbody" ||
          name == L"tfoot" || name == L"caption")
        return text;
      ++at;
      if (name == L"table") {
        ReadTable(at);  // a table inside the cell is no text of it
      } else if (name == L"input") {
        const std::wstring value = AttributeValue(token.text, L"value");
        if (!value.empty()) text += L' ' + value;
      } else if (name == L"br" || name == L"p" || name == L"div" || name == L"li") {
        text += L' ';
      }
    }
    return text;
  }

 private:
  const std::vector<Token>& tokens_;
};

CTable* NewTableOfRows(const std::vector<const std::vector<std::wstring>*>& rows) {
  auto* table = new CTable();
  if (rows.empty()) return table;
  for (const std::wstring& name : *rows.front()) table->AddColumn(name);
  const int columns = table->GetColumnCount();
  for (std::size_t r = 1; r < rows.size(); ++r) {
    table->AddRow(-1);
    const int row = table->GetRowCount() - 1;
    for (int c = 0; c < columns && c < static_cast<int>(rows[r]->size()); ++c) {
      const std::wstring& text = (*rows[r])[static_cast<std::size_t>(c)];
      table->SetCellText(row, c, DuplicateTextW(text.c_str(), static_cast<std::int32_t>(text.size())));
    }
  }
  return table;
}

bool IsWebAddress(const std::wstring& source) {
  const std::wstring lower = Lower(source.substr(0, 8));
  return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

bool IsUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
    if (more == 4 || i + more >= bytes.size() + (more == 0 ? 1 : 0)) return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string FindHtmlCharset(const std::string& bytes) {
  // The charset is named in ASCII, so the bytes are read as Latin-1 to find it.
  const std::size_t length = std::min<std::size_t>(bytes.size(), 65536);
  std::wstring latin;
  latin.reserve(length);
  for (std::size_t i = 0; i < length; ++i) latin += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
  for (const Token& token : Tokenize(latin)) {
    if (token.kind != Token::Start) continue;
    if (token.name == L"body" || token.name == L"table") break;
    if (token.name != L"meta") continue;
    std::wstring charset = AttributeValue(token.text, L"charset");
    if (charset.empty() && Lower(AttributeValue(token.text, L"http-equiv")) == L"content-type") {
      const std::wstring content = AttributeValue(token.text, L"content");
      const std::size_t at = Lower(content).find(L"charset");
      if (at != std::wstring::npos) {
        std::size_t p = content.find(L'=', at);
        if (p != std::wstring::npos) {
          ++p;
          while (p < content.size() && (IsSpace(content[p]) || content[p] == L'"' || content[p] == L'\'')) ++p;
          std::size_t end = p;
          while (end < content.size() && !IsSpace(content[end]) && content[end] != L';' && content[end] != L'"' &&
                 content[end] != L'\'')
            ++end;
          charset = content.substr(p, end - p);
        }
      }
    }
    charset = Collapse(charset);
    if (!charset.empty()) return std::string(charset.begin(), charset.end());
  }
  return {};
}

std::wstring DecodeHtmlPage(const std::string& bytes, const std::string& contentType) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToWide(bytes.substr(3));
  // The server's word on the charset comes before the page's own.
  std::string named;
  const std::wstring type(contentType.begin(), contentType.end());
  const std::size_t at = Lower(type).find(L"charset=");
  if (at != std::wstring::npos) {
    std::size_t end = at + 8;
    while (end < type.size() && type[end] != L';' && !IsSpace(type[end])) ++end;
    named = contentType.substr(at + 8, end - at - 8);
    named.erase(std::remove(named.begin(), named.end(), '"'), named.end());
  }
  for (const std::string& charset : {named, FindHtmlCharset(bytes)}) {
    if (charset.empty()) continue;
    if (auto text = CharsetTextToWide(bytes, std::string_view(charset))) return *text;
  }
  if (IsUtf8(bytes)) return Utf8ToWide(bytes);
  return CodePageBytesToWide(bytes, 0);
}

HtmlTableList ImportHtmlTableFromText(const std::wstring& page) {
  HtmlTableList list;
  const std::vector<Token> tokens = Tokenize(page);
  TableReader reader(tokens);
  std::size_t at = 0;
  while (at < tokens.size()) {
    const Token& token = tokens[at++];
    if (token.kind != Token::Start || token.name != L"table") continue;
    const HtmlTable found = reader.ReadTable(at);
    std::vector<const std::vector<std::wstring>*> rows;
    for (const auto& part : found.parts)
      for (const auto& row : part) rows.push_back(&row);
    std::unique_ptr<CTable> table(NewTableOfRows(rows));
    table->caption = found.hasCaption ? found.caption : L"Table" + std::to_wstring(list.size() + 1);
    list.push_back(std::move(table));
  }
  return list;
}

HtmlTableList ImportHtmlTableFromBytes(const std::string& bytes, const std::string& contentType) {
  return ImportHtmlTableFromText(DecodeHtmlPage(bytes, contentType));
}

HtmlTableList ImportHtmlTable(const std::wstring& source) {
  std::string bytes;
  std::string contentType;
  if (IsWebAddress(source)) {
    CWebGrab grab;
    char* buffer = nullptr;
    if (!grab.DownloadToBuffer(source.c_str(), buffer)) {
      const std::uint32_t status = grab.GetStatusCode();
      GetNotifier().ShowMessage(vellamora::GetProgramText(vellamora::ProgramText::kPageNotDownloaded, {source}) +
                                    (status != 0 ? L" (HTTP " + std::to_wstring(status) + L")" : std::wstring()),
                                vellamora::FileErrorCaption(), kBoxOk | kIconError);
      return {};
    }
    bytes.assign(buffer, grab.GetBytesRead());
    delete[] buffer;
    contentType = grab.GetContentType();
  } else {
    std::uint32_t size = 0;
    std::unique_ptr<char[]> buffer(ReadWholeFileW(source.c_str(), &size));
    if (!buffer) return {};  // the file reader has said why
    bytes.assign(buffer.get(), size);
  }
  return ImportHtmlTableFromBytes(bytes, contentType);
}

std::unique_ptr<CTable> ParseHtmlRows(const std::wstring& part) {
  const std::vector<Token> tokens = Tokenize(L"<table>" + part + L"</table>");
  TableReader reader(tokens);
  std::size_t at = 1;
  const HtmlTable found = reader.ReadTable(at);
  std::vector<const std::vector<std::wstring>*> rows;
  for (const auto& group : found.parts)
    for (const auto& row : group) rows.push_back(&row);
  return std::unique_ptr<CTable>(NewTableOfRows(rows));
}

std::wstring GetHtmlCellText(const std::wstring& markup) {
  const std::vector<Token> tokens = Tokenize(markup);
  TableReader reader(tokens);
  std::size_t at = 0;
  std::wstring text;
  while (at < tokens.size()) {
    text += reader.ReadContent(at, {});
    if (at < tokens.size()) ++at;  // a stray structural tag of a fragment is passed over
  }
  return Collapse(text);
}

}  // namespace vellamora
