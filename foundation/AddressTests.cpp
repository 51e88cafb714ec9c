/*
 * Tests whether texts are web or e-mail addresses and takes the address out of a recipient's cell.
 * IsUrlText cuts the host into labels and looks the last one up in the table of top-level domains.
 * IsEmailAddress relies on a pattern alone, so it accepts a final label that the table lacks.
 * CleanEmailAddress runs that same test on the cell converted to ANSI, first whole and then up to
 * its first blank.
 */
#include "foundation/AddressTests.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <regex>
#include <string_view>
#include <vector>

#include "foundation/CodePages.h"
#include "foundation/LockedAllocator.h"
#include "foundation/MemoryManager.h"
#include "foundation/TextBuffers.h"

namespace {

// The order is free, as the lookup walks the list until a match. Entries carry no dot, because
// IsUrlText hands over labels already split at the dots.
constexpr const char* kTopLevelDomains[] = {
    // clang-format off
    "academy", "accountant", "accountants", "active", "actor", "adult", "aero", "agency",
    "airforce", "apartments", "app", "archi", "army", "asia", "associates", "attorney", "auction",
    "audio", "autos", "biz", "cat", "com", "coop", "edu", "feedback", "gov", "info", "int", "jobs",
    "krd", "mil", "mobi", "museum", "name", "net", "one", "ong", "onl", "online", "ooo", "org",
    "organic", "partners", "parts", "party", "pharmacy", "photo", "photography", "photos",
    "physio", "pics", "pictures", "pink", "pizza", "place", "plumbing", "plus", "poker", "post",
    "press", "pro", "productions", "prof", "properties", "property", "qpon", "racing", "recipes",
    "red", "rehab", "ren", "rent", "rentals", "repair", "report", "republican", "rest", "review",
    "reviews", "rich", "site", "tel", "travel", "xyz", "yoga", "zone",
    "ac", "ad", "ae", "af", "ag", "ai", "al", "am", "an", "ao", "aq", "ar", "as", "at", "au", "aw",
    "ax", "az", "ba", "bb", "bd", "be", "bf", "bg", "bh", "bi", "bj", "bm", "bn", "bo", "br", "bs",
    "bv", "bw", "by", "bz", "ca", "cc", "cd", "cf", "cg", "ch", "ci", "ck", "cl", "cm", "cn", "co",
    "cr", "cs", "cu", "cv", "cx", "cy", "cz", "dd", "de", "dj", "dk", "dm", "do", "dz", "ec", "ee",
    "eg", "es", "et", "eu", "fj", "fk", "fl", "fm", "fo", "fr", "ga", "gb", "gd", "ge", "gf", "gg",
    "gh", "gi", "gl", "gm", "gn", "gp", "gq", "gr", "gs", "gt", "gu", "gw", "gy", "hk", "hm", "hn",
    "hr", "ht", "hu", "ie", "il", "im", "in", "io", "iq", "ir", "is", "it", "je", "jm", "jo", "jp",
    "ke", "kg", "kh", "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la", "lb", "lc", "li", "lk",
    "lr", "ls", "lt", "lu", "lv", "ly", "ma", "mc", "md", "me", "mg", "mh", "mk", "ml", "mo", "mp",
    "mq", "mr", "ms", "mt", "mu", "mv", "mw", "mx", "my", "mz", "na", "nc", "ne", "nf", "ng", "ni",
    "nl", "no", "np", "nr", "nu", "nz", "om", "pa", "pe", "pf", "pg", "ph", "pk", "pl", "pm", "pn",
    "pr", "ps", "pt", "pw", "py", "qa", "re", "ro", "rs", "ru", "rw", "sa", "sb", "sc", "sd", "se",
    "sg", "sh", "si", "sj", "sk", "sl", "sm", "sn", "so", "sr", "st", "su", "sv", "sy", "sz", "tc",
    "td", "tf", "tg", "th", "tj", "tk", "tl", "tm", "tn", "to", "tp", "tr", "tt", "tv", "tw", "tz",
    "ua", "ug", "uk", "us", "uy", "uz", "va", "vc", "ve", "vg", "vi", "vn", "vu", "wf", "ws", "ye",
    "yt", "za", "zm", "zw",
    "\xF0\xF4", "\xF3\xEA\xF0",  // the Cyrillic ones, in windows-1251
    // clang-format on
};

// No address is longer (RFC 5321); the regular expression engine recurses per
// character, so a long cell must not reach it.
constexpr std::size_t kLongestAddress = 254;

// A count of 0 stands for the whole text. The narrow copy belongs to this function and is released
// whatever the answer; a failed conversion counts as no address.
bool IsAddressInAnsi(const wchar_t* text, std::int32_t count) {
  char* narrow = WideToMultiByteAlloc(text, count, 0);
  const bool isAddress = narrow != nullptr && IsEmailAddress(narrow);
  vellamora::DeleteTextBuffer(narrow);
  return isAddress;
}

}  // namespace

