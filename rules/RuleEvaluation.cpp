/*
 * Decides whether a rule applies to a message and cuts the rule's value out of it.
 * ExtractRuleValue picks the rule set by mode and hands one rule to EvaluateRule, which tests the
 * conditions first and cuts only when they hold. Conditions read a field of the message and fold
 * their results from left to right; the cut then works on the given text, and for some kinds falls
 * back to the header lines. A match may still give an empty value, so the outcome is also kept in
 * LastRuleMatched, which each call of ExtractRuleValue overwrites.
 */
#include "rules/RuleEvaluation.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <set>

#include "message/HeaderWords.h"
#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "transport/CPop3Mail.h"

std::atomic<std::int32_t> LastRuleMatched{0};

namespace vellamora {
namespace {

constexpr const wchar_t* kWordTestSeparators = L" ,.;";
constexpr const wchar_t* kLineNumberSeparators = L" ;,.:";

// Sources 6 to 21, in the order of their values.
constexpr const wchar_t* kNamedHeaders[] = {
    L"From",     L"Reply-to", L"Sender",   L"Organization", L"To",         L"CC",     L"BCC",        L"Subject",
    L"X-Mailer", L"Date",     L"Received", L"Comments",     L"Message-ID", L"Matter", L"References", L"Return-path",
};
// Index into kNamedHeaders is source minus 6, so 13 lands on entry 7, Subject. Inserting a header
// in the middle of the table would shift the later sources and kNamedSubject.
constexpr RuleSourceField kFirstNamedHeader = 6;
constexpr RuleSourceField kNamedSubject = 13;

std::wstring TrimmedOf(const std::wstring& text, bool (*isTrimmed)(wchar_t)) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}
bool IsBlankOrLineEnd(wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n'; }
bool IsWhiteSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

bool Contains(const std::wstring& field, const std::wstring& part) { return field.find(part) != std::wstring::npos; }

std::wstring FirstWord(const std::wstring& text) {
  auto words = SplitWords(text, L" ");
  return words.empty() ? std::wstring() : words.front();
}
std::wstring LastWord(const std::wstring& text) {
  auto words = SplitWords(text, L" ");
  return words.empty() ? std::wstring() : words.back();
}

// Source numbers come from stored conditions, so their meaning must stay fixed. A number with no
// case and no named header returns previous, the text the condition before it read; for the first
// condition that is empty.
std::wstring FieldText(RuleSourceField source, const CRule& rule, const CPop3Mail& message, const std::wstring& text,
                       const std::wstring& previous) {
  switch (source) {
    case 0: return message.GetHeaderItem(L"From", 0);
    case 1: return message.GetHeaderItem(L"To", 0);
    case 2: return DecodeEncodedWords(message.GetHeaderItem(L"Subject", 0));
    case 3: return text;
    case 4: return message.GetHeader();
    case 5: return message.GetBody();
    case 22: return message.GetContentType();
    case 23: return std::to_wstring(message.GetBody().size());
    case 24: return message.GetHeaderItem(L"Date", 0);
    case 25: {
      // The header's name is the part of the rule's condition text before the colon: "X-Tag: a"
      // reads X-Tag. Without a colon find gives npos and the whole text is the name.
      const std::wstring name = rule.conditiontext.substr(0, rule.conditiontext.find(L':'));
      return name.empty() ? std::wstring() : message.GetHeaderItem(name, 0);
    }
    default: break;
  }
  if (source >= kFirstNamedHeader &&
      source < kFirstNamedHeader + static_cast<RuleSourceField>(std::size(kNamedHeaders))) {
    std::wstring value = message.GetHeaderItem(kNamedHeaders[source - kFirstNamedHeader], 0);
    return source == kNamedSubject ? DecodeEncodedWords(value) : value;
  }
  return previous;
}

// Operators 0 to 7 compare with the comparison text as a whole or with its first or last word; 8
// to 12 split it into words. The comparisons are case-sensitive. An operator outside 0 to 12 never
// holds.
bool ConditionHolds(RuleOperator op, const std::wstring& field, const std::wstring& comparison) {
  switch (op) {
    case 0: return Contains(field, comparison);
    case 1: return !Contains(field, comparison);
    case 2: return field == comparison;
    case 3: return field != comparison;
    case 4: return field == FirstWord(comparison);
    case 5: return field != FirstWord(comparison);
    case 6: return field == LastWord(comparison);
    case 7: return field != LastWord(comparison);
    default: break;
  }
  const auto words = SplitWords(comparison, kWordTestSeparators);
  // Counts the comparison words found anywhere in the field, even inside longer words. With "red,
  // blue" against "a red car" it is 1 of 2, so operators 8 and 11 hold while 9 and 10 do not. A
  // comparison without words makes 9 and 10 hold and 8, 11 and 12 fail.
  const auto contained = static_cast<std::size_t>(
      std::count_if(words.begin(), words.end(), [&](const std::wstring& w) { return Contains(field, w); }));
  switch (op) {
    case 8: return contained > 0;
    case 9: return contained == words.size();
    case 10: return contained == 0;
    // Some word the field lacks.
    case 11: return contained < words.size();
    // Some word that is the whole field.
    case 12: return std::find(words.begin(), words.end(), field) != words.end();
    default: return false;
  }
}

// There is no precedence: true, "or" false, "and" false runs true, true, false, as (a or b) and c.
// An unknown join leaves the running result as it was.
std::int32_t Joined(std::int32_t join, bool running, bool result) {
  switch (join) {
    case kJoinAnd: return running && result;
    case kJoinOr: return running || result;
    case kJoinAndNot: return running && !result;
    case kJoinOrNot: return running || !result;
    default: return running;
  }
}

// Nothing when the texts around the value are not in the text. An empty after
// text ends the value at the end of its line.
std::optional<std::wstring> BetweenTexts(const CRule& rule, const std::wstring& text) {
  // An empty before text is found at 0, so the value then starts at the beginning of the text.
  const std::size_t before = text.find(rule.beforetext);
  if (before == std::wstring::npos) return std::nullopt;
  const std::size_t start = before + rule.beforetext.size();
  // With before text "Total:", no after text and "Total: 25 EUR\r\nBye", start is 6 and after is
  // 13, giving "25 EUR" once trimmed. The min turns npos into the text's end when the last line
  // has no line break.
  const std::size_t after = rule.aftertext.empty() ? std::min(text.find_first_of(L"\r\n", start), text.size())
                                                   : text.find(rule.aftertext, start);
  if (after == std::wstring::npos) return std::nullopt;
  return TrimmedOf(text.substr(start, after - start), IsBlankOrLineEnd);
}

// The leading decimal digits of a word after an optional sign; 0 without digits.
long long LineNumberOf(const std::wstring& word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == L'+' || word[i] == L'-')) negative = word[i++] == L'-';
  long long number = 0;
  // The bound on number stops a long run of digits before it can overflow. A word without digits
  // gives 0, which, like a negative number, matches no line because lines count from 1.
  for (; i < word.size() && word[i] >= L'0' && word[i] <= L'9' && number < 1'000'000'000'000LL; ++i)
    number = number * 10 + (word[i] - L'0');
  return negative ? -number : number;
}

