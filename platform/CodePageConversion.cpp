#include "platform/CodePageConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/IconvHandle.h"

namespace vellamora {
namespace {

struct CodePageName {
  std::int32_t codePage;
  const char* iconvName;
};

// Windows code page numbers and the glibc converter of each. Pages glibc has
// no converter for (720, most Mac pages, 20000-20005, 20833, 20838, 20924,
// 29001, 52936, the ISCII pages 57002-57011) are simply not listed.
constexpr CodePageName kCodePageNames[] = {
    // clang-format off
    {37, "IBM037"},         {437, "IBM437"},         {500, "IBM500"},
    {708, "ASMO-708"},      {737, "CP737"},          {775, "IBM775"},
    {850, "IBM850"},        {852, "IBM852"},         {855, "IBM855"},
    {857, "IBM857"},        {858, "IBM858"},         {860, "IBM860"},
    {861, "IBM861"},        {862, "IBM862"},         {863, "IBM863"},
    {864, "IBM864"},        {865, "IBM865"},         {866, "IBM866"},
    {869, "IBM869"},        {870, "IBM870"},         {874, "CP874"},
    {875, "IBM875"},        {932, "CP932"},          {936, "CP936"},
    {949, "CP949"},         {950, "CP950"},          {1026, "IBM1026"},
    {1047, "IBM1047"},      {1140, "IBM1140"},       {1141, "IBM1141"},
    {1142, "IBM1142"},      {1143, "IBM1143"},       {1144, "IBM1144"},
    {1145, "IBM1145"},      {1146, "IBM1146"},       {1147, "IBM1147"},
    {1148, "IBM1148"},      {1149, "IBM1149"},       {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},     {1250, "CP1250"},        {1251, "CP1251"},
    {1252, "CP1252"},       {1253, "CP1253"},        {1254, "CP1254"},
    {1255, "CP1255"},       {1256, "CP1256"},        {1257, "CP1257"},
    {1258, "CP1258"},       {1361, "JOHAB"},         {10000, "MACINTOSH"},
    {10007, "MS-MAC-CYRILLIC"}, {10017, "MACUKRAINIAN"}, {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},      {12000, "UTF-32LE"},     {12001, "UTF-32BE"},
    {20105, "ISO_646.IRV:1991"}, {20106, "ISO646-DE"}, {20107, "ISO646-SE"},
    {20108, "ISO646-NO"},   {20127, "ASCII"},        {20261, "T.61-8BIT"},
    {20269, "ISO_6937"},    {20273, "IBM273"},       {20277, "IBM277"},
    {20278, "IBM278"},      {20280, "IBM280"},       {20284, "IBM284"},
    {20285, "IBM285"},      {20290, "IBM290"},       {20297, "IBM297"},
    {20420, "IBM420"},      {20423, "IBM423"},       {20424, "IBM424"},
    {20866, "KOI8-R"},      {20871, "IBM871"},       {20880, "IBM880"},
    {20905, "IBM905"},      {20932, "EUC-JP"},       {20936, "GB2312"},
    {20949, "EUC-KR"},      {21025, "IBM1025"},      {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},  {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"},  {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"}, {50227, "ISO-2022-CN"},  {51932, "EUC-JP"},
    {51936, "EUC-CN"},      {51949, "EUC-KR"},       {54936, "GB18030"},
    {65000, "UTF-7"},       {65001, "UTF-8"},
    // clang-format on
};

constexpr char kWide[] = "WCHAR_T";

// The bytes of one code unit: two in UTF-16, four in UTF-32, else one (a
// refused byte of a multi-byte page is passed over alone).
std::size_t CodeUnitBytes(std::int32_t codePage) {
  switch (codePage) {
    case 1200:
    case 1201: return 2;
    case 12000:
    case 12001: return 4;
    default: return 1;
  }
}

bool IsWindowsSingleBytePage(std::int32_t codePage) {
  return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

// Moves what iconv wrote into the chunk onto the end of out.
template <typename Text>
void TakeChunk(Text& out, const char* chunk, size_t produced) {
  using Unit = typename Text::value_type;
  out.append(reinterpret_cast<const Unit*>(chunk), produced / sizeof(Unit));
}

// One iconv pass over input into out. onBadInput is called at a sequence iconv
// refuses, with the remaining input; it appends its replacement and returns
// how many bytes to skip (0 ends the pass).
template <typename Text, typename OnBadInput>
void RunConverter(iconv_t cd, std::string_view input, Text& out, OnBadInput onBadInput) {
  char chunk[4096];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  // Once the input is used up, one more call with no input lets a stateful
  // encoding (ISO-2022, UTF-7) close its last shift sequence.
  bool flushing = inLeft == 0;
  while (true) {
    char* outPos = chunk;
    size_t outLeft = sizeof chunk;
    const size_t result =
        flushing ? iconv(cd, nullptr, nullptr, &outPos, &outLeft) : iconv(cd, &in, &inLeft, &outPos, &outLeft);
    const int error = errno;
    TakeChunk(out, chunk, sizeof chunk - outLeft);
    if (result != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = inLeft == 0;
      continue;
    }
    if (error == E2BIG) continue;
    if (flushing) break;
    const size_t skip = onBadInput(std::string_view(in, inLeft));
    if (skip == 0 || skip > inLeft) break;
    in += skip;
    inLeft -= skip;
    flushing = inLeft == 0;
  }
}

bool ByteUndefinedInPage(std::int32_t codePage, unsigned char byte) {
  IconvHandle cd(kWide, std::string(IconvNameForCodePage(codePage)));
  if (!cd.IsOpen()) return false;
  char in[1] = {static_cast<char>(byte)};
  char* inPos = in;
  size_t inLeft = 1;
  wchar_t out[4];
  char* outPos = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  return iconv(cd.Get(), &inPos, &inLeft, &outPos, &outLeft) == static_cast<size_t>(-1);
}

// The question mark in the converter's own encoding (two or four bytes in UTF-16/32).
std::string QuestionMark(iconv_t cd) {
  std::string mark;
  const wchar_t question = L'?';
  RunConverter(cd, std::string_view(reinterpret_cast<const char*>(&question), sizeof question), mark,
               [](std::string_view) -> size_t { return 0; });
  return mark;
}

// Length in bytes of the first character of bytes in the named charset; 0 when
// it does not start with a valid character.
size_t FirstCharacterLength(const std::string& source, std::string_view bytes) {
  IconvHandle cd(kWide, source);
  if (!cd.IsOpen()) return 0;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  wchar_t one;
  char* outPos = reinterpret_cast<char*>(&one);
  size_t outLeft = sizeof one;
  iconv(cd.Get(), &in, &inLeft, &outPos, &outLeft);
  return outLeft == 0 ? bytes.size() - inLeft : 0;
}

// A single-byte Windows page as the converters below read and write it, one
// byte at a time: every byte gives one character, and a character that one
// byte gives goes back to that byte. Texts of the program's own code page go
// through these tables, not through a converter opened per text; a character
// the table lacks sends its whole text the converter's way, so what comes out
// is the converter's own result either way.
struct SingleBytePage {
  wchar_t wide[256];
  std::unordered_map<wchar_t, unsigned char> narrow;

  // The byte of the character; -1 when the table lacks it.
  int Byte(wchar_t c) const {
    if (c >= 0 && c < 0x80 && wide[c] == c) return static_cast<int>(c);
    const auto found = narrow.find(c);
    return found == narrow.end() ? -1 : found->second;
  }
};

bool SlowWideToCodePage(std::wstring_view text, std::int32_t codePage, std::string& out);
bool SlowCodePageToWide(std::string_view text, std::int32_t codePage, std::wstring& out);

std::unique_ptr<SingleBytePage> BuildSingleBytePage(std::int32_t codePage) {
  auto page = std::make_unique<SingleBytePage>();
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::wstring wide;
    if (!SlowCodePageToWide(std::string_view(&byte, 1), codePage, wide) || wide.size() != 1) return nullptr;
    page->wide[b] = wide[0];
  }
  for (int b = 0; b < 256; ++b) {
    std::string back;
    if (SlowWideToCodePage(std::wstring_view(&page->wide[b], 1), codePage, back) && back.size() == 1 &&
        static_cast<unsigned char>(back[0]) == b)
      page->narrow.emplace(page->wide[b], static_cast<unsigned char>(b));
  }
  return page;
}

// The table of a single-byte Windows page, made on first use; null for other
// pages, and for 1255 and 1258, whose converters join a letter and the accent
// after it into one character and so read more than one byte at a time.
const SingleBytePage* SingleBytePageOf(std::int32_t codePage) {
  if (!IsWindowsSingleBytePage(codePage) || codePage == 1255 || codePage == 1258) return nullptr;
  thread_local std::int32_t lastPage = 0;
  thread_local const SingleBytePage* last = nullptr;
  if (lastPage == codePage) return last;
  static std::mutex guard;
  static std::map<std::int32_t, std::unique_ptr<SingleBytePage>> pages;
  std::lock_guard lock(guard);
  auto found = pages.find(codePage);
  if (found == pages.end()) found = pages.emplace(codePage, BuildSingleBytePage(codePage)).first;
  lastPage = codePage;
  last = found->second.get();
  return last;
}

// The text in the page through its table; false, with out unspecified, when the table lacks a character.
bool TableWideToCodePage(const SingleBytePage& page, std::wstring_view text, std::string& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int byte = page.Byte(text[i]);
    if (byte < 0) return false;
    out[i] = static_cast<char>(byte);
  }
  return true;
}

}  // namespace

