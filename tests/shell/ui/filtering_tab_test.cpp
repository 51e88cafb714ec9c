// The filtering tab as a user meets it: the tab's button shows it, the start
// button runs the job, and the filtered list fills with the handled messages.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/ui/RunningProgram.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CRule.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "shell/MainWindowCommands.h"
#include "shell/ui/CommandIds.h"
#include "foundation/ui/CPageSwitcher.h"
#include "shell/ui/CorvantMainTab3.h"
#include "support/TestHome.h"
#include "support/rules/MailFilterRules.h"
#include "project/CTable.h"
#include "project/CTableCell.h"
#include "foundation/TextBuffers.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// Moves the real pointer to the window's centre in screen coordinates and clicks there: a button
// of 80 by 24 at (100, 200) is clicked at (140, 212). The window must therefore be laid out and on
// screen before the call. What the click sets off is not waited for here, so a caller pumps events
// until it sees the effect.
void Click(wxWindow* window) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(window->GetScreenRect().GetLeftTop() + wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
  // The move is served before the click, so that the window under the pointer has been entered
  // when the button goes down.
  PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
  simulator.MouseClick();
}

// The title of a column as the list control holds it.
std::wstring Header(wxListCtrl* list, int column) {
  wxListItem item;
  // GetColumn fills in the fields the mask asks for; without the text bit the title would come
  // back empty.
  item.SetMask(wxLIST_MASK_TEXT);
  list->GetColumn(column, item);
  return item.GetText().ToStdWstring();
}

class FilteringTab : public RunningProgramTest {};

TEST_F(FilteringTab, TextsComeFromTheLanguageFile) {
  // The literals are held as pointers, but what they are compared with below is a std::wstring, so
  // the text is compared and not the address.
  for (auto [file, first, start] : {std::tuple{L"english.xml", L"From", L"Start filtering"},
                                    std::tuple{L"russian.xml", L"От", L"Начать фильтрацию"}}) {
    // A fatal failure inside Start returns from Start alone; the wrapper ends this test too,
    // before it asks for a window that may not be there. The tab is fetched anew after each start
    // for the same reason: it belongs to the program just started.
    ASSERT_NO_FATAL_FAILURE(Start(file));
    auto* tab = Window()->FilteringTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(Header(tab->FilteredList(), 0), first);
    EXPECT_EQ(tab->FilteredList()->GetColumnCount(), CorvantMainTab3::kColumnCount);
    EXPECT_EQ(tab->StartButton()->GetLabel().ToStdWstring(), start);
    EXPECT_EQ(tab->FilteredList()->GetId(), CorvantMainTab3::kFilteredListId);
    EXPECT_EQ(tab->Progress()->GetId(), CorvantMainTab3::kProgressId);
    EXPECT_EQ(tab->StartButton()->GetId(), CorvantMainTab3::kStartButtonId);
  }
}

// Two messages go through a whole job by way of real clicks. The first subject is an encoded word
// that must show decoded in row 0, the second is plain text and must show as it is in row 1.
TEST_F(FilteringTab, StartFillsTheFilteredList) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  const fs::path in = Home().Root() / "in", out = Home().Root() / "out";
  fs::create_directories(in);
  for (auto [name, subject] : {std::pair{"a.txt", "=?utf-8?B?0KHRh9GR0YI=?="}, {"b.txt", "Plain"}})
    WriteFileBytes(in / name, std::string("From: shop@example.test\r\nTo: me@example.test\r\nSubject: ") + subject +
                                  "\r\n\r\nTotal: 5\r\n");
  // A reference into the running project's own settings, so what is set here, and the output
  // switched off further down, is what the start button finds.
  CProjectSettings& settings = *App().project->SettingsRecord;
  settings.ReceiveMailFolder = Utf8ToWide(in.string());
  settings.FilteredMailFolder = Utf8ToWide(out.string());
  // One output has to be on, or the start button refuses, as the end of this test shows.
  settings.BuildTable = 1;
  settings.TableBuild->SaveToTableName = Utf8ToWide((Home().Root() / "table.csv").string());

  auto* tab = Window()->FilteringTab();
  Click(Window()->TabButton(2));
  // The page number alone is not enough: the tab must also be on screen, since the next click goes
  // to a screen position.
  ASSERT_TRUE(PumpUntil([&] { return Window()->PageSwitcher()->GetCurrentPage() == 2 && tab->IsShownOnScreen(); }));
  ASSERT_TRUE(PumpUntil([&] { return tab->StartButton()->IsShownOnScreen(); }));
  Click(tab->StartButton());
  wxListCtrl* list = tab->FilteredList();
  // The bounds of the job's waits end a failure only, as in the mailing tests.
  ASSERT_TRUE(PumpUntil(
      [&] { return list->GetItemCount() == 2 && !App().mailJobs.IsRunning() && tab->StartButton()->IsEnabled(); },
      std::chrono::minutes(2)))
      << list->GetItemCount() << " rows, enabled " << tab->StartButton()->IsEnabled() << ", boxes "
      << Home().Notifications().Messages().size() << ", button at " << tab->StartButton()->GetScreenRect().x << ","
      << tab->StartButton()->GetScreenRect().y << " size " << tab->GetSize().x << "x" << tab->GetSize().y;
  EXPECT_EQ(list->GetItemText(0, 2).ToStdWstring(), L"Счёт");
  EXPECT_EQ(list->GetItemText(1, 2).ToStdWstring(), L"Plain");
  EXPECT_EQ(list->GetItemText(0, 0).ToStdWstring(), L"shop@example.test");
  EXPECT_EQ(tab->Progress()->GetValue(), 100);
  // Fatal, since the next line indexes the paths.
  ASSERT_EQ(App().filteredMailPaths.size(), 2u);
  EXPECT_EQ(fs::path(App().filteredMailPaths[0]), out / "a.txt");
  // The handled messages have left the incoming folder; the path checked above points to the
  // filtered one.
  EXPECT_TRUE(fs::is_empty(in));
  SaveScreenshot("filtering_tab.png");

  // With no output switched on, the start button says why and starts nothing.
  settings.BuildTable = 0;
  // Counted just before the click, so that boxes from the finished job are not taken for the
  // refusal.
  const std::size_t boxes = Home().Notifications().Messages().size();
  Click(tab->StartButton());
  ASSERT_TRUE(PumpUntil([&] { return Home().Notifications().Messages().size() == boxes + 1; }));
  EXPECT_EQ(Home().Notifications().Messages().back().text,
            L"Switch on at least one filtering output in the project settings: a table, files or database rows.");
  EXPECT_FALSE(App().mailJobs.IsRunning());
}

