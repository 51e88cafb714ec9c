#include "editors/TextCase.h"

#include <locale.h>
#include <wctype.h>

namespace vellamora {

namespace {

// The C library's Unicode tables, through a locale object of their own so the
// process locale does not matter. Null where the C.UTF-8 locale is missing.
locale_t UnicodeLocale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return made;
  }();
  return locale;
}

// Without the locale: ASCII, Latin-1 and the Cyrillic block by hand.
wchar_t LowerCaseByHand(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

}  // namespace

wchar_t LowerCase(wchar_t character) {
  if (character < 0x80) return character >= L'A' && character <= L'Z' ? character + 0x20 : character;
  if (locale_t locale = UnicodeLocale())
    return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(character), locale));
  return LowerCaseByHand(character);
}

std::wstring LowerCase(std::wstring_view text) {
  std::wstring lowered(text);
  for (wchar_t& c : lowered) c = LowerCase(c);
  return lowered;
}

bool IsLetterOrDigit(wchar_t character) {
  if (character < 0x80)
    return (character >= L'a' && character <= L'z') || (character >= L'A' && character <= L'Z') ||
           (character >= L'0' && character <= L'9');
  if (locale_t locale = UnicodeLocale()) return iswalnum_l(static_cast<wint_t>(character), locale) != 0;
  return LowerCaseByHand(character) != character || (character >= 0x430 && character <= 0x45F);
}

}  // namespace vellamora