std::string_view IconvNameForCodePage(std::int32_t codePage) {
  for (const auto& entry : kCodePageNames)
    if (entry.codePage == codePage) return entry.iconvName;
  return {};
}

bool WideToCodePage(std::wstring_view text, std::int32_t codePage, std::string& out) {
  if (const SingleBytePage* page = SingleBytePageOf(codePage); page && TableWideToCodePage(*page, text, out))
    return true;
  return SlowWideToCodePage(text, codePage, out);
}

namespace {

bool SlowWideToCodePage(std::wstring_view text, std::int32_t codePage, std::string& out) {
  out.clear();
  const std::string_view name = IconvNameForCodePage(codePage);
  if (name.empty()) return false;
  IconvHandle cd{std::string(name), kWide};
  if (!cd.IsOpen()) return false;
  const std::string question = QuestionMark(cd.Get());
  const std::string_view input(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  RunConverter(cd.Get(), input, out, [&](std::string_view rest) -> size_t {
    if (rest.size() < sizeof(wchar_t)) return 0;
    wchar_t c;
    std::memcpy(&c, rest.data(), sizeof c);
    if (IsWindowsSingleBytePage(codePage) && c >= 0x80 && c <= 0xFF &&
        ByteUndefinedInPage(codePage, static_cast<unsigned char>(c)))
      out += static_cast<char>(c);
    else
      out += question;
    return sizeof(wchar_t);
  });
  return true;
}

}  // namespace

bool CharactersNotInCodePage(std::wstring_view text, std::int32_t codePage, std::vector<std::size_t>& positions) {
  positions.clear();
  if (const SingleBytePage* page = SingleBytePageOf(codePage)) {
    bool all = true;
    for (wchar_t c : text) all = all && page->Byte(c) >= 0;
    if (all) return true;
  }
  const std::string_view name = IconvNameForCodePage(codePage);
  if (name.empty()) return false;
  IconvHandle cd{std::string(name), kWide};
  if (!cd.IsOpen()) return false;
  const std::string_view input(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  std::string bytes;
  RunConverter(cd.Get(), input, bytes, [&](std::string_view rest) -> size_t {
    if (rest.size() < sizeof(wchar_t)) return 0;
    wchar_t c;
    std::memcpy(&c, rest.data(), sizeof c);
    // A byte a Windows page leaves undefined passes through as itself: it is kept.
    const bool passesThrough = IsWindowsSingleBytePage(codePage) && c >= 0x80 && c <= 0xFF &&
                               ByteUndefinedInPage(codePage, static_cast<unsigned char>(c));
    if (!passesThrough) positions.push_back((input.size() - rest.size()) / sizeof(wchar_t));
    return sizeof(wchar_t);
  });
  return true;
}

bool CodePageToWide(std::string_view text, std::int32_t codePage, std::wstring& out) {
  if (const SingleBytePage* page = SingleBytePageOf(codePage)) {
    // Through a small buffer, so that a large text's memory is written once, not cleared first.
    out.clear();
    out.reserve(text.size());
    wchar_t chunk[1024];
    for (std::size_t start = 0; start < text.size(); start += std::size(chunk)) {
      const std::size_t count = std::min(std::size(chunk), text.size() - start);
      for (std::size_t i = 0; i < count; ++i) chunk[i] = page->wide[static_cast<unsigned char>(text[start + i])];
      out.append(chunk, count);
    }
    return true;
  }
  return SlowCodePageToWide(text, codePage, out);
}

namespace {

bool SlowCodePageToWide(std::string_view text, std::int32_t codePage, std::wstring& out) {
  out.clear();
  const std::string_view name = IconvNameForCodePage(codePage);
  if (name.empty()) return false;
  IconvHandle cd{kWide, std::string(name)};
  if (!cd.IsOpen()) return false;
  const std::size_t unit = CodeUnitBytes(codePage);
  RunConverter(cd.Get(), text, out, [&](std::string_view rest) -> size_t {
    const auto byte = static_cast<unsigned char>(rest.front());
    out += IsWindowsSingleBytePage(codePage) ? static_cast<wchar_t>(byte) : L'\xFFFD';
    // Each refused unit, a cut-off one at the end included, gives one; the
    // text goes on at the next unit, as the units after it are as written.
    return std::min(unit, rest.size());
  });
  return true;
}

}  // namespace

bool RecodeBytes(std::string_view bytes, const std::string& target, const std::string& source, std::string& out) {
  out.clear();
  IconvHandle cd(target, source);
  if (!cd.IsOpen()) return false;
  RunConverter(cd.Get(), bytes, out, [&](std::string_view rest) -> size_t {
    out += '?';
    // A valid character the target lacks is skipped whole, a broken byte alone.
    const size_t length = FirstCharacterLength(source, rest);
    return length ? length : 1;
  });
  return true;
}

}  // namespace vellamora
