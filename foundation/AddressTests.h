#pragma once
// Is a text a web address, an e-mail address?
#include <string>

// True when the label (without dots) is a known top-level domain, in any ASCII
// letter case; the two Cyrillic ones are in windows-1251 bytes. False for a
// null or invalid pointer.
bool IsKnownTopLevelDomain(const char* label);

// True when the text starts with "http://" or "https://", holds no "/" after
// the scheme's length, or its host has an identifier as its first label and a
// known top-level domain as its last.
bool IsUrlText(const char* text);

// True when the whole text is an address: letters, digits, "_", ".", "+" or "-"
// before the "@", then dotted labels and a final label of two or more letters.
bool IsEmailAddress(const std::string& text);

// The address in a recipient's cell: the text itself when it is an address;
// else, when it holds a blank and the part before the first blank is an
// address, a new[] copy of that part (free it with delete[]); else a static
// empty text, not to be freed. Free the result only when it is neither the
// argument nor empty.
const wchar_t* CleanEmailAddress(const wchar_t* text);
