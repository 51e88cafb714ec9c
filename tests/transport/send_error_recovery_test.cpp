// The send loop's error recovery against a scripted SMTP server: refused
// addresses skipped by their code, the question after repeated failures,
// reconnection after a dropped connection, the end after a failed one; and
// the addresses of a recipient cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/AnsiText.h"
#include "foundation/LangWindow.h"
#include "foundation/OptionsData.h"
#include "support/MailServers.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/CSmtp.h"
#include "transport/JobReport.h"
#include "transport/SendErrorRecovery.h"
#include "transport/SendAddressCell.h"

namespace vellamora::test {
namespace {

// The parts of the send loop around the two guarded client calls: one
// message per row, RSET before every row but the first.
struct MiniSendLoop {
  CSmtp& smtp;
  SendErrorRecovery& recovery;
  JobReport& report;
  std::vector<SendErrorOutcome> outcomes;

  // The outcome that ended the rows early, if any.
  std::optional<SendErrorOutcome> Run(const std::vector<std::wstring>& rows) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const AddressCellPieces pieces = SplitAddressCell(rows[row]);
      for (const auto& piece : pieces.unusable) recovery.RecordUnusableAddress(piece);
      if (pieces.addresses.empty()) continue;
      smtp.ClearAll();
      smtp.SetSenderMail("sender@example.test");
      for (const auto& address : pieces.addresses) smtp.AddRecipient(WideToAnsiText(address).c_str());
      smtp.SetSubject("Hello");
      smtp.SetMessageBody("Body");
      if (row > 0) {
        try {
          smtp.SendRset();
        } catch (const ECSmtp& error) {
          const auto outcome = recovery.OnRsetFailed(error, rows[row]);
          outcomes.push_back(outcome);
          if (outcome == SendErrorOutcome::SkipRow) continue;
          if (outcome != SendErrorOutcome::ContinueWithRow) return outcome;
        }
      }
      try {
        smtp.Send();
        report.doneList.push_back(WideToAnsiText(rows[row]));
      } catch (const ECSmtp& error) {
        const auto outcome = recovery.OnSendFailed(error, rows[row]);
        outcomes.push_back(outcome);
        if (outcome == SendErrorOutcome::StopJob || outcome == SendErrorOutcome::EndJob) return outcome;
      }
    }
    return std::nullopt;
  }
};

// One job's state against a scripted server.
struct RecoveryJob {
  TestHome home;
  std::unique_ptr<FakeSmtpServer> server;
  OptionsData options;
  LangWindow texts;
  SmtpConnectArguments connection;
  JobReport report;
  CSmtp smtp;
  RecordingWindowPort window;
  std::unique_ptr<SendErrorRecovery> recovery;

  explicit RecoveryJob(const std::string& script) {
    server = std::make_unique<FakeSmtpServer>(home.Root(), script);
    options.LogsFolder = (home.Root() / "logs").wstring();
    texts.currentTexts.resize(150, L"-");
    texts.currentTexts[142] = L"%1 messages failed. Stop sending?";
    texts.currentTexts[143] = L"Sending";
    connection.server = "localhost";
    connection.port = static_cast<std::uint16_t>(server->Port());
    connection.securityMode = CSmtp::kPlain;
    connection.authenticate = 0;
    recovery = std::make_unique<SendErrorRecovery>(smtp, report, options, texts, connection, &window);
  }

  std::optional<SendErrorOutcome> Send(const std::vector<std::wstring>& rows, std::vector<SendErrorOutcome>* outcomes = nullptr) {
    connection.ConnectClient(smtp);
    MiniSendLoop loop{smtp, *recovery, report, {}};
    auto ended = loop.Run(rows);
    if (outcomes) *outcomes = loop.outcomes;
    return ended;
  }

