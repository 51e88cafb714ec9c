#include "datasource/HtmlTableImport.h"

#include <algorithm>
#include <cwctype>
#include <cwchar>
#include <new>
#include <optional>

#include "datasource/DataSourceError.h"
#include "foundation/CWebGrab.h"
#include "foundation/Files.h"
#include "foundation/HtmlCharacterReferences.h"
#include "foundation/ProgramTexts.h"
#include "datasource/DataSourceFailureReports.h"
#include "foundation/TextBuffers.h"
#include "foundation/WebEncodingLabels.h"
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

// Finds where each tag of a page ends: at the first '>' outside quoted
// attribute values. A quote that is never closed would send the search to the
// page's end for every tag after it; so a search that reaches the end leaves
// its trail behind (a state per position: outside quotes, inside "..." or
// inside '...'), and a later search that joins such a trail in the same state
// stops there, since it would go on exactly as that one did. Each position is
// passed at most once per state by a search that fails, and a search that
// succeeds covers its own tag only: the whole page is searched in linear time.
class TagEndFinder {
 public:
  explicit TagEndFinder(const std::wstring& page) : page_(page), deadEnds_(page.size(), 0) {}

  // The end of the tag whose name starts at the position; npos when no '>'
  // outside quotes follows.
  std::size_t Find(std::size_t start) {
    std::size_t at = start;
    wchar_t quote = 0;
    for (; at < page_.size(); ++at) {
      if (at > start && (deadEnds_[at] & StateBit(quote)) != 0) break;
      if (quote == 0 && page_[at] == L'>') return at;
      quote = Next(at, start, quote);
    }
    // Leave the trail: every state this search was in leads nowhere.
    quote = 0;
    for (std::size_t step = start; step < at; ++step) {
      deadEnds_[step] |= StateBit(quote);
      quote = Next(step, start, quote);
    }
    return std::wstring::npos;
  }

 private:
  static std::uint8_t StateBit(wchar_t quote) { return quote == 0 ? 1 : quote == L'"' ? 2 : 4; }

  // The quote state after the character at the position.
  wchar_t Next(std::size_t at, std::size_t start, wchar_t quote) const {
    const wchar_t c = page_[at];
    if (quote == 0 && (c == L'"' || c == L'\'') && at > start && (page_[at - 1] == L'=' || IsSpace(page_[at - 1])))
      return c;
    if (quote != 0 && c == quote) return 0;
    return quote;
  }

  const std::wstring& page_;
  std::vector<std::uint8_t> deadEnds_;
};

// Splits the page into tags and texts. Comments, declarations and the
// content of scripts and styles are left out; a '<' that opens no tag is text.
std::vector<Token> Tokenize(const std::wstring& page) {
  std::vector<Token> tokens;
  TagEndFinder tagEnds(page);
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
    std::size_t q = tagEnds.Find(p);
    if (q == std::wstring::npos) {
      // No end outside quotes: take up to the first '>' at all, or give up on the rest.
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
    if (name == wanted) return DecodeHtmlCharacterReferences(value, true);
    if (name.empty() && i < n) ++i;
  }
  return {};
}

// A page that goes beyond these is refused with a message: tables nested
// deeper than this, or tables spanning more cells (rows times columns, as
// their spans lay them out) than a table can take, one table or all the
// tables of the page together.
constexpr int kDeepestNesting = 200;
constexpr long long kMostTableCells = 4000000;
constexpr int kMostSpan = 1000;      // browsers' own bound on colspan
constexpr int kMostRowSpan = 65534;  // and on rowspan

constexpr int kToGroupEnd = 0;  // rowspan="0": down to the end of the cell's row group

struct HtmlCell {
  std::wstring text;
  int columns = 1;
  int rows = 1;  // or kToGroupEnd
};

using HtmlRow = std::vector<HtmlCell>;
// The rows of one head, body or foot, or of a run of rows placed directly in
// the table: a cell spans rows within its group only.
using HtmlRowGroup = std::vector<HtmlRow>;

struct HtmlTable {
  std::wstring caption;
  bool hasCaption = false;
  // The groups of the head, of the bodies and rows placed directly in the
  // table (in page order), and of the foot.
  std::vector<HtmlRowGroup> parts[3];
};

