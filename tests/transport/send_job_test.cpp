// The send job row by row against a scripted SMTP server (refusals, dropped
// and refused connections, pauses, Stop) and without a server (virtual
// sending, a missing sender).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "platform/Utf8.h"
#include "support/peers/MailServers.h"
#include "transport/JobNoticeWindow.h"
#include "foundation/CLanguageItem.h"
#include "support/transport/SendJobWorld.h"

namespace vellamora::test {
namespace {

// What the server heard: connections, MAIL commands, RSETs and the RCPT of each address.
struct Heard {
  // Counts connection attempts that reached the server, including those it then greets with a
  // refusal, so a rejected reconnect still adds one.
  int connects = 0;
  int mails = 0;
  int rsets = 0;
  std::map<std::string, int> rcpts;
};

// Call this after the job has run: it tallies the transcript as it stands at that moment. Commands
// are matched by prefix, since rfind with position 0 can only match at the start of the line.
Heard Listen(const FakeSmtpServer& server) {
  Heard heard;
  for (const auto& line : server.Transcript()) {
    if (line == "<connect>") ++heard.connects;
    if (line.rfind("MAIL FROM:", 0) == 0) ++heard.mails;
    if (line == "RSET") ++heard.rsets;
    if (line.rfind("RCPT TO:", 0) == 0) {
      const auto open = line.find('<');
      ++heard.rcpts[line.substr(open + 1, line.find('>') - open - 1)];
    }
  }
  return heard;
}

// The end-of-job page as the desktop would get it.
class PageRecorder : public JobNoticeWindow {
 public:
  // The recorder registers itself for as long as it lives, and its destructor puts back nullptr
  // rather than an earlier window. Two recorders must therefore not overlap; the test below makes
  // a new one for each case.
  PageRecorder() { InstallJobNoticeWindow(this); }
  ~PageRecorder() override { InstallJobNoticeWindow(nullptr); }
  void ShowBalloon(const std::wstring&, const std::wstring&) override {}
  bool ShowPage(const std::filesystem::path& page, const std::wstring&) override {
    // The bytes are read during the call, so the checks after the run do not depend on the page
    // file still being there.
    pages.push_back(ReadFileBytes(page));
    return true;
  }
  std::vector<std::string> pages;
};

// One row of the recovery table: what the server and the user do, then what must be seen
// afterwards. Every case starts from the same four rows, a to d.
struct RecoveryCase {
  const char* name;
  // JSON for the fake server. Settings at the top level hold for connections in general, while
  // entries under "connections" apply to one connection each, in order. A greeting of 554 at the
  // top with 220 in the first entry thus accepts the first connection and refuses the second.
  std::string script;
  bool ignoreSendError;
  std::vector<int> answers;  // to the questions, in turn
  // Runs after the rows are added and just before the job, so it can change any setting of the
  // finished world; nullptr leaves the world alone.
  std::function<void(SendJobWorld&)> prepare;
  // What Run returns. It is 0 only where the user answers Yes to stop; a job ended by a lost
  // connection still returns 1, even with rows left untried.
  int result;
  int sent;
  // Yes/No boxes only. With four failing rows the third and the fourth each ask, which gives 2; a
  // Yes at the third leaves 1.
  int questions;
  int connects;
  // RCPT commands per address; an address not named here was never tried.
  std::map<std::string, int> rcpts;
};

// The expected connects follow one rule for refused recipients: one connection to start with and
// one more after each failure the job goes on from. Four refusals answered with No give 1 + 4 = 5.
// A Yes at the third refusal gives 1 + 2 = 3, because the job ends instead of connecting again.
// One skipped refusal gives 2.
TEST(SendJob, RecoversFromServerFailuresAndEndsEveryWayWithItsEndSteps) {
  // Where the connection drops matters. Lost at the end of b's message, b counts as failed and is
  // not repeated, so 3 are sent. Lost at the RSET before b, nothing of b has gone out yet, so b is
  // sent on the new connection and all 4 arrive. Either way each address sees one RCPT. The
  // message that cannot be made fails before any RCPT and keeps its connection, hence 1 connect
  // and an empty map.
  const std::vector<RecoveryCase> cases = {
      {"a refused recipient is skipped by its code",
       R"({"connections": [{"replies": {"RCPT": ["250 2.1.5 Ok", "550 5.1.1 No such user"]}}]})",
       true,
       {},
       nullptr,
       1,
       3,
       0,
       2,
       {{"a@example.test", 1}, {"b@example.test", 1}, {"c@example.test", 1}, {"d@example.test", 1}}},
      {"more than two failures ask; No goes on and asks again",
       R"({"replies": {"RCPT": ["553 5.1.3 Bad address"]}})",
       false,
       {kAnswerNo, kAnswerNo},
       nullptr,
       1,
       0,
       2,
       5,
       {{"a@example.test", 1}, {"b@example.test", 1}, {"c@example.test", 1}, {"d@example.test", 1}}},
      {"Yes to the question stops before the next row, with the end steps",
       R"({"replies": {"RCPT": ["553 5.1.3 Bad address"]}})",
       false,
       {kAnswerYes},
       nullptr,
       0,
       0,
       1,
       3,
       {{"a@example.test", 1}, {"b@example.test", 1}, {"c@example.test", 1}}},
      {"a connection dropped at the end of a message is made again; no row goes twice",
       R"({"connections": [{"replies": {"END": ["250 2.0.0 Ok: queued", "close"]}}]})",
       false,
       {},
       nullptr,
       1,
       3,
       0,
       2,
       {{"a@example.test", 1}, {"b@example.test", 1}, {"c@example.test", 1}, {"d@example.test", 1}}},
      {"an RSET on a hung-up connection connects again and sends the same row",
       R"({"connections": [{"replies": {"RSET": ["close"]}}]})",
       false,
       {},
       nullptr,
       1,
       4,
       0,
       2,
       {{"a@example.test", 1}, {"b@example.test", 1}, {"c@example.test", 1}, {"d@example.test", 1}}},
      {"a connection that cannot be made again ends the job",
       R"({"greeting": "554 5.3.2 No service", "connections": [{"greeting": "220 fake ESMTP",
           "replies": {"END": ["250 2.0.0 Ok: queued", "close"]}}]})",
       false,
       {},
       nullptr,
       1,
       1,
       0,
       2,
       {{"a@example.test", 1}, {"b@example.test", 1}}},
      {"a connection that cannot be made again after a pause ends the job",
       R"({"greeting": "554 5.3.2 No service", "connections": [{"greeting": "220 fake ESMTP"}]})",
       false,
       {},
       [](SendJobWorld& world) {
         // Batches of one message force a pause after row a. The reconnect after it meets the 554
         // greeting, so b is never tried.
         auto& settings = *world.project.SettingsRecord;
         settings.MultiSend = 1;
         settings.Count = 1;
         settings.Time = 1;
       },
       1,
       1,
       0,
       2,
       {{"a@example.test", 1}}},
      {"a message the client could not make is a failure, not a message sent",
       R"({})",
       false,
       {kAnswerNo, kAnswerNo},
       [](SendJobWorld& world) {
         const auto big = world.home.Root() / "big.bin";
         WriteFileBytes(big, "x");
         // Stretching a one-byte file gives it the size without writing the data: 5121 * 1024 is
         // 5,243,904 bytes, 1 KiB more than 5 MiB.
         std::filesystem::resize_file(big, 5121 * 1024);
         world.project.Files.push_back(Utf8ToWide(big.string()));
       },
       1,
       0,
       2,
       1,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendJobWorld world;
    // The server must exist before UseServer, which needs its port. World, server and recorder are
    // made anew for each case, so transcripts, boxes and pages do not carry over.
    FakeSmtpServer server(world.home.Root(), c.script);
    world.UseServer(server.Port());
    world.options.IgnoreSendError = c.ignoreSendError;
    world.ReportOnThePage();  // failures as report lines: the only boxes are the questions and the count
    PageRecorder notice;
    // Answers have to be queued before Run, because the questions come up while it is running.
    for (int answer : c.answers) world.home.Notifications().QueueAnswer(answer);
    world.AddRows({L"a@example.test", L"b@example.test", L"c@example.test", L"d@example.test"});
    if (c.prepare) c.prepare(world);

    EXPECT_EQ(world.Run(), c.result);

    const Heard heard = Listen(server);
    EXPECT_EQ(heard.rcpts, c.rcpts);
    EXPECT_EQ(heard.connects, c.connects);
    EXPECT_EQ(world.SentCountShown(), c.sent);
    int questions = 0;
    for (const auto& message : world.home.Notifications().Messages()) {
      // The mask strips icon and other flag bits, leaving the button set. The closing box with the
      // sent count is in the same list and must not be counted as a question.
      questions += (message.flags & kBoxButtonMask) == kBoxYesNo ? 1 : 0;
    }
    EXPECT_EQ(questions, c.questions);
    world.ExpectEndSteps();
    // The logs list what went and what failed, the last error included.
    const std::string unsent = world.Log("unsend");
    // The case that sends all 4 rows has no failure to list, so the check is skipped for it.
    if (c.sent < 4) {
      EXPECT_NE(unsent.find("error send list"), std::string::npos) << unsent;
    }
    EXPECT_EQ(world.QueuePostsOf(kMailerTextRequest), 1);
    // An assertion rather than an expectation, since the next line indexes the first page.
    ASSERT_EQ(notice.pages.size(), 1u);
    EXPECT_NE(notice.pages[0].find("a@example.test"), std::string::npos);
  }
}

