/*
 * Converts text between wide characters and code pages, and translates between charset names and
 * page numbers. A page number passes through ResolveCodePage before a conversion, so 0 and unknown
 * charset names end up as the ANSI page, which is read from the settings store and then cached.
 * The allocating functions size their own buffers, while the in-place ones cut the result to the
 * room the caller must provide. RecodeText joins these parts to reread a text's bytes in another
 * charset.
 */
#include "foundation/CodePages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>

#include "foundation/MemoryManager.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

namespace {

// MIME charset names and their Windows code pages.
constexpr CharsetName kCharsets[] = {
    // clang-format off
    {"utf-8", 65001}, {"utf8", 65001}, {"windows-1251", 1251}, {"cp1251", 1251}, {"koi8-r", 20866},
    {"koi8-u", 21866}, {"IBM037", 37}, {"IBM437", 437}, {"IBM500", 500}, {"ASMO-708", 708},
    {"DOS-720", 720}, {"ibm737", 737}, {"ibm775", 775}, {"ibm850", 850}, {"ibm852", 852},
    {"IBM855", 855}, {"ibm857", 857}, {"IBM00858", 858}, {"IBM860", 860}, {"DOS-862", 862},
    {"IBM863", 863}, {"IBM864", 864}, {"IBM865", 865}, {"cp866", 866}, {"ibm869", 869},
    {"IBM870", 870}, {"windows-874", 874}, {"cp875", 875}, {"shift_jis", 932}, {"gb2312", 936},
    {"ks_c_5601-1987", 949}, {"big5", 950}, {"IBM1026", 1026}, {"IBM01047", 1047},
    {"IBM01140", 1140}, {"IBM01141", 1141}, {"IBM01142", 1142}, {"IBM01143", 1143},
    {"IBM01144", 1144}, {"IBM01145", 1145}, {"IBM01146", 1146}, {"IBM01147", 1147},
    {"IBM01148", 1148}, {"IBM01149", 1149}, {"utf-16", 1200}, {"unicodeFFFE", 1201},
    {"windows-1250", 1250}, {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    {"Johab", 1361}, {"macintosh", 10000}, {"x-mac-japanese", 10001}, {"x-mac-chinesetrad", 10002},
    {"x-mac-korean", 10003}, {"x-mac-arabic", 10004}, {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006}, {"x-mac-cyrillic", 10007}, {"x-mac-chinesesimp", 10008},
    {"x-mac-romanian", 10010}, {"x-mac-ukrainian", 10017}, {"x-mac-thai", 10021},
    {"x-mac-ce", 10029}, {"x-mac-icelandic", 10079}, {"x-mac-turkish", 10081},
    {"x-mac-croatian", 10082}, {"utf-32", 12000}, {"utf-32BE", 12001}, {"x-Chinese_CNS", 20000},
    {"x-cp20001", 20001}, {"x_Chinese-Eten", 20002}, {"x-cp20003", 20003}, {"x-cp20004", 20004},
    {"x-cp20005", 20005}, {"x-IA5", 20105}, {"x-IA5-German", 20106}, {"x-IA5-Swedish", 20107},
    {"x-IA5-Norwegian", 20108}, {"us-ascii", 20127}, {"x-cp20261", 20261}, {"x-cp20269", 20269},
    {"IBM273", 20273}, {"IBM277", 20277}, {"IBM278", 20278}, {"IBM280", 20280}, {"IBM284", 20284},
    {"IBM285", 20285}, {"IBM290", 20290}, {"IBM297", 20297}, {"IBM420", 20420}, {"IBM424", 20424},
    {"x-EBCDIC-KoreanExtended", 20833}, {"IBM-Thai", 20838}, {"IBM871", 20871}, {"IBM880", 20880},
    {"IBM905", 20905}, {"IBM00924", 20924}, {"x-cp20936", 20936}, {"x-cp20949", 20949},
    {"cp1025", 21025}, {"iso-8859-1", 28591}, {"iso-8859-2", 28592}, {"iso-8859-3", 28593},
    {"iso-8859-4", 28594}, {"iso-8859-5", 28595}, {"iso-8859-6", 28596}, {"iso-8859-7", 28597},
    {"iso-8859-8", 28598}, {"iso-8859-9", 28599}, {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
    {"x-Europa", 29001}, {"iso-8859-8-i", 38598}, {"iso-2022-jp", 50220}, {"csISO2022JP", 50221},
    {"iso-2022-kr", 50225}, {"x-cp50227", 50227}, {"euc-jp", 51932}, {"EUC-CN", 51936},
    {"euc-kr", 51949}, {"hz-gb-2312", 52936}, {"GB18030", 54936}, {"x-iscii-de", 57002},
    {"x-iscii-be", 57003}, {"x-iscii-ta", 57004}, {"x-iscii-te", 57005}, {"x-iscii-as", 57006},
    {"x-iscii-or", 57007}, {"x-iscii-ka", 57008}, {"x-iscii-ma", 57009}, {"x-iscii-gu", 57010},
    {"x-iscii-pa", 57011}, {"utf-7", 65000},
    // clang-format on
};

// On this system nothing else sets the ANSI code page: without a value in
// the settings store it is the Cyrillic Windows page the program's users have.
constexpr std::int32_t kDefaultAnsiCodePage = 1251;

// -1 means not read yet. 0 cannot serve for that, as it is what GetAnsiCodePage returns for a text
// without leading digits.
std::atomic<std::int32_t> cachedAnsiCodePage{-1};

}  // namespace

std::int32_t ResolveCodePage(std::int32_t codePage) {
  if (codePage != 0) return codePage;
  std::int32_t ansi = cachedAnsiCodePage.load();
  if (ansi == -1) {
    // Threads that arrive here together may each read the setting. Later calls use the cached
    // number, so a change in the store has no effect during the run.
    ansi = GetAnsiCodePage();
    cachedAnsiCodePage.store(ansi);
  }
  return ansi != 0 ? ansi : kDefaultAnsiCodePage;
}

// Changes the caller's text in place, so it must be writable. Letters outside A to Z stay as they
// are, whatever the locale.
void ToAsciiCase(wchar_t* text, bool upper) {
  for (; *text; ++text) {
    if (upper && *text >= L'a' && *text <= L'z') *text -= L'a' - L'A';
    if (!upper && *text >= L'A' && *text <= L'Z') *text += L'a' - L'A';
  }
}

// A name the table lacks gives 0, which ResolveCodePage then turns into the ANSI page.
std::int32_t CodePageOfName(const wchar_t* name) { return CharsetToCodePage(vellamora::WideToUtf8(name).c_str()); }

namespace {

// The converted text cut to the longest run of whole characters that fits in
// room bytes (a multi-byte page can need more bytes than there are characters).
std::string FitWholeCharacters(std::wstring_view text, std::int32_t codePage, std::size_t room) {
  std::string all;
  vellamora::WideToCodePage(text, codePage, all);
  // The usual case ends here; the slower conversion by single characters runs just when the text
  // has to be cut.
  if (all.size() <= room) return all;
  std::string fitted;
  std::string one;
  for (wchar_t c : text) {
    vellamora::WideToCodePage(std::wstring_view(&c, 1), codePage, one);
    // Stops before the character that would overflow, so none is split. Three Cyrillic letters in
    // UTF-8 need 6 bytes; with room for 3, the first takes 2, the second would make 4, and 2 bytes
    // are returned.
    if (fitted.size() + one.size() > room) break;
    fitted += one;
  }
  return fitted;
}

}  // namespace

char* WideToMultiByteAlloc(const wchar_t* text, std::int32_t count, std::int32_t codePage) {
  if (text == nullptr) return nullptr;
  // A positive count is used as given, without a search for a zero, so the caller must have that
  // many characters.
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : std::wcslen(text);
  if (n == 0) return nullptr;
  std::string converted;
  vellamora::WideToCodePage(std::wstring_view(text, n), ResolveCodePage(codePage), converted);
  // Sized by the larger of the two lengths. Three Cyrillic letters make 6 bytes in UTF-8 and get a
  // buffer of 8, but 3 bytes in windows-1251 and a buffer of 5. A failed conversion still yields a
  // zeroed buffer.
  char* result = vellamora::NewTextBuffer(std::max(converted.size(), n));
  std::memcpy(result, converted.data(), converted.size());
  return result;
}

wchar_t* MultiByteToWideAlloc(const char* text, std::int32_t count, std::int32_t codePage) {
  if (text == nullptr) return nullptr;
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : std::strlen(text);
  std::wstring converted;
  vellamora::CodePageToWide(std::string_view(text, n), ResolveCodePage(codePage), converted);
  wchar_t* result = vellamora::NewTextBufferW(n);
  // The buffer is sized by the byte count, so the copy is capped at n and the spare zeros stay.
  std::wmemcpy(result, converted.data(), std::min(converted.size(), n));
  return result;
}

bool WideToAnsiInPlace(const wchar_t* text, char** buffer) {
  RequireValidPointer(text);
  // The outer pointer is tested first because the next test reads through it.
  RequireValidPointer(buffer);
  RequireValidPointer(*buffer);
  const std::size_t length = std::wcslen(text);
  const std::string converted = FitWholeCharacters(std::wstring_view(text, length), ResolveCodePage(0), length);
  std::memcpy(*buffer, converted.data(), converted.size());
  // Clears the unused room and the byte at index length. If 2 bytes were written for a length of
  // 3, indexes 2 and 3 become zero. The cut above keeps the subtraction from going below zero.
  std::memset(*buffer + converted.size(), 0, length + 1 - converted.size());
  return true;
}

bool AnsiToWideInPlace(const char* text, wchar_t** buffer) {
  RequireValidPointer(text);
  RequireValidPointer(buffer);
  RequireValidPointer(*buffer);
  const std::size_t length = std::strlen(text);
  std::wstring converted;
  vellamora::CodePageToWide(std::string_view(text, length), ResolveCodePage(0), converted);
  const std::size_t used = std::min(converted.size(), length);
  std::wmemcpy(*buffer, converted.data(), used);
  std::wmemset(*buffer + used, 0, length + 1 - used);
  return true;
}

std::int32_t CharsetToCodePage(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  // Several names may share a page, as "utf-8" and "utf8" do. The reverse lookup returns the
  // first, so the order of the table decides the preferred name.
  for (const auto& entry : kCharsets)
    if (vellamora::EqualIgnoringAsciiCase(entry.name, name)) return entry.codePage;
  return 0;
}

const char* CodePageToCharset(std::int32_t codePage) {
  if (codePage == 0) return nullptr;
  for (const auto& entry : kCharsets)
    if (entry.codePage == codePage) return entry.name;
  return nullptr;
}

std::span<const CharsetName> CharsetTable() { return kCharsets; }

std::int32_t GetAnsiCodePage() {
  const auto value = vellamora::GetConfigStore().ReadValue(
      vellamora::Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP");
  if (!value || value->type != vellamora::ConfigValue::Type::String) return kDefaultAnsiCodePage;
  std::int32_t codePage = 0;
  for (wchar_t c : value->text) {
    // The limit is tested before multiplying: from 99999999 the next step gives at most 999999999,
    // which fits in 32 bits. "1251" builds up as 1, 12, 125, 1251, and "866x" stops at 866.
    if (c < L'0' || c > L'9' || codePage > 99999999) break;
    codePage = codePage * 10 + (c - L'0');
  }
  return codePage;
}

// Both names are rewritten in the caller's buffers. For example, the UTF-8 bytes D0 BF misread as
// windows-1251 are two characters. With source utf-8 and target windows-1251 they narrow to those
// two bytes again, are recoded to the single byte EF, and come back as one Cyrillic letter in a
// zeroed buffer of four characters.
wchar_t* RecodeText(const wchar_t* text, wchar_t* sourceName, wchar_t* targetName, std::int32_t count) {
  if (text == nullptr || sourceName == nullptr || targetName == nullptr) return nullptr;
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : std::wcslen(text);

  ToAsciiCase(targetName, false);
  std::string narrow;
  vellamora::WideToCodePage(std::wstring_view(text, n), ResolveCodePage(CodePageOfName(targetName)), narrow);
  // A multi-byte target can give more bytes than n, so the bytes are capped at n and also end at
  // the first zero byte.
  const std::size_t m = std::min({narrow.size(), n, std::strlen(narrow.c_str())});
  narrow.resize(m);

  ToAsciiCase(sourceName, true);
  ToAsciiCase(targetName, true);
  std::string converted;
  const bool converterFound =
      vellamora::RecodeBytes(narrow, vellamora::WideToUtf8(targetName), vellamora::WideToUtf8(sourceName), converted);
  // Done before the converter test, so the target name is in lower case on the failure path too.
  ToAsciiCase(targetName, false);
  if (!converterFound) return DuplicateTextW(text, static_cast<std::int32_t>(n));
  converted.resize(std::min(converted.size(), m));  // never more than the narrowed text had

  std::wstring wide;
  vellamora::CodePageToWide(converted, ResolveCodePage(CodePageOfName(targetName)), wide);
  auto* result = new wchar_t[n + 2]();
  // At most n characters are copied, which leaves at least two zeros at the end of the buffer.
  const std::size_t used = std::min({wide.size(), n, std::wcslen(wide.c_str())});
  std::wmemcpy(result, wide.data(), used);
  return result;
}
