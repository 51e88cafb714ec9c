/*
 * Gives each character of a line a style and works out the state the next line starts with, so
 * lines have to be fed in order, each with the state left by the one before. The walk cuts a line
 * at blanks and decides whether each segment is comment or code. Code segments are cut again into
 * words, where list words are painted first and strings over them. Styling and the scan without
 * styles share this walk, so both reach the same state. HTML lines get one more pass for tags. The
 * language and its word lists are set beforehand and only read here.
 */
#include "editors/SyntaxHighlighter.h"

#include <algorithm>

#include "editors/LanguageWordLists.h"
#include "editors/TextCase.h"

namespace vellamora {

namespace {

// The values are separate bits of LineState. Walk never sets both by itself: a comment begins only
// outside a string, and quotes are not looked for inside a comment.
constexpr LineState kInBlockComment = 1;
constexpr LineState kInString = 2;

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiLetterOrDigit(wchar_t c) { return IsAsciiLetter(c) || (c >= L'0' && c <= L'9'); }

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Paints the half-open range [from, to); an empty range paints nothing, which ColourWords relies
// on for empty words. Null styles mean that only the line state is wanted.
void Paint(TextStyle* styles, std::int32_t from, std::int32_t to, TextStyle style) {
  if (!styles) return;
  for (std::int32_t i = from; i < to; ++i) styles[i] = style;
}

}  // namespace

// Quotes, commas, semicolons and dots are not breaks and stay inside words. Quotes must stay out
// of this list, because FindQuotedString looks for them within a word.
bool SyntaxHighlighter::IsWordBreak(wchar_t c) {
  switch (c) {
    case L' ':
    case L'\t':
    case L'\r':
    case L'\n':
    case L'+':
    case L'-':
    case L'*':
    case L'/':
    case L'^':
    case L'%':
    case L'!':
    case L'&':
    case L'|':
    case L':':
    case L'<':
    case L'>':
    case L'=':
    case L'(':
    case L')': return true;
    default: return false;
  }
}

// Only a ";" completes a word, so "int;for" stores just "int" and a text without ";" leaves the
// list empty. With flag 0 the words are lowered once here, and FindIn lowers the searched word to
// match.
void SyntaxHighlighter::Load(WordList& list, std::wstring_view words, std::int32_t caseFlag) {
  list.words.clear();
  list.caseFlag = caseFlag;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = words.find(L';', start);
    if (end == std::wstring_view::npos) break;
    const std::wstring_view word = words.substr(start, end - start);
    list.words.push_back(caseFlag == 0 ? LowerCase(word) : std::wstring(word));
    start = end + 1;
  }
}

void SyntaxHighlighter::SetEditorLanguage(std::int32_t language) {
  language_ = language;
  // For other numbers Walk recognises no comment marks, while strings and the words already loaded
  // are still coloured.
  if (language < 1 || language > 6) return;
  namespace lists = word_lists;
  keywordColour = editor_colours::kKeyword;
  switch (language) {
    case 1: SetKeywords(lists::kCKeywords, 1); break;
    case 2: SetKeywords(lists::kCppKeywords, 1); break;
    case 3: SetKeywords(lists::kHtmlKeywords, 0); break;
    case 4: SetKeywords(lists::kJScriptKeywords, 0); break;
    case 5: SetKeywords(lists::kTsqlKeywords, 0); break;
    default:
      SetKeywords(lists::kScriptKeywords, 1);
      extraWordColour = editor_colours::kExtraWord;
      // The text is read at this moment, so SetExtraWordText must come before the language is
      // chosen; a later text takes effect only when language 6 is set again.
      SetExtraKeywords(extraWordText_, 1);
  }
  switch (language) {
    case 2:
    case 6:
      constantColour = editor_colours::kConstant;
      SetConstants(lists::kTrueFalseNullUpper, 1);
      break;
    case 4:
      constantColour = editor_colours::kConstant;
      SetConstants(lists::kTrueFalseNullLower, 0);
      break;
    case 5:
      constantColour = editor_colours::kConstant;
      SetConstants(lists::kTsqlConstants, 0);
      break;
    default: break;
  }
  commentColour = editor_colours::kComment;
  stringColour = editor_colours::kString;
}

std::uint32_t SyntaxHighlighter::ColourOf(TextStyle style) const {
  switch (style) {
    case TextStyle::Keyword: return keywordColour;
    case TextStyle::Constant: return constantColour;
    case TextStyle::ExtraWord: return extraWordColour;
    case TextStyle::Comment: return commentColour;
    case TextStyle::String: return stringColour;
    // Plain has no colour field of its own; 0 is black in the 0x00BBGGRR form.
    default: return 0;
  }
}