  std::size_t Count(const std::string& line) const {
    const auto lines = server->Transcript();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
  std::uint64_t PausedMilliseconds() { return home.TestClock().SteadyMilliseconds() - 1000; }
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
      {309, true, false},   // RCPT refused
      {421, true, false},   // the client's code for a 550 reply
      {418, true, false},   // 452 or 552
      {419, true, false},   // 554
      {550, true, false},  {553, true, false},  {300, false, false}, {310, false, false},
      {422, false, false}, {400, false, true},  {102, false, true},  {103, false, true},
      {402, false, true},  {414, false, true},  {104, false, false},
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
  job.options.IgnoreSendError = true;
  std::vector<SendErrorOutcome> outcomes;
  EXPECT_FALSE(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru", L"d@x.ru", L"e@x.ru"}, &outcomes));
  EXPECT_EQ(outcomes, (std::vector<SendErrorOutcome>{SendErrorOutcome::SkipRow, SendErrorOutcome::SkipRow}));
  EXPECT_EQ(job.report.doneList, (Lines{"a@x.ru", "c@x.ru", "e@x.ru"}));
  EXPECT_EQ(job.report.failedList, (Lines{"b@x.ru", "d@x.ru"}));
  EXPECT_EQ(job.Count("."), 3u);
  // Shown before the code is looked at, no question; only the short pause.
  ASSERT_EQ(job.home.Notifications().Count(), 2u);
  const auto box = job.home.Notifications().Messages()[0];
  EXPECT_EQ(box.caption, L"Failed to send the SMTP message");
  EXPECT_EQ(box.flags & kIconMask, static_cast<unsigned>(kIconWarning));
  EXPECT_NE(box.text.find(L"\r\nEMail: b@x.ru"), std::wstring::npos);
  EXPECT_EQ(job.PausedMilliseconds(), 400u);
  EXPECT_EQ(job.recovery->FailureCount(), 2);
  ASSERT_TRUE(job.report.lastError);
  EXPECT_NE(job.report.lastError->find(L"d@x.ru"), std::wstring::npos);
}

TEST(SendErrorRecovery, RepeatedFailuresAskAndYesStopsTheJob) {
  // Every message refused at its recipient.
  RecoveryJob job(R"({"replies": {"RCPT": ["553 5.1.3 Bad address"]}})");
  job.options.ViewPanel = 1;
  job.options.UseSendCheckHistoryLog = true;
  job.home.Notifications().QueueAnswer(kAnswerNo);
  job.home.Notifications().QueueAnswer(kAnswerYes);
  std::vector<SendErrorOutcome> outcomes;
  const auto ended = job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru", L"d@x.ru", L"e@x.ru"}, &outcomes);
  EXPECT_EQ(ended, SendErrorOutcome::StopJob);
  EXPECT_EQ(outcomes, (std::vector<SendErrorOutcome>{SendErrorOutcome::FinishRow, SendErrorOutcome::FinishRow,
                                                     SendErrorOutcome::FinishRow, SendErrorOutcome::StopJob}));
  const auto boxes = job.home.Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, L"3 messages failed. Stop sending?");
  EXPECT_EQ(boxes[1].text, L"4 messages failed. Stop sending?");
  EXPECT_EQ(boxes[0].caption, L"Sending");
  EXPECT_EQ(boxes[0].flags, static_cast<unsigned>(kIconError | kBoxYesNo));
  // With the report panel on, each failure is one report line.
  const auto lines = job.window.ReportLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].find(L"\r\n"), std::wstring::npos);
  EXPECT_NE(lines[0].find(L"Server returned error after sending RCPT TO; "), std::wstring::npos);
  EXPECT_NE(lines[0].find(L"; EMail: a@x.ru"), std::wstring::npos);
  // The failures so far are in this job's one unsend file.
  const std::string unsend = ReadFileBytes(job.home.Root() / "logs" / "unsend1.log");
  EXPECT_NE(unsend.find("a@x.ru\r\nb@x.ru\r\nc@x.ru\r\nd@x.ru\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(job.home.Root() / "logs" / "unsend2.log"));
}

TEST(SendErrorRecovery, WhereFailuresShowFollowsThePanelOptions) {
  struct Case {
    int viewPanel;
    int onlyGlobalInfo;
    std::size_t boxes;
    std::size_t lines;
  };
  for (const Case c : {Case{0, 0, 1, 0}, Case{0, 1, 1, 0}, Case{1, 0, 0, 1}, Case{1, 1, 0, 0}}) {
    RecoveryJob job(R"({"replies": {"RCPT": ["250 2.1.5 Ok", "553 5.1.3 Bad address"]}})");
    job.options.ViewPanel = c.viewPanel;
    job.options.ViewOnlyGlobInfo = c.onlyGlobalInfo;
    job.Send({L"a@x.ru", L"b@x.ru"});
    EXPECT_EQ(job.home.Notifications().Count(), c.boxes) << c.viewPanel << c.onlyGlobalInfo;
    EXPECT_EQ(job.window.ReportLines().size(), c.lines) << c.viewPanel << c.onlyGlobalInfo;
  }
}

TEST(SendErrorRecovery, AConnectionDroppedAtTheEndOfAMessageIsMadeAgainWithoutSendingTwice) {
  // The server hangs up instead of answering the second message's end of data.
  RecoveryJob job(R"({"replies": {"END": ["250 2.0.0 Ok: queued", "close"]}})");
  std::vector<SendErrorOutcome> outcomes;
  EXPECT_FALSE(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru"}, &outcomes));
  EXPECT_EQ(outcomes, (std::vector<SendErrorOutcome>{SendErrorOutcome::FinishRow}));
  EXPECT_EQ(job.report.doneList, (Lines{"a@x.ru", "c@x.ru"}));
  EXPECT_EQ(job.report.failedList, (Lines{"b@x.ru"}));
  EXPECT_EQ(job.Count("<connect>"), 2u);
  for (const char* address : {"a@x.ru", "b@x.ru", "c@x.ru"})
    EXPECT_EQ(job.Count(std::string("RCPT TO: <") + address + ">"), 1u) << address;
}

TEST(SendErrorRecovery, AnRsetOnAHungUpConnectionReconnectsAndSendsTheSameRow) {
  // The first RSET of every connection is answered by hanging up.
  RecoveryJob job(R"({"replies": {"RSET": ["close"]}})");
  std::vector<SendErrorOutcome> outcomes;
  EXPECT_FALSE(job.Send({L"a@x.ru", L"b@x.ru", L"c@x.ru"}, &outcomes));
  EXPECT_EQ(outcomes,
            (std::vector<SendErrorOutcome>{SendErrorOutcome::ContinueWithRow, SendErrorOutcome::ContinueWithRow}));
  EXPECT_EQ(job.report.doneList, (Lines{"a@x.ru", "b@x.ru", "c@x.ru"}));
  EXPECT_EQ(job.Count("<connect>"), 3u);
  for (const char* address : {"a@x.ru", "b@x.ru", "c@x.ru"})
    EXPECT_EQ(job.Count(std::string("RCPT TO: <") + address + ">"), 1u) << address;
  ASSERT_EQ(job.home.Notifications().Count(), 2u);
  EXPECT_NE(job.home.Notifications().Messages()[0].text.find(L", command RSET\r\nEMail: b@x.ru"), std::wstring::npos);
}

TEST(SendErrorRecovery, AFailedReconnectionEndsTheJobAndSaysWhy) {
  RecoveryJob job("{}");
  job.options.IgnoreSendError = true;
  job.connection.ConnectClient(job.smtp);
  MiniSendLoop loop{job.smtp, *job.recovery, job.report, {}};
  EXPECT_FALSE(loop.Run({L"a@x.ru"}));
  // The server goes away between two rows.
  job.server.reset();
  EXPECT_EQ(loop.Run({L"b@x.ru", L"c@x.ru"}).value_or(SendErrorOutcome::SkipRow), SendErrorOutcome::EndJob);
  EXPECT_EQ(job.report.doneList, (Lines{"a@x.ru"}));
  EXPECT_EQ(job.report.failedList, (Lines{"b@x.ru"}));
  ASSERT_TRUE(job.report.lastError);
  EXPECT_NE(job.report.lastError->find(L"Connection refused"), std::wstring::npos) << WideToAnsiText(*job.report.lastError);
  EXPECT_NE(job.home.Notifications().Messages().back().text.find(L"Connection refused"), std::wstring::npos);
}

TEST(SendErrorRecovery, ABadPieceOfACellFailsAloneAndTheCellsMessageGoes) {
  RecoveryJob job("{}");
  EXPECT_FALSE(job.Send({L"a@x.ru, not an address, b@x.ru", L"c@x.ru"}));
  EXPECT_EQ(job.report.failedList, (Lines{"not an address"}));
  EXPECT_EQ(job.report.doneList, (Lines{"a@x.ru, not an address, b@x.ru", "c@x.ru"}));
  EXPECT_EQ(job.Count("RCPT TO: <a@x.ru>"), 1u);
  EXPECT_EQ(job.Count("RCPT TO: <b@x.ru>"), 1u);
  EXPECT_EQ(job.Count("."), 2u);
  EXPECT_EQ(job.recovery->FailureCount(), 0);
  ASSERT_EQ(job.home.Notifications().Count(), 1u);
  EXPECT_NE(job.home.Notifications().Messages()[0].text.find(L"EMail: not an address"), std::wstring::npos);
}

}  // namespace vellamora::test
