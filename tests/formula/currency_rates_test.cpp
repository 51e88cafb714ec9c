// The rates behind getcurs, fetched over HTTPS from a local server that
// answers with recorded replies of each service in its own format and
// encoding, and logs what it was asked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/formula/FormulaTestSupport.h"
#include "formula/CCurrencyRates.h"
#include "foundation/CWebGrab.h"
#include "support/peers/HttpPeer.h"
#include "support/LocalTime.h"
#include "support/ScopedEnvironment.h"

namespace formula_test {
namespace {

namespace fs = std::filesystem;
using vellamora::ConfigValue;
using vellamora::Hive;
using vellamora::test::HttpPeer;
using vellamora::test::ScopedEnvironment;

// A file that is not there reads as an empty string, so counting in the log before the first
// request gives 0.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary and closes at the end of the statement, so the bytes are in the file
  // before the next request is made.
  std::ofstream(file, std::ios::binary) << bytes;
}

fs::path Fixture(const char* name) { return fs::path(VELLAMORA_SOURCE_DIR) / "tests/formula/rates" / name; }

std::chrono::system_clock::time_point Utc(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // timegm takes the fields as UTC; mktime would shift them by the Moscow zone that the fixture
  // sets.
  return std::chrono::system_clock::from_time_t(timegm(&t));
}

// Runs getcurs against a local HTTPS server whose replies are files under Site(). A test changes a
// service's answer by rewriting or removing its file, and reads the log to see what was asked.
class RatesTest : public FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    home.TestPaths().program = home.Root() / "program";
    // The folder is made inside the third argument, which is evaluated before copy_file runs, so
    // the target's parent exists in time.
    fs::copy_file(Fixture("crypta.txt"), home.Root() / "program/Settings/crypta.txt",
                  (fs::create_directories(home.Root() / "program/Settings"), fs::copy_options::none));
    certificates_ = vellamora::test::MakeHttpCertificates(home.Root() / "certificates");
    // The server's certificate comes from an authority made for this test; the variable lets the
    // web client accept it.
    trust_ = std::make_unique<ScopedEnvironment>("SSL_CERT_FILE", certificates_.authority.string());
    Serve("scripts/XML_daily.asp", "cbr_daily.xml");
    // The part after @ is a query: a request with that date gets this file, while other dates get
    // the plain one.
    Serve("scripts/XML_daily.asp@date_req=10.01.2024", "cbr_daily_10.01.2024.xml");
    Serve("scripts/xml_metall.asp", "cbr_metall.xml");
    // The assets list is an index file because assets must also be a folder, for BTC/history below
    // it.
    Serve("v2/assets/index.html", "coincap_assets.json");
    Serve("v2/assets/BTC/history", "coincap_history.json");
    Serve("v2/exchange-rates", "coinbase_btc.json");
    Serve("v2/cryptocurrency/quotes/latest", "coinmarketcap_latest.json");
    Serve("v2/cryptocurrency/quotes/historical", "coinmarketcap_historical.json");
    peer_ = std::make_unique<HttpPeer>(Site(), certificates_.serverCertificate, certificates_.serverKey, Log());
    PointServicesAt("");
    // A short time-out, so that the reply held back in the "silence" case ends in a failure soon.
    home.Registry().WriteValue(Hive::CurrentUser, kRatesSettingsKey, kRatesTimeoutSetting, ConfigValue::Dword(1));
    // 13 March 2024, 13:15 in Moscow.
    home.TestClock().SetNow(Utc(2024, 3, 13, 10, 15));
    rates_ = std::make_unique<CCurrencyRates>();
    // Formulas find their rates through the scope, so Number() below works with this object while
    // the scope lives.
    scope_ = std::make_unique<CCurrencyRates::FormulaScope>(rates_.get());
  }
  void TearDown() override {
    // The scope was given a plain pointer to the rates, so it must end before they are destroyed.
    scope_.reset();
    rates_.reset();
    peer_.reset();
    FormulaTest::TearDown();
  }

  fs::path Site() const { return home.Root() / "site"; }
  fs::path Log() const { return home.Root() / "requests.log"; }
  fs::path Cache() const { return CCurrencyRates::CacheFolder(); }
  std::string Requests() const { return ReadBytes(Log()); }
  size_t Count(const std::string& text) const {
    const std::string log = Requests();
    size_t count = 0;
    // Matches anywhere in the log, so a request line is given with its "\n" where a longer one
    // must not count: "GET /v2/assets" would also match "/v2/assets/BTC/history".
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // Each request of the log, in order: its request line and its User-Agent.
  std::vector<std::pair<std::string, std::string>> AgentsByRequest() const {
    std::vector<std::pair<std::string, std::string>> requests;
    std::istringstream log(Requests());
    for (std::string line; std::getline(log, line);) {
      // rfind from position 0 is a test for a prefix. An agent line belongs to the last request
      // seen, and a request without one keeps the empty string.
      if (line.rfind("GET ", 0) == 0)
        requests.push_back({line, ""});
      else if (line.rfind("User-Agent: ", 0) == 0 && !requests.empty())
        requests.back().second = line.substr(12);
    }
    return requests;
  }
  void Serve(const std::string& path, const char* fixture) { WriteBytes(Site() / path, ReadBytes(Fixture(fixture))); }
  // Every service at the test server, under the prefix.
  void PointServicesAt(const std::string& prefix) {
    // The four services share one root and are told apart by their paths. A prefix such as
    // "/_/hold/never" changes how the server answers them.
    const std::wstring root = peer_->Url(prefix);
    for (const wchar_t* name :
         {kBankAddressSetting, kCoinCapAddressSetting, kCoinbaseAddressSetting, kCoinMarketCapAddressSetting})
      home.Registry().WriteValue(Hive::CurrentUser, kRatesSettingsKey, name, ConfigValue::String(root));
  }
  void SetMinutesOld(const fs::path& file, int minutes) {
    // Age is counted from the test clock, not the machine's: at 13:15, an age of 10 gives 13:05.
    const auto when = home.TestClock().Now() - std::chrono::minutes(minutes);
    fs::last_write_time(file, std::chrono::file_clock::from_sys(when));
  }
  // Exchange 0 is CoinCap, 1 Coinbase and 2 CoinMarketCap.
  void Crypto(int exchange, const std::wstring& key = L"", float interval = 0, int unit = 0) {
    rates_->SetCryptoSettings(key, exchange, interval, unit);
  }

  // The sign in a POSIX zone is reversed: MSK-3 is three hours ahead of UTC. As a member it is set
  // before SetUp runs.
  vellamora::test::FixedTimeZone moscow_{"MSK-3"};
  // Proxy settings of the machine are blanked in both spellings, or requests might never reach the
  // local server.
  ScopedEnvironment noProxy_{"https_proxy", ""};
  ScopedEnvironment noProxyUpper_{"HTTPS_PROXY", ""};
  ScopedEnvironment noAllProxy_{"all_proxy", ""};
  ScopedEnvironment noAllProxyUpper_{"ALL_PROXY", ""};
  vellamora::test::HttpCertificates certificates_;
  // Held by pointer because the authority's path is known only once SetUp has made the
  // certificates.
  std::unique_ptr<ScopedEnvironment> trust_;
  std::unique_ptr<HttpPeer> peer_;
  std::unique_ptr<CCurrencyRates> rates_;
  std::unique_ptr<CCurrencyRates::FormulaScope> scope_;
};

