// The script compiler: a reading pass that turns the text into a flat list of
// formula, punctuation and keyword items, and a linking pass that arranges
// them as the statement tree the runtime executes.
#include <array>
#include <cctype>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MemoryManager.h"
#include "rules/ScriptLibrary.h"

namespace {

using ParsedItems = PrevScriptItemList;

struct KeywordName {
  std::string_view text;
  ScriptKeyword code;
};
constexpr std::array<KeywordName, 10> kKeywords{{
    {"break", kScriptBreak},
    {"continue", kScriptContinue},
    {"case", kScriptCase},
    {"do", kScriptDo},
    {"for", kScriptFor},
    {"while", kScriptWhile},
    {"if", kScriptIf},
    {"else", kScriptElse},
    {"switch", kScriptSwitch},
    {"default", kScriptDefault},
}};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsOperator(char c) { return std::string_view("%&*+-/<=>^|").find(c) != std::string_view::npos; }
// A character that can continue a name: a keyword followed by one is the
// start of a name (done, format, iffy), not the keyword.
bool IsNameCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || std::isalnum(byte) || c == '_';
}
bool NameEndsAt(std::string_view line, std::size_t position) {
  return position >= line.size() || !IsNameCharacter(line[position]);
}

std::vector<std::string> SplitLines(const char* text) {
  std::vector<std::string> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

std::unique_ptr<EquationItem> CompileExpression(const std::string& text, std::uint32_t line) {
  auto equation = std::make_unique<EquationItem>();
  CompileFormula(*equation, text.c_str());
  equation->lineNumber = static_cast<std::int32_t>(line);
  return equation;
}

class ScriptReader {
 public:
  explicit ScriptReader(const char* text) : lines_(SplitLines(text)) {}

  // False when the script does not compile.
  bool Read() {
    for (lineIndex_ = 0; lineIndex_ < lines_.size(); ++lineIndex_) {
      if (!ReadLine()) return false;
      if (parentheses_ != 0 || brackets_ != 0) return false;
      // A statement not ended on this line goes on with the next one.
      carried_ += statement_;
      statement_.clear();
    }
    return true;
  }

  ParsedItems items;

 private:
  std::string_view Line() const { return lines_[lineIndex_]; }
  std::uint32_t LineNumber() const { return static_cast<std::uint32_t>(lineIndex_); }

  bool ReadLine() {
    position_ = 0;
    while (position_ < Line().size()) {
      const char c = Line()[position_];
      if (IsBlank(c)) {
        if (statement_.empty()) inExpression_ = false;
        ++position_;
      } else if (c == '/' && position_ + 1 < Line().size() && Line()[position_ + 1] == '/') {
        position_ = Line().size();
      } else if (c == '/' && position_ + 1 < Line().size() && Line()[position_ + 1] == '*') {
        SkipBlockComment();
      } else if (c == '"') {
        if (!ReadLiteral()) return false;
      } else if (IsOperator(c)) {
        statement_ += c;
        inExpression_ = true;
        ++position_;
      } else if (c == ';') {
        ++position_;
        if (!EndFormula()) return false;
      } else if (c == ':') {
        ++position_;
        AddPunctuation(kScriptColon);
      } else if ((c == '{' || c == '}') && !inExpression_) {
        ++position_;
        AddPunctuation(c == '{' ? kScriptOpenBrace : kScriptCloseBrace);
      } else {
        if (!ReadPlain(c)) return false;
      }
    }
    return true;
  }

  void SkipBlockComment() {
    position_ += 2;
    for (;;) {
      const std::size_t end = Line().find("*/", position_);
      if (end != std::string_view::npos) {
        position_ = end + 2;
        return;
      }
      if (lineIndex_ + 1 >= lines_.size()) {
        position_ = Line().size();
        return;
      }
      ++lineIndex_;
      position_ = 0;
    }
  }

  // A literal is copied as written, escapes and all; the formula tokenizer
  // reads them. One left open at the end of its line takes in the next line
  // whole, blanks included, after a line break (which the formula compiler
  // drops, as it drops every line break of a formula), and reading goes on
  // after its closing quote; one still open at the end of the text fails the
  // compilation.
  bool ReadLiteral() {
    statement_ += '"';
    ++position_;
    while (position_ < Line().size() || TakeNextLineIntoLiteral()) {
      const char c = Line()[position_++];
      statement_ += c;
      if (c == '"') return true;
      if (c == '\\' && position_ < Line().size()) {
        const char next = Line()[position_++];
        statement_ += next;
        if (std::isdigit(static_cast<unsigned char>(next)))
          while (position_ < Line().size() && std::isdigit(static_cast<unsigned char>(Line()[position_])))
            statement_ += Line()[position_++];
      }
    }
    return false;
  }

  // Goes on in the next line, when there is one, after a line break.
  bool TakeNextLineIntoLiteral() {
    if (lineIndex_ + 1 >= lines_.size()) return false;
    ++lineIndex_;
    position_ = 0;
    statement_ += '\n';
    return true;
  }

  bool ReadPlain(char c) {
    if (c == '(') ++parentheses_;
    if (c == ')') --parentheses_;
    if (c == '[') ++brackets_;
    if (c == ']') --brackets_;
    if (c == '(' || c == ')' || c == '[' || c == ']') inExpression_ = parentheses_ > 0 || brackets_ > 0;
    statement_ += c;
    ++position_;
    if (!carried_.empty()) return true;
    for (const KeywordName& keyword : kKeywords)
      if (statement_ == keyword.text && NameEndsAt(Line(), position_)) return ReadKeyword(keyword.code);
    return true;
  }

  bool EndFormula() {
    if (!statement_.empty() || !carried_.empty()) {
      auto item = std::make_unique<PrevScriptItem>();
      item->kind = kScriptFormulaItem;
      item->line = LineNumber();
      item->formula = std::make_unique<EquationItem>();
      const std::string text = carried_ + statement_;
      const int compiled = CompileFormula(*item->formula, text.c_str());
      item->formula->lineNumber = static_cast<std::int32_t>(item->line);
      if (!compiled || item->formula->errorCode != 0) return false;
      items.push_back(std::move(item));
    }
    AddPunctuation(kScriptSemicolon);
    return true;
  }

  void AddPunctuation(ScriptPunctuation code) {
    auto item = std::make_unique<PrevScriptItem>();
    item->kind = kScriptPunctuationItem;
    item->punctuation = code;
    item->line = LineNumber();
    items.push_back(std::move(item));
    DropStatement();
  }

  void DropStatement() {
    statement_.clear();
    carried_.clear();
    inExpression_ = false;
  }

  void SkipBlanks() {
    while (position_ < Line().size() && IsBlank(Line()[position_])) ++position_;
  }
  // Consumes everything up to and including the next c on the line.
  bool SkipPast(char c) {
    const std::size_t found = Line().find(c, position_);
    if (found == std::string_view::npos) return false;
    position_ = found + 1;
    return true;
  }
  // Reads one expression up to terminator, consumes the terminator and adds
  // the compiled expression to item.
  bool ReadCondition(PrevScriptItem& item, char terminator) {
    std::string text;
    if (!ExtractScriptExpression(Line(), position_, text, std::string_view(&terminator, 1), true)) return false;
    ++position_;
    item.conditions.push_back(CompileExpression(text, item.line));
    return true;
  }

  bool ReadKeyword(ScriptKeyword code) {
    auto item = std::make_unique<PrevScriptItem>();
    item->kind = kScriptKeywordItem;
    item->keywordCodes.push_back(code);
    item->line = LineNumber();
    bool read = true;
    switch (code) {
      case kScriptBreak:
      case kScriptContinue: read = SkipPast(';'); break;
      case kScriptCase:
        SkipBlanks();
        read = ReadCondition(*item, ':');
        break;
      case kScriptDefault: read = SkipPast(':'); break;
      case kScriptDo: break;
      case kScriptFor:
        read = SkipPast('(') && ReadCondition(*item, ';') && ReadCondition(*item, ';') && ReadCondition(*item, ')');
        break;
      case kScriptWhile:
      case kScriptIf:
      case kScriptSwitch: read = SkipPast('(') && ReadCondition(*item, ')'); break;
      case kScriptElse:
        SkipBlanks();
        // "else if" is one statement whatever follows the if: a blank or "(".
        if (Line().substr(position_, 2) == "if" && NameEndsAt(Line(), position_ + 2)) {
          item->keywordCodes.push_back(kScriptIf);
          position_ += 2;
          read = SkipPast('(') && ReadCondition(*item, ')');
        }
        break;
      default: break;
    }
    if (!read) return false;
    items.push_back(std::move(item));
    DropStatement();
    return true;
  }

  std::vector<std::string> lines_;
  std::size_t lineIndex_ = 0;
  std::size_t position_ = 0;
  std::string statement_;
  std::string carried_;
  long parentheses_ = 0;
  long brackets_ = 0;
  bool inExpression_ = false;
};

// Statements inside one another at most this deep; a deeper script does not
// compile. Scripts people write stay within a few levels.
constexpr std::size_t kMaxStatementNesting = 256;

class ScriptLinker {
 public:
  explicit ScriptLinker(ScriptStatementList& statements) : statements_(statements) {}

  // False when the statements nest deeper than kMaxStatementNesting.
  bool Link(ParsedItems& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (open_.size() > kMaxStatementNesting) return false;
      PrevScriptItem& parsed = *items[i];
      parsed.index = static_cast<std::uint32_t>(i);
      switch (parsed.kind) {
        case kScriptFormulaItem: LinkFormula(parsed); break;
        case kScriptKeywordItem: LinkKeyword(parsed); break;
        default: LinkPunctuation(parsed.punctuation); break;
      }
    }
    return open_.size() <= kMaxStatementNesting;
  }

 private:
  static std::unique_ptr<ScriptItem> MakeItem(PrevScriptItem& parsed) {
    auto item = std::make_unique<ScriptItem>();
    item->kind = parsed.kind;
    item->keywordCodes = parsed.keywordCodes;
    item->line = parsed.line;
    item->formula = std::move(parsed.formula);
    item->conditions = std::move(parsed.conditions);
    return item;
  }

  ScriptItem* Top() const { return open_.empty() ? nullptr : open_.back(); }

  // A statement without "{" owns just the next statement. A do owns its
  // statement until its while comes, so it is not closed here.
  void CloseOwnersWithoutBlock() {
    while (!open_.empty() && !open_.back()->hasBlock && open_.back()->Keyword() != kScriptDo) open_.pop_back();
  }

  void LinkFormula(PrevScriptItem& parsed) {
    auto item = MakeItem(parsed);
    if (ScriptItem* owner = Top()) {
      owner->body.push_back(std::move(item));
      CloseOwnersWithoutBlock();
    } else {
      statements_.push_back(std::move(item));
    }
  }

  void LinkKeyword(PrevScriptItem& parsed) {
    auto owned = MakeItem(parsed);
    ScriptItem* item = owned.get();
    const std::int32_t code = item->Keyword();
    ScriptItem* owner = Top();
    const bool closesDo = owner && owner->Keyword() == kScriptDo && code == kScriptWhile;
    std::unique_ptr<ScriptItem> closingWhile;
    if (closesDo)
      closingWhile = std::move(owned);
    else if (!owner)
      statements_.push_back(std::move(owned));
    else
      owner->body.push_back(std::move(owned));

    if (!item->OwnsBody()) {
      if (owner && (code == kScriptBreak || code == kScriptContinue)) CloseOwnersWithoutBlock();
      return;
    }
    if (closesDo) {
      owner->conditions = std::move(item->conditions);
      open_.pop_back();
      return;
    }
    open_.push_back(item);
  }

  void LinkPunctuation(std::uint32_t code) {
    ScriptItem* owner = Top();
    if (code == kScriptOpenBrace && owner) {
      if (owner->hasBlock)
        ++owner->innerOpens;
      else
        owner->hasBlock = true;
    } else if (code == kScriptCloseBrace && owner) {
      if (owner->Keyword() == kScriptDo && owner->hasBlock) return;  // waits for its while
      if (owner->hasBlock) {
        if (owner->innerCloses < owner->innerOpens)
          ++owner->innerCloses;
        else
          open_.pop_back();
      }
      CloseOwnersWithoutBlock();
    } else if (code == kScriptSemicolon) {
      CloseOwnersWithoutBlock();
    }
  }

  ScriptStatementList& statements_;
  std::vector<ScriptItem*> open_;
};

}  // namespace