// List order decides, not the place in the word: the first entry that passes the letter tests
// wins. Searching inside the word is needed because punctuation stays attached: in "int;" the
// entry "int" is found at 0, the character after it at 3 is ";", no letter, so it matches.
bool SyntaxHighlighter::FindIn(const WordList& list, bool testBefore, bool skipEmptyWord, std::wstring_view word,
                               std::int32_t& entry, std::int32_t& position) const {
  if (skipEmptyWord && word.empty()) return false;
  // Lower-casing replaces character for character, so a position in the copy is also valid in the
  // word.
  const std::wstring copy = list.caseFlag == 0 ? LowerCase(word) : std::wstring(word);
  for (std::size_t i = 0; i < list.words.size(); ++i) {
    const std::wstring& candidate = list.words[i];
    // An empty entry (two ";" in a row) would match everywhere and hide the rest.
    if (candidate.empty()) continue;
    const std::size_t found = copy.find(candidate);
    if (found == std::wstring::npos) continue;
    const std::size_t after = found + candidate.size();
    if (testBefore && found > 0 && IsAsciiLetter(copy[found - 1])) continue;
    if (after < copy.size() && IsAsciiLetter(copy[after])) continue;
    entry = static_cast<std::int32_t>(i);
    position = static_cast<std::int32_t>(found);
    return true;
  }
  return false;
}

bool SyntaxHighlighter::FindKeyword(std::wstring_view word, std::int32_t& entry, std::int32_t& position) const {
  return FindIn(keywords_, language_ != 3, true, word, entry, position);
}

bool SyntaxHighlighter::FindConstant(std::wstring_view word, std::int32_t& entry, std::int32_t& position) const {
  return FindIn(constants_, true, false, word, entry, position);
}

bool SyntaxHighlighter::FindExtraWord(std::wstring_view word, std::int32_t& entry, std::int32_t& position) const {
  return FindIn(extraWords_, true, false, word, entry, position);
}

// Without any quote both results are left at -1, which ColourWords needs to recognise a word lying
// wholly inside an open string.
bool SyntaxHighlighter::FindQuotedString(std::wstring_view word, std::int32_t& first, std::int32_t& last) {
  for (wchar_t quote : {L'"', L'\''}) {
    first = last = -1;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (word[i] != quote) continue;
      if (first < 0)
        first = static_cast<std::int32_t>(i);
      else
        last = static_cast<std::int32_t>(i);
    }
    if (first >= 0) return true;
  }
  return false;
}

// Handles the words of one segment, [start, end); j runs up to end so that the last word is closed
// too. inString comes in from earlier segments or lines and goes back changed.
void SyntaxHighlighter::ColourWords(std::wstring_view line, std::int32_t start, std::int32_t end, bool& inString,
                                    TextStyle* styles) const {
  std::int32_t wordStart = start;
  for (std::int32_t j = start; j <= end; ++j) {
    if (j < end && !IsWordBreak(line[static_cast<std::size_t>(j)])) continue;
    const std::wstring_view word =
        line.substr(static_cast<std::size_t>(wordStart), static_cast<std::size_t>(j - wordStart));
    const auto wordLength = static_cast<std::int32_t>(word.size());
    std::int32_t entry = 0;
    std::int32_t position = 0;
    // The list searches only affect styles, so a scan skips them; the quote tracking below must
    // run either way, as it changes inString.
    if (styles) {
      // Later finds are drawn over earlier ones, as their colours are laid on in this order.
      if (FindKeyword(word, entry, position))
        Paint(styles, wordStart + position,
              wordStart + position + static_cast<std::int32_t>(keywords_.words[static_cast<std::size_t>(entry)].size()),
              TextStyle::Keyword);
      if (FindConstant(word, entry, position))
        Paint(
            styles, wordStart + position,
            wordStart + position + static_cast<std::int32_t>(constants_.words[static_cast<std::size_t>(entry)].size()),
            TextStyle::Constant);
      if (FindExtraWord(word, entry, position))
        Paint(
            styles, wordStart + position,
            wordStart + position + static_cast<std::int32_t>(extraWords_.words[static_cast<std::size_t>(entry)].size()),
            TextStyle::ExtraWord);
    }
    std::int32_t first = -1;
    std::int32_t last = -1;
    const bool quoted = FindQuotedString(word, first, last);
    // For the line "a b" in double quotes, the first word has its quote at 0 and no second one, so
    // 0 to 1 are painted and the string stays open. The second word starts at 3 with its quote at
    // index 1: first becomes 0, last 1, characters 3 and 4 are painted and the string is closed.
    if (quoted || inString) {
      if (inString) {
        if (last == -1) {
          last = first;
          if (last == -1)
            last = wordLength - 1;  // the whole word lies inside the string
          else
            inString = false;  // the string ends at that quote
          first = 0;
        }
      } else if (last == -1) {
        last = wordLength - 1;  // opened and not closed in this word
        inString = true;
      }
      Paint(styles, wordStart + first, wordStart + last + 1, TextStyle::String);
    }
    // A break character inside an open string belongs to it. At j == end stands a blank or the
    // line's end, which Walk looks after.
    if (j < end && inString) Paint(styles, j, j + 1, TextStyle::String);
    wordStart = j + 1;
  }
}