std::wstring ByLineNumbers(const CRule& rule, const std::wstring& text) {
  if (rule.numbers.empty()) return {};
  std::set<long long> wanted;
  for (const auto& word : SplitWords(rule.numbers, kLineNumberSeparators)) wanted.insert(LineNumberOf(word));
  const auto lines = SplitLines(text);
  std::wstring value;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (!wanted.count(static_cast<long long>(n) + 1)) continue;
    const std::wstring& line = lines[n];
    if (rule.usingallstring || rule.restriction.empty()) {
      value += line;
    } else {
      // Restriction is a set of characters that bound the piece: with "[]" the line "[abc] def"
      // gives "abc". If no closing character follows, the piece runs to the line's end.
      const std::size_t start = line.find_first_not_of(rule.restriction);
      if (start != std::wstring::npos) value += line.substr(start, line.find_first_of(rule.restriction, start) - start);
    }
    // Added for each wanted line that exists, even when the restriction left nothing of it, so the
    // value keeps one line per number.
    value += L"\r\n";
  }
  return value;
}

// The title as the line must show it: typed with its delimiter ("Order:") it
// is the same title.
std::wstring BareTitle(const CRule& rule) {
  std::wstring title = TrimmedOf(rule.titlename, IsWhiteSpace);
  // Delimiters are removed from the end only. "Order :" loses the colon here and the blank before
  // it in the second trim.
  if (!rule.titledelim.empty())
    while (!title.empty() && rule.titledelim.find(title.back()) != std::wstring::npos) title.pop_back();
  return TrimmedOf(title, IsWhiteSpace);
}