bool ExtractScriptExpression(std::string_view line, std::size_t& position, std::string& output,
                             std::string_view terminators, bool keepGroups) {
  while (position < line.size()) {
    const char c = line[position];
    if (keepGroups && c == '(') {
      int depth = 0;
      do {
        if (line[position] == '(') ++depth;
        if (line[position] == ')') --depth;
        output += line[position++];
      } while (depth > 0 && position < line.size());
      if (depth > 0) return false;
      continue;
    }
    if (terminators.find(c) != std::string_view::npos) return true;
    if (c == '\\' && position + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[position + 1]))) {
      unsigned code = 0;
      ++position;
      while (position < line.size() && std::isdigit(static_cast<unsigned char>(line[position])))
        code = (code * 10 + static_cast<unsigned>(line[position++] - '0')) & 0xFF;
      output += static_cast<char>(code);
      continue;
    }
    output += c;
    ++position;
  }
  return false;
}

int CompileScript(ScriptLibrary& library, const char* text, std::size_t) {
  library.statements.clear();
  if (!IsValidPointer(&text)) throw std::bad_alloc();
  ScriptReader reader(text);
  if (!reader.Read()) return 0;
  ScriptStatementList statements;
  if (!ScriptLinker(statements).Link(reader.items)) return 0;
  library.statements = std::move(statements);
  return 1;
}