// Two flags follow comments: block carries over to the next line, inComment covers the current
// text and is set alone by a line comment. The loop runs to n inclusive so that the line's end
// closes the last segment.
void SyntaxHighlighter::Walk(std::wstring_view line, LineState& state, TextStyle* styles) const {
  bool block = (state & kInBlockComment) != 0;
  bool inString = (state & kInString) != 0;
  bool inComment = block;
  const auto n = static_cast<std::int32_t>(line.size());
  const bool slashComments = language_ == 1 || language_ == 2 || language_ == 4 || language_ == 6;
  std::int32_t segmentStart = 0;
  for (std::int32_t i = 0; i <= n; ++i) {
    if (i < n && !IsBlank(line[static_cast<std::size_t>(i)])) continue;
    const std::wstring_view segment =
        line.substr(static_cast<std::size_t>(segmentStart), static_cast<std::size_t>(i - segmentStart));
    bool endsAfter = false;
    // Inside a string the marks count as text, so "//" after an open quote starts no comment.
    if (!inComment && !block && !inString) {
      if (slashComments) {
        if (StartsWith(segment, L"//"))
          inComment = true;
        else if (StartsWith(segment, L"/*"))
          inComment = block = true;
      } else if (language_ == 3) {
        if (StartsWith(segment, L"<!--")) inComment = block = true;
      } else if (language_ == 5) {
        if (StartsWith(segment, L"--"))
          inComment = true;
        else if (StartsWith(segment, L"/*"))
          inComment = block = true;
      }
    } else if (block) {
      const bool ends = language_ == 3 ? StartsWith(segment, L"-->")
                                       : (slashComments || language_ == 5) && StartsWith(segment, L"*/");
      if (ends) {
        block = false;
        endsAfter = true;
      }
    }
    if (!inComment) {
      ColourWords(line, segmentStart, i, inString, styles);
    } else {
      Paint(styles, segmentStart, i, TextStyle::Comment);
      if (endsAfter) inComment = false;
    }
    // The blank takes the state left by the segment before it, so blanks within a comment or
    // string share its style, while one after a closing mark is plain.
    if (i < n)
      Paint(styles, i, i + 1, inComment ? TextStyle::Comment : inString ? TextStyle::String : TextStyle::Plain);
    segmentStart = i + 1;
  }
  // A line comment ends with its line; block comments and strings go on.
  state = static_cast<LineState>((block ? kInBlockComment : 0) | (inString ? kInString : 0));
}

// Needs the styles from Walk: characters already in a comment, a string or a listed word are
// passed over.
void SyntaxHighlighter::ColourHtmlTags(std::wstring_view line, TextStyle* styles) const {
  const auto n = static_cast<std::int32_t>(line.size());
  // The names compared are lower-cased, which matches the list because HTML keywords are loaded
  // with case flag 0.
  auto listed = [this](const std::wstring& tag) {
    return std::find(keywords_.words.begin(), keywords_.words.end(), tag) != keywords_.words.end();
  };
  bool inTag = false;
  for (std::int32_t i = 0; i < n; ++i) {
    if (styles[i] != TextStyle::Plain) continue;
    const wchar_t c = line[static_cast<std::size_t>(i)];
    if (c == L'<') {
      std::int32_t nameStart = i + 1;
      const bool closing = nameStart < n && line[static_cast<std::size_t>(nameStart)] == L'/';
      if (closing) ++nameStart;
      std::int32_t nameEnd = nameStart;
      while (nameEnd < n && IsAsciiLetterOrDigit(line[static_cast<std::size_t>(nameEnd)])) ++nameEnd;
      if (nameEnd == nameStart) continue;
      const std::wstring tag =
          (closing ? L"</" : L"<") +
          LowerCase(line.substr(static_cast<std::size_t>(nameStart), static_cast<std::size_t>(nameEnd - nameStart)));
      // An entry may be stored with or without its ">". For "<BR/>" the tag is "<br": characters 0
      // to 2 are painted, then the ">" at 4 is painted together with the "/" before it.
      if (listed(tag) || listed(tag + L">")) {
        Paint(styles, i, nameEnd, TextStyle::Keyword);
        inTag = true;
        i = nameEnd - 1;
      }
    } else if (c == L'>' && inTag) {
      styles[i] = TextStyle::Keyword;
      if (i > 0 && line[static_cast<std::size_t>(i - 1)] == L'/' && styles[i - 1] == TextStyle::Plain)
        styles[i - 1] = TextStyle::Keyword;
      inTag = false;
    }
  }
}

void SyntaxHighlighter::StyleLine(std::wstring_view line, LineState& state, std::vector<TextStyle>& styles) const {
  styles.assign(line.size(), TextStyle::Plain);
  Walk(line, state, styles.data());
  // The HTML list names whole tags, which the word rules never find inside
  // words cut at "<", ">" and "/": tags are coloured by their names instead.
  if (language_ == 3) ColourHtmlTags(line, styles.data());
}

void SyntaxHighlighter::ScanLineState(std::wstring_view line, LineState& state) const { Walk(line, state, nullptr); }

}  // namespace vellamora
