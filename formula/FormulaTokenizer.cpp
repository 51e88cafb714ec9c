/*
 * Cuts a formula into tokens in one pass from left to right, gathering ordinary characters into a
 * word until a separator, the end of a literal or the end of the text closes it. The pointer
 * overloads test their arguments and lead to TokenizeFormulaText, the second by way of a temporary
 * list whose entries it duplicates. Brackets and operands are not checked for sense, and new
 * tokens go behind those already in the list.
 */
#include "formula/FormulaTokenizer.h"

#include <cstring>
#include <new>

#include "foundation/MemoryManager.h"
#include "foundation/TextBuffers.h"
#include "platform/DebugOutput.h"
#include "platform/Utf8.h"

namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// strchr also finds the terminating zero of its list, hence the separate test for '\0'.
bool IsSeparator(char c) { return c != '\0' && std::strchr(",()[]{}+-*/%^=><!&|\"", c) != nullptr; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies a string literal starting at its opening quote; returns the position
// after it. Escapes stay as written: the parser decodes them.
const char* CopyLiteral(const char* p, std::string& word) {
  word += *p++;
  while (*p) {
    // The character after a backslash is copied unseen, so an escaped quote does not close the
    // literal.
    if (*p == '\\') {
      word += *p++;
      if (!*p) break;
      word += *p++;
      while (IsDigit(*p)) word += *p++;
      continue;
    }
    // A literal without a closing quote runs to the end of the text.
    word += *p;
    if (*p++ == '"') break;
  }
  return p;
}

}  // namespace

int TokenizeFormula(const char* text, vellamora::formula_bridge::TextVector* tokens) {
  if (!IsValidPointer(&text) || !IsValidPointer(&tokens)) throw std::bad_alloc();
  return TokenizeFormulaText(text, *tokens);
}

int TokenizeFormulaText(const std::string& formula, vellamora::formula_bridge::TextVector& list) {
  const char* text = formula.c_str();
  auto* tokens = &list;
  const size_t firstToken = tokens->size();
  std::string word;
  bool haveWord = false;
  auto endWord = [&] {
    if (haveWord) tokens->push_back(word);
    word.clear();
    haveWord = false;
  };
  const char* p = text;
  while (*p) {
    const char c = *p;
    if (IsSkipped(c)) {
      // A blank does not end the word: "a b" gives the one token "ab".
      ++p;
      continue;
    }
    if (c == '"') {
      // A literal joins the word being collected.
      p = CopyLiteral(p, word);
      haveWord = true;
      endWord();
      continue;
    }
    if (!IsSeparator(c)) {
      word += c;
      haveWord = true;
      ++p;
      continue;
    }
    endWord();
    const char next = p[1];
    std::string token(1, c);
    switch (c) {
      case '!':
      case '%':
      case '*':
      case '/':
      case '<':
      case '=':
      case '>':
      case '^':
        // The longer operator wins: "a<=b" gives "a", "<=" and "b".
        if (next == '=') token += next;
        break;
      case '&':
      case '|':
        if (next == c) token += next;
        break;
      case '+':
      case '-':
        if (next == '=' || next == c) token += next;
        break;
      default: break;
    }
    tokens->push_back(token);
    // Moves on by one or two characters, as many as the token took.
    p += token.size();
  }
  endWord();
  if (vellamora::IsDebugOutputOn()) {
    std::wstring echo;
    for (size_t i = firstToken; i < tokens->size(); ++i)
      echo += vellamora::formula_bridge::AnsiToWide((*tokens)[i]) + L"@";
    vellamora::WriteDebugOutput(vellamora::WideToUtf8(echo + L"\r\n"));
  }
  return 1;
}

int TokenizeFormula(const char* text, TextVector* tokens) {
  if (!IsValidPointer(&text) || !IsValidPointer(&tokens)) throw std::bad_alloc();
  vellamora::formula_bridge::TextVector owned;
  TokenizeFormula(text, &owned);
  for (const auto& token : owned)
    tokens->push_back(DuplicateText(token.c_str(), static_cast<std::int32_t>(token.size())));
  return 1;
}