TEST_F(RatesTest, BankRatesComeFromItsWindows1251Reply) {
  struct Case {
    const char* formula;
    double number;
  } cases[] = {
      {"getcurs(\"USD\", \"RUB\")", 90.8423},
      {"getcurs(\"CNY\", \"RUB\")", 12.6118},  // per one of a nominal of 10
      {"getcurs(\"JPY\", \"RUB\")", 0.615},    // no nominal: one
      {"getcurs(\"EUR\", \"USD\")", 99.4215 / 90.8423},
      {"getcurs(\"RUB\", \"USD\")", 1 / 90.8423},
      {"getcurs(\"XYZ\", \"RUB\")", 0},
      {"getcurs(\"RUB\", \"XYZ\")", 0},
      {"getcurs(5, \"RUB\")", 0},
      {"getcurs(\"USD\", \"RUB\", summation(1))", 90.8423},  // a date that yields no value
  };
  // Rates are held in roubles for one unit, and two currencies meet as a quotient: 99.4215 /
  // 90.8423 is about 1.0944 dollars for a euro. An unknown code or a number in place of a code
  // gives 0, not an error.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Number(c.formula), c.number) << c.formula;
  // One request, then the cache file.
  EXPECT_EQ(Count("GET /scripts/XML_daily.asp?date_req=13.03.2024\n"), 1u) << Requests();
  // No other request of any kind: the unknown XYZ does not send the program to the metals page or
  // to a crypto service.
  EXPECT_EQ(Count("GET "), 1u);
  EXPECT_NE(Requests().find("User-Agent: Vellamora"), std::string::npos);
  // The reply is stored byte for byte as it came, before any decoding.
  EXPECT_EQ(ReadBytes(Cache() / "cbr.dat"), ReadBytes(Fixture("cbr_daily.xml")));
  // The cache is the user's own: rates read from it go out in mail.
  EXPECT_EQ(fs::status(Cache()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(RatesTest, RoublesNeedNoRequest) {
  EXPECT_EQ(Number("getcurs(\"RUB\", \"RUB\")"), 1);
  // The log appears with the first request, so its absence proves that none was made.
  EXPECT_FALSE(fs::exists(Log()));
}

// A dated conversion takes both sides on that date.
TEST_F(RatesTest, DatedRatesComeFromTheDatedReply) {
  EXPECT_DOUBLE_EQ(Number("getcurs(\"EUR\", \"USD\", \"2024-01-10T12:00:00\")"), 99.0 / 90.1);
  EXPECT_EQ(Count("GET /scripts/XML_daily.asp?date_req=10.01.2024\n"), 1u) << Requests();
  // The name holds the moment in UTC, with underscores for colons: 12:00 in Moscow is 09:00.
  EXPECT_TRUE(fs::exists(Cache() / "cbr2024-01-10T09_00_00.dat"));
  EXPECT_DOUBLE_EQ(Number("getcurs(\"EUR\", \"RUB\", \"2024-01-10T12:00:00\")"), 99.0);
  // The second formula names the same moment and is answered without a new request.
  EXPECT_EQ(Count("GET "), 1u);
}

TEST_F(RatesTest, MetalPricesMatchTheirCodeExactly) {
  // A metal's price is the mean of its buying and selling price, here 5924.66; with one of them
  // missing there is no price.
  EXPECT_DOUBLE_EQ(Number("getcurs(\"GOLD\", \"RUB\")"), (5923.66 + 5925.66) / 2);
  EXPECT_DOUBLE_EQ(Number("getcurs(\"SILVER\", \"RUB\")"), 66.08);
  EXPECT_EQ(Number("getcurs(\"PLATINUM\", \"RUB\")"), 0);  // no selling price
  EXPECT_EQ(Number("getcurs(\"gold\", \"RUB\")"), 0);      // names are exact
  // Two metals meet through the rouble, as two currencies do.
  EXPECT_DOUBLE_EQ(Number("getcurs(\"GOLD\", \"SILVER\")"), (5923.66 + 5925.66) / 2 / 66.08);
  EXPECT_EQ(Count("GET /scripts/xml_metall.asp?date_req1=12.03.2024&date_req2=13.03.2024\n"), 1u) << Requests();
  // A crypto-currency listed under a metal's name is a crypto-currency.
  EXPECT_TRUE(rates_->IsCrypto("PALLADIUM"));
}

TEST_F(RatesTest, MetalRequestsAskFromTheDayBefore) {
  struct Case {
    std::chrono::system_clock::time_point date;
    const char* query;
  } cases[] = {
      {Utc(2024, 3, 1, 10, 0), "date_req1=29.02.2024&date_req2=01.03.2024"},
      {Utc(2023, 3, 1, 10, 0), "date_req1=28.02.2023&date_req2=01.03.2023"},
      {Utc(2024, 2, 1, 10, 0), "date_req1=31.01.2024&date_req2=01.02.2024"},
      {Utc(2024, 1, 1, 10, 0), "date_req1=31.12.2023&date_req2=01.01.2024"},
      {Utc(2100, 3, 1, 10, 0), "date_req1=28.02.2100&date_req2=01.03.2100"},
  };
  for (const auto& c : cases) {
    // Called directly, so the dates need no formula or change of clock. The day before 1 March is
    // 29 February in 2024 but 28 February in 2100, which is no leap year.
    ASSERT_TRUE(rates_->LoadCentralBankMetals(std::chrono::system_clock::to_time_t(c.date))) << c.query;
    EXPECT_EQ(Count(std::string("GET /scripts/xml_metall.asp?") + c.query + "\n"), 1u) << Requests();
  }
}

TEST_F(RatesTest, LatestBankRatesAreRenewedOnceADay) {
  EXPECT_DOUBLE_EQ(Number("getcurs(\"USD\", \"RUB\")"), 90.8423);
  // Five hours before 13:15 is 08:15 of the same day, so the file still serves; a full day back
  // makes it 12 March and brings the second request.
  SetMinutesOld(Cache() / "cbr.dat", 60 * 5);
  EXPECT_DOUBLE_EQ(Number("getcurs(\"USD\", \"RUB\")"), 90.8423);
  EXPECT_EQ(Count("GET "), 1u);
  SetMinutesOld(Cache() / "cbr.dat", 60 * 24);
  EXPECT_DOUBLE_EQ(Number("getcurs(\"USD\", \"RUB\")"), 90.8423);
  EXPECT_EQ(Count("GET "), 2u);
  // A renewal that fails keeps yesterday's rates.
  fs::remove(Site() / "scripts/XML_daily.asp");
  // The file is made old again because the renewal above wrote it anew.
  SetMinutesOld(Cache() / "cbr.dat", 60 * 24);
  EXPECT_DOUBLE_EQ(Number("getcurs(\"USD\", \"RUB\")"), 90.8423);
  // The count shows that the renewal was tried; the rate itself can only have come from the old
  // file.
  EXPECT_EQ(Count("GET "), 3u);
}

// Errors, garbage, empty replies and silence give 0 with one message, leave
// no cache file, are not asked again at once, and the next formula runs.
TEST_F(RatesTest, FailedServicesGiveZeroWithAMessage) {
  struct Case {
    const char* what;
    std::string reply;  // empty with serve false: no such file (404)
    bool serve;
    std::string prefix;
  } cases[] = {
      {"error status", "", false, ""},
      {"garbage", "<html><body>Log in to the network</body>", true, ""},
      {"empty", "", true, ""},
      // The full reply, held until the test ends: a rate only a missing time-out could give.
      {"silence", ReadBytes(Fixture("cbr_daily.xml")), true, "/_/hold/never"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own object, since one that has seen a failure does not ask again at once
    // and would skip the next case's reply.
    CCurrencyRates rates;
    CCurrencyRates::FormulaScope scope(&rates);
    fs::remove_all(Cache());
    // The page is removed first, so the case that serves nothing gets a 404 and not the fixture's
    // good reply.
    fs::remove(Site() / "scripts/XML_daily.asp");
    if (c.serve) WriteBytes(Site() / "scripts/XML_daily.asp", c.reply);
    // The addresses change after the object is made, so the "silence" case also relies on their
    // being read when a rate is asked for.
    PointServicesAt(c.prefix);
    const size_t before = home.Notifications().Count();
    EXPECT_EQ(Number("getcurs(\"USD\", \"RUB\")"), 0);
    // Must stop the test on failure: back() below needs a message to be there.
    ASSERT_EQ(home.Notifications().Count(), before + 1);
    EXPECT_NE(home.Notifications().Messages().back().text.find(L"central bank"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(Cache() / "cbr.dat"));
    const size_t asked = Count("GET ");
    EXPECT_EQ(Number("getcurs(\"USD\", \"RUB\")"), 0);
    // The second try gives 0 again with neither a request nor a message.
    EXPECT_EQ(Count("GET "), asked);
    EXPECT_EQ(home.Notifications().Count(), before + 1);
    EXPECT_EQ(Text("1 + 1"), L"2");
  }
}

TEST_F(RatesTest, CoinCapPricesWithTheKeyInItsHeader) {
  Crypto(0, L"k3y");
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"USD\")"), 71234.5678901234, 1e-9);
  EXPECT_NEAR(Number("getcurs(\"ETH\", \"USD\")"), 3950.25, 1e-9);  // its own asset, not the first
  // Two crypto-currencies meet through their dollar prices: 71234.57 / 3950.25 is about 18.03.
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"ETH\")"), 71234.5678901234 / 3950.25, 1e-9);
  // The dollar price times the bank's dollar rate. The result is near 6.47 million, hence the
  // wider tolerance.
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"RUB\")"), 71234.5678901234 * 90.8423, 1e-6);
  // One list answers for both BTC and ETH.
  EXPECT_EQ(Count("GET /v2/assets\n"), 1u) << Requests();
  // Each request to the price service carries the key, and the one to the bank does not.
  EXPECT_EQ(Count("Authorization: Bearer k3y"), Count("GET /v2/"));
  EXPECT_EQ(Count("k3y"), Count("Authorization: Bearer k3y"));  // nowhere but the header
  EXPECT_TRUE(fs::exists(Cache() / "coincap.dat"));
  // A dated price: the hour up to the moment, cached by day and hour.
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"USD\", \"2024-03-13T13:15:00\")"), 70500.25, 1e-9);
  // Times are in milliseconds: the end is 13:15 in Moscow, 10:15 UTC, and the start is 3600000
  // earlier.
  EXPECT_EQ(Count("GET /v2/assets/BTC/history?id=BTC&interval=h1&start=1710321300000&end=1710324900000\n"), 1u)
      << Requests();
  // The hour in the name is in UTC. 13:40 in Moscow falls in hour 10 as well, so the next formula
  // uses the same file.
  EXPECT_TRUE(fs::exists(Cache() / "coincapBTC13-03-2024_10.dat"));
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"USD\", \"2024-03-13T13:40:00\")"), 70500.25, 1e-9);
  EXPECT_EQ(Count("GET /v2/assets/BTC"), 1u);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(RatesTest, CoinCapWithoutAKeySendsNoAuthorization) {
  Crypto(0);
  EXPECT_GT(Number("getcurs(\"BTC\", \"USD\")"), 0);
  EXPECT_EQ(Count("Authorization"), 0u);
}

