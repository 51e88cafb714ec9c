/*
 * Works out how many units of one currency, metal or crypto code another is worth. ConvertRate
 * prices each side through PriceOf, which turns to the bank's daily list, the bank's metal list or
 * the chosen crypto service, and joins dollar and rouble prices by the bank's dollar rate. Replies
 * are kept as files in the cache folder and asked for when absent or out of date; a date of 0
 * stands for the latest figures. The loaders share a memory of failed addresses, and the bank's
 * replies share one XML document that each load overwrites. The price methods answer 0 when they
 * find no price.
 */
#include "formula/CCurrencyRates.h"

#include <locale.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "formula/EquationItem.h"
#include "foundation/CWebGrab.h"
#include "foundation/CodePages.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;
using vellamora::Utf8ToWide;

namespace {

constexpr wchar_t kDefaultBank[] = L"https://www.cbr.ru";
constexpr wchar_t kDefaultCoinCap[] = L"https://api.coincap.io";
constexpr wchar_t kDefaultCoinbase[] = L"https://api.coinbase.com";
constexpr wchar_t kDefaultCoinMarketCap[] = L"https://pro-api.coinmarketcap.com";
constexpr std::uint32_t kDefaultTimeoutSeconds = 10;
// A service that failed is not asked again for this long.
constexpr std::uint64_t kFailureMemoryMilliseconds = 60000;

// One pointer for each thread, so a FormulaScope on one thread does not change the rates seen on
// another. It is null outside any scope.
thread_local CCurrencyRates* formulaRates = nullptr;

// A value that is missing, empty or not a string gives the fallback. Trailing slashes are cut
// because the callers append paths that begin with one.
std::wstring Setting(const wchar_t* name, const wchar_t* fallback) {
  const auto value = vellamora::GetConfigStore().ReadValue(vellamora::Hive::CurrentUser, kRatesSettingsKey, name);
  if (!value || value->type != vellamora::ConfigValue::Type::String || value->text.empty()) return fallback;
  std::wstring text = value->text;
  while (!text.empty() && text.back() == L'/') text.pop_back();
  return text;
}

// Zero counts as unset and gives 10 seconds; larger values stop at 120, so 600 becomes 120.
std::uint32_t TimeoutSeconds() {
  const auto value =
      vellamora::GetConfigStore().ReadValue(vellamora::Hive::CurrentUser, kRatesSettingsKey, kRatesTimeoutSetting);
  if (!value || value->type != vellamora::ConfigValue::Type::Dword || value->number == 0) return kDefaultTimeoutSeconds;
  return std::min<std::uint32_t>(value->number, 120);
}

// Taken from the program's clock, like the stamps WriteFile puts on cache files, so that ages
// compare like with like.
std::time_t Now() { return std::chrono::system_clock::to_time_t(vellamora::GetClock().Now()); }

// gmtime_r fills our own structure; plain gmtime shares one static buffer, which another thread
// could overwrite.
std::tm Utc(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  return parts;
}

std::tm Local(std::time_t time) {
  std::tm parts{};
  localtime_r(&time, &parts);
  return parts;
}

// 13.03.2024
std::string QueryDate(const std::tm& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02i.%02i.%04i", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  return text;
}

// Day, month, year and hour: 13-03-2024_10.
std::string HourStamp(const std::tm& t) {
  char text[40];
  // Minutes are left out, so 10:15 and 10:50 of one day both end in _10 and count as the same
  // hour.
  std::snprintf(text, sizeof text, "%02i-%02i-%04i_%02i", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour);
  return text;
}

// 2024-03-13T10:15:00
std::string IsoTime(std::time_t date) {
  const std::tm t = Utc(date);
  char text[40];
  std::snprintf(text, sizeof text, "%04i-%02i-%02iT%02i:%02i:%02i", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// 2024-03-13T10_15_00
std::string BankStamp(std::time_t date) {
  std::string stamp = IsoTime(date);
  // The stamp becomes part of a file name, where some file systems refuse colons.
  std::replace(stamp.begin(), stamp.end(), ':', '_');
  return stamp;
}

// Made once and kept for the life of the program. With it strtod_l takes a point as the decimal
// separator whatever locale the user has set.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// The bank writes "92,5432" and groups thousands with blanks ("5 944,71"):
// the comma is the decimal separator there.
double DecimalNumber(std::string text) {
  std::string cleaned;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') continue;
    // A no-break space in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      ++i;
      continue;
    }
    cleaned.push_back(c == ',' ? '.' : static_cast<char>(c));
  }
  // "5 944,71" arrives here as "5944.71". Text that does not start with a number gives 0, and
  // anything after the number is ignored.
  return strtod_l(cleaned.c_str(), nullptr, CLocale());
}

bool ReadFile(const fs::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The new content goes beside the file first, so a failed write keeps the old one.
bool WriteFile(const fs::path& file, const std::string& bytes) {
  const fs::path temporary = file.string() + ".part";
  {
    // The inner block closes the stream, and so flushes it, before the rename below.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code error;
  // Both names lie in one folder, so the rename puts the new file in place of the old one in a
  // single step.
  fs::rename(temporary, file, error);
  if (error) return false;
  // Ages are measured on the program's clock, so the file is stamped by it.
  fs::last_write_time(file, std::chrono::file_clock::from_sys(vellamora::GetClock().Now()), error);
  // A stamp that could not be set does not undo the write: the content is already in place.
  return true;
}

// The folder and the ones above it, readable by the user alone.
void MakeFolder(const fs::path& folder) {
  std::error_code error;
  // A folder that already exists keeps its permissions.
  if (fs::is_directory(folder, error)) return;
  fs::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
}

// When the time cannot be read the answer is 0, the start of 1970, which makes the file look very
// old to the callers.
std::time_t ModifiedTime(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  if (error) return 0;
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
}

bool SameLocalDay(std::time_t a, std::time_t b) {
  const std::tm x = Local(a), y = Local(b);
  // The year must match too, since 1 January has tm_yday 0 in each year. Calendar days count, not
  // spans of 24 hours: 23:59 and 00:01 are different days.
  return x.tm_year == y.tm_year && x.tm_yday == y.tm_yday;
}

// Text that does not parse, or has no root element, is refused, which keeps it out of the cache.
// The parse uses a document of its own and leaves the shared member alone.
bool IsXmlReply(const std::string& reply) {
  pugi::xml_document document;
  return document.load_buffer(reply.data(), reply.size()) && document.document_element();
}

// A lone value such as 5 is valid JSON too, but it has no members to look a price up in, so it
// does not pass.
bool IsJsonReply(const std::string& reply) {
  rapidjson::Document document;
  document.Parse(reply.c_str(), reply.size());
  return !document.HasParseError() && (document.IsObject() || document.IsArray());
}

// The text of the declared encoding of an XML reply, lower case.
std::string DeclaredEncoding(const std::string& reply) {
  const size_t end = reply.find("?>");
  // The declaration must start at the first byte. Otherwise the result is empty, which
  // LoadBankDocument handles like utf-8.
  if (reply.compare(0, 5, "<?xml") != 0 || end == std::string::npos) return {};
  std::string declaration = reply.substr(0, end);
  std::transform(declaration.begin(), declaration.end(), declaration.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t at = declaration.find("encoding=");
  if (at == std::string::npos || at + 10 > declaration.size()) return {};
  // "encoding=" has nine characters, so the quote is at offset 9 and the name starts at 10.
  // Looking for the same character again accepts single and double quotes alike.
  const char quote = declaration[at + 9];
  const size_t close = declaration.find(quote, at + 10);
  if (close == std::string::npos) return {};
  return declaration.substr(at + 10, close - at - 10);
}

// No slash, blank or ampersand passes, so a code can add neither a folder to a cache path nor a
// parameter to an address. The empty code needs its own test because all_of is true for an empty
// range.
bool IsCryptoCode(const std::string& code) {
  if (code.empty()) return false;
  return std::all_of(code.begin(), code.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

// A number, or a text holding one, as the services write prices either way.
bool JsonNumber(const rapidjson::Value& value, double* number) {
  if (value.IsNumber()) {
    *number = value.GetDouble();
    return true;
  }
  if (!value.IsString()) return false;
  char* end = nullptr;
  const char* text = value.GetString();
  *number = strtod_l(text, &end, CLocale());
  // The text must be a number to its very end: "67.5" passes, "67.5 USD" and "" do not. After a
  // refusal *number may hold the part that was read, so go by the result.
  return end != text && *end == 0;
}

// Null, a value that is no object and a missing name all give null, so calls can be nested with no
// checks in between. The pointer leads into the parsed document and is good only as long as that
// lives.
const rapidjson::Value* Member(const rapidjson::Value* value, const char* name) {
  if (!value || !value->IsObject()) return nullptr;
  const auto it = value->FindMember(name);
  return it == value->MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value* FirstElement(const rapidjson::Value* value) {
  if (!value || !value->IsArray() || value->Empty()) return nullptr;
  return &(*value)[0];
}

const rapidjson::Value* LastElement(const rapidjson::Value* value) {
  if (!value || !value->IsArray() || value->Empty()) return nullptr;
  return &(*value)[value->Size() - 1];
}

// Anything but an array passes through unchanged, null included.
const rapidjson::Value* ObjectOrFirst(const rapidjson::Value* value) {
  if (value && value->IsArray()) return FirstElement(value);
  return value;
}

// The dollar price in one reply, tied to the code asked for.
bool CryptoPriceOfReply(const rapidjson::Document& reply, std::int32_t exchange, const std::string& code, bool dated,
                        double* price) {
  const rapidjson::Value* data = Member(&reply, "data");
  const rapidjson::Value* at = nullptr;
  switch (exchange) {
    case 0:
      if (dated) {
        // The history covers the hour up to the date, and its last entry is taken as the price at
        // that date.
        at = Member(LastElement(data), "priceUsd");
      } else if (data && data->IsArray()) {
        // The list of every asset: the one whose symbol is the code.
        for (const auto& asset : data->GetArray()) {
          const rapidjson::Value* symbol = Member(&asset, "symbol");
          if (symbol && symbol->IsString() && code == symbol->GetString()) {
            at = Member(&asset, "priceUsd");
            break;
          }
        }
      }
      break;
    case 1: {
      const rapidjson::Value* currency = Member(data, "currency");
      // A reply that names another currency is refused; one that names none is let through.
      if (currency && currency->IsString() && code != currency->GetString()) return false;
      at = Member(Member(data, "rates"), "USD");
      break;
    }
    case 2: {
      // The entry under the code may be an object or a list of them. Where it has a list of
      // quotes, the last of these takes its place, so one path of quote, USD and price serves both
      // shapes.
      const rapidjson::Value* entry = ObjectOrFirst(Member(data, code.c_str()));
      if (const rapidjson::Value* quotes = Member(entry, "quotes")) entry = LastElement(quotes);
      at = Member(Member(Member(entry, "quote"), "USD"), "price");
      break;
    }
  }
  // An exchange outside 0 to 2, or a path that broke off on the way, leaves the pointer null and
  // gives false.
  return at && JsonNumber(*at, price);
}

}  // namespace

CCurrencyRates::CCurrencyRates() { document.CreateInstance(); }

CCurrencyRates::~CCurrencyRates() = default;

// The exchange is 0 for CoinCap, 1 for Coinbase and 2 for CoinMarketCap. The unit says what the
// interval counts: 0 seconds, 1 minutes, 2 hours; with any other unit a cached latest price is not
// renewed by age. Nothing is checked here; GetCryptoReplyText refuses other exchanges.
void CCurrencyRates::SetCryptoSettings(std::wstring apiKey, std::int32_t exchange, float refreshInterval,
                                       std::int32_t refreshUnit) {
  apiKey_ = std::move(apiKey);
  exchange_ = exchange;
  refreshInterval_ = refreshInterval;
  refreshUnit_ = refreshUnit;
}

fs::path CCurrencyRates::CacheFolder() { return vellamora::GetPaths().DataRoot() / "Cache"; }

CCurrencyRates* CCurrencyRates::OfFormulas() { return formulaRates; }

// The former pointer is kept and put back by the destructor, so scopes can be nested. They must
// end in reverse order, on the thread that began them, and the rates must outlive the scope, which
// does not own them.
CCurrencyRates::FormulaScope::FormulaScope(CCurrencyRates* rates) : previous_(formulaRates) { formulaRates = rates; }

CCurrencyRates::FormulaScope::~FormulaScope() { formulaRates = previous_; }

std::optional<std::string> CCurrencyRates::Fetch(const std::wstring& url, const std::wstring& headerLine,
                                                 const std::wstring& service, const wchar_t* agentName) {
  const std::uint64_t now = vellamora::GetClock().SteadyMilliseconds();
  if (auto it = failedAt_.find(url); it != failedAt_.end()) {
    // A failure 20 seconds old ends here without a request or a second message, so many formulas
    // wanting the same rate do not each wait and complain. After 60 seconds the address is tried
    // again.
    if (now - it->second < kFailureMemoryMilliseconds) return std::nullopt;
    failedAt_.erase(it);
  }
  // A web client of its own for each request: an API key header must reach
  // its own service and no other.
  CWebGrab grab;
  // The setting is in seconds, the web client takes milliseconds: 10 becomes 10000.
  grab.SetTimeout(TimeoutSeconds() * 1000);
  grab.OpenSession(agentName);
  if (!headerLine.empty()) grab.AddHeaderLine(headerLine.c_str());
  char* body = nullptr;
  std::wstring failure;
  std::string reply;
  if (!grab.DownloadToBuffer(url.c_str(), body)) {
    failure = grab.GetStatusCode() != 0 ? L"it answered with status " + std::to_wstring(grab.GetStatusCode())
                                        : L"no answer came";
  } else {
    // After a successful download the buffer is ours to free. It is copied by its byte count, so
    // zero bytes inside it do not cut the reply short.
    reply.assign(body, grab.GetBytesRead());
    delete[] body;
    if (reply.empty()) failure = L"its reply was empty";
  }
  if (failure.empty()) return reply;
  failedAt_[url] = now;
  ReportFormulaFailure(L"The rates of " + service + L" could not be fetched: " + failure + L".");
  return std::nullopt;
}

// Tries the cache, then the service, then an outdated cached copy. A dated reply is not asked for
// again once it is cached. The usable test is applied to fresh replies only; cached ones are
// returned as read.
std::optional<std::string> CCurrencyRates::CachedOrFetched(const fs::path& file, const std::wstring& url,
                                                           bool renewDaily, bool (*usable)(const std::string&)) {
  MakeFolder(file.parent_path());
  std::string cached;
  const bool haveCached = fs::exists(file) && ReadFile(file, cached);
  // A latest reply is renewed once a day, so old rates do not go out as today's.
  if (haveCached && (!renewDaily || SameLocalDay(ModifiedTime(file), Now()))) return cached;
  const std::wstring service = L"the central bank";
  std::optional<std::string> reply = Fetch(url, L"", service, L"Vellamora");
  if (reply && !usable(*reply)) {
    // Fetch saw this reply as a success, so the failure has to be noted here, or each formula
    // would ask and report again.
    failedAt_[url] = vellamora::GetClock().SteadyMilliseconds();
    ReportFormulaFailure(L"The rates of " + service + L" could not be read: its reply is no rates list.");
    reply.reset();
  }
  if (reply) {
    // The result is ignored on purpose of the flow: a reply that could not be cached still serves
    // this call.
    WriteFile(file, *reply);
    return reply;
  }
  // Reached when the daily renewal failed: the older rates are returned instead of none.
  if (haveCached) return cached;
  return std::nullopt;
}

std::optional<std::string> CCurrencyRates::LoadCentralBankDaily(std::time_t date) {
  // For 13 March 2024, 10:15:00 UTC, the file is cbr2024-03-13T10_15_00.dat and the bank is asked
  // for 13.03.2024. The latest list has one fixed name, so each renewal overwrites it.
  const fs::path file = CacheFolder() / (date == 0 ? std::string("cbr.dat") : "cbr" + BankStamp(date) + ".dat");
  const std::string query = QueryDate(Utc(date == 0 ? Now() : date));
  const std::wstring url =
      Setting(kBankAddressSetting, kDefaultBank) + L"/scripts/XML_daily.asp?date_req=" + Utf8ToWide(query);
  return CachedOrFetched(file, url, date == 0, IsXmlReply);
}

std::optional<std::string> CCurrencyRates::LoadCentralBankMetals(std::time_t date) {
  const fs::path file =
      CacheFolder() / (date == 0 ? std::string("cbrmetall.dat") : "cbrmetall" + BankStamp(date) + ".dat");
  const std::tm day = Utc(date == 0 ? Now() : date);
  // The day before, by the C library's calendar.
  std::tm before = day;
  // The day may become 0 here; timegm carries it into the month before, so 1 March 2024 gives 29
  // February. The hour does not reach the query, which holds dates only.
  before.tm_mday -= 1;
  before.tm_hour = 12;
  const std::tm previous = Utc(timegm(&before));
  const std::wstring url = Setting(kBankAddressSetting, kDefaultBank) + L"/scripts/xml_metall.asp?date_req1=" +
                           Utf8ToWide(QueryDate(previous)) + L"&date_req2=" + Utf8ToWide(QueryDate(day));
  return CachedOrFetched(file, url, date == 0, IsXmlReply);
}

// The reply decoded by the encoding it declares (the bank's is windows-1251).
bool CCurrencyRates::LoadBankDocument(const std::optional<std::string>& reply) {
  if (!reply) return false;
  if (!document) document.CreateInstance();
  if (!document) return false;
  const std::string encoding = DeclaredEncoding(*reply);
  pugi::xml_parse_result result;
  if (encoding.empty() || encoding == "utf-8") {
    // Loading throws away the former content, so nodes taken from an earlier reply must not be
    // used after this call.
    result = document->load_buffer(reply->data(), reply->size());
  } else {
    const std::int32_t codePage = encoding == "windows-1251" ? 1251 : 0;
    std::unique_ptr<wchar_t[]> wide(
        MultiByteToWideAlloc(reply->c_str(), static_cast<std::int32_t>(reply->size()), codePage));
    if (!wide) return false;
    const size_t length = std::char_traits<wchar_t>::length(wide.get());
    // The text is already decoded although its declaration still names the old encoding, so
    // encoding_wchar tells pugixml what the buffer really holds. The size is wanted in bytes,
    // hence the product.
    result = document->load_buffer(wide.get(), length * sizeof(wchar_t), pugi::parse_default, pugi::encoding_wchar);
  }
  return result && document->document_element();
}

double CCurrencyRates::GetCentralBankRate(const std::string& code, std::time_t date) {
  // The bank's list is quoted in roubles, so the rouble itself needs no request.
  if (code == "RUB") return 1.0;
  if (!LoadBankDocument(LoadCentralBankDaily(date))) return 0.0;
  for (pugi::xml_node valute : document->document_element().children("Valute")) {
    if (code != valute.child_value("CharCode")) continue;
    const pugi::xml_node value = valute.child("Value");
    const pugi::xml_node nominal = valute.child("Nominal");
    const double number = DecimalNumber(value ? value.child_value() : "0");
    // The bank quotes some currencies for several units: "5 944,71" for a nominal of 100 is
    // 59.4471 roubles for one. A missing nominal counts as 1, and a nominal of 0 gives no rate
    // instead of a division by zero.
    const double units = DecimalNumber(nominal ? nominal.child_value() : "1");
    return units != 0 ? number / units : 0.0;
  }
  return 0.0;
}

double CCurrencyRates::GetMetalRate(const std::string& metal, std::time_t date) {
  if (!LoadBankDocument(LoadCentralBankMetals(date))) return 0.0;
  // The reply lists two days; the last record of the metal is the newer.
  pugi::xml_node chosen;
  for (pugi::xml_node record : document->document_element().children("Record"))
    if (metal == record.attribute("Code").value()) chosen = record;
  if (!chosen) return 0.0;
  const std::string buy = chosen.child_value("Buy");
  const std::string sell = chosen.child_value("Sell");
  // An empty price would be read as 0 and halve the mean, so both are required. Buying at 5900 and
  // selling at 6000 gives 5950.
  if (buy.empty() || sell.empty()) return 0.0;
  return (DecimalNumber(buy) + DecimalNumber(sell)) / 2;
}

// The list is read at the first question, once for each object even when threads ask together. A
// read that failed is not repeated, so no code counts as crypto from then on.
bool CCurrencyRates::IsCrypto(const std::string& code) {
  std::call_once(cryptoListRead_, [this] { LoadCryptoList(); });
  return cryptoNames_.count(code) != 0;
}

void CCurrencyRates::LoadCryptoList() {
  cryptoNames_.clear();
  const fs::path file = vellamora::GetPaths().ProgramFolder() / "Settings" / "crypta.txt";
  std::uint32_t size = 0;
  std::unique_ptr<char[]> bytes(ReadWholeFileW(Utf8ToWide(file.string()).c_str(), &size));
  if (!bytes) return;  // the file reader has told the user
  std::istringstream lines(std::string(bytes.get(), size));
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // A line holds a name, a comma and a code: "Bitcoin,BTC" is stored under BTC. The code is all
    // that follows the first comma, so a line with a second comma fails the check below.
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string code = line.substr(comma + 1);
    // Codes go into file names and addresses: only plain ones are taken.
    if (!IsCryptoCode(code)) continue;
    cryptoNames_.emplace(code, line.substr(0, comma));
  }
}

// Builds the address and header for the chosen service, then puts the reply into its cache file.
// True means that the file was written; the reply itself is not returned, and callers read it from
// the file.
bool CCurrencyRates::LoadCryptoReply(const std::string& code, std::time_t date) {
  if (!IsCryptoCode(code)) return false;
  const std::wstring wideCode = Utf8ToWide(code);
  std::wstring url, header, service;
  const fs::path file = CryptoCacheFile(exchange_, code, date);
  switch (exchange_) {
    case 0: {
      service = L"CoinCap";
      url = Setting(kCoinCapAddressSetting, kDefaultCoinCap) + L"/v2/assets";
      if (date != 0) {
        // The hour before the moment, so the service has a price to give.
        const auto end = static_cast<std::int64_t>(date) * 1000;
        // The service counts in milliseconds: a date of 7200 gives a start of 3600000 and an end
        // of 7200000.
        url += L"/" + wideCode + L"/history?id=" + wideCode + L"&interval=h1&start=" +
               std::to_wstring(end - 3600 * 1000) + L"&end=" + std::to_wstring(end);
      }
      // Without a key no authorization header is sent at all.
      if (!apiKey_.empty()) header = L"Authorization: Bearer " + apiKey_;
      break;
    }
    case 1:
      service = L"Coinbase";
      url = Setting(kCoinbaseAddressSetting, kDefaultCoinbase) + L"/v2/exchange-rates?currency=" + wideCode;
      break;
    case 2:
      service = L"CoinMarketCap";
      url = Setting(kCoinMarketCapAddressSetting, kDefaultCoinMarketCap) +
            (date == 0 ? L"/v2/cryptocurrency/quotes/latest" : L"/v2/cryptocurrency/quotes/historical") +
            L"?convert=USD&symbol=" + wideCode;
      if (date != 0)
        url += L"&time_start=" + Utf8ToWide(IsoTime(date - 3600)) + L"&time_end=" + Utf8ToWide(IsoTime(date));
      // The key travels in the header the service reads, never in the address.
      header = L"X-CMC_PRO_API_KEY: " + apiKey_;
      break;
    default: return false;
  }
  MakeFolder(file.parent_path());
  // The price services are asked without an agent name of the program's own.
  std::optional<std::string> reply = Fetch(url, header, service, nullptr);
  if (reply && !IsJsonReply(*reply)) {
    // As with the bank, Fetch took this for a success, so the address is marked as failed here.
    failedAt_[url] = vellamora::GetClock().SteadyMilliseconds();
    ReportFormulaFailure(L"The prices of " + service + L" could not be read: its reply is no JSON.");
    reply.reset();
  }
  return reply && WriteFile(file, *reply);
}

// A reply that holds one currency is cached under its code; CoinCap's latest
// reply lists every asset and serves them all.
fs::path CCurrencyRates::CryptoCacheFile(std::int32_t exchange, const std::string& code, std::time_t date) {
  const std::string stamp = date == 0 ? std::string() : HourStamp(Utc(date));
  switch (exchange) {
    case 0: return CacheFolder() / (date == 0 ? std::string("coincap.dat") : "coincap" + code + stamp + ".dat");
    case 1: return CacheFolder() / ("coinbase" + code + stamp + ".dat");
    default:
      // The latest CoinMarketCap replies have a folder of their own, which is why the callers
      // create the file's parent folder and not just the cache folder.
      return date == 0 ? CacheFolder() / "coinmarketcap" / (code + ".dat")
                       : CacheFolder() / ("coinmarketcap" + code + stamp + ".dat");
  }
}

// The file is the only way a reply comes back: loading writes it, and the read at the end picks it
// up. A failed load with no older file therefore ends as an empty result. Dated files are not
// renewed.
std::optional<std::string> CCurrencyRates::GetCryptoReplyText(const std::string& code, std::time_t date) {
  if (!IsCryptoCode(code) || exchange_ < 0 || exchange_ > 2) return std::nullopt;
  const fs::path file = CryptoCacheFile(exchange_, code, date);
  MakeFolder(file.parent_path());
  if (!fs::exists(file)) {
    LoadCryptoReply(code, date);
  } else if (date == 0) {
    const std::time_t now = Now();
    const std::time_t written = ModifiedTime(file);
    // Two things must hold before a renewal: the clock hour has changed and the age exceeds the
    // interval. With 10 minutes set, a file from 10:05 is still used at 10:55 and renewed at
    // 11:01, while one from 10:55 is kept at 11:01 because it is 6 minutes old.
    if (HourStamp(Local(written)) != HourStamp(Local(now))) {
      double age = static_cast<double>(now - written);
      bool known = true;
      switch (refreshUnit_) {
        case 0: break;
        case 1: age /= 60; break;
        case 2: age /= 3600; break;
        default: known = false;
      }
      // A refresh that fails keeps the older file.
      if (known && age > refreshInterval_) LoadCryptoReply(code, date);
    }
  }
  std::string text;
  if (!ReadFile(file, text)) return std::nullopt;
  return text;
}

// Zero stands for no price, whether the reply is absent, unreadable or lacks the code; ConvertRate
// stops on it.
double CCurrencyRates::GetCryptoPrice(const std::string& code, std::time_t date) {
  const std::optional<std::string> reply = GetCryptoReplyText(code, date);
  if (!reply) return 0;
  rapidjson::Document json;
  json.Parse(reply->c_str(), reply->size());
  if (json.HasParseError()) return 0;
  double price = 0;
  if (!CryptoPriceOfReply(json, exchange_, code, date != 0, &price)) return 0;
  return price;
}

// The price of one unit and whether it is in dollars (else roubles).
double CCurrencyRates::PriceOf(const std::string& code, std::time_t date, bool* inDollars) {
  static const char* const kMetals[] = {"GOLD", "SILVER", "PLATINUM", "PALLADIUM"};
  *inDollars = false;
  // The crypto list is asked first, so a code found there goes to the price service even if the
  // bank or the metal names know it too.
  if (IsCrypto(code)) {
    *inDollars = true;
    return GetCryptoPrice(code, date);
  }
  // The bank numbers the metals from 1 in the order of this table: PLATINUM, at index 2, is looked
  // up as "3".
  for (int i = 0; i < 4; ++i)
    if (code == kMetals[i]) return GetMetalRate(std::to_string(i + 1), date);
  return GetCentralBankRate(code, date);
}

// The result is the number of units of the second currency that one unit of the first is worth, or
// 0 when either price is not to be had.
double CCurrencyRates::ConvertRate(const std::string& from, const std::string& to, std::time_t date) {
  // Both sides, and the dollar that bridges crypto prices to roubles, on the same date.
  bool fromInDollars = false, toInDollars = false;
  const double fromPrice = PriceOf(from, date, &fromInDollars);
  // NaN is not equal to 0 and needs its own test; strtod_l yields it for the text "nan".
  if (fromPrice == 0 || std::isnan(fromPrice)) return 0;
  const double toPrice = PriceOf(to, date, &toInDollars);
  if (toPrice == 0 || std::isnan(toPrice)) return 0;
  double fromValue = fromPrice;
  // When both prices are in the same currency it cancels out in the division, and no dollar rate
  // is fetched.
  if (fromInDollars != toInDollars) {
    const double dollar = GetCentralBankRate("USD", date);
    // Without a dollar rate there is no bridge, and no price.
    if (!(dollar > 0)) return 0;
    // A coin at 50000 dollars, with the dollar at 90 roubles, is 4500000 roubles; against a
    // currency at 100 roubles that gives 45000. The other way, 4500 roubles are 50 dollars, or
    // 0.001 of the coin.
    fromValue = fromInDollars ? fromPrice * dollar : fromPrice / dollar;
  }
  return fromValue / toPrice;
}
