// The send job's error recovery against a scripted SMTP server: refused
// addresses skipped by their code, the question after repeated failures,
// reconnection after a dropped connection, the end after a failed one; and
// the addresses of a recipient cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/AnsiText.h"
#include "foundation/CLanguageItem.h"
#include "message/TemplateFields.h"
#include "platform/Utf8.h"
#include "support/peers/MailServers.h"
#include "transport/SendErrorRecovery.h"
#include "transport/SendAddressCell.h"
#include "support/transport/SendJobWorld.h"

namespace vellamora::test {
namespace {

// One send job against a scripted server, with the program's English texts:
// one recipient row per address cell.
struct RecoveryJob {
  SendJobWorld world;
  std::unique_ptr<FakeSmtpServer> server;
  CLanguageItem english;

  explicit RecoveryJob(const std::string& script) {
    server = std::make_unique<FakeSmtpServer>(world.home.Root(), script);
    world.UseServer(server->Port());
    const auto file = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / "english.xml";
    EXPECT_EQ(english.LoadLanguageFile(Utf8ToWide(file.string())), 1);
    world.language = &english;
  }

  int Send(const std::vector<std::wstring>& cells) {
    for (const auto& cell : cells) world.AddRow(L"Name", cell);
    return world.Run();
  }

  std::size_t Count(const std::string& line) const {
    const auto lines = server->Transcript();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // The job's boxes with this icon.
  std::vector<RecordedMessage> Boxes(unsigned icon) {
    std::vector<RecordedMessage> boxes;
    for (const auto& box : world.home.Notifications().Messages())
      if ((box.flags & kIconMask) == icon) boxes.push_back(box);
    return boxes;
  }
  // The report lines of failures (each names its address cell).
  std::vector<std::wstring> FailureLines() const {
    std::vector<std::wstring> lines;
    for (const auto& line : world.window.ReportLines())
      if (line.find(L"EMail: ") != std::wstring::npos) lines.push_back(line);
    return lines;
  }
  std::uint64_t PausedMilliseconds() { return world.home.TestClock().SteadyMilliseconds() - 1000; }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(SendErrorCodes, RefusalsOfOneAddressAndLossesOfTheConnection) {
  struct Case {
    int code;
    bool refusal;
    bool loss;
  };
  const Case cases[] = {
      // clang-format off
      {309, true, false},   // RCPT refused
      {421, true, false},   // the client's code for a 550 reply
      {418, true, false},   // 452 or 552
      {419, true, false},   // 554
      {550, true, false},  {553, true, false},  {300, false, false}, {310, false, false},
      {422, false, false}, {400, false, true},  {102, false, true},  {103, false, true},
      {402, false, true},  {414, false, true},  {104, false, false},
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAddressRefusal(c.code), c.refusal) << c.code;
    EXPECT_EQ(IsConnectionLoss(c.code), c.loss) << c.code;
  }
}

TEST(AddressCells, OneBadPieceFailsAloneAndTheRestAreRecipients) {
  struct Case {
    const wchar_t* cell;
    std::vector<std::wstring> addresses;
    std::vector<std::wstring> unusable;
  };
  const Case cases[] = {
      {L"  ann@x.ru\t", {L"ann@x.ru"}, {}},
      {L"", {}, {}},
      {L" \t ", {}, {}},
      // Without a comma the cell is the address as it stands.
      {L"Ann Lee", {L"Ann Lee"}, {}},
      {L"ann@x.ru, bob@y.com", {L"ann@x.ru", L"bob@y.com"}, {}},
      {L"ann@x.ru,,bob@y.com,", {L"ann@x.ru", L"bob@y.com"}, {}},
      {L"ann@x.ru Ann, nobody here, bob@y.com", {L"ann@x.ru", L"bob@y.com"}, {L"nobody here"}},
      {L"broken@, @also", {}, {L"broken@", L"@also"}},
  };
  for (const auto& c : cases) {
    const auto pieces = SplitAddressCell(c.cell);
    EXPECT_EQ(pieces.addresses, c.addresses) << WideToAnsiText(c.cell);
    EXPECT_EQ(pieces.unusable, c.unusable) << WideToAnsiText(c.cell);
  }
}

TEST(SendErrorRecovery, RefusedRecipientsAreSkippedByCodeAndTheNextRowsStillGo) {
  // In every connection the second RCPT is refused with 550; the client
  // closes its connection after a failed message.
  RecoveryJob job(R"({"replies": {"RCPT": ["250 2.1.5 Ok", "550 5.1.1 No such user"]}})");
  job.world.options.IgnoreSendError = true;
  EXPECT_EQ(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru", L"d@x.ru", L"e@x.ru"}), 1);
  EXPECT_EQ(job.world.Log("send"), "send list: \r\na@x.ru\r\nc@x.ru\r\ne@x.ru\r\n");
  const std::string unsent = job.world.Log("unsend");
  const std::string failed = "error send list: \r\nb@x.ru\r\nd@x.ru\r\n";
  ASSERT_NE(unsent.find(failed), std::string::npos) << unsent;
  // The last error, after the list, names the last refused address.
  EXPECT_NE(unsent.find("d@x.ru", unsent.find(failed) + failed.size()), std::string::npos) << unsent;
  EXPECT_EQ(job.Count("."), 3u);
  EXPECT_EQ(job.world.SentCountShown(), 3);
  // Shown before the code is looked at, no question; only the short pause.
  const auto warnings = job.Boxes(kIconWarning);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].caption, L"Failed to send the SMTP message");
  EXPECT_NE(warnings[0].text.find(L"\r\nEMail: b@x.ru"), std::wstring::npos);
  EXPECT_TRUE(job.Boxes(kIconQuestion).empty());
  EXPECT_EQ(job.PausedMilliseconds(), 400u);
}

TEST(SendErrorRecovery, RepeatedFailuresAskAndYesStopsTheJob) {
  // Every message refused at its recipient.
  RecoveryJob job(R"({"replies": {"RCPT": ["553 5.1.3 Bad address"]}})");
  job.world.options.ViewPanel = 1;
  job.world.home.Notifications().QueueAnswer(kAnswerNo);
  job.world.home.Notifications().QueueAnswer(kAnswerYes);
  EXPECT_EQ(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru", L"d@x.ru", L"e@x.ru"}), 0);
  EXPECT_EQ(job.Count("RCPT TO: <e@x.ru>"), 0u);
  std::vector<RecordedMessage> questions;
  for (const auto& box : job.world.home.Notifications().Messages())
    if ((box.flags & kBoxButtonMask) == kBoxYesNo) questions.push_back(box);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].text, L"Sending has failed 3 times.\nStop sending?");
  EXPECT_EQ(questions[1].text, L"Sending has failed 4 times.\nStop sending?");
  EXPECT_EQ(questions[0].caption, L"Sending errors");
  EXPECT_EQ(questions[0].flags, static_cast<unsigned>(kIconError | kBoxYesNo));
  // With the report panel on, each failure is one report line.
  const auto lines = job.FailureLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].find(L"\r\n"), std::wstring::npos);
  EXPECT_NE(lines[0].find(L"Server returned error after sending RCPT TO; "), std::wstring::npos);
  EXPECT_NE(lines[0].find(L"; EMail: a@x.ru"), std::wstring::npos);
  // The failures so far are in this job's one unsend file.
  const std::string unsend = job.world.Log("unsend");
  EXPECT_NE(unsend.find("a@x.ru\r\nb@x.ru\r\nc@x.ru\r\nd@x.ru\r\n"), std::string::npos) << unsend;
  EXPECT_FALSE(std::filesystem::exists(job.world.home.Root() / "logs" / "unsend2.log"));
}