// The bank is asked with the program's agent name; the price services with
// none of the program's own, so they carry what the web client sends by itself.
TEST_F(RatesTest, ThePriceServicesAreAskedWithoutAnAgentName) {
  {
    // This bare client makes the first request of the log, the pattern for what is sent when no
    // agent name is set.
    CWebGrab plain;
    char* body = nullptr;
    ASSERT_TRUE(plain.DownloadToBuffer(peer_->Url("/v2/exchange-rates").c_str(), body));
    // The buffer is the caller's to free.
    delete[] body;
  }
  EXPECT_GT(Number("getcurs(\"USD\", \"RUB\")"), 0);
  for (const int exchange : {0, 1, 2}) {
    Crypto(exchange, L"k3y");
    EXPECT_GT(Number("getcurs(\"BTC\", \"USD\")"), 0) << exchange;
  }
  const auto requests = AgentsByRequest();
  // One bare request, one to the bank and one to each of three price services make five. With
  // fewer, the loop would check less than it seems to.
  ASSERT_GE(requests.size(), 5u) << Requests();
  for (std::size_t i = 1; i < requests.size(); ++i) {
    // Only the bank's pages lie under /scripts/.
    if (requests[i].first.rfind("GET /scripts/", 0) == 0)
      EXPECT_EQ(requests[i].second, "Vellamora") << requests[i].first;
    else
      EXPECT_EQ(requests[i].second, requests[0].second) << requests[i].first;
  }
}

