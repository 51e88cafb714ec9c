/*
 * Downloads from a local HTTP or HTTPS server through CWebGrab, and feeds status codes straight
 * into CWebGrabSession. The fixture writes files into a site folder that the server hands out,
 * while paths under /_/ ask it for special answers: a redirect, an error status, the request's
 * headers or a body cut short. An object keeps its session, header lines and last good byte count
 * from one download to the next, so the order of downloads within a test matters. Status code and
 * status text are read after each download, before the next replaces them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CWebGrab.h"
#include "support/peers/HttpPeer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::HttpPeer;
using vellamora::test::ScopedEnvironment;
using vellamora::test::TestHome;

namespace {

// Keeps the texts in the order they came. The callback runs during the download, which lets a test
// act between two status texts.
class RecordingWindow : public StatusWindow {
 public:
  void ShowStatusText(const std::wstring& text) override {
    texts.push_back(text);
    // The text is stored first, so the callback already finds it in the list.
    if (onText) onText(text);
  }
  bool Saw(const std::wstring& text) const {
    for (const auto& t : texts)
      if (t == text) return true;
    return false;
  }
  std::vector<std::wstring> texts;
  std::function<void(const std::wstring&)> onText;
};

// Outcome of one download. The buffer is kept even when ok is false, so that tests can check that
// a failure left none.
struct Download {
  bool ok = false;
  std::unique_ptr<char[]> buffer;
};

// DownloadToBuffer hands over an array through the char pointer, and the caller must free it; the
// unique_ptr for char[] does so with delete[]. The pointer starts as null, so after a failure a
// buffer that is not null was set by the call.
Download Fetch(CWebGrab& grab, const std::wstring& url, StatusWindow* window = nullptr) {
  char* buffer = nullptr;
  Download result;
  result.ok = grab.DownloadToBuffer(url.c_str(), buffer, nullptr, window);
  result.buffer.reset(buffer);
  return result;
}

class WebGrab : public testing::Test {
 protected:
  std::filesystem::path Site() const { return home.Root() / "site"; }
  void Put(const std::string& name, const std::string& bytes) { test::WriteFileBytes(Site() / name, bytes); }
  // Starts the server on first use and returns the same one afterwards, so its port stays the same
  // throughout a test.
  HttpPeer& Peer() {
    if (!peer) peer = std::make_unique<HttpPeer>(Site());
    return *peer;
  }

  // Declared before the server and so destroyed after it: the folder's owner outlives the server
  // that reads from it.
  TestHome home;
  // The machine's proxy settings must not step between the tests and their server.
  ScopedEnvironment noHttpProxy{"http_proxy", ""};
  ScopedEnvironment noHttpsProxy{"https_proxy", ""};
  ScopedEnvironment noAllProxy{"all_proxy", ""};
  ScopedEnvironment noHttpsProxyUpper{"HTTPS_PROXY", ""};
  ScopedEnvironment noAllProxyUpper{"ALL_PROXY", ""};
  std::unique_ptr<HttpPeer> peer;
};

}  // namespace

TEST_F(WebGrab, BodiesArriveWholeWithTheirByteCount) {
  // The length is given because a string built from the literal alone would end at the first NUL,
  // after "a".
  const std::string withZeros("a\0b\0\0c", 6);
  std::string large(100000, '\0');
  // As 7 is odd, the pattern runs through all 256 byte values before it repeats, zeros and line
  // ends included.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + 3);
  struct Case {
    std::string name;
    std::string body;
  } cases[] = {
      {"empty.txt", ""},
      {"chunk.txt", std::string(4095, 'x')},
      {"zeros.bin", withZeros},
      {"large.bin", large},
  };
  for (const auto& c : cases) Put(c.name, c.body);
  // One object serves all the cases, so the byte count must start afresh with each download: 0,
  // 4095, 6, then 100000.
  CWebGrab grab;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Download got = Fetch(grab, Peer().Url("/" + c.name));
    ASSERT_TRUE(got.ok) << testing::PrintToString(grab.GetStatus());
    ASSERT_TRUE(got.buffer);
    EXPECT_EQ(grab.GetBytesRead(), c.body.size());
    EXPECT_EQ(std::string(got.buffer.get(), grab.GetBytesRead()), c.body);
    // The buffer holds one byte more than the body, a NUL that the byte count leaves out. Text can
    // be read as a C string, but a body with zeros in it needs the count.
    EXPECT_EQ(got.buffer[grab.GetBytesRead()], '\0');
    EXPECT_EQ(grab.GetStatusCode(), 200u);
    EXPECT_EQ(grab.GetStatus(), L"");
    EXPECT_FALSE(grab.HasErrorText());
  }
}

TEST_F(WebGrab, ExtraHeaderLinesGoWithEveryRequestOfTheObject) {
  CWebGrab grab;
  grab.AddHeaderLine(L"X-One: A");
  grab.AddHeaderLine(L"X-Two: B");
  // Each line is stored with a line break before it, not after it.
  EXPECT_EQ(grab.GetHeaderText(), L"\r\nX-One: A\r\nX-Two: B");
  // Opened explicitly so that the agent name is settled before the first download.
  ASSERT_TRUE(grab.OpenSession(L"Vellamora", nullptr));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A later download reuses the session and its agent name, whatever it passes.
    char* buffer = nullptr;
    // Called directly rather than through Fetch, which passes no agent name.
    ASSERT_TRUE(grab.DownloadToBuffer(Peer().Url("/_/headers").c_str(), buffer, L"Other", nullptr));
    std::unique_ptr<char[]> owned(buffer);
    std::string headers(buffer);
    EXPECT_NE(headers.find("X-One: A\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("X-Two: B\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("User-Agent: Vellamora\n"), std::string::npos) << headers;
    // Always from the server itself: never a conditional request.
    EXPECT_EQ(headers.find("If-Modified-Since"), std::string::npos);
    EXPECT_EQ(headers.find("If-None-Match"), std::string::npos);
  }
}

TEST_F(WebGrab, HttpErrorPagesAreFailuresWithTheirStatusCode) {
  Put("good.txt", "good");
  CWebGrab grab;
  // Its four bytes are the count that the failures below must leave unchanged.
  ASSERT_TRUE(Fetch(grab, Peer().Url("/good.txt")).ok);
  struct Case {
    std::string path;
    std::uint32_t status;
  } cases[] = {{"/missing.txt", 404}, {"/_/status/404", 404}, {"/_/status/500", 500}, {"/_/status/403", 403}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Download got = Fetch(grab, Peer().Url(c.path));
    EXPECT_FALSE(got.ok);
    EXPECT_FALSE(got.buffer);
    EXPECT_EQ(grab.GetStatusCode(), c.status);
    EXPECT_EQ(grab.GetBytesRead(), 4u);  // still the last good download's
    // The status text carries the number too, so a user shown only the text can see a 404.
    EXPECT_NE(grab.GetStatus().find(std::to_wstring(c.status)), std::wstring::npos);
  }
}

TEST_F(WebGrab, RedirectsAreFollowedOnlyToWebAddresses) {
  Put("hello.txt", "hello");
  CWebGrab grab;
  Download moved = Fetch(grab, Peer().Url("/_/redirect?to=/hello.txt"));
  ASSERT_TRUE(moved.ok);
  EXPECT_STREQ(moved.buffer.get(), "hello");
  EXPECT_EQ(grab.GetStatusCode(), 200u);

  // A redirect to a scheme other than http or https ends the download. The code is then 0 and not
  // that of the redirect, since no final answer was received.
  for (const char* target : {"file:///etc/hostname", "ftp://127.0.0.1/x"}) {
    SCOPED_TRACE(target);
    Download refused = Fetch(grab, Peer().Url(std::string("/_/redirect?to=") + target));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.buffer);
    EXPECT_EQ(grab.GetStatusCode(), 0u);
  }
  // The same schemes asked for directly, and text that is no address, fail as well and leave an
  // explanation in the status text.
  for (const wchar_t* url : {L"file:///etc/hostname", L"ftp://127.0.0.1/x", L"not a url"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(url)));
    Download refused = Fetch(grab, url);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.buffer);
    EXPECT_NE(grab.GetStatus(), L"");
  }
}

TEST_F(WebGrab, RedirectsStopAfterTwentyHops) {
  Put("hello.txt", "hello");
  // Nests the redirects from the inside out: two hops give
  // /_/redirect?to=/_/redirect?to=/hello.txt, and each answer takes off one prefix.
  auto chain = [](int hops) {
    std::string path = "/hello.txt";
    for (int i = 0; i < hops; ++i) path = "/_/redirect?to=" + path;
    return path;
  };
  CWebGrab grab;
  // The limit is inclusive: twenty redirects still arrive, the twenty-first fails the download.
  Download twenty = Fetch(grab, Peer().Url(chain(20)));
  ASSERT_TRUE(twenty.ok) << testing::PrintToString(grab.GetStatus());
  EXPECT_STREQ(twenty.buffer.get(), "hello");  // no redirect answer's body mixed in

  Download more = Fetch(grab, Peer().Url(chain(21)));
  EXPECT_FALSE(more.ok);
  EXPECT_FALSE(more.buffer);
  EXPECT_EQ(grab.GetStatusCode(), 0u);
  EXPECT_NE(grab.GetStatus().find(L"redirects"), std::wstring::npos);
}

TEST_F(WebGrab, ExtraHeaderLinesGoOnlyToTheServerAskedFor) {
  HttpPeer& asked = Peer();
  HttpPeer other(Site());  // the same machine on another port is another server
  // Absolute addresses, so that a redirect can name either port.
  const std::string askedRoot = "http://127.0.0.1:" + std::to_string(asked.Port());
  const std::string otherRoot = "http://127.0.0.1:" + std::to_string(other.Port());
  // The rule looks at the server each request goes to, not at the path taken. The final server
  // echoes the headers it received, so keySent tells what the last request carried: after a detour
  // over the other port, the request back to the first server has the key again.
  struct Case {
    const char* what;
    std::string redirectTo;
    bool keySent;
  } cases[] = {
      {"same server, relative", "/_/headers", true},
      {"same server, absolute", askedRoot + "/_/headers", true},
      {"another port", otherRoot + "/_/headers", false},
      {"another port and back", otherRoot + "/_/redirect?to=" + askedRoot + "/_/headers", true},
  };
  CWebGrab grab;
  grab.AddHeaderLine(L"X-Api-Key: k3y");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Download got = Fetch(grab, asked.Url("/_/redirect?to=" + c.redirectTo));
    ASSERT_TRUE(got.ok) << testing::PrintToString(grab.GetStatus());
    const std::string headers = got.buffer.get();
    EXPECT_EQ(headers.find("X-Api-Key: k3y\n") != std::string::npos, c.keySent) << headers;
    // The agent name is not bound to the first server as the extra lines are; it goes to the other
    // port too.
    EXPECT_NE(headers.find("User-Agent: "), std::string::npos) << headers;
  }
}

TEST_F(WebGrab, HttpsIsNeverRedirectedToPlainHttp) {
  Put("hello.txt", "hello");
  auto certificates = test::MakeHttpCertificates(home.Root() / "certificates");
  // Trusted for the whole test, so that a refusal comes from the redirect rule and not from the
  // certificate.
  ScopedEnvironment trust("SSL_CERT_FILE", certificates.authority.string());
  HttpPeer secure(Site(), certificates.serverCertificate, certificates.serverKey);
  HttpPeer& plain = Peer();
  auto root = [](const char* scheme, HttpPeer& peer) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(peer.Port());
  };
  // The last case shows that the rule holds for each hop: a chain that began as plain http may not
  // go back to it once it has reached https.
  struct Case {
    const char* what;
    HttpPeer* start;
    std::string redirectTo;
    bool ok;
  } cases[] = {
      {"https to https", &secure, "/hello.txt", true},
      {"http to https", &plain, root("https", secure) + "/hello.txt", true},
      {"https to http", &secure, root("http", plain) + "/hello.txt", false},
      {"http to https to http", &plain, root("https", secure) + "/_/redirect?to=" + root("http", plain) + "/hello.txt",
       false},
  };
  CWebGrab grab;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Download got = Fetch(grab, c.start->Url("/_/redirect?to=" + c.redirectTo));
    EXPECT_EQ(got.ok, c.ok) << testing::PrintToString(grab.GetStatus());
    if (c.ok) {
      EXPECT_STREQ(got.buffer.get(), "hello");
    } else {
      EXPECT_FALSE(got.buffer);
      EXPECT_EQ(grab.GetStatusCode(), 0u);
      // The text names https, which tells this refusal from other failures that also give code 0.
      EXPECT_NE(grab.GetStatus().find(L"(https)"), std::wstring::npos) << testing::PrintToString(grab.GetStatus());
    }
  }
}

TEST_F(WebGrab, ARefusedConnectionFailsAndKeepsTheLastByteCount) {
  Put("seven.txt", "1234567");
  CWebGrab grab;
  ASSERT_TRUE(Fetch(grab, Peer().Url("/seven.txt")).ok);
  test::RefusingPort closed;
  Download got = Fetch(grab, L"http://127.0.0.1:" + std::to_wstring(closed.Port()) + L"/x");
  EXPECT_FALSE(got.ok);
  EXPECT_FALSE(got.buffer);
  EXPECT_EQ(grab.GetStatusCode(), 0u);
  // Only a completed download replaces the count, so it is still that of seven.txt, while the
  // status code is reset to 0.
  EXPECT_EQ(grab.GetBytesRead(), 7u);
  EXPECT_NE(grab.GetStatus(), L"");
  EXPECT_FALSE(grab.HasErrorText());  // nothing was being read
}

TEST_F(WebGrab, ABodyCutShortIsAFailureWithoutAPartialBuffer) {
  CWebGrab grab;
  Download got = Fetch(grab, Peer().Url("/_/truncated"));
  EXPECT_FALSE(got.ok);
  EXPECT_FALSE(got.buffer);
  // Unlike a refused connection, this failure came while the body was being read, and that is what
  // sets the error text. The code is 0 although the server had already answered.
  EXPECT_TRUE(grab.HasErrorText());
  EXPECT_EQ(grab.GetStatusCode(), 0u);
  EXPECT_NE(grab.GetStatus(), L"");
}

TEST_F(WebGrab, HttpsChecksTheCertificateAndTheHostName) {
  Put("secret.txt", "over tls");
  auto certificates = test::MakeHttpCertificates(home.Root() / "certificates");
  HttpPeer good(Site(), certificates.serverCertificate, certificates.serverKey);
  HttpPeer wrongName(Site(), certificates.otherCertificate, certificates.otherKey);
  struct Case {
    const char* what;
    HttpPeer* peer;
    bool trustTheAuthority;
    bool ok;
  } cases[] = {
      {"trusted certificate for this host", &good, true, true},
      {"certificate for another host name", &wrongName, true, false},
      {"authority not trusted", &good, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without it the system's store decides, which never holds this authority.
    ScopedEnvironment trust("SSL_CERT_FILE", c.trustTheAuthority ? certificates.authority.string() : "");
    // A new object for each case, so that no session opened under another trust setting is used
    // again.
    CWebGrab grab;
    Download got = Fetch(grab, c.peer->Url("/secret.txt"));
    EXPECT_EQ(got.ok, c.ok) << testing::PrintToString(grab.GetStatus());
    if (c.ok) {
      EXPECT_STREQ(got.buffer.get(), "over tls");
    } else {
      EXPECT_FALSE(got.buffer);
      EXPECT_EQ(grab.GetStatusCode(), 0u);
      EXPECT_NE(grab.GetStatus(), L"");
    }
  }
}

TEST_F(WebGrab, TheStatusWindowFollowsTheDownload) {
  Put("page.html", "<html></html>");
  RecordingWindow first;
  RecordingWindow second;
  CWebGrab grab;
  ASSERT_TRUE(Fetch(grab, Peer().Url("/page.html"), &first).ok);
  // Checks that each text turned up, not their order. The page "<html></html>" is 13 bytes long.
  for (const wchar_t* text : {L"Resolving name for 127.0.0.1", L"Resolved name for 127.0.0.1",
                              L"Connecting to socket address ", L"Connected to socket address", L"Sending request...",
                              L"Request sent", L"Response received", L"Read 13 bytes"}) {
    EXPECT_TRUE(first.Saw(text)) << testing::PrintToString(std::wstring(text));
  }
  // The download ends by clearing the status line.
  EXPECT_EQ(first.texts.back(), L"");

  // No window keeps the session's window; a new one replaces it.
  const size_t before = first.texts.size();
  ASSERT_TRUE(Fetch(grab, Peer().Url("/page.html"), nullptr).ok);
  EXPECT_GT(first.texts.size(), before);
  const size_t after = first.texts.size();
  ASSERT_TRUE(Fetch(grab, Peer().Url("/page.html"), &second).ok);
  EXPECT_EQ(first.texts.size(), after);
  EXPECT_TRUE(second.Saw(L"Read 13 bytes"));
}

TEST_F(WebGrab, TheTransferRateIsInKilobytesPerSecond) {
  Put("large.bin", std::string(200000, 'r'));
  CWebGrab grab;
  // Within the same instant: no rate in the texts, and no byte count posing as a rate.
  ASSERT_TRUE(Fetch(grab, Peer().Url("/large.bin")).ok);
  // The test's clock stands still unless it is moved, so no time has passed here; the rate is then
  // 0 rather than a division by zero.
  EXPECT_EQ(grab.GetTransferRate(), 0.0);

  // Every chunk read takes a second and a half of the test's clock.
  RecordingWindow window;
  int reads = 0;
  // Moves the clock from inside the download, once for each text that reports a read.
  window.onText = [&](const std::wstring& text) {
    if (text.rfind(L"Read ", 0) == 0) {
      ++reads;
      home.TestClock().Advance(1500);
    }
  };
  ASSERT_TRUE(Fetch(grab, Peer().Url("/large.bin"), &window).ok);
  // With a single read the time below would be zero and there would be no rate to compare.
  ASSERT_GE(reads, 2) << "the body came in one chunk";
  // The rate is worked out before its text is shown, so the advance made by the last text no
  // longer counts. With three reads that is 2 * 1.5 = 3 seconds, or 195.3125 / 3, about 65.1
  // kilobytes per second.
  const double seconds = 1.5 * (reads - 1);
  EXPECT_DOUBLE_EQ(grab.GetTransferRate(), 200000 / 1024.0 / seconds);
  bool sawRateText = false;
  for (const auto& text : window.texts) sawRateText = sawRateText || text.find(L" Kb/s)") != std::wstring::npos;
  EXPECT_TRUE(sawRateText);
}

TEST_F(WebGrab, AProxySetBeforeTheSessionCarriesTheRequests) {
  CWebGrab grab;
  // Comes before OpenSession so that the session starts out with the proxy.
  grab.SetProxy("127.0.0.1", static_cast<std::uint16_t>(Peer().Port()), true);
  ASSERT_TRUE(grab.OpenSession());
  // The host name cannot be resolved: only the proxy (our server) can answer.
  Download got = Fetch(grab, L"http://rates.invalid/_/headers");
  ASSERT_TRUE(got.ok) << testing::PrintToString(grab.GetStatus());
  // The server is reached as a proxy, yet the request still names the host that was asked for.
  EXPECT_NE(std::string(got.buffer.get()).find("Host: rates.invalid"), std::string::npos) << got.buffer.get();
}

TEST_F(WebGrab, FileInfoGivesTheHeadersWithoutTheBody) {
  Put("rates.xml", std::string(1234, 'z'));
  CWebGrab grab;
  grab.AddHeaderLine(L"X-Gone: soon");
  std::wstring modified;
  // Both start at 99, so the values checked below must have been written by the call.
  std::uint32_t length = 99;
  std::uint32_t status = 99;
  ASSERT_TRUE(grab.GetFileInfo(Peer().Url("/rates.xml").c_str(), modified, length, status));
  EXPECT_NE(modified.find(L"GMT"), std::wstring::npos);
  EXPECT_EQ(length, 1234u);
  // Success is reported as 0, not as 200; only a failure gives the HTTP code, as the 404 below
  // shows.
  EXPECT_EQ(status, 0u);
  // The call drops the header lines added before it, so they have to be added again for a later
  // download.
  EXPECT_EQ(grab.GetHeaderText(), L"");
  EXPECT_EQ(grab.GetBytesRead(), 0u);

  // Emptied first, so that the check at the end shows the failed call put no date there.
  modified.clear();
  EXPECT_FALSE(grab.GetFileInfo(Peer().Url("/missing.xml").c_str(), modified, length, status));
  EXPECT_EQ(status, 404u);
  EXPECT_EQ(modified, L"");
}

// Needs no server: the codes are passed to the callback by hand, and each text must reach both the
// session and its window.
TEST(WebGrabSession, StatusNotificationsBecomeTexts) {
  RecordingWindow window;
  CWebGrabSession session(L"Vellamora", &window);
  const std::wstring host = L"rates.example.org";
  const std::wstring hostile = L"%s%n%d";
  // Both values are printed as eight hexadecimal digits, so 5 becomes 00000005. They are read only
  // if the length given covers the whole structure; with a length of 8 the text is just "Request
  // complete".
  InternetAsyncResult asyncResult{0x1234ABCDu, 5};
  struct Case {
    std::uint32_t code;
    const void* information;
    std::uint32_t length;
    std::wstring expected;
  } cases[] = {
      {10, host.c_str(), 0, L"Resolving name for rates.example.org"},
      {10, hostile.c_str(), 0, L"Resolving name for %s%n%d"},  // never taken as a format
      {11, L"10.0.0.1", 0, L"Resolved name for 10.0.0.1"},
      {20, nullptr, 0, L"Connecting to socket address "},
      {21, nullptr, 0, L"Connected to socket address"},
      {30, nullptr, 0, L"Sending request..."},
      {31, nullptr, 0, L"Request sent"},
      {41, nullptr, 0, L"Response received"},
      {50, nullptr, 0, L"Closing the connection to the server"},
      {51, nullptr, 0, L"Connection to the server closed"},
      {100, &asyncResult, sizeof asyncResult, L"Request complete, dwResult = 1234ABCD, dwError = 00000005"},
      {100, &asyncResult, 8, L"Request complete"},
      {110, nullptr, 0, L"Unknown status: 110"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    session.OnStatusCallback(1, c.code, c.information, c.length);
    EXPECT_EQ(session.GetStatus(), c.expected);
    EXPECT_EQ(window.texts.back(), c.expected);
  }
  // 40 and 70 leave text and window alone; 60 clears both.
  const size_t shown = window.texts.size();
  session.OnStatusCallback(1, 40, nullptr, 0);
  session.OnStatusCallback(1, 70, nullptr, 0);
  EXPECT_EQ(session.GetStatus(), L"Unknown status: 110");
  EXPECT_EQ(window.texts.size(), shown);
  session.OnStatusCallback(1, 60, nullptr, 0);
  EXPECT_EQ(session.GetStatus(), L"");
  EXPECT_EQ(window.texts.back(), L"");

  // Longer text is cut to its first 511 characters, not refused.
  session.SetStatusText(std::wstring(2000, L'x'));
  EXPECT_EQ(session.GetStatus().size(), 511u);
}