// The project settings do not open while a filtering job runs: their third
// page edits the rules, the column table and the file template the job reads.
// The user is told so, and the job ends with the rules it started with.
TEST_F(FilteringTab, TheProjectSettingsWaitUntilTheFilteringJobHasEnded) {
  for (auto [file, text] :
       {std::pair{L"english.xml", L"The filtering job is running"}, std::pair{L"russian.xml", L"Идёт фильтрация"}}) {
    SCOPED_TRACE(WideToUtf8(file));
    ASSERT_NO_FATAL_FAILURE(Start(file));
    const fs::path in = Home().Root() / "in", out = Home().Root() / "out", made = Home().Root() / "made";
    fs::create_directories(in);
    fs::create_directories(made);
    WriteFileBytes(in / "a.txt", "From: shop@example.test\r\nTo: me@example.test\r\nSubject: s\r\n\r\nTotal: 5\r\n");
    // The job's first read is the note of moves an earlier run still owes:
    // a pipe here, so that the job waits there until the test writes it.
    const fs::path pipe = in / ".filtered-not-moved";
    // Opening a pipe for reading blocks until someone opens it for writing, which holds the job at
    // a known point for as long as the checks below need.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    CProjectSettings& settings = *App().project->SettingsRecord;
    settings.ReceiveMailFolder = Utf8ToWide(in.string());
    settings.FilteredMailFolder = Utf8ToWide(out.string());
    settings.CreateFiles = 1;
    RuleSet& rules = *settings.CreateFilesRules;
    // The star gives way to a number: the first file made is read below as 0.txt.
    rules.outputPathPattern = Utf8ToWide((made / "*.txt").string());
    rules.templateText = L"Total {%#sum%}";
    // The rule takes what follows "Total" and ":" in the body, so "Total: 5" yields the 5 that
    // fills {%#sum%} in the template. The test does not delete the rule once it is handed to
    // AddRule.
    auto* rule = new CRule;
    rule->name = L"sum";
    rule->findaction = kRuleAfterTitle;
    rule->titlename = L"Total";
    rule->titledelim = L":";
    rules.AddRule(rule);

    auto* tab = Window()->FilteringTab();
    Click(Window()->TabButton(2));
    ASSERT_TRUE(PumpUntil([&] { return Window()->PageSwitcher()->GetCurrentPage() == 2 && tab->IsShownOnScreen(); }));
    ASSERT_TRUE(PumpUntil([&] { return tab->StartButton()->IsShownOnScreen(); }));
    Click(tab->StartButton());
    // Both states last while the pipe is unwritten; a job free to run could end before they were
    // seen.
    ASSERT_TRUE(PumpUntil([&] { return App().mailJobs.IsRunning() && !tab->StartButton()->IsEnabled(); }));

    const std::size_t boxes = Home().Notifications().Count();
    // QueueEvent takes ownership of the event, and the command runs when the wait below pumps the
    // loop.
    Window()->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(kCmdProjectSettings)));
    ASSERT_TRUE(PumpUntil([&] { return Home().Notifications().Count() == boxes + 1; }));
    const auto box = Home().Notifications().Messages().back();
    // Searching backwards from position 0 can match at the start alone, so this tests a prefix.
    EXPECT_EQ(box.text.rfind(text, 0), 0u) << WideToUtf8(box.text);
    EXPECT_EQ(box.flags & kIconMask, static_cast<unsigned>(kIconInformation));
    // The refused command left the rules as they were while the job was still held.
    EXPECT_EQ(rules.GetCount(), 1);
    EXPECT_EQ(rules.templateText, L"Total {%#sum%}");
    SaveScreenshot(std::string("filtering_settings_refused_") + (text[0] == L'T' ? "en" : "ru") + ".png");

    // The note written, empty: the job goes on with its rules.
    { std::ofstream release(pipe); }
    ASSERT_TRUE(PumpUntil([&] { return !App().mailJobs.IsRunning() && tab->StartButton()->IsEnabled(); },
                          std::chrono::minutes(2)));
    const std::string made0 = ReadFileBytes(made / "0.txt");
    // The fixed text and the value are checked apart, so the spacing around the value is not
    // pinned.
    EXPECT_EQ(made0.rfind("Total ", 0), 0u) << made0;
    EXPECT_NE(made0.find('5'), std::string::npos) << made0;
    // Empty means the pipe is gone as well as the message.
    EXPECT_TRUE(fs::is_empty(in));
  }
}