TEST(SendErrorRecovery, WhereFailuresShowFollowsThePanelOptions) {
  struct Case {
    int viewPanel;
    int onlyGlobalInfo;
    std::size_t boxes;
    std::size_t lines;
  };
  for (const Case c : {Case{0, 0, 1, 0}, Case{0, 1, 1, 0}, Case{1, 0, 0, 1}, Case{1, 1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "panel " << c.viewPanel << ", summaries only " << c.onlyGlobalInfo);
    RecoveryJob job(R"({"replies": {"RCPT": ["250 2.1.5 Ok", "553 5.1.3 Bad address"]}})");
    job.world.options.ViewPanel = c.viewPanel;
    job.world.options.ViewOnlyGlobInfo = c.onlyGlobalInfo;
    job.Send({L"a@x.ru", L"b@x.ru"});
    EXPECT_EQ(job.Boxes(kIconWarning).size(), c.boxes);
    EXPECT_EQ(job.FailureLines().size(), c.lines);
  }
}

TEST(SendErrorRecovery, AConnectionDroppedAtTheEndOfAMessageIsMadeAgainWithoutSendingTwice) {
  // The server hangs up instead of answering the second message's end of data.
  RecoveryJob job(R"({"replies": {"END": ["250 2.0.0 Ok: queued", "close"]}})");
  EXPECT_EQ(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru"}), 1);
  EXPECT_EQ(job.world.Log("send"), "send list: \r\na@x.ru\r\nc@x.ru\r\n");
  EXPECT_NE(job.world.Log("unsend").find("error send list: \r\nb@x.ru\r\n"), std::string::npos);
  EXPECT_EQ(job.Count("<connect>"), 2u);
  for (const char* address : {"a@x.ru", "b@x.ru", "c@x.ru"})
    EXPECT_EQ(job.Count(std::string("RCPT TO: <") + address + ">"), 1u) << address;
  EXPECT_TRUE(job.Boxes(kIconQuestion).empty());
}

TEST(SendErrorRecovery, AnRsetOnAHungUpConnectionReconnectsAndSendsTheSameRow) {
  // The first RSET of every connection is answered by hanging up.
  RecoveryJob job(R"({"replies": {"RSET": ["close"]}})");
  EXPECT_EQ(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru"}), 1);
  EXPECT_EQ(job.world.Log("send"), "send list: \r\na@x.ru\r\nb@x.ru\r\nc@x.ru\r\n");
  EXPECT_EQ(job.Count("<connect>"), 3u);
  for (const char* address : {"a@x.ru", "b@x.ru", "c@x.ru"})
    EXPECT_EQ(job.Count(std::string("RCPT TO: <") + address + ">"), 1u) << address;
  const auto warnings = job.Boxes(kIconWarning);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].text.find(L", command RSET\r\nEMail: b@x.ru"), std::wstring::npos);
}

TEST(SendErrorRecovery, AFailedReconnectionEndsTheJobAndSaysWhy) {
  RecoveryJob job("{}");
  job.world.options.IgnoreSendError = true;
  job.world.options.ViewPanel = 1;
  // The server goes away once the first row is sent.
  job.world.window.onLine = [&job](const std::wstring& line) {
    if (line == L"Sent to a@x.ru") job.server.reset();
  };
  EXPECT_EQ(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru"}), 1);
  EXPECT_EQ(job.world.Log("send"), "send list: \r\na@x.ru\r\n");
  const std::string unsent = job.world.Log("unsend");
  EXPECT_NE(unsent.find("error send list: \r\nb@x.ru\r\n"), std::string::npos) << unsent;
  // The system's reason, in the words of the interface language.
  EXPECT_NE(unsent.find("System error: the server refused the connection"), std::string::npos) << unsent;
  const auto lines = job.world.window.ReportLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::wstring& line) {
    return line.find(L"the server refused the connection") != std::wstring::npos;
  }));
  EXPECT_EQ(job.world.SentCountShown(), 1);
}

