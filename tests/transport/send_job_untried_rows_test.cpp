// A send job that ends because its connection cannot be made again: the rows
// it never tried are named in the report and in the log of unsent mail, so
// the user knows what to send again; rows with nobody to send to, and
// addresses already sent, are not.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "support/peers/MailServers.h"
#include "support/transport/SendJobWorld.h"

namespace vellamora::test {
namespace {

TEST(SendJobUntriedRows, RowsLeftWhenTheConnectionCannotBeMadeAgainAreNamedAsUnsent) {
  struct Case {
    const char* name;
    std::string script;
    std::function<void(SendJobWorld&)> prepare;
    std::string sent;    // the send log's entries
    std::string unsent;  // the unsent log's entries, before the last error
  };
  const Case cases[] = {
      {"the connection drops after a message and cannot be made again",
       R"({"greeting": "554 5.3.2 No service", "connections": [{"greeting": "220 fake ESMTP",
           "replies": {"END": ["250 2.0.0 Ok: queued", "close"]}}]})",
       nullptr, "a@example.test\r\n", "b@example.test\r\nd@example.test\r\nf@example.test, g@example.test\r\n"},
      {"the connection cannot be made again after a pause",
       R"({"greeting": "554 5.3.2 No service", "connections": [{"greeting": "220 fake ESMTP"}]})",
       [](SendJobWorld& world) {
         auto& settings = *world.project.SettingsRecord;
         settings.MultiSend = 1;
         settings.Count = 1;
         settings.Time = 1;
       },
       "a@example.test\r\n", "b@example.test\r\nd@example.test\r\nf@example.test, g@example.test\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendJobWorld world;
    FakeSmtpServer server(world.home.Root(), c.script);
    world.UseServer(server.Port());
    world.ReportOnThePage();
    ReportPage report;
    // An empty cell and an address sent already have nothing left to send.
    world.AddRows({L"a@example.test", L"b@example.test"});
    world.AddRow(L"nobody", L"");
    world.AddRows({L"d@example.test", L"A@example.test"});
    world.AddRow(L"two", L"f@example.test, g@example.test");
    if (c.prepare) c.prepare(world);

    EXPECT_EQ(world.Run(), 1);

    EXPECT_EQ(world.Log("send"), "send list: \r\n" + c.sent);
    const std::string unsent = world.Log("unsend");
    const std::string list = "error send list: \r\n" + c.unsent;
    EXPECT_NE(unsent.find(list), std::string::npos) << unsent;
    // The last error says why the job ended.
    EXPECT_NE(unsent.find("No service", unsent.find(list) + list.size()), std::string::npos) << unsent;
    for (const char* address : {"b@example.test", "d@example.test", "f@example.test, g@example.test"}) {
      EXPECT_NE(report.text.find(address), std::string::npos) << address;
    }
    world.ExpectEndSteps();
  }
}

}  // namespace
}  // namespace vellamora::test