TEST_F(RatesTest, CoinbaseAsksTheSameForLatestAndDated) {
  Crypto(1, L"unused");
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"USD\")"), 71300.75, 1e-9);
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"USD\", \"2024-03-13T13:15:00\")"), 71300.75, 1e-9);
  // The date is not part of the query, so both requests look alike; there are two because latest
  // and dated replies are cached under different names.
  EXPECT_EQ(Count("GET /v2/exchange-rates?currency=BTC\n"), 2u) << Requests();
  EXPECT_TRUE(fs::exists(Cache() / "coinbaseBTC.dat"));
  EXPECT_TRUE(fs::exists(Cache() / "coinbaseBTC13-03-2024_10.dat"));
  // This service takes no key, so the one that was set must not appear in the log.
  EXPECT_EQ(Count("unused"), 0u);
  // Each currency has a reply of its own; one that names another is no price of it.
  EXPECT_EQ(Number("getcurs(\"ETH\", \"USD\")"), 0);
  EXPECT_EQ(Count("GET /v2/exchange-rates?currency=ETH\n"), 1u) << Requests();
}

TEST_F(RatesTest, CoinMarketCapKeyTravelsInItsHeaderOnly) {
  Crypto(2, L"s3cret");
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"USD\")"), 71111.125, 1e-9);
  EXPECT_EQ(Count("GET /v2/cryptocurrency/quotes/latest?convert=USD&symbol=BTC\n"), 1u) << Requests();
  EXPECT_EQ(Count("X-CMC_PRO_API_KEY: s3cret"), 1u);
  // Counted over the whole log before the dated request: the key stands once, in its header, and
  // so not in the address.
  EXPECT_EQ(Count("s3cret"), 1u);
  EXPECT_TRUE(fs::exists(Cache() / "coinmarketcap/BTC.dat"));
  EXPECT_NEAR(Number("getcurs(\"BTC\", \"USD\", \"2024-03-13T13:15:00\")"), 70100.5, 1e-9);
  // The hour before the moment, in UTC: 13:15 in Moscow is 10:15.
  EXPECT_EQ(Count("GET /v2/cryptocurrency/quotes/historical?convert=USD&symbol=BTC&time_start=2024-03-13T09:15:00"
                  "&time_end=2024-03-13T10:15:00\n"),
            1u)
      << Requests();
  EXPECT_TRUE(fs::exists(Cache() / "coinmarketcapBTC13-03-2024_10.dat"));
}