// Where the value starts on a line that begins with the title, or nothing.
// Without delimiters the title is the start of the line's text, as a whole word.
std::optional<std::wstring> TitleLineRest(const CRule& rule, const std::wstring& title, const std::wstring& line) {
  std::size_t pos = line.find_first_not_of(L" \t");
  // A blank line sets pos to its end, because compare throws when given npos as a position.
  if (pos == std::wstring::npos) pos = line.size();
  if (rule.titledelim.empty()) {
    if (title.empty() || line.compare(pos, title.size(), title) != 0) return std::nullopt;
    const std::size_t end = pos + title.size();
    // Refuses a longer word: title "Order" does not match "Orders 5", but "Order 5" gives " 5".
    if (end < line.size() && std::iswalnum(static_cast<wint_t>(line[end]))) return std::nullopt;
    return line.substr(end);
  }
  // Leading delimiters are skipped, then the token up to the next delimiter must equal the title.
  // For title "Time" and delimiter ":", "Time: 10:30" gives " 10:30", since only the first
  // delimiter after the title is dropped.
  const std::size_t begin = std::min(line.find_first_not_of(rule.titledelim, pos), line.size());
  const std::size_t end = line.find_first_of(rule.titledelim, begin);
  const std::wstring token = line.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
  if (TrimmedOf(token, IsWhiteSpace) != title) return std::nullopt;
  return end == std::wstring::npos ? std::wstring() : line.substr(end + 1);
}

// Nothing when no line holds the title.
std::optional<std::wstring> AfterTitle(const CRule& rule, const std::wstring& text) {
  const bool multiline = rule.usingtitlesmultiline != 0;
  const std::wstring title = BareTitle(rule);
  bool continuing = false;
  std::vector<std::wstring> pieces;
  for (const std::wstring& line : SplitLines(text)) {
    if (multiline && continuing) {
      // The end text is looked for from the line after the title onwards and is itself kept in the
      // value. An empty one is found at 0 at once, so the value is then just the rest of the
      // title's line. If it never appears, the value runs to the end of the text.
      const std::size_t end = line.find(rule.titleendstring);
      if (end != std::wstring::npos) {
        pieces.push_back(line.substr(0, end + rule.titleendstring.size()));
        break;
      }
      pieces.push_back(line);
    }
    std::optional<std::wstring> rest = TitleLineRest(rule, title, line);
    if (!rest) continue;
    // In single-line mode the first line with the title wins, even when nothing follows the title.
    if (!multiline) return TrimmedOf(*rest, IsWhiteSpace);
    pieces.push_back(std::move(*rest));
    continuing = true;
  }
  // Returning nothing, rather than an empty value, is what lets CutFromTextOrHeaders go on to the
  // headers.
  if (!continuing) return std::nullopt;
  std::wstring value;
  for (std::size_t i = 0; i < pieces.size(); ++i) value += (i ? L"\r\n" : L"") + pieces[i];
  return TrimmedOf(value, IsWhiteSpace);
}

// The message's header lines as a reader sees them: folded lines joined and
// encoded words decoded, one header a line.
std::wstring ReadableHeaderLines(const CPop3Mail& message) {
  std::vector<std::wstring> headers;
  for (const std::wstring& line : SplitLines(message.GetHeader())) {
    const bool folded = !line.empty() && (line.front() == L' ' || line.front() == L'\t');
    // A line starting with a blank or tab continues the header before it. Joining comes before
    // decoding, so encoded words spread over folded lines are decoded as one header.
    if (folded && !headers.empty())
      headers.back() += line;
    else
      headers.push_back(line);
  }
  std::wstring lines;
  for (const std::wstring& header : headers) lines += DecodeEncodedWords(header) + L"\r\n";
  return lines;
}

// A value cut by texts around it is looked for in the message text first and,
// when that text does not hold them, in the header lines: "Subject:" or a
// title "From" then cut what the user sees at the top of the message.
std::wstring CutFromTextOrHeaders(std::optional<std::wstring> (*cut)(const CRule&, const std::wstring&),
                                  const CRule& rule, const CPop3Mail& message, const std::wstring& text) {
  // A cut that succeeds with an empty value also counts as found, and the headers are then not
  // searched.
  if (std::optional<std::wstring> value = cut(rule, text)) return std::move(*value);
  return cut(rule, ReadableHeaderLines(message)).value_or(std::wstring());
}

}  // namespace

