/*
 * Maps encoding labels to the code pages that convert them, through one constant table searched
 * from top to bottom. WebEncodingCodePage trims a label and looks it up; PageDeclaredCodePage
 * builds on that answer and changes it for UTF-16 alone. The table can also be had whole, so a
 * caller that lists labels sees the same entries the lookup uses. Many labels share one code page,
 * so a code page does not lead back to a single label.
 */
#include "foundation/WebEncodingLabels.h"

#include "foundation/TextBuffers.h"

namespace vellamora {
namespace {

// Named because PageDeclaredCodePage compares with the two UTF-16 numbers and answers with this
// one; the other code pages stand in the table as plain numbers.
constexpr std::int32_t kUtf8 = 65001;
constexpr std::int32_t kUtf16LittleEndian = 1200;
constexpr std::int32_t kUtf16BigEndian = 1201;

// By encoding, as the standard lists them; a label is compared in small letters.
constexpr WebEncodingLabel kLabels[] = {
    // clang-format off
    // UTF-8
    {"unicode-1-1-utf-8", kUtf8}, {"unicode11utf8", kUtf8}, {"unicode20utf8", kUtf8}, {"utf-8", kUtf8},
    {"utf8", kUtf8}, {"x-unicode20utf8", kUtf8},
    // IBM866
    {"866", 866}, {"cp866", 866}, {"csibm866", 866}, {"ibm866", 866},
    // ISO-8859-2
    {"csisolatin2", 28592}, {"iso-8859-2", 28592}, {"iso-ir-101", 28592}, {"iso8859-2", 28592},
    {"iso88592", 28592}, {"iso_8859-2", 28592}, {"iso_8859-2:1987", 28592}, {"l2", 28592}, {"latin2", 28592},
    // ISO-8859-3
    {"csisolatin3", 28593}, {"iso-8859-3", 28593}, {"iso-ir-109", 28593}, {"iso8859-3", 28593},
    {"iso88593", 28593}, {"iso_8859-3", 28593}, {"iso_8859-3:1988", 28593}, {"l3", 28593}, {"latin3", 28593},
    // ISO-8859-4
    {"csisolatin4", 28594}, {"iso-8859-4", 28594}, {"iso-ir-110", 28594}, {"iso8859-4", 28594},
    {"iso88594", 28594}, {"iso_8859-4", 28594}, {"iso_8859-4:1988", 28594}, {"l4", 28594}, {"latin4", 28594},
    // ISO-8859-5
    {"csisolatincyrillic", 28595}, {"cyrillic", 28595}, {"iso-8859-5", 28595}, {"iso-ir-144", 28595},
    {"iso8859-5", 28595}, {"iso88595", 28595}, {"iso_8859-5", 28595}, {"iso_8859-5:1988", 28595},
    // ISO-8859-6
    {"arabic", 28596}, {"asmo-708", 28596}, {"csiso88596e", 28596}, {"csiso88596i", 28596},
    {"csisolatinarabic", 28596}, {"ecma-114", 28596}, {"iso-8859-6", 28596}, {"iso-8859-6-e", 28596},
    {"iso-8859-6-i", 28596}, {"iso-ir-127", 28596}, {"iso8859-6", 28596}, {"iso88596", 28596},
    {"iso_8859-6", 28596}, {"iso_8859-6:1987", 28596},
    // ISO-8859-7
    {"csisolatingreek", 28597}, {"ecma-118", 28597}, {"elot_928", 28597}, {"greek", 28597}, {"greek8", 28597},
    {"iso-8859-7", 28597}, {"iso-ir-126", 28597}, {"iso8859-7", 28597}, {"iso88597", 28597},
    {"iso_8859-7", 28597}, {"iso_8859-7:1987", 28597}, {"sun_eu_greek", 28597},
    // ISO-8859-8
    {"csiso88598e", 28598}, {"csisolatinhebrew", 28598}, {"hebrew", 28598}, {"iso-8859-8", 28598},
    {"iso-8859-8-e", 28598}, {"iso-ir-138", 28598}, {"iso8859-8", 28598}, {"iso88598", 28598},
    {"iso_8859-8", 28598}, {"iso_8859-8:1988", 28598}, {"visual", 28598},
    // ISO-8859-8-I
    {"csiso88598i", 38598}, {"iso-8859-8-i", 38598}, {"logical", 38598},
    // ISO-8859-13
    {"iso-8859-13", 28603}, {"iso8859-13", 28603}, {"iso885913", 28603},
    // ISO-8859-15
    {"csisolatin9", 28605}, {"iso-8859-15", 28605}, {"iso8859-15", 28605}, {"iso885915", 28605},
    {"iso_8859-15", 28605}, {"l9", 28605},
    // KOI8-R
    {"cskoi8r", 20866}, {"koi", 20866}, {"koi8", 20866}, {"koi8-r", 20866}, {"koi8_r", 20866},
    // KOI8-U
    {"koi8-ru", 21866}, {"koi8-u", 21866},
    // macintosh
    {"csmacintosh", 10000}, {"mac", 10000}, {"macintosh", 10000}, {"x-mac-roman", 10000},
    // windows-874
    {"dos-874", 874}, {"iso-8859-11", 874}, {"iso8859-11", 874}, {"iso885911", 874}, {"tis-620", 874},
    {"windows-874", 874},
    // windows-1250 to windows-1258
    {"cp1250", 1250}, {"windows-1250", 1250}, {"x-cp1250", 1250},
    {"cp1251", 1251}, {"windows-1251", 1251}, {"x-cp1251", 1251},
    {"ansi_x3.4-1968", 1252}, {"ascii", 1252}, {"cp1252", 1252}, {"cp819", 1252}, {"csisolatin1", 1252},
    {"ibm819", 1252}, {"iso-8859-1", 1252}, {"iso-ir-100", 1252}, {"iso8859-1", 1252}, {"iso88591", 1252},
    {"iso_8859-1", 1252}, {"iso_8859-1:1987", 1252}, {"l1", 1252}, {"latin1", 1252}, {"us-ascii", 1252},
    {"windows-1252", 1252}, {"x-cp1252", 1252},
    {"cp1253", 1253}, {"windows-1253", 1253}, {"x-cp1253", 1253},
    {"cp1254", 1254}, {"csisolatin5", 1254}, {"iso-8859-9", 1254}, {"iso-ir-148", 1254}, {"iso8859-9", 1254},
    {"iso88599", 1254}, {"iso_8859-9", 1254}, {"iso_8859-9:1989", 1254}, {"l5", 1254}, {"latin5", 1254},
    {"windows-1254", 1254}, {"x-cp1254", 1254},
    {"cp1255", 1255}, {"windows-1255", 1255}, {"x-cp1255", 1255},
    {"cp1256", 1256}, {"windows-1256", 1256}, {"x-cp1256", 1256},
    {"cp1257", 1257}, {"windows-1257", 1257}, {"x-cp1257", 1257},
    {"cp1258", 1258}, {"windows-1258", 1258}, {"x-cp1258", 1258},
    // x-mac-cyrillic: the Ukrainian form, as the standard's table has it
    {"x-mac-cyrillic", 10017}, {"x-mac-ukrainian", 10017},
    // GBK
    {"chinese", 936}, {"csgb2312", 936}, {"csiso58gb231280", 936}, {"gb2312", 936}, {"gb_2312", 936},
    {"gb_2312-80", 936}, {"gbk", 936}, {"iso-ir-58", 936}, {"x-gbk", 936},
    // gb18030
    {"gb18030", 54936},
    // Big5
    {"big5", 950}, {"big5-hkscs", 950}, {"cn-big5", 950}, {"csbig5", 950}, {"x-x-big5", 950},
    // EUC-JP
    {"cseucpkdfmtjapanese", 51932}, {"euc-jp", 51932}, {"x-euc-jp", 51932},
    // ISO-2022-JP
    {"csiso2022jp", 50220}, {"iso-2022-jp", 50220},
    // Shift_JIS
    {"csshiftjis", 932}, {"ms932", 932}, {"ms_kanji", 932}, {"shift-jis", 932}, {"shift_jis", 932},
    {"sjis", 932}, {"windows-31j", 932}, {"x-sjis", 932},
    // EUC-KR
    {"cseuckr", 949}, {"csksc56011987", 949}, {"euc-kr", 949}, {"iso-ir-149", 949}, {"korean", 949},
    {"ks_c_5601-1987", 949}, {"ks_c_5601-1989", 949}, {"ksc5601", 949}, {"ksc_5601", 949},
    {"windows-949", 949},
    // UTF-16BE
    {"unicodefffe", kUtf16BigEndian}, {"utf-16be", kUtf16BigEndian},
    // UTF-16LE
    {"csunicode", kUtf16LittleEndian}, {"iso-10646-ucs-2", kUtf16LittleEndian}, {"ucs-2", kUtf16LittleEndian},
    {"unicode", kUtf16LittleEndian}, {"unicodefeff", kUtf16LittleEndian}, {"utf-16", kUtf16LittleEndian},
    {"utf-16le", kUtf16LittleEndian},
    // x-user-defined: its bytes 80 to FF stand for characters of a private
    // range; read as windows-1252, as a page's declaration of it is read.
    {"x-user-defined", 1252},
    // clang-format on
};

// These five are what the HTML standard counts as ASCII whitespace. The C library's isspace would
// also take the vertical tab and could depend on the locale. A no-break space is not dropped
// either, so a label with one around it is not found.
bool IsAsciiWhitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// The span points at the table itself, which has static storage: it stays valid for the whole run
// and the caller frees nothing.
std::span<const WebEncodingLabel> WebEncodingLabels() { return kLabels; }

// The view is narrowed, not the text: nothing is copied and the caller's own view stays as it was.
// Each turn drops one character, so "\t KOI8 \n" ends as "KOI8". The test for empty must come
// first, since front and back of an empty view are undefined; a label of spaces alone ends up
// empty.
std::optional<std::int32_t> WebEncodingCodePage(std::string_view label) {
  while (!label.empty() && IsAsciiWhitespace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsAsciiWhitespace(label.back())) label.remove_suffix(1);
  // The whole label has to match, not just its beginning: "koi8" gives 20866, although "koi8-ru"
  // gives 21866. The first match wins, so if a label were entered twice, the later entry would
  // never be reached.
  for (const WebEncodingLabel& entry : kLabels)
    if (EqualIgnoringAsciiCase(entry.label, label)) return entry.codePage;
  // No default is chosen here. An empty result lets the caller tell an unknown label from a known
  // one and pick its own fallback.
  return std::nullopt;
}

std::optional<std::int32_t> PageDeclaredCodePage(std::string_view label) {
  // Trimming and letter case are settled in this call, so " UTF-16BE " is already 1201 below.
  const std::optional<std::int32_t> codePage = WebEncodingCodePage(label);
  // An empty optional equals neither number, so an unknown label falls through and is returned as
  // nothing. "utf-16" is looked up as 1200 and comes back as 65001, while "koi8-r" stays 20866.
  if (codePage == kUtf16LittleEndian || codePage == kUtf16BigEndian) return kUtf8;
  return codePage;
}

}  // namespace vellamora