TEST(SendErrorRecovery, ABadPieceOfACellFailsAloneAndTheCellsMessageGoes) {
  RecoveryJob job("{}");
  EXPECT_EQ(job.Send({L"a@x.ru, not an address, b@x.ru", L"c@x.ru"}), 1);
  EXPECT_EQ(job.world.Log("send"), "send list: \r\na@x.ru, not an address, b@x.ru\r\nc@x.ru\r\n");
  EXPECT_NE(job.world.Log("unsend").find("error send list: \r\nnot an address\r\n"), std::string::npos);
  EXPECT_EQ(job.Count("RCPT TO: <a@x.ru>"), 1u);
  EXPECT_EQ(job.Count("RCPT TO: <b@x.ru>"), 1u);
  EXPECT_EQ(job.Count("."), 2u);
  const auto warnings = job.Boxes(kIconWarning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].text.find(L"EMail: not an address"), std::wstring::npos);
  EXPECT_TRUE(job.Boxes(kIconQuestion).empty());
}

// A 421 at any step (the server closing the channel, as stock exim does after
// its messages per connection) is no failure of the row: the connection is
// made again and the row sent again on it, once. A server that says 421 to
// the row again fails it as any refusal.
TEST(SendErrorRecovery, A421AtAnyStepSendsTheRowAgainOnANewConnection) {
  const std::string closing = "421 too many messages in this connection";
  struct Case {
    const char* step;
    std::string script;
    std::size_t queued;
    std::size_t connections;
  };
  const Case cases[] = {
      {"MAIL", R"({"replies": {"MAIL": ["250 2.1.0 Ok", ")" + closing + R"("]}})", 3, 3},
      {"RCPT", R"({"replies": {"RCPT": ["250 2.1.5 Ok", "421 4.7.0 closing"]}})", 3, 3},
      {"DATA", R"({"replies": {"DATA": ["normal", "421 4.3.2 shutting down"]}})", 3, 3},
      {"end of data", R"({"replies": {"END": ["250 2.0.0 Ok: queued", "421 4.3.2 shutting down"]}})", 3, 3},
      {"RSET", R"({"replies": {"RSET": [")" + closing + R"("]}})", 3, 3},
      // Twice for each row, then a new connection after its failure as after any.
      {"MAIL, every time", R"({"replies": {"MAIL": [")" + closing + R"("]}})", 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    RecoveryJob job(c.script);
    job.world.options.IgnoreSendError = true;
    job.world.options.ViewPanel = 1;
    EXPECT_EQ(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru"}), 1);
    EXPECT_EQ(job.Count("<queued>"), c.queued);
    EXPECT_EQ(job.Count("<connect>"), c.connections);
    EXPECT_EQ(job.world.SentCountShown(), static_cast<int>(c.queued));
    if (c.queued == 3) {
      EXPECT_EQ(job.world.Log("send"), "send list: \r\na@x.ru\r\nb@x.ru\r\nc@x.ru\r\n");
      EXPECT_EQ(job.world.Log("unsend"), "");
      EXPECT_TRUE(job.FailureLines().empty());
    } else {
      // Each row tried twice, on two connections, then failed with the server's words.
      EXPECT_NE(job.world.Log("unsend").find("error send list: \r\na@x.ru\r\nb@x.ru\r\nc@x.ru\r\n"), std::string::npos);
      EXPECT_EQ(job.FailureLines().size(), 3u);
      EXPECT_NE(job.FailureLines()[0].find(L"too many messages in this connection"), std::wstring::npos);
    }
  }
}

// A refusal at RCPT other than the ones the client names by a code of its
// own keeps the server's reply code in the row's reason, so that the log
// says whether it was temporary; a 421 there is such a refusal once the row
// has been tried on a new connection too.
TEST(SendErrorRecovery, ARowRefusedAtRcptKeepsTheReplyCodeInItsReason) {
  struct Case {
    const char* reply;
    const char* reason;  // in the unsent log, after the command
  };
  const Case cases[] = {
      {"421 4.3.2 ends the connection at rcpt", "RCPT TO: <a@x.ru>\r\n421 4.3.2 ends the connection at rcpt\r\n"},
      {"451 try later", "RCPT TO: <a@x.ru>\r\n451 try later\r\n"},
      {"450 4.2.1 mailbox busy", "RCPT TO: <a@x.ru>\r\n450 4.2.1 mailbox busy\r\n"},
      {"553 5.1.3 bad address", "RCPT TO: <a@x.ru>\r\n553 5.1.3 bad address\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Every connection refuses its first recipient.
    RecoveryJob job(std::string(R"({"replies": {"RCPT": [")") + c.reply + R"("]}})");
    job.world.options.IgnoreSendError = true;
    EXPECT_EQ(job.Send({L"a@x.ru"}), 1);
    EXPECT_EQ(job.Count("<queued>"), 0u);
    const std::string unsent = job.world.Log("unsend");
    EXPECT_NE(unsent.find(std::string("Server returned error after sending RCPT TO\r\nData: ") + c.reason +
                          "\r\nEMail: a@x.ru\r\n"),
              std::string::npos)
        << unsent;
  }
}

// Each failed row keeps its own reason in the unsent log, and only a row
// whose message went says "Sent to" on the report panel.
TEST(SendErrorRecovery, EachFailedRowKeepsItsOwnReasonAndOnlyASentRowSaysSentTo) {
  RecoveryJob job(R"({"connections": [{"replies": {"RCPT": ["550 5.1.1 no such user here"]}},
                                      {"replies": {"RCPT": ["552 5.2.2 mailbox full"]}}]})");
  job.world.options.ViewPanel = 1;
  // A row whose message, once filled, would pass the bound: its cell named twenty times.
  job.world.project.MessageText.clear();
  for (int i = 0; i < 20; ++i) job.world.project.MessageText += L"{%!City%}";
  job.world.AddRow(L"Ann", L"a@x.ru");
  job.world.AddRow(L"Bob", L"b@x.ru");
  job.world.AddRow(L"Cat", L"c@x.ru", std::wstring(kMaxFilledTextCharacters / 16, L'x'));
  job.world.AddRow(L"Dan", L"d@x.ru");
  EXPECT_EQ(job.world.Run(), 1);

  EXPECT_EQ(job.world.Log("send"), "send list: \r\nd@x.ru\r\n");
  const std::string unsent = job.world.Log("unsend");
  const std::string list = "error send list: \r\na@x.ru\r\nb@x.ru\r\nc@x.ru\r\n";
  ASSERT_NE(unsent.find(list), std::string::npos) << unsent;
  // After the list, each reason once, in the order of the rows, each naming its own address.
  const std::vector<std::string> reasons = {
      "no such user here\"\r\nEMail: a@x.ru\r\n", "mailbox full\"\r\nEMail: b@x.ru\r\n",
      "The message is longer than 16777216 characters once its fields are filled; it is not sent.\r\nEMail: c@x.ru\r\n"};
  std::size_t from = unsent.find(list) + list.size();
  for (const auto& reason : reasons) {
    const std::size_t at = unsent.find(reason, from);
    ASSERT_NE(at, std::string::npos) << reason << "\n" << unsent;
    EXPECT_EQ(unsent.find(reason, at + 1), std::string::npos) << reason;
    from = at + reason.size();
  }
  EXPECT_EQ(from, unsent.size()) << unsent;

  const auto lines = job.world.window.ReportLines();
  const auto saysSendTo = [&](const wchar_t* address) {
    return std::count(lines.begin(), lines.end(), std::wstring(L"Sent to ") + address);
  };
  EXPECT_EQ(saysSendTo(L"d@x.ru"), 1);
  for (const wchar_t* refused : {L"a@x.ru", L"b@x.ru", L"c@x.ru"})
    EXPECT_EQ(saysSendTo(refused), 0) << WideToUtf8(refused);
  EXPECT_EQ(job.FailureLines().size(), 3u);
  EXPECT_EQ(job.Count("RCPT TO: <c@x.ru>"), 0u) << "the row that cannot be made sends nothing";
  EXPECT_TRUE(job.Boxes(kIconQuestion).empty());
}

}  // namespace vellamora::test