TEST(SendJob, StopEndsTheJobBeforeTheNextRowAlsoDuringAPause) {
  // Loaded once outside the loop because the cases keep pointers to it; it has to outlive every
  // world that uses it.
  CLanguageItem russian;
  ASSERT_EQ(russian.LoadLanguageFile(
                Utf8ToWide((std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings/Languages/russian.xml").string())),
            1);
  struct StopCase {
    const char* name;
    bool multiSend;
    // nullptr runs the job with its default English texts.
    const CLanguageItem* language;
    // Report text at which the test window asks for Stop. "Sent to " comes after a message,
    // "Waiting " at the start of a pause, so the two kinds of case stop the job at different
    // points.
    const wchar_t* stopAt;
    const wchar_t* caption;
    const wchar_t* notice;
    const wchar_t* lastLine;
  };
  const StopCase cases[] = {
      {"Stop after a message", false, nullptr, L"Sent to ", L"Mailing stopped",
       L"The mailing was stopped. Messages sent: 1.\nNext row: 2 of 3.", L"Disconnect server localhost"},
      {"Stop while the job waits between batches", true, nullptr, L"Waiting ", L"Mailing stopped",
       L"The mailing was stopped. Messages sent: 1.\nNext row: 2 of 3.", L"Disconnect server localhost"},
      {"Russian: stop after a message", false, &russian, L"Отправлено: ", L"Рассылка остановлена",
       L"Рассылка остановлена командой «Остановить».\nОтправлено писем: 1.\nСледующая строка таблицы: 2 из 3.",
       L"Отключение от сервера localhost"},
      {"Russian: stop during a pause", true, &russian, L"Пауза: ", L"Рассылка остановлена",
       L"Рассылка остановлена командой «Остановить».\nОтправлено писем: 1.\nСледующая строка таблицы: 2 из 3.",
       L"Отключение от сервера localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendJobWorld world;
    world.language = c.language;
    FakeSmtpServer server(world.home.Root(), "{}");
    world.UseServer(server.Port());
    world.options.ViewPanel = 1;
    auto& settings = *world.project.SettingsRecord;
    settings.MultiSend = c.multiSend;
    // With batches on, a pause follows the first message. In the cases without batches MultiSend
    // is 0 and the job would go straight on to row b.
    settings.Count = 1;
    settings.Time = 1;
    settings.TypeTime = 1;
    world.window.stopAt = c.stopAt;
    world.AddRows({L"a@example.test", L"b@example.test", L"c@example.test"});
    const auto started = world.home.TestClock().SteadyMilliseconds();

    // Stop gives 1, unlike a Yes to the failure question, which gives 0.
    EXPECT_EQ(world.Run(), 1);

    const Heard heard = Listen(server);
    EXPECT_EQ(heard.rcpts, (std::map<std::string, int>{{"a@example.test", 1}}));
    // A stopped pause must not lead to the reconnect that normally follows it, so the first
    // connection stays the only one.
    EXPECT_EQ(heard.connects, 1);
    // The pause was left when Stop came, not sat out.
    EXPECT_LT(world.home.TestClock().SteadyMilliseconds() - started, 60000u);
    EXPECT_EQ(world.QueuePostsOf(kSendJobEndedMessage), 1);
    // The notice says the mailing was stopped, how many went and the row it would go on from.
    const auto boxes = world.home.Notifications().Messages();
    // The stop notice is the only box: the usual box with the count must not appear as well.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].text, c.notice);
    const auto lines = world.window.ReportLines();
    // The disconnect line at the end shows that the connection is closed on this way out too.
    EXPECT_EQ(lines.back(), c.lastLine);
  }
}

// The bar counts rows: the first message of a long table moves it, and the
// window is told the row and the number of rows each time.
TEST(SendJob, ProgressCountsRowsOfALongTableFromTheFirstMessage) {
  SendJobWorld world;
  FakeSmtpServer server(world.home.Root(), "{}");
  world.UseServer(server.Port());
  world.AddRows({L"a@example.test", L"b@example.test"});
  // Starts at 2 because two rows are already there; 49998 empty rows bring the table to 50000.
  for (int row = 2; row < 50000; ++row) world.AddRow(L"Nobody", L"");

  EXPECT_EQ(world.Run(), 1);

  const auto steps = world.window.ProgressSteps();
  // The opening step at 0 and one per message. The rows without an address add no steps of their
  // own.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0], (std::pair<std::int32_t, std::int32_t>{0, 50000}));
  EXPECT_EQ(steps[1], (std::pair<std::int32_t, std::int32_t>{1, 50000}));
  EXPECT_EQ(steps[2], (std::pair<std::int32_t, std::int32_t>{2, 50000}));
  EXPECT_EQ(world.SentCountShown(), 2);
}

// With a batch size of 2 the six rows go out over three connections. The test reads the grouping
// off the counts of connections, RSETs and waiting lines.
TEST(SendJob, BatchesPauseFromTheStartOfTheirFirstMessageAndReconnectWithoutRset) {
  SendJobWorld world;
  FakeSmtpServer server(world.home.Root(), "{}");
  world.UseServer(server.Port());
  auto& settings = *world.project.SettingsRecord;
  settings.MultiSend = 1;
  settings.Count = 2;
  settings.Time = 1;
  settings.TypeTime = 1;
  world.AddRows({L"a@example.test", L"b@example.test", L"c@example.test", L"d@example.test", L"e@example.test",
                 L"f@example.test"});
  const auto started = world.home.TestClock().SteadyMilliseconds();

  EXPECT_EQ(world.Run(), 1);

  // Two, pause, three, pause, one: a new connection after each pause, whose
  // first message needs no RSET.
  const Heard heard = Listen(server);
  EXPECT_EQ(heard.connects, 3);
  EXPECT_EQ(heard.mails, 6);
  // The first connection carries two messages and resets once, the second carries three and resets
  // twice, the last carries one and needs none. That is six messages less the three that open a
  // connection.
  EXPECT_EQ(heard.rsets, 1 + 2);
  std::vector<std::wstring> waits;
  for (const auto& line : world.window.ReportLines()) {
    if (line.rfind(L"Waiting", 0) == 0) waits.push_back(line);
  }
  // Time 1 with TypeTime 1 is one minute. Exactly two lines also show that no pause follows the
  // last message.
  EXPECT_EQ(waits, (std::vector<std::wstring>{L"Waiting 1 minute", L"Waiting 1 minute"}));
  // Two pauses of 60000 ms must both be waited out in full.
  EXPECT_GT(world.home.TestClock().SteadyMilliseconds() - started, 120000u);
  EXPECT_EQ(world.SentCountShown(), 6);
}

TEST(SendJob, AMissingSenderOrHtmlSubjectIsToldAndTheJobStillEndsWithItsEndSteps) {
  struct MissingCase {
    const char* name;
    std::function<void(SendJobWorld&)> prepare;
    // Serves as the expected number of MAIL commands, the expected count shown and the choice of
    // icon, so 0 also means that no message was even begun.
    int sent;
  };
  const MissingCase cases[] = {
      {"no sender name", [](SendJobWorld& world) { world.project.SettingsRecord->Name.clear(); }, 0},
      {"no sender address", [](SendJobWorld& world) { world.project.SettingsRecord->EMail.clear(); }, 0},
      {"an HTML message without a subject",
       [](SendJobWorld& world) {
         world.project.SettingsRecord->MessageType = 1;
         world.project.Subject.clear();
       },
       0},
      {"a plain message without a subject is sent", [](SendJobWorld& world) { world.project.Subject.clear(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendJobWorld world;
    FakeSmtpServer server(world.home.Root(), "{}");
    world.UseServer(server.Port());
    world.AddRows({L"a@example.test"});
    c.prepare(world);

    // The missing field does not change the result: the job counts as run and goes through its end
    // steps, unlike one that cannot start.
    EXPECT_EQ(world.Run(), 1);

    EXPECT_EQ(Listen(server).mails, c.sent);
    EXPECT_EQ(world.SentCountShown(), c.sent);
    const auto messages = world.home.Notifications().Messages();
    ASSERT_FALSE(messages.empty());
    // The first box is the one that matters: an error for the missing field must come before any
    // closing box, while a successful job opens with information.
    EXPECT_EQ(messages.front().flags & kIconMask, c.sent ? kIconInformation : kIconError);
    world.ExpectEndSteps();
  }
}

// A job that fails to start returns 0, posts no ended message and writes no report line, so the
// window sees no trace of a run.
TEST(SendJob, AJobThatCannotStartSendsNothingAndEndsWithoutEndSteps) {
  struct StartCase {
    const char* name;
    std::function<void(SendJobWorld&)> prepare;
    int saves;
    std::size_t boxes;
  };
  const StartCase cases[] = {
      {"no server to connect to: the reason is shown", [](SendJobWorld& world) { world.UseRefusingServer(); }, 0, 1},
      {"an unsaved project the Save command leaves without a file: nothing is shown",
       [](SendJobWorld& world) {
         // The refusing server is set here too. Had the job gone on to connect, an error box would
         // appear as in the first case, so zero boxes show that it gave up earlier.
         world.UseRefusingServer();
         world.project.Saved = 0;
         // The empty path is what ends the job here. A project with Saved at 0 but its path still
         // set goes on to send, as the test of the outside page shows.
         world.project.ProjectPath.clear();
       },
       1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendJobWorld world;
    world.AddRows({L"a@example.test"});
    c.prepare(world);

    EXPECT_EQ(world.Run(), 0);

    EXPECT_EQ(world.window.SaveCount(), c.saves);
    const auto messages = world.home.Notifications().Messages();
    ASSERT_EQ(messages.size(), c.boxes);
    // The guard is needed because the second case has no box to index.
    if (c.boxes) EXPECT_EQ(messages[0].flags & kIconMask, kIconError);
    EXPECT_EQ(world.QueuePostsOf(kSendJobEndedMessage), 0);
    EXPECT_TRUE(world.window.ReportLines().empty());
  }
}

TEST(SendJob, VirtualSendingConnectsToNothingAndKeepsEachRowsFilledMessage) {
  SendJobWorld world;
  world.UseRefusingServer();  // a connection would fail
  world.options.VirtualSend = 1;
  world.AddRow(L"Ann", L"ann@example.test", L"Tver");
  world.AddRow(L"Bob", L"", L"Omsk");
  world.AddRow(L"Cid", L"cid@example.test", L"Pskov");

  EXPECT_EQ(world.Run(), 1);

  // Files are named after the zero-based table row, not after a running message number. Bob's row
  // has no address, so 1.txt is missing and Cid's message is still 2.txt.
  const auto sendFolder = GetPaths().DataRoot() / "Mail" / "Send";
  EXPECT_EQ(ReadFileBytes(sendFolder / "0.txt"), "Dear Ann from Tver");
  EXPECT_FALSE(std::filesystem::exists(sendFolder / "1.txt"));
  EXPECT_EQ(ReadFileBytes(sendFolder / "2.txt"), "Dear Cid from Pskov");
  // Messages written to the folder do not count as sent.
  EXPECT_EQ(world.SentCountShown(), 0);
  // The connect and disconnect lines name the server, so a report without that word shows neither
  // step was reported.
  for (const auto& line : world.window.ReportLines()) EXPECT_EQ(line.find(L"server"), std::wstring::npos) << line;
  world.ExpectEndSteps();
}

TEST(SendJob, TheProjectsMainScriptRunsOnceThroughTheHandedRunnerBeforeTheFirstRow) {
  SendJobWorld world;
  world.options.VirtualSend = 1;
  world.AddRow(L"Ann", L"ann@example.test");
  world.AddRow(L"Cid", L"cid@example.test");
  world.project.SettingsRecord->MainScript = L"greeting = \"Hi\"";
  const auto firstMessage = GetPaths().DataRoot() / "Mail" / "Send" / "0.txt";
  std::vector<std::wstring> scripts;
  bool rowSentBeforeScript = false;
  world.runMainScript = [&](const std::wstring& text) {
    scripts.push_back(text);
    // Latches to true if the script ever runs with the first row's file already on disk, and later
    // calls cannot clear it.
    rowSentBeforeScript = rowSentBeforeScript || std::filesystem::exists(firstMessage);
  };

  EXPECT_EQ(world.Run(), 1);
  // Comparing the whole list checks two things at once: a single run, and the script text handed
  // over unchanged.
  EXPECT_EQ(scripts, std::vector<std::wstring>{L"greeting = \"Hi\""});
  EXPECT_FALSE(rowSentBeforeScript);
  // Without this the check above could pass simply because no message was ever written.
  EXPECT_TRUE(std::filesystem::exists(firstMessage));

  // Without a runner the job sends all the same.
  SendJobWorld bare;
  bare.options.VirtualSend = 1;
  bare.AddRow(L"Ann", L"ann@example.test");
  bare.project.SettingsRecord->MainScript = L"x = 1";
  EXPECT_EQ(bare.Run(), 1);
}

TEST(SendJob, AnOutsidePageOfAProjectThatCouldNotBeSavedIsTakenInBeforeTheFirstRow) {
  SendJobWorld world;
  world.options.VirtualSend = 1;
  const auto source = world.home.Root() / "source";
  WriteFileBytes(source / "pic.gif", "GIF89a-picture");
  WriteFileBytes(source / "page.htm", "<html><body>Dear {%!Name%}<img src=\"pic.gif\"></body></html>");
  // The job asks for a save, which changes nothing, and must then bring the page into the project
  // itself.
  world.project.Saved = 0;  // and the Save command leaves it so
  world.project.SettingsRecord->MessageType = 1;
  world.project.HtmlSourceFile = Utf8ToWide((source / "page.htm").string());
  world.project.MessageAsLoaded = 1;
  world.AddRow(L"Ann", L"ann@example.test");

  EXPECT_EQ(world.Run(), 1);

  EXPECT_EQ(world.window.SaveCount(), 1);
  // Clearing the source path marks the page as taken in. The page and its picture now live in the
  // docs folder.
  EXPECT_TRUE(world.project.HtmlSourceFile.empty());
  const auto docs = OsPathFromWide(world.project.DocsFolder.c_str());
  EXPECT_EQ(world.project.MessageFile, world.project.DocsFolder + L"/message.htm");
  EXPECT_EQ(ReadFileBytes(docs / "pic.gif"), "GIF89a-picture");
  // The project keeps the placeholder unfilled; only the message written for the row has "Ann" in
  // it, so later rows can still be filled from the same text.
  EXPECT_EQ(world.project.MessageText, L"<html><body>Dear {%!Name%}<img src=\"pic.gif\"></body></html>");
  EXPECT_EQ(ReadFileBytes(GetPaths().DataRoot() / "Mail" / "Send" / "0.txt"),
            "<html><body>Dear Ann<img src=\"pic.gif\"></body></html>");
}

// The page of an HTML message is packed once and filled per row: a "$Subject"
// in it gives the row's subject as the message's header carries it, the one
// fill of that row (the subject here reads a clock that each fill moves on).
TEST(SendJob, AnHtmlPageGivesEachRowItsOwnSubjectAsTheHeaderHasIt) {
  SendJobWorld world;
  FakeSmtpServer server(world.home.Root(), "{}");
  world.UseServer(server.Port());
  world.project.SettingsRecord->MessageType = 1;
  // The sleep moves the clock before it is read, so filling the subject twice for one row would
  // give two different texts and the header would no longer match the page.
  world.project.Subject = L"Hello {%!Name%} at {%sleep(7)%}{%gettimems()%}";
  world.project.MessageText = L"<html><body><p>[{%$Subject%}]</p></body></html>";
  world.AddRow(L"Ann", L"ann@example.test");
  world.AddRow(L"Cid", L"cid@example.test");

  EXPECT_EQ(world.Run(), 1);

  std::vector<std::string> subjects;
  std::vector<std::string> bodies;
  bool inData = false;
  for (const std::string& line : server.Transcript()) {
    // Only lines between DATA and the closing "." are message text. The flag is set before the
    // check below and cleared after it, so SMTP commands are skipped.
    if (line == "DATA") inData = true;
    if (!inData) continue;
    if (line == ".") inData = false;
    // The prefix "Subject: " is 9 characters long, so substr(9) leaves the value alone.
    if (line.rfind("Subject: ", 0) == 0) subjects.push_back(line.substr(9));
    if (line.find("<p>[") != std::string::npos) bodies.push_back(line);
  }
  ASSERT_EQ(subjects.size(), 2u);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(subjects[0].rfind("Hello Ann at ", 0), 0u) << subjects[0];
  EXPECT_EQ(subjects[1].rfind("Hello Cid at ", 0), 0u) << subjects[1];
  for (int i = 0; i < 2; ++i)
    EXPECT_NE(bodies[i].find("<p>[" + subjects[i] + "]</p>"), std::string::npos) << bodies[i] << " / " << subjects[i];
}

// One message per distinct address: an address a message of this job already
// went to, in any letter case, is left out of later rows and of its own row;
// a row with nobody left sends nothing.
TEST(SendJob, AnAddressAlreadySentToIsLeftOut) {
  SendJobWorld world;
  FakeSmtpServer server(world.home.Root(), "{}");
  world.UseServer(server.Port());
  world.AddRow(L"Jo", L"joann@example.test");
  world.AddRow(L"Ann", L"  ann@example.test ");
  world.AddRow(L"Cat", L"cat@example.test, dan@example.test");
  world.AddRow(L"Ann again", L"ANN@example.test");
  world.AddRow(L"Dan and Eve", L"Dan@example.test, eve@example.test");
  world.AddRow(L"Fay twice", L"fay@example.test, FAY@example.test");

  EXPECT_EQ(world.Run(), 1);

  const Heard heard = Listen(server);
  EXPECT_EQ(heard.rcpts, (std::map<std::string, int>{{"joann@example.test", 1},
                                                     {"ann@example.test", 1},
                                                     {"cat@example.test", 1},
                                                     {"dan@example.test", 1},
                                                     {"eve@example.test", 1},
                                                     {"fay@example.test", 1}}));
  // Five messages for six addresses: Cat's row carries two recipients, "Ann again" sends nothing,
  // and "Dan and Eve" goes to Eve alone. The count shown is of messages, not recipients.
  EXPECT_EQ(heard.mails, 5);
  EXPECT_EQ(world.SentCountShown(), 5);
}

// A cell whose text would close the address early in RCPT TO fails alone: its
// text never reaches the server and the rows after it still go.
TEST(SendJob, AnAddressThatWouldAddToTheCommandFailsAloneAndNeverReachesTheServer) {
  SendJobWorld world;
  FakeSmtpServer server(world.home.Root(), "{}");
  world.UseServer(server.Port());
  world.AddRows({L"a@example.test> NOTIFY=NEVER", L"b@example.test"});

  EXPECT_EQ(world.Run(), 1);

  const Heard heard = Listen(server);
  EXPECT_EQ(heard.rcpts, (std::map<std::string, int>{{"b@example.test", 1}}));
  // Every line is searched, not just RCPT, because the recipient map holds only what stands
  // between the brackets and would not show text after them.
  for (const auto& line : server.Transcript()) EXPECT_EQ(line.find("NOTIFY"), std::string::npos) << line;
  EXPECT_EQ(world.SentCountShown(), 1);
  // The failed cell is logged as it was written, so the user can find the row.
  EXPECT_NE(world.Log("unsend").find("NOTIFY=NEVER"), std::string::npos);
}

}  // namespace
}  // namespace vellamora::test