TEST_F(RatesTest, LatestCryptoRepliesFollowTheRefreshRule) {
  Crypto(1, L"", 5, 1);  // five minutes
  const fs::path file = Cache() / "coinbaseBTC.dat";
  EXPECT_GT(Number("getcurs(\"BTC\", \"USD\")"), 0);
  const size_t first = Count("GET ");
  // Ten minutes is past the interval of five, yet nothing is asked: a reply from the current local
  // hour is kept whatever its age in minutes.
  SetMinutesOld(file, 10);  // 13:05, the same local hour
  EXPECT_GT(Number("getcurs(\"BTC\", \"USD\")"), 0);
  EXPECT_EQ(Count("GET "), first);
  home.TestClock().SetNow(Utc(2024, 3, 13, 11, 2));  // 14:02
  // Now the hour differs but the interval has not passed, so the file is still kept.
  SetMinutesOld(file, 4);                            // 13:58, the hour before
  EXPECT_GT(Number("getcurs(\"BTC\", \"USD\")"), 0);
  EXPECT_EQ(Count("GET "), first);
  // Six minutes old and from an earlier hour: both conditions hold, and only then is the reply
  // renewed.
  SetMinutesOld(file, 6);  // 13:56
  EXPECT_GT(Number("getcurs(\"BTC\", \"USD\")"), 0);
  EXPECT_EQ(Count("GET "), first + 1);
}

