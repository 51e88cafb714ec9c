#pragma once
// Taking texts apart and putting them together: tokens, the vector of text
// pointers, quoted texts and hexadecimal text.
//
// Buffer contract: every text result is a new[] buffer with two spare zero
// units, freed by the caller with delete[] (UnquoteText may instead hand back
// its argument: see there). Positions are indexes into a text, in bytes for
// narrow and characters for wide texts, passed by pointer so that a sequence
// of calls walks the text.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/LockedAllocator.h"

// The next token from *position, or null at the end. With wholeDelimiter the
// token ends at the next occurrence of the whole delimiter. Otherwise the
// delimiter is tried whole, then without its first character, then without
// its first two and so on: the first of these tails that occurs at or after
// the position ends the token at its first occurrence, and the position moves
// one past the token. An empty delimiter gives the rest of the text as one token.
char* NextToken(const char* text, const char* delimiter, std::int32_t* position, bool wholeDelimiter);
wchar_t* NextTokenW(const wchar_t* text, const wchar_t* delimiter, std::int32_t* position, bool wholeDelimiter);

// Narrow text pointers, in storage of the locked allocator; it never frees
// the texts it holds, whoever filled it does.
class TextVector : public std::vector<char*, LockedAllocator<char*>> {
 public:
  // Appends every token of the text (NextToken from position 0).
  void Split(const char* text, const char* delimiter, bool wholeDelimiter);
  // The entries with the separator between neighbours; a null entry adds
  // nothing but still gets its separators.
  char* Join(const char* separator) const;
  // Every entry followed by the separator, the last one only when trailing is set.
  char* JoinWithSeparator(const char* separator, bool trailing) const;
};

// True when the text (tested) is one or more double-quoted parts (backslash
// escapes inside) with only blanks and tabs between them.
bool IsQuotedText(const char* text);
// The same test on a text the caller holds (no pointer test).
bool IsQuotedTextOf(const std::string& text);

// The text between the first double quote or apostrophe and the next one of the
// same kind, with backslash escapes decoded (\" \? \\ \n \r \t; a backslash and
// digits gives the digits, or the character of that code after a backslash
// already written). A text with no quote character is handed back itself, not
// copied: free the result only when it differs from the argument.
const char* UnquoteText(const char* text);

// Two upper-case hexadecimal digits per byte; length 0 means up to the first zero byte.
char* BytesToHex(const unsigned char* bytes, std::int32_t length);
char HexDigit(int value);
// high * 16 + low; digits 0-9, A-F and a-f. An invalid high digit counts as 0,
// an invalid low digit takes the high digit's value.
unsigned char HexPairToByte(char high, char low);
// One byte per pair of digits in a zeroed buffer of the text's length plus two;
// null for a null text. In an odd-length text the last digit pairs with the
// terminating zero, so it is doubled.
unsigned char* HexToBytes(const char* text);

// The part before the first "E" or "e"; the part after it (further "E" and "e"
// dropped) goes to *exponent when it is not empty.
char* SplitExponentText(const char* text, char** exponent);
