// A reply of a rate service as it lies in the cache: the central bank's XML
// rates and metal prices, or a crypto exchange's JSON. The first byte picks
// the service; the services' addresses lead nowhere, so nothing is fetched.
#include <ctime>
#include <string>

#include "FuzzHome.h"
#include "formula/CCurrencyRates.h"
#include "platform/ConfigStore.h"
#include "foundation/Services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  if (size == 0) return 0;
  fuzz::FuzzHome& home = fuzz::Home();
  static const bool ready = [] {
    for (const wchar_t* name :
         {kBankAddressSetting, kCoinCapAddressSetting, kCoinbaseAddressSetting, kCoinMarketCapAddressSetting})
      GetConfigStore().WriteValue(Hive::CurrentUser, kRatesSettingsKey, name,
                                  ConfigValue::String(L"http://127.0.0.1:9"));
    return true;
  }();
  (void)ready;
  // 10 January 2024, 12:00 UTC: a dated request, read from the cache as it stands.
  const std::time_t date = 1704888000;
  const std::string_view reply = fuzz::Bytes(data + 1, size - 1);
  const int service = data[0] % 5;
  std::error_code ignored;
  std::filesystem::remove_all(CCurrencyRates::CacheFolder(), ignored);
  CCurrencyRates rates;
  if (service == 0) {
    home.Write((CCurrencyRates::CacheFolder() / "cbr2024-01-10T12_00_00.dat").string(), reply);
    rates.GetCentralBankRate("USD", date);
  } else if (service == 1) {
    home.Write((CCurrencyRates::CacheFolder() / "cbrmetall2024-01-10T12_00_00.dat").string(), reply);
    rates.GetMetalRate("1", date);
  } else {
    const int exchange = service - 2;
    rates.SetCryptoSettings(L"", exchange, 0, 0);
    home.Write(CCurrencyRates::CryptoCacheFile(exchange, "BTC", date).string(), reply);
    rates.GetCryptoPrice("BTC", date);
  }
  return 0;
}