// Each character of separators splits by itself and runs of them count as one, so "1; 3,,5" with
// the line number separators gives "1", "3", "5" and never an empty word.
std::vector<std::wstring> SplitWords(const std::wstring& text, const std::wstring& separators) {
  std::vector<std::wstring> words;
  std::size_t pos = text.find_first_not_of(separators);
  while (pos != std::wstring::npos) {
    const std::size_t end = text.find_first_of(separators, pos);
    words.push_back(text.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos));
    pos = end == std::wstring::npos ? end : text.find_first_not_of(separators, end);
  }
  return words;
}

// Empty lines are kept, as line numbers depend on them, but a final line break opens no further
// line: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(L'\n', pos);
    const std::size_t next = end == std::wstring::npos ? text.size() : end + 1;
    if (end == std::wstring::npos) end = text.size();
    // Only a carriage return right before a line feed is dropped; one that ends the text without a
    // line feed stays.
    if (end > pos && text[end - 1] == L'\r' && end < text.size()) --end;
    lines.push_back(text.substr(pos, end - pos));
    pos = next;
  }
  return lines;
}

// The settings keep ownership of the set. Null means an unknown mode or a mode without a set, and
// ExtractRuleValue treats both as no match.
const RuleSet* RuleSetOfMode(const CProjectSettings& settings, std::int32_t mode) {
  switch (mode) {
    case kDatabaseRules: return settings.DatabaseRules.get();
    case kFileRules: return settings.CreateFilesRules.get();
    case kTableRules: return settings.BuildTableRules.get();
    default: return nullptr;
  }
}

bool RuleConditionsHold(const CRule& rule, const CPop3Mail& message, const std::wstring& text) {
  if (!rule.usingcompound) return true;
  // A rule with usingcompound set must have its list. An empty list holds for no message, whereas
  // a rule with the switch off holds for all of them.
  const CompoundRuleList& list = *rule.conditions;
  if (list.GetCount() == 0) return false;
  std::wstring field;
  bool running = false;
  // Every condition is read, even once the outcome is settled: a later source
  // may take the field text of the one before.
  for (std::int32_t i = 0; i < list.GetCount(); ++i) {
    const CompoundRule& condition = *list.GetAt(i);
    field = FieldText(condition.findtypefield, rule, message, text, field);
    const bool result = ConditionHolds(condition.findworkfield, field, condition.findmailtext);
    // The first condition's own join is ignored, as there is no earlier result to join it to.
    running = i == 0 ? result : Joined(condition.findcond, running, result) != 0;
  }
  return running;
}

// Only the two kinds that search for surrounding texts fall back to the headers; line numbers
// count in the given text alone. An unknown kind gives an empty value.
std::wstring CutRuleValue(const CRule& rule, const CPop3Mail& message, const std::wstring& text) {
  switch (rule.findaction) {
    case kRuleBetweenTexts: return CutFromTextOrHeaders(&BetweenTexts, rule, message, text);
    case kRuleByLineNumbers: return ByLineNumbers(rule, text);
    case kRuleAfterTitle: return CutFromTextOrHeaders(&AfterTitle, rule, message, text);
    case kRuleWholeText: return text;
    case kRuleMessageBody: return message.GetBody();
    default: return {};
  }
}

RuleResult EvaluateRule(const CRule& rule, const CPop3Mail& message, const std::wstring& text) {
  RuleResult result;
  result.matched = RuleConditionsHold(rule, message, text);
  if (result.matched) result.value = CutRuleValue(rule, message, text);
  return result;
}

}  // namespace vellamora

std::wstring ExtractRuleValue(const CProjectSettings& settings, std::int32_t ruleIndex, const CPop3Mail& message,
                              const std::wstring& text, std::int32_t mode) {
  // ruleIndex counts within the set of this mode, so the same index names another rule under
  // another mode.
  const RuleSet* set = vellamora::RuleSetOfMode(settings, mode);
  if (!set) {
    LastRuleMatched = 0;
    return {};
  }
  auto result = vellamora::EvaluateRule(*set->GetRule(ruleIndex), message, text);
  // Tells whether the conditions held, not whether a cut was found: a rule whose texts are missing
  // leaves 1 here and returns an empty value.
  LastRuleMatched = result.matched ? 1 : 0;
  return std::move(result.value);
}
