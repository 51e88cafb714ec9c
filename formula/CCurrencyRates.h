#pragma once
// The project's exchange-rates object behind the formula function getcurs:
// the central bank's daily currency rates and metal prices (in roubles) and
// the prices of crypto-currencies (in US dollars) from one of three price
// services, each reply kept in a cache file of the user's data folder.
//
// Every service's address is a program setting (key "Software\Vellamora\Rates"),
// so a test can point it at a server of its own; the defaults are the
// services' own addresses, over HTTPS with certificates checked.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/XmlDocumentPtr.h"

class CWebGrab;

// The settings key and its values; texts are addresses without a trailing "/".
inline constexpr wchar_t kRatesSettingsKey[] = L"Software\\Vellamora\\Rates";
inline constexpr wchar_t kBankAddressSetting[] = L"BankAddress";
inline constexpr wchar_t kCoinCapAddressSetting[] = L"CoinCapAddress";
inline constexpr wchar_t kCoinbaseAddressSetting[] = L"CoinbaseAddress";
inline constexpr wchar_t kCoinMarketCapAddressSetting[] = L"CoinMarketCapAddress";
// Seconds a service may stay silent before its request is given up (a number).
inline constexpr wchar_t kRatesTimeoutSetting[] = L"TimeoutSeconds";

class CCurrencyRates {
 public:
  CCurrencyRates();
  ~CCurrencyRates();
  CCurrencyRates(const CCurrencyRates&) = delete;
  CCurrencyRates& operator=(const CCurrencyRates&) = delete;

  // The crypto settings of the project, taken before every use.
  void SetCryptoSettings(std::wstring apiKey, std::int32_t exchange, float refreshInterval, std::int32_t refreshUnit);

  // Dates are seconds since 1970 (UTC); 0 means the latest reply.
  std::optional<std::string> LoadCentralBankDaily(std::time_t date);
  // Roubles for one unit of the currency; 0 when the reply does not list it.
  double GetCentralBankRate(const std::string& code, std::time_t date);
  std::optional<std::string> LoadCentralBankMetals(std::time_t date);
  // Roubles for one gram of the metal "1" gold, "2" silver, "3" platinum,
  // "4" palladium: the mean of buying and selling price; 0 when missing.
  double GetMetalRate(const std::string& metal, std::time_t date);

  // Reads the crypto-currency list from Settings/crypta.txt of the program
  // folder. A file that cannot be read is told by the file reader's box, and
  // the list stays empty: no code is then a crypto-currency.
  void LoadCryptoList();
  // Whether the code is on the crypto-currency list, which is read at the
  // first question (so a project whose formulas never ask reads no file).
  bool IsCrypto(const std::string& code);
  // Dollars for one unit; 0 when there is no usable reply.
  double GetCryptoPrice(const std::string& code, std::time_t date);
  std::optional<std::string> GetCryptoReplyText(const std::string& code, std::time_t date);
  // Fetches a reply and caches it; false when the service gave none.
  bool LoadCryptoReply(const std::string& code, std::time_t date);

  // One unit of from in units of to, both on the date (0: latest); 0 when
  // either side has no price.
  double ConvertRate(const std::string& from, const std::string& to, std::time_t date);

  // The folder of the cache files, and the file of one crypto reply.
  static std::filesystem::path CacheFolder();
  static std::filesystem::path CryptoCacheFile(std::int32_t exchange, const std::string& code, std::time_t date);

  // The rates object the getcurs calls of this thread use, installed for the
  // time of an evaluation by whoever evaluates a project's formulas.
  static CCurrencyRates* OfFormulas();
  class FormulaScope {
   public:
    explicit FormulaScope(CCurrencyRates* rates);
    ~FormulaScope();
    FormulaScope(const FormulaScope&) = delete;
    FormulaScope& operator=(const FormulaScope&) = delete;

   private:
    CCurrencyRates* previous_;
  };

  // Reused for every bank reply.
  XmlDocumentPtr document;

 private:
  struct Fetched;
  // agentName: the User-Agent the request names, or null for the web
  // client's default.
  std::optional<std::string> Fetch(const std::wstring& url, const std::wstring& headerLine, const std::wstring& service,
                                   const wchar_t* agentName);
  std::optional<std::string> CachedOrFetched(const std::filesystem::path& file, const std::wstring& url,
                                             bool renewDaily, bool (*usable)(const std::string&));
  bool LoadBankDocument(const std::optional<std::string>& reply);
  double PriceOf(const std::string& code, std::time_t date, bool* inDollars);

  std::map<std::string, std::string> cryptoNames_;  // code to name
  std::once_flag cryptoListRead_;
  std::wstring apiKey_;
  std::int32_t exchange_ = 0;
  float refreshInterval_ = 0;
  std::int32_t refreshUnit_ = 0;
  // Addresses that failed lately, with the steady time of the failure: they
  // are not asked again for a while, so a dead service costs one time-out,
  // not one per recipient.
  std::map<std::wstring, std::uint64_t> failedAt_;
};
