// The mail servers the tests of a run share: the next test takes a set over
// as new, with nothing of the test before in its mailbox, its queue or its
// log, while a set a test holds is no other test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/peers/MailServers.h"
#include "support/peers/ServerPool.h"
#include "support/TestHome.h"
#include "transport/CPop3Connection.h"
#include "support/transport/PostfixMail.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

size_t FilesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    count += entry.is_regular_file();
  return count;
}

TEST(MailServerPool, ASetTakenOverHoldsNothingOfTheTestBefore) {
  TestHome home;
  PrivateServerPool pool(home.Root() / "pool");
  int smtpPort = 0;
  {
    MailServers before(home.Root());
    TrustedRoots roots(before.Value("CA_FILE"));
    smtpPort = before.Port("SMTP_PORT");
    SendThroughPostfix(before, {{"Delivered before", L"one", false, false}}, {});
    ASSERT_EQ(before.WaitForMessages(1).size(), 1u);
    // Mail the test ends without waiting for: still on its way when the set is given back.
    SendThroughPostfix(before, {{"Late", L"two", false, false}, {"Later", L"three", false, false}}, {});
    ASSERT_NE(ReadFileBytes(before.PostfixLog()).find("sasl_method="), std::string::npos);
  }

  MailServers servers(home.Root());
  EXPECT_EQ(servers.Port("SMTP_PORT"), smtpPort) << "the set is taken over, not started anew";
  EXPECT_EQ(FilesIn(servers.Maildir()), 0u);
  EXPECT_EQ(ReadFileBytes(servers.PostfixLog()), "");
  EXPECT_EQ(FilesIn(std::filesystem::path(servers.Value("ROOT")) / "postfix" / "queue" / "deferred"), 0u);
  // Dovecot sees the empty mailbox too.
  TrustedRoots roots(servers.Value("CA_FILE"));
  CPop3Connection pop3;
  ASSERT_EQ(pop3.ConnectAndLogin(L"localhost", Utf8ToWide(servers.User()), Utf8ToWide(servers.Password()),
                                 servers.Port("POP3_PORT"), CPop3Connection::kPlain),
            1);
  int count = -1;
  int total = -1;
  ASSERT_EQ(pop3.GetStat(count, total), 1);
  EXPECT_EQ(count, 0);
  pop3.Quit();

  // What this test sends is all it finds, now and a while later.
  SendThroughPostfix(servers, {{"Own", L"four", false, false}}, {});
  EXPECT_EQ(servers.WaitForMessages(2, 2000).size(), 1u);

  // A second set for a test that needs one while this one is held.
  MailServers beside(home.Root());
  EXPECT_NE(beside.Value("ROOT"), servers.Value("ROOT"));
  EXPECT_NE(beside.Port("SMTP_PORT"), servers.Port("SMTP_PORT"));
}

}  // namespace
}  // namespace vellamora::test