TEST_F(RatesTest, CryptoListTakesPlainCodesAndTheFirstOfEach) {
  EXPECT_TRUE(rates_->IsCrypto("BTC"));
  EXPECT_TRUE(rates_->IsCrypto("ETH"));
  // A code becomes part of a cache file's name, as in coinbaseBTC.dat, so one that holds a path
  // must not count as a currency.
  EXPECT_FALSE(rates_->IsCrypto("../x"));
  EXPECT_FALSE(rates_->IsCrypto("no comma here"));
  EXPECT_FALSE(rates_->IsCrypto(""));
  // A code in no list is never asked of a crypto service.
  Crypto(0);
  EXPECT_EQ(Number("getcurs(\"DOGE\", \"USD\")"), 0);
  EXPECT_EQ(Count("GET /v2/"), 0u);
}

// A crypto price meets a bank rate through the dollar's rate of the day: a
// bank reply that lists no dollar, or a dollar of no value, gives no bridge
// and so no price, never a quotient by nothing.
TEST_F(RatesTest, WithoutADollarRateCryptoAndBankPricesDoNotMeet) {
  Crypto(1);
  const std::string dollar =
      "<Valute ID=\"R01235\"><NumCode>840</NumCode><CharCode>USD</CharCode><Nominal>1</Nominal><Value>90,1000</Value>"
      "</Valute>";
  const std::string euro =
      "<Valute ID=\"R01239\"><NumCode>978</NumCode><CharCode>EUR</CharCode><Nominal>1</Nominal><Value>99,0000</Value>"
      "</Valute>";
  // Wraps the entries in a complete bank reply. Its numbers have decimal commas, so "90,1000" is
  // read as 90.1.
  const auto bank = [&](const std::string& valutes) {
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ValCurs Date=\"13.03.2024\" name=\"Foreign Currency "
           "Market\">" +
           valutes + "</ValCurs>";
  };
  const struct {
    const char* what;
    std::string reply;
    double euroToBitcoin;
  } cases[] = {
      {"a dollar rate", bank(dollar + euro), 99.0 / 90.1 / 71300.75},
      {"no dollar listed", bank(euro), 0},
      {"a dollar of no value", bank(std::string(dollar).replace(dollar.find("90,1000"), 7, "0,0000") + euro), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the second case would be answered from the first one's cached reply.
    fs::remove_all(Cache());
    WriteBytes(Site() / "scripts/XML_daily.asp", c.reply);
    // One euro is 99.0 / 90.1, about 1.0988 dollars, and that divided by 71300.75 is about
    // 0.0000154 BTC.
    EXPECT_DOUBLE_EQ(Number("getcurs(\"EUR\", \"BTC\")"), c.euroToBitcoin);
    const double bitcoinToEuro = Number("getcurs(\"BTC\", \"EUR\")");
    // The way back has the dollar rate as a factor and not a divisor, and must still give 0 when
    // there is no bridge.
    EXPECT_DOUBLE_EQ(bitcoinToEuro, c.euroToBitcoin == 0 ? 0 : 71300.75 * 90.1 / 99.0);
  }
}

// A missing list is told by the file reader, once, when a formula first asks
// about a code; until then, and for a project that never asks, nothing is read.
TEST_F(RatesTest, AMissingCryptoListIsToldOnceWhenAFormulaFirstAsks) {
  // SetUp has already made rates_, so removing the list now has an effect only because it is not
  // read until a code is asked about.
  fs::remove(home.Root() / "program/Settings/crypta.txt");
  const std::size_t before = home.Notifications().Count();
  CCurrencyRates unused;
  // Making an object reads no list, so there is no message yet.
  EXPECT_EQ(home.Notifications().Count(), before);
  Crypto(0);
  EXPECT_EQ(Number("getcurs(\"BTC\", \"USD\")"), 0);
  ASSERT_EQ(home.Notifications().Count(), before + 1);
  EXPECT_EQ(home.Notifications().Messages().back().text, L"File not found");
  EXPECT_EQ(home.Notifications().Messages().back().caption, L"Error Opening file");
  EXPECT_FALSE(rates_->IsCrypto("BTC"));
  // Another code, and still no second message: the failed reading is remembered, not tried for
  // each code.
  EXPECT_EQ(Number("getcurs(\"ETH\", \"USD\")"), 0);
  EXPECT_EQ(home.Notifications().Count(), before + 1);
  EXPECT_EQ(Count("GET /v2/"), 0u);
}

TEST_F(RatesTest, CryptoRepliesThatAreNoPriceGiveZero) {
  Crypto(1);
  // These parse as JSON but hold no number at the place of the price: a list for the data, a word,
  // a bare list, an object.
  const std::string replies[] = {"{\"data\":[1,2]}", "{\"data\":{\"rates\":{\"USD\":\"abc\"}}}", "[]",
                                 "{\"data\":{\"rates\":{\"USD\":{\"x\":1}}}}"};
  for (const std::string& reply : replies) {
    // Clearing the cache makes the next formula fetch the new reply.
    fs::remove_all(Cache());
    WriteBytes(Site() / "v2/exchange-rates", reply);
    EXPECT_EQ(Number("getcurs(\"BTC\", \"USD\")"), 0) << reply;
  }
  fs::remove_all(Cache());
  WriteBytes(Site() / "v2/exchange-rates", "not json");
  // Taken after the loop, so that only the reply that does not parse is counted. It gives a
  // message and is not cached.
  const size_t before = home.Notifications().Count();
  EXPECT_EQ(Number("getcurs(\"BTC\", \"USD\")"), 0);
  EXPECT_EQ(home.Notifications().Count(), before + 1);
  EXPECT_FALSE(fs::exists(Cache() / "coinbaseBTC.dat"));
}

}  // namespace
}  // namespace formula_test