bool IsKnownTopLevelDomain(const char* label) {
  if (!IsValidPointer(&label)) return false;
  for (const char* known : kTopLevelDomains)
    if (vellamora::EqualIgnoringAsciiCase(known, label)) return true;
  return false;
}

bool IsUrlText(const char* text) {
  // The text must not be null: the view measures it up to its terminating zero.
  const std::string_view whole(text);
  std::size_t skip = 0;
  std::size_t scheme = whole.find("http://");
  if (scheme != whole.npos) {
    skip = 7;
  } else if ((scheme = whole.find("https://")) != whole.npos) {
    skip = 8;
  }
  // A scheme at the very start settles the answer, and nothing after it is looked at. A scheme
  // further on only sets the skip.
  if (scheme == 0) return true;
  // The skip counts from the start of the text, wherever the scheme stood.
  const std::size_t slash = whole.find('/', skip);
  // Without a slash there is no host to cut out, and the text is accepted as it is, even a plain
  // word.
  if (slash == whole.npos) return true;

  std::vector<std::string> labels;
  const std::string_view host = whole.substr(skip, slash - skip);
  for (std::size_t start = 0; start <= host.size();) {
    // Without a further dot the label runs to the end of the host; start then becomes size + 1,
    // which ends the loop.
    const std::size_t dot = std::min(host.find('.', start), host.size());
    // Empty labels are dropped, so "a..com" gives "a" and "com".
    if (dot > start) labels.emplace_back(host.substr(start, dot - start));
    start = dot + 1;
  }
  // A text such as "/path" has an empty host; front and back below need at least one label.
  if (labels.empty()) return false;
  // "example.com/a" gives "example" and "com" and passes; "readme/notes" has a single label and
  // fails.
  return IsIdentifierText(labels.front().c_str()) && labels.size() > 1 && IsKnownTopLevelDomain(labels.back().c_str());
}

bool IsEmailAddress(const std::string& text) {
  static const std::regex pattern(R"(([\w.+-]+)@((?:[\w-]+\.)+)([a-zA-Z]{2,}))");
  if (text.size() > kLongestAddress) return false;
  // The matcher's record of its groups grows under lock kind 5, as the program's containers do.
  using Groups = std::sub_match<std::string::const_iterator>;
  std::match_results<std::string::const_iterator, LockedAllocator<Groups>> groups;
  // regex_match must cover the whole text, so even a trailing blank makes it fail.
  return std::regex_match(text, groups, pattern);
}

const wchar_t* CleanEmailAddress(const wchar_t* text) {
  static const wchar_t kEmpty[] = L"";
  if (text == nullptr) return kEmpty;
  if (IsAddressInAnsi(text, 0)) return text;
  const wchar_t* blank = std::wcschr(text, L' ');
  // The blank must not come first: the length would be 0, which IsAddressInAnsi takes as the whole
  // text.
  if (blank != nullptr && blank > text) {
    const auto length = static_cast<std::int32_t>(blank - text);
    if (IsAddressInAnsi(text, length)) return DuplicateTextW(text, length);
  }
  return kEmpty;
}