enum Part { Head = 0, Body = 1, Foot = 2 };

// A span attribute's number, 1 when missing or not a number; bounded as browsers bound it.
int SpanOf(const std::wstring& attributes, const wchar_t* name, int most) {
  const std::wstring value = AttributeValue(attributes, name);
  std::size_t at = 0;
  while (at < value.size() && IsSpace(value[at])) ++at;
  long long number = 0;
  std::size_t digits = 0;
  for (; at < value.size() && value[at] >= L'0' && value[at] <= L'9'; ++at, ++digits)
    number = std::min<long long>(number * 10 + (value[at] - L'0'), most);
  if (digits == 0) return 1;
  return static_cast<int>(number);
}

class TableReader {
 public:
  explicit TableReader(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // The table whose start tag stands just before the position; the position
  // ends after its closing tag, or at the end of the page.
  HtmlTable ReadTable(std::size_t& at) {
    // Each table inside another goes one level deeper: bounded, as the stack is.
    if (++depth_ > kDeepestNesting) {
      throw DataSourceError(L"the page nests tables more than " + std::to_wstring(kDeepestNesting) + L" deep");
    }
    HtmlTable table;
    Part part = Body;
    HtmlRowGroup* group = nullptr;
    HtmlRow* row = nullptr;
    auto startRow = [&] {
      if (!group) group = &table.parts[part].emplace_back();
      row = &group->emplace_back();
    };
    while (at < tokens_.size()) {
      const Token& token = tokens_[at];
      if (token.kind == Token::Text) {
        ++at;  // text between cells is not part of the table's cells
        continue;
      }
      const std::wstring& name = token.name;
      if (token.kind == Token::End) {
        ++at;
        if (name == L"table") break;
        if (name == L"thead" || name == L"tbody" || name == L"tfoot") {
          part = Body;
          group = nullptr;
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
        group = nullptr;
        row = nullptr;
      } else if (name == L"tr") {
        ++at;
        startRow();
      } else if (name == L"td" || name == L"th") {
        ++at;
        if (!row) startRow();
        HtmlCell cell;
        cell.columns = std::max(1, SpanOf(token.text, L"colspan", kMostSpan));
        cell.rows = SpanOf(token.text, L"rowspan", kMostRowSpan);
        cell.text = Collapse(ReadContent(at, {L"td", L"th"}));
        row->push_back(std::move(cell));
      } else if (name == L"table") {
        // A table outside any cell of this one: browsers show it on its own; here it is left out.
        ++at;
        ReadTable(at);
      } else {
        ++at;
      }
    }
    --depth_;
    return table;
  }

  // The text of a cell or caption up to its closing tag, or up to a tag that
  // ends it implicitly (the next cell, row, part, or the table's end).
  std::wstring ReadContent(std::size_t& at, std::initializer_list<const wchar_t*> closers) {
    std::wstring text;
    while (at < tokens_.size()) {
      const Token& token = tokens_[at];
      if (token.kind == Token::Text) {
        text += DecodeHtmlCharacterReferences(token.text);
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
      if (name == L"td" || name == L"th" || name == L"tr" || name == L"thead" || name == L"tbody" || name == L"tfoot" ||
          name == L"caption")
        return text;
      ++at;
      if (name == L"table") {
        // A table inside the cell stays part of the cell's text, its cells one after another.
        const HtmlTable inner = ReadTable(at);
        text += L' ';
        if (inner.hasCaption) text += inner.caption + L' ';
        for (const auto& part : inner.parts)
          for (const HtmlRowGroup& group : part)
            for (const HtmlRow& row : group)
              for (const HtmlCell& cell : row) text += cell.text + L' ';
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
  int depth_ = 0;
};

// Cells the tables of one page may span together, counted as each table is laid out.
struct CellBudget {
  long long used = 0;

  void Take(long long tableCells) const {
    if (tableCells > kMostTableCells)
      throw DataSourceError(L"a table spans more than " + std::to_wstring(kMostTableCells) + L" cells");
    if (used + tableCells > kMostTableCells)
      throw DataSourceError(L"the tables of the page together span more than " + std::to_wstring(kMostTableCells) +
                            L" cells");
  }
};

// The table's groups in the order they are shown: head, bodies, foot.
std::vector<const HtmlRowGroup*> GroupsOf(const HtmlTable& table) {
  std::vector<const HtmlRowGroup*> groups;
  for (const auto& part : table.parts)
    for (const HtmlRowGroup& group : part) groups.push_back(&group);
  return groups;
}

// The rows laid out as browsers lay them: a cell spanning columns or rows
// takes them all, the columns after it move on, and the slots it covers stay
// empty; so every value stands under its own heading. A cell spans rows
// within its own group only. The first row gives the column names.
CTable* NewTableOfRows(const std::vector<const HtmlRowGroup*>& groups, CellBudget& budget) {
  // Each row keeps the cells it starts with their columns; a slot a cell
  // covers but does not start holds no cell.
  struct Placed {
    std::size_t column;
    const std::wstring* text;
  };
  std::vector<std::vector<Placed>> grid;
  std::vector<int> pending;  // per column: rows a cell above still covers
  std::size_t width = 0;
  long long slots = 0;
  for (const HtmlRowGroup* group : groups) {
    std::fill(pending.begin(), pending.end(), 0);
    for (std::size_t r = 0; r < group->size(); ++r) {
      std::vector<Placed> placed;
      std::size_t column = 0;
      auto skipCovered = [&] {
        while (column < pending.size() && pending[column] > 0) ++column;
      };
      for (const HtmlCell& cell : (*group)[r]) {
        skipCovered();
        const std::size_t span = static_cast<std::size_t>(cell.columns);
        const int rows = cell.rows == kToGroupEnd ? static_cast<int>(group->size() - r) : cell.rows;
        placed.push_back({column, &cell.text});
        if (pending.size() < column + span) pending.resize(column + span, 0);
        for (std::size_t k = 0; k < span; ++k) pending[column + k] = std::max(pending[column + k], rows);
        column += span;
        slots += static_cast<long long>(span);
        budget.Take(slots);
      }
      skipCovered();
      for (int& left : pending)
        if (left > 0) --left;
      width = std::max(width, column);
      // Every row is as wide as the widest: the cells of all rows together are bounded.
      budget.Take(static_cast<long long>(width) * static_cast<long long>(grid.size() + 1));
      grid.push_back(std::move(placed));
    }
  }
  budget.used += static_cast<long long>(width) * static_cast<long long>(grid.size());
  auto* table = new CTable();
  if (grid.empty()) return table;
  std::vector<std::wstring> names(width);
  for (const Placed& cell : grid.front()) names[cell.column] = *cell.text;
  for (std::wstring& name : names) table->AddColumn(std::move(name));
  for (std::size_t r = 1; r < grid.size(); ++r) {
    table->AddRow(-1);
    const int row = table->GetRowCount() - 1;
    for (const Placed& cell : grid[r]) {
      const std::wstring& text = *cell.text;
      auto* copy = new wchar_t[text.size() + 2];
      std::wmemcpy(copy, text.data(), text.size());
      copy[text.size()] = copy[text.size() + 1] = 0;
      table->SetCellText(row, static_cast<int>(cell.column), copy);
    }
  }
  return table;
}

constexpr std::int32_t kUtf16LittleEndian = 1200;
constexpr std::int32_t kUtf16BigEndian = 1201;

bool IsWebAddress(const std::wstring& source) {
  const std::wstring lower = Lower(source.substr(0, 8));
  return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

bool IsUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t more = lead < 0x80           ? 0
                             : (lead >> 5) == 0x6  ? 1
                             : (lead >> 4) == 0xE  ? 2
                             : (lead >> 3) == 0x1E ? 3
                                                   : 4;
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
    // A tag whose label names no encoding is passed over, as browsers pass it.
    const std::string label(charset.begin(), charset.end());
    if (PageDeclaredCodePage(label)) return label;
  }
  return {};
}

std::wstring DecodeHtmlPage(const std::string& bytes, const std::string& contentType) {
  // A byte-order mark says the encoding before anything else does.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToWide(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0)
    return CodePageBytesToWide(std::string_view(bytes).substr(2), kUtf16LittleEndian);
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0)
    return CodePageBytesToWide(std::string_view(bytes).substr(2), kUtf16BigEndian);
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
  // Labels are read as browsers read them; a page's own UTF-16 label means UTF-8.
  for (const auto codePage : {WebEncodingCodePage(named), PageDeclaredCodePage(FindHtmlCharset(bytes))})
    if (codePage) return CodePageBytesToWide(bytes, *codePage);
  if (IsUtf8(bytes)) return Utf8ToWide(bytes);
  return CodePageBytesToWide(bytes, 0);
}

HtmlTableList ImportHtmlTableFromText(const std::wstring& page) {
  HtmlTableList list;
  const std::vector<Token> tokens = Tokenize(page);
  TableReader reader(tokens);
  CellBudget budget;
  std::size_t at = 0;
  try {
    while (at < tokens.size()) {
      const Token& token = tokens[at++];
      if (token.kind != Token::Start || token.name != L"table") continue;
      const HtmlTable found = reader.ReadTable(at);
      std::unique_ptr<CTable> table(NewTableOfRows(GroupsOf(found), budget));
      table->caption = found.hasCaption ? found.caption : L"Table" + std::to_wstring(list.size() + 1);
      list.push_back(std::move(table));
    }
  } catch (const DataSourceError& refused) {
    ReportDataSourceFailure(DataSourceFailureKind::kOpeningFile,
                            L"The tables of the page cannot be read: " + refused.Message() + L".");
    return {};
  }
  return list;
}

HtmlTableList ImportHtmlTableFromBytes(const std::string& bytes, const std::string& contentType) {
  return ImportHtmlTableFromText(DecodeHtmlPage(bytes, contentType));
}

HtmlTableList ImportHtmlTable(const std::wstring& source) {
  std::optional<HtmlTableList> tables = TryImportHtmlTable(source);
  return tables ? std::move(*tables) : HtmlTableList();
}

std::optional<HtmlTableList> TryImportHtmlTable(const std::wstring& source) try {
  std::string bytes;
  std::string contentType;
  if (IsWebAddress(source)) {
    CWebGrab grab;
    char* buffer = nullptr;
    if (!grab.DownloadToBuffer(source.c_str(), buffer)) {
      const std::uint32_t status = grab.GetStatusCode();
      ReportDataSourceFailure(DataSourceFailureKind::kFile,
                              vellamora::GetProgramText(vellamora::ProgramText::kPageNotDownloaded, {source}) +
                                  (status != 0 ? L" (HTTP " + std::to_wstring(status) + L")" : std::wstring()));
      return std::nullopt;
    }
    bytes.assign(buffer, grab.GetBytesRead());
    delete[] buffer;
    contentType = grab.GetContentType();
  } else {
    std::uint32_t size = 0;
    std::unique_ptr<char[]> buffer(ReadWholeFileW(source.c_str(), &size));
    if (!buffer) return std::nullopt;  // the file reader has said why
    bytes.assign(buffer.get(), size);
  }
  return ImportHtmlTableFromBytes(bytes, contentType);
} catch (const std::bad_alloc&) {
  ReportDataSourceFailure(DataSourceFailureKind::kFile, GetProgramText(ProgramText::kNotEnoughMemoryToRead, {source}));
  return std::nullopt;
}

std::unique_ptr<CTable> ParseHtmlRows(const std::wstring& part) {
  const std::vector<Token> tokens = Tokenize(L"<table>" + part + L"</table>");
  TableReader reader(tokens);
  std::size_t at = 1;
  try {
    CellBudget budget;
    return std::unique_ptr<CTable>(NewTableOfRows(GroupsOf(reader.ReadTable(at)), budget));
  } catch (const DataSourceError&) {
    return std::make_unique<CTable>();
  }
}

std::wstring GetHtmlCellText(const std::wstring& markup) {
  const std::vector<Token> tokens = Tokenize(markup);
  TableReader reader(tokens);
  std::size_t at = 0;
  std::wstring text;
  try {
    while (at < tokens.size()) {
      text += reader.ReadContent(at, {});
      if (at < tokens.size()) ++at;  // a stray structural tag of a fragment is passed over
    }
  } catch (const DataSourceError&) {
    return {};
  }
  return Collapse(text);
}

}  // namespace vellamora
