#pragma once
// Syntax colours of the editor for six languages: 1 C, 2 C++, 3 HTML,
// 4 JScript, 5 T-SQL, 6 the project script. A line is cut at blanks into
// segments and the segments at word breaks into words; keywords, constants
// and extra words are found inside words, strings by their quotes, comments
// by the marks that begin a segment. The block-comment and string states
// carry from line to line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

enum class TextStyle : std::uint8_t { Plain, Keyword, Constant, ExtraWord, Comment, String };

// Colours as 0x00BBGGRR (red in the low byte).
namespace editor_colours {
constexpr std::uint32_t kKeyword = 0xFF0000;
constexpr std::uint32_t kConstant = 0x808080;
constexpr std::uint32_t kComment = 0x008000;
constexpr std::uint32_t kString = 0x1515A3;
constexpr std::uint32_t kExtraWord = 0xFF0080;
constexpr std::uint32_t kBackground = 0xFFFFFF;
constexpr std::uint32_t kLineNumberText = 0xFF0000;
constexpr std::uint32_t kLineNumberFill = 0xFF00FF;
}  // namespace editor_colours

struct WordList {
  std::vector<std::wstring> words;
  // 1: matched with case as stored; 0: stored and matched lower-cased.
  std::int32_t caseFlag = 0;
};

// Highlighting state between lines: bit 0 inside a block comment, bit 1 inside a string.
using LineState = std::uint8_t;

class SyntaxHighlighter {
 public:
  static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
  static bool IsWordBreak(wchar_t c);

  std::int32_t Language() const { return language_; }
  // Stores the language; for 1 to 6 loads its lists and colours (language 6
  // takes its extra words from the extra-word text). Other numbers change
  // nothing else.
  void SetEditorLanguage(std::int32_t language);
  // The ";"-terminated words language 6 loads as its extra words.
  void SetExtraWordText(std::wstring text) { extraWordText_ = std::move(text); }
  const std::wstring& ExtraWordText() const { return extraWordText_; }

  // Each word must be followed by ";"; characters after the last ";" are ignored.
  void SetKeywords(std::wstring_view words, std::int32_t caseFlag) { Load(keywords_, words, caseFlag); }
  void SetConstants(std::wstring_view words, std::int32_t caseFlag) { Load(constants_, words, caseFlag); }
  void SetExtraKeywords(std::wstring_view words, std::int32_t caseFlag) { Load(extraWords_, words, caseFlag); }
  const WordList& Keywords() const { return keywords_; }
  const WordList& Constants() const { return constants_; }
  const WordList& ExtraWords() const { return extraWords_; }

  std::uint32_t keywordColour = 0;
  std::uint32_t constantColour = 0;
  std::uint32_t extraWordColour = 0;
  std::uint32_t commentColour = 0;
  std::uint32_t stringColour = 0;
  std::uint32_t ColourOf(TextStyle style) const;

  // The first list entry found inside the word with no letter right before
  // (not tested for HTML keywords) or right after it: its index and place.
  bool FindKeyword(std::wstring_view word, std::int32_t& entry, std::int32_t& position) const;
  bool FindConstant(std::wstring_view word, std::int32_t& entry, std::int32_t& position) const;
  bool FindExtraWord(std::wstring_view word, std::int32_t& entry, std::int32_t& position) const;
  // First and last double quote of the word, else first and last single
  // quote; last is -1 when there is only one.
  static bool FindQuotedString(std::wstring_view word, std::int32_t& first, std::int32_t& last);

  // The style of each character of a line, and the state for the next line.
  void StyleLine(std::wstring_view line, LineState& state, std::vector<TextStyle>& styles) const;
  // The state for the next line, without styles.
  void ScanLineState(std::wstring_view line, LineState& state) const;

 private:
  static void Load(WordList& list, std::wstring_view words, std::int32_t caseFlag);
  bool FindIn(const WordList& list, bool testBefore, bool skipEmptyWord, std::wstring_view word, std::int32_t& entry,
              std::int32_t& position) const;
  void Walk(std::wstring_view line, LineState& state, TextStyle* styles) const;
  void ColourWords(std::wstring_view line, std::int32_t start, std::int32_t end, bool& inString,
                   TextStyle* styles) const;
  void ColourHtmlTags(std::wstring_view line, TextStyle* styles) const;

  std::int32_t language_ = 0;
  WordList keywords_;
  WordList constants_;
  WordList extraWords_;
  std::wstring extraWordText_;
};

}  // namespace vellamora