// Start filtering in a project whose mail goes out in KOI8-R: the built
// table's file is written in KOI8-R, and the user is told, in the interface
// language, which characters that charset could not hold.
TEST_F(FilteringTab, TheBuiltTableFollowsTheProjectsCharsetAndNamesWhatItCannotHold) {
  for (auto [file, said] :
       {std::pair{L"english.xml", L"The built table "}, std::pair{L"russian.xml", L"Составленная таблица "}}) {
    SCOPED_TRACE(WideToUtf8(file));
    ASSERT_NO_FATAL_FAILURE(Start(file));
    const fs::path in = Home().Root() / "in", out = Home().Root() / "out", tableFile = Home().Root() / "table.csv";
    fs::create_directories(in);
    // The body is UTF-8 and holds both Cyrillic, which KOI8-R can carry, and the rouble sign,
    // which it cannot.
    WriteFileBytes(in / "a.txt",
                   "From: shop@example.test\r\nTo: me@example.test\r\nSubject: s\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
                       WideToUtf8(L"Who: Анна 100 ₽\r\n"));
    CProjectSettings& settings = *App().project->SettingsRecord;
    settings.SendEncodeName = L"koi8-r";
    settings.ReceiveMailFolder = Utf8ToWide(in.string());
    settings.FilteredMailFolder = Utf8ToWide(out.string());
    settings.BuildTable = 1;
    settings.TableBuild->SaveToTableName = Utf8ToWide(tableFile.string());
    // The rule named "who" finds the value, and the column "Who" refers to it by that name; the
    // two names must agree for the cell to be filled.
    AddTitleRule(*settings.BuildTableRules, L"who", L"Who");
    AddBuiltTableColumn(settings, L"Who", L"who");
    const std::size_t boxes = Home().Notifications().Count();

    auto* tab = Window()->FilteringTab();
    Click(Window()->TabButton(2));
    ASSERT_TRUE(PumpUntil([&] { return Window()->PageSwitcher()->GetCurrentPage() == 2 && tab->IsShownOnScreen(); }));
    ASSERT_TRUE(PumpUntil([&] { return tab->StartButton()->IsShownOnScreen(); }));
    Click(tab->StartButton());
    ASSERT_TRUE(PumpUntil(
        [&] {
          return tab->FilteredList()->GetItemCount() == 1 && !App().mailJobs.IsRunning() &&
                 tab->StartButton()->IsEnabled();
        },
        std::chrono::minutes(2)));
    // "Анна" is E1 CE CE C1 in KOI8-R, one byte a letter, and the rouble sign has become a
    // question mark.
    EXPECT_EQ(ReadFileBytes(tableFile), "\"Who\"\r\n\"\xE1\xCE\xCE\xC1 100 ?\"\r\n");
    const auto messages = Home().Notifications().Messages();
    ASSERT_EQ(messages.size(), boxes + 2) << "what was lost, then the end of the job";
    // The boxes counted before the start come first, so index boxes is the first one this job
    // raised.
    const std::wstring& lost = messages[boxes].text;
    EXPECT_EQ(lost.rfind(said + Utf8ToWide(tableFile.string()), 0), 0u) << WideToUtf8(lost);
    // The message ends with the lost character itself, which the file can no longer show.
    EXPECT_EQ(lost.substr(lost.size() - 1), L"₽") << WideToUtf8(lost);
    EXPECT_EQ(messages[boxes].flags & kIconMask, static_cast<unsigned>(kIconWarning));
    // The row drawn before the picture is taken.
    tab->FilteredList()->Refresh();
    tab->FilteredList()->Update();
    SaveScreenshot(std::string("filtering_table_charset_") + (said[0] == L'T' ? "en" : "ru") + ".png");
  }
}

}  // namespace
