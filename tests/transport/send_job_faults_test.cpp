// The send job against a server that hangs up after each command in turn,
// and at several points inside the message data: every row is either taken
// by the server once and in the send log, or on the failed list of the
// report and the log of unsent mail. No message goes twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "platform/Utf8.h"
#include "support/peers/MailServers.h"
#include "support/transport/SendJobWorld.h"

namespace vellamora::test {
namespace {

// How many times the server took a message for each address.
std::map<std::string, int> Deliveries(const std::vector<std::string>& transcript) {
  std::map<std::string, int> taken;
  std::vector<std::string> recipients;
  for (const auto& line : transcript) {
    if (line.rfind("MAIL FROM", 0) == 0 || line == "<connect>") recipients.clear();
    if (line.rfind("RCPT TO: <", 0) == 0) recipients.push_back(line.substr(10, line.size() - 11));
    if (line == "<queued>")
      for (const auto& address : recipients) ++taken[address];
  }
  return taken;
}

// The entries of a log's list: the lines after its first line, up to an empty one.
std::vector<std::string> LogEntries(const std::string& log) {
  std::vector<std::string> entries;
  std::size_t at = log.find("\r\n");
  while (at != std::string::npos) {
    const std::size_t next = log.find("\r\n", at + 2);
    if (next == std::string::npos || next == at + 2) break;
    entries.push_back(log.substr(at + 2, next - at - 2));
    at = next;
  }
  return entries;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(SendJobFaults, AHangUpAfterAnyCommandLosesNoRowAndSendsNoneTwice) {
  // The fault comes in the first connection at the second use of the command,
  // so that it falls on the second row; the commands of a connection's start
  // fail in the second connection, which the first one's unanswered end of
  // data makes the job open.
  const std::string secondEndUnanswered = R"({"replies": {"END": ["250 2.0.0 Ok: queued", "close"]}})";
  const auto inSecondConnection = [&](const std::string& fault) {
    return R"({"connections": [)" + secondEndUnanswered + ", " + fault + "]}";
  };
  const auto inFirstConnection = [](const std::string& fault) { return R"({"connections": [)" + fault + "]}"; };
  struct Case {
    const char* name;
    std::string script;
  };
  const std::string body(6000, 'b');
  const std::vector<Case> cases = {
      {"greeting", inSecondConnection(R"({"greeting": "close"})")},
      {"EHLO", inSecondConnection(R"({"replies": {"EHLO": ["close"]}})")},
      {"AUTH", inSecondConnection(R"({"replies": {"AUTH": ["close"]}})")},
      {"user name", inSecondConnection(R"({"replies": {"USER": ["close"]}})")},
      {"password", inSecondConnection(R"({"replies": {"PASS": ["close"]}})")},
      {"MAIL", inFirstConnection(R"({"replies": {"MAIL": ["250 2.1.0 Ok", "close"]}})")},
      {"RCPT", inFirstConnection(R"({"replies": {"RCPT": ["250 2.1.5 Ok", "close"]}})")},
      {"DATA", inFirstConnection(R"({"replies": {"DATA": ["354 Go ahead", "close"]}})")},
      {"end of data", inFirstConnection(R"({"replies": {"END": ["250 2.0.0 Ok: queued", "close"]}})")},
      {"RSET", inFirstConnection(R"({"replies": {"RSET": ["close"]}})")},
      {"QUIT", inFirstConnection(R"({"replies": {"QUIT": ["close"]}})")},
      // Inside the data of the first message: in its header, in its body, at its end mark.
      {"data, in the header", inFirstConnection(R"({"drop_in_data_after": 10})")},
      {"data, in the body", inFirstConnection(R"({"drop_in_data_after": 3000})")},
      {"data, at the end mark", inFirstConnection(R"({"drop_in_data_after": 6200})")},
  };
  const std::vector<std::string> addresses = {"a@x.ru", "b@x.ru", "c@x.ru", "d@x.ru"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendJobWorld world;
    FakeSmtpServer server(world.home.Root(), c.script);
    world.UseServer(server.Port());
    world.ReportOnThePage();
    world.project.MessageText = Utf8ToWide(body);
    ReportPage report;
    for (const auto& address : addresses) world.AddRow(L"Name", Utf8ToWide(address));

    world.Run();

    const auto taken = Deliveries(server.Transcript());
    const auto sent = LogEntries(world.Log("send"));
    const std::string unsentLog = world.Log("unsend");
    const std::string failedList = unsentLog.substr(0, unsentLog.find("\r\n\r\n"));
    const auto failed = LogEntries(failedList);
    int delivered = 0;
    for (const auto& address : addresses) {
      SCOPED_TRACE(address);
      const auto found = taken.find(address);
      const int times = found == taken.end() ? 0 : found->second;
      EXPECT_LE(times, 1);
      delivered += times;
      if (times == 1) {
        EXPECT_TRUE(Has(sent, address));
        EXPECT_FALSE(Has(failed, address));
      } else {
        EXPECT_FALSE(Has(sent, address));
        EXPECT_TRUE(Has(failed, address)) << unsentLog;
        EXPECT_NE(report.text.find(address), std::string::npos) << report.text;
      }
    }
    EXPECT_EQ(world.SentCountShown(), delivered);
  }
}

}  // namespace
}  // namespace vellamora::test
