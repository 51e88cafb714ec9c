// The project wizard as a user walks it: every page with its controls and
// texts in both languages and a picture of each, the steps passed over, the
// checks that keep the user on a page with a message, the files to attach,
// and Cancel, which leaves the open project as it was.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>

#include "support/ui/DbDialogDriver.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/RunningProgramWithFileDialogs.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/ui/CDbConnectDlg.h"
#include "datasource/ui/DbLoadDlg.h"
#include "datasource/ui/MasterProject_Tab2.h"
#include "foundation/FileDialogs.h"
#include "project/ProjectWizardSteps.h"
#include "project/RuleSet.h"
#include "datasource/ui/CMasterProjectSheet.h"
#include "datasource/ui/MasterProjectPages.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "shell/ui/ProjectWizardCommand.h"
#include "support/peers/DbServers.h"
#include "support/peers/HttpPeer.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Fixture that runs the real program with the test thread as the interface thread: RunWizard or
// RunProjectWizard holds it in the dialog while a UserThread clicks and types. The helpers that
// read wizard controls go through OnInterfaceThread or WaitOnInterface, because the script runs on
// another thread. The file chooser is answered from files_: the script puts the path to return
// into files_.path and counts files_.requests to see that the chooser was asked.
class ProjectWizardTest : public RunningProgramWithFileDialogs<ChosenFile> {
 protected:
  // Has to run before Text, Caption or Languages are used, because it starts the program and loads
  // the window texts for the languages the program then reports. A test that loops over languages
  // calls it again on each round, which replaces texts_ and captionTemplate_ together.
  void StartIn(const std::wstring& language) {
    Start(language);
    captionTemplate_ = texts_.LoadWindowTexts(L"masterproject", App().currentLanguage, App().defaultLanguage);
  }

  DialogLanguages Languages() { return {App().currentLanguage, App().defaultLanguage}; }
  CProject& Project() { return *App().project; }
  std::size_t Boxes() { return Home().Notifications().Count(); }
  // Needs at least one recorded message, since back() has nothing to return from an empty list.
  // The callers first assert that Boxes() has grown and read the text after that.
  RecordedMessage LastBox() { return Home().Notifications().Messages().back(); }
  std::wstring Text(int n) const { return texts_.GetLangText(n); }
  // Takes the page counted from zero, but the caption counts from one: Caption(2) puts the number
  // 3 and Text(2) into the template. The page constants can be passed directly, as the loop over
  // Back does with kWizardMessagePage down to kWizardSourcePage.
  std::wstring Caption(int page) const { return WizardCaption(captionTemplate_, page + 1, Text(page)); }
  std::wstring Title(CMasterProjectSheet& sheet) {
    return OnInterfaceThread<std::wstring>([&] { return sheet.GetTitle().ToStdWstring(); });
  }
  // A missing control, or one that is not a check box, reads as unticked, so a true result also
  // proves that the box exists. The value is read on the interface thread and copied back to the
  // caller.
  bool Checked(wxWindow* page, int id) {
    return OnInterfaceThread<bool>([&] {
      auto* box = wxDynamicCast(page->FindWindow(id), wxCheckBox);
      return box && box->GetValue();
    });
  }
  // False covers both a hidden control and one that does not exist, which is enough for checking
  // that Finish or Next cannot be seen on a page.
  bool Shown(wxWindow* window, int id) {
    return OnInterfaceThread<bool>([&] { return window->FindWindow(id) && window->FindWindow(id)->IsShown(); });
  }
  // Returns the attached files in list order, so comparing the result with a vector checks order,
  // duplicates and leftovers at once. If the list box is not found the result is empty.
  std::vector<std::wstring> Listed(wxWindow* page) {
    return OnInterfaceThread<std::vector<std::wstring>>([&] {
      std::vector<std::wstring> items;
      auto* list = wxDynamicCast(page->FindWindow(MasterProject_Tab5::kList), wxListBox);
      for (unsigned i = 0; list && i < list->GetCount(); ++i) items.push_back(list->GetString(i).ToStdWstring());
      return items;
    });
  }

  // The wizard walked with the table alone, the project set to ";": the
  // comma-separated table chosen with "..." shows ",", and Finish takes it.
  void ChooseTableShowingItsSeparator(const std::filesystem::path& table, const std::wstring& language,
                                      const char* picture) {
    // The project starts with a separator that differs from the file's, so the change from ";" to
    // "," in the combo box can come only from the chosen table. The path is set before the user
    // thread starts, so the chooser has its answer ready when "..." is clicked.
    Project().SettingsRecord->Separator = L";";
    files_.path = Utf8ToWide(table.string());
    // The script starts before RunProjectWizard is called, because that call does not return until
    // the wizard has closed. It therefore begins by waiting for the sheet, which here is created
    // inside RunProjectWizard and so has to be found by its type.
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      auto* sheet = WaitForDialog<CMasterProjectSheet>(keyboard);
      if (!sheet) return;
      wxWindow* choose = sheet->PageWindow(kWizardChoosePage);
      // Unticking the subject, message and files steps makes Next lead from the source page
      // straight to the last one. The click is handled on the other thread, so the loop waits for
      // each tick to go before it clicks the next box.
      for (int id :
           {MasterProject_Tab1::kTakeSubject, MasterProject_Tab1::kTakeMessage, MasterProject_Tab1::kTakeFiles}) {
        ClickOn(keyboard, choose, id);
        EXPECT_TRUE(WaitOnInterface([&] { return !Checked(choose, id); })) << id;
      }
      ASSERT_TRUE(Press(keyboard, *sheet, kWizardNext, kWizardSourcePage));
      wxWindow* page = sheet->PageWindow(kWizardSourcePage);
      // The "(missing)" answer keeps an absent combo box apart from one that is there with an
      // empty value, and it appears in the failure message below.
      const auto shown = [&] {
        return OnInterfaceThread<std::wstring>([&] {
          auto* box = wxDynamicCast(page->FindWindow(MasterProject_Tab2::kSeparator), wxComboBox);
          return box ? box->GetValue().ToStdWstring() : std::wstring(L"(missing)");
        });
      };
      EXPECT_EQ(Label(page, MasterProject_Tab2::kSeparatorLabel), Text(MasterProject_Tab2::kSeparatorLabelText));
      EXPECT_EQ(shown(), L";");
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kBrowseDelimited, [&] { return shown() == L","; }))
          << WideToUtf8(shown());
      Screenshot(sheet, picture, language);
      ASSERT_TRUE(Press(keyboard, *sheet, kWizardNext, kWizardLastPage));
      ClickToClose(keyboard, sheet, kWizardFinish);
    });
    // The complete command is run here, not just the sheet, because the callers check the table
    // and separator that Finish has put into the project.
    EXPECT_EQ(RunProjectWizard(*Window()), kWizardFinish);
    // The script holds references to this function's arguments and to the fixture, so it must have
    // ended before the function returns.
    user.Join();
  }

  // Next (or Back) clicked; true when the wizard shows the page then.
  bool Press(XKeyboard& keyboard, CMasterProjectSheet& sheet, int button, int page) {
    ClickOn(keyboard, &sheet, button);
    // The click is only sent here and takes effect later on the interface thread, hence the wait.
    // Both the page number and the page window must agree, so a wizard that changed its number
    // without showing the page does not pass.
    return WaitOnInterface([&] { return sheet.CurrentPage() == page && sheet.PageWindow(page)->IsShownOnScreen(); });
  }
  // Next clicked where the wizard must stay: a message is shown and the page stays.
  void RefusedNext(XKeyboard& keyboard, CMasterProjectSheet& sheet, int text, const std::wstring& detail = L"") {
    // The count and the page are taken before the click, so that a message left from an earlier
    // step cannot be mistaken for this one.
    const std::size_t before = Boxes();
    const int page = OnInterfaceThread<int>([&] { return sheet.CurrentPage(); });
    ClickOn(keyboard, &sheet, kWizardNext);
    // This assertion ends the helper alone, and the calling script goes on. Stopping here keeps
    // LastBox from reading an older message or an empty list.
    ASSERT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; })) << "no message for text " << text;
    // A detail goes on a second line: text 52 with a path expects Text(52), a line break, then the
    // path. Without a detail the message must be the text alone.
    EXPECT_EQ(LastBox().text, detail.empty() ? Text(text) : Text(text) + L"\n" + detail);
    EXPECT_EQ(LastBox().caption, Text(23));
    EXPECT_NE(LastBox().flags & kIconError, 0u);
    EXPECT_EQ(OnInterfaceThread<int>([&] { return sheet.CurrentPage(); }), page);
  }

  // Filled by StartIn. The expected labels and messages come from here by number, so one script
  // serves both languages.
  LangWindow texts_;
  // The pattern for the window title, into which WizardCaption puts the page's number and text.
  std::wstring captionTemplate_;
};

const std::wstring kLanguages[] = {L"russian.xml", L"english.xml"};

// Walks through all six pages with every step ticked, comparing labels with the numbered texts of
// the current language. It then cancels with a table path and a subject filled in, so the last
// check shows that typed values are dropped and not merely that nothing was entered.
TEST_F(ProjectWizardTest, EveryPageShowsItsControlsAndTextsInBothLanguages) {
  for (const std::wstring& language : kLanguages) {
    StartIn(language);
    // The source page does not let Next pass without a file that exists, so a real table is needed
    // to get beyond page 2.
    const auto table = Home().Root() / "recipients.csv";
    WriteFileBytes(table, "\"Name\";\"EMail\"\r\n\"Anna\";\"anna@example.test\"\r\n");
    const std::wstring subjectBefore = Project().Subject;
    // The sheet is created on the interface thread before the script starts, and the script uses
    // it by reference. Join must therefore come before the sheet goes out of scope at the end of
    // the loop body.
    CMasterProjectSheet sheet(L"Project Master", Window(), kWizardChoosePage, Languages(), Project());
    UserThread user([&](XKeyboard& keyboard) {
      // A failed ASSERT or a dialog that does not come makes the script return early, while
      // RunWizard is still waiting for the dialog to close. As a local declared first, this object
      // is destroyed on each of those ways out.
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(Utf8ToWide(table.string()) + L"Autumn offer");
      if (!WaitForDialog<CMasterProjectSheet>(keyboard)) return;
      wxWindow* page = sheet.PageWindow(kWizardChoosePage);
      EXPECT_EQ(Title(sheet), Caption(0));
      EXPECT_NE(Caption(0).find(Text(0)), std::wstring::npos);
      // Pairs of a control and the number of the text it must show. The heading takes text 6 and
      // the four steps take 7 to 10.
      const std::pair<int, int> choose[] = {{MasterProject_Tab1::kHeading, 6},
                                            {MasterProject_Tab1::kTakeTable, 7},
                                            {MasterProject_Tab1::kTakeSubject, 8},
                                            {MasterProject_Tab1::kTakeMessage, 9},
                                            {MasterProject_Tab1::kTakeFiles, 10}};
      for (auto [id, n] : choose) EXPECT_EQ(Label(page, id), Text(n)) << id;
      for (int id : {MasterProject_Tab1::kTakeTable, MasterProject_Tab1::kTakeSubject, MasterProject_Tab1::kTakeMessage,
                     MasterProject_Tab1::kTakeFiles})
        EXPECT_TRUE(Checked(page, id)) << "page 1 starts with every step ticked: " << id;
      EXPECT_EQ(Label(&sheet, kWizardNext), Text(56));
      EXPECT_EQ(Label(&sheet, kWizardBack), Text(55));
      // The label of Cancel is compared with a fixed word for each language, not with a numbered
      // text of the wizard as Next and Back are.
      EXPECT_EQ(Label(&sheet, kWizardCancel), language == L"russian.xml" ? L"Отмена" : L"Cancel");
      EXPECT_FALSE(IsEnabled(&sheet, kWizardBack));
      EXPECT_FALSE(Shown(&sheet, kWizardFinish));
      Screenshot(&sheet, "wizard_page1_steps", language);

      ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardSourcePage));
      page = sheet.PageWindow(kWizardSourcePage);
      EXPECT_EQ(Title(sheet), Caption(1));
      EXPECT_EQ(Label(page, MasterProject_Tab2::kSourceDelimited), Text(11));
      EXPECT_EQ(Label(page, MasterProject_Tab2::kSourceList), Text(47));
      // The text file is the source chosen at the start, so its path field is open for typing and
      // the database field is not.
      EXPECT_TRUE(IsEnabled(page, MasterProject_Tab2::kDelimitedPath));
      EXPECT_FALSE(IsEnabled(page, MasterProject_Tab2::kDatabase));
      EXPECT_TRUE(IsEnabled(&sheet, kWizardBack));
      TypeInto(keyboard, page, MasterProject_Tab2::kDelimitedPath, Utf8ToWide(table.string()));
      Screenshot(&sheet, "wizard_page2_source", language);

      ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardSubjectPage));
      page = sheet.PageWindow(kWizardSubjectPage);
      EXPECT_EQ(Title(sheet), Caption(2));
      EXPECT_EQ(Label(page, MasterProject_Tab3::kLabel), Text(18));
      TypeInto(keyboard, page, MasterProject_Tab3::kSubject, L"Autumn offer");
      Screenshot(&sheet, "wizard_page3_subject", language);

      ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardMessagePage));
      page = sheet.PageWindow(kWizardMessagePage);
      EXPECT_EQ(Title(sheet), Caption(3));
      EXPECT_EQ(Label(page, MasterProject_Tab4::kLabel), Text(19));
      EXPECT_EQ(Label(page, MasterProject_Tab4::kBrowse), L"...");
      EXPECT_NE(Control(page, MasterProject_Tab4::kPreview), nullptr);
      Screenshot(&sheet, "wizard_page4_message", language);

      // Nothing was chosen on the message page, and Next still has to pass. The same holds for the
      // files page below, which is left with an empty list.
      ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardFilesPage));
      page = sheet.PageWindow(kWizardFilesPage);
      EXPECT_EQ(Title(sheet), Caption(4));
      const std::pair<int, int> attach[] = {{MasterProject_Tab5::kLabel, 20},
                                            {MasterProject_Tab5::kRemove, 58},
                                            {MasterProject_Tab5::kUp, 59},
                                            {MasterProject_Tab5::kDown, 60}};
      for (auto [id, n] : attach) EXPECT_EQ(Label(page, id), Text(n)) << id;
      Screenshot(&sheet, "wizard_page5_files", language);

      ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardLastPage));
      page = sheet.PageWindow(kWizardLastPage);
      EXPECT_EQ(Title(sheet), Caption(5));
      EXPECT_EQ(Label(page, MasterProject_Tab6::kOpenSettings), Text(21));
      // On the last page Finish takes the place of Next, the reverse of what page 1 showed.
      EXPECT_TRUE(Shown(&sheet, kWizardFinish));
      EXPECT_FALSE(Shown(&sheet, kWizardNext));
      EXPECT_EQ(Label(&sheet, kWizardFinish), Text(57));
      Screenshot(&sheet, "wizard_page6_last", language);
      ClickToClose(keyboard, &sheet, kWizardCancel);
    });
    // Runs the dialog on this thread until the script's last click closes it, and returns the
    // button that did so.
    EXPECT_EQ(sheet.RunWizard(), kWizardCancel);
    user.Join();
    EXPECT_EQ(Project().Subject, subjectBefore) << "Cancel gives the project nothing";
  }
}

// Follows one wizard through several choices of steps. Next visits the ticked steps only, while
// Back goes through the unticked ones as well. The end compares sheet.results with what was
// ticked, typed and picked, because running the sheet alone leaves its outcome there.
TEST_F(ProjectWizardTest, NextPassesOverTheStepsNotChosenAndBackShowsEachPage) {
  StartIn(L"english.xml");
  // These are names only: no file is written, and paths picked with the chooser are still expected
  // in the list. The test of typed paths writes its files first, since a typed path that names no
  // file is refused.
  const std::wstring price = Utf8ToWide((Home().Root() / "price.pdf").string());
  const std::wstring map = Utf8ToWide((Home().Root() / "map.png").string());
  CMasterProjectSheet sheet(L"Project Master", Window(), kWizardChoosePage, Languages(), Project());
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    keyboard.Prepare(L"Spring sale");
    if (!WaitForDialog<CMasterProjectSheet>(keyboard)) return;
    wxWindow* choose = sheet.PageWindow(kWizardChoosePage);
    const int steps[] = {MasterProject_Tab1::kTakeTable, MasterProject_Tab1::kTakeSubject,
                         MasterProject_Tab1::kTakeMessage, MasterProject_Tab1::kTakeFiles};
    for (int id : steps) {
      ClickOn(keyboard, choose, id);
      EXPECT_TRUE(WaitOnInterface([&] { return !Checked(choose, id); })) << id;
    }
    // With all four steps unticked there is nothing to do, so Next must refuse with text 22 and
    // stay on page 1.
    RefusedNext(keyboard, sheet, 22);

    // Only the attached files: Next goes straight to their page, then to the last.
    ClickOn(keyboard, choose, MasterProject_Tab1::kTakeFiles);
    EXPECT_TRUE(WaitOnInterface([&] { return Checked(choose, MasterProject_Tab1::kTakeFiles); }));
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardFilesPage));
    EXPECT_EQ(Title(sheet), Caption(4));
    // Back reaches every page on the way, each under its own caption.
    for (int page = kWizardMessagePage; page >= kWizardSourcePage; --page) {
      // From the files page this expects the message, subject and source pages in turn, although
      // none of those steps is ticked.
      ASSERT_TRUE(Press(keyboard, sheet, kWizardBack, page));
      EXPECT_EQ(Title(sheet), Caption(page)) << page;
    }
    // The source page asked to be left with the text file chosen and no path
    // refuses: Back keeps the wizard there, without a message.
    const std::size_t boxes = Boxes();
    wxWindow* source = sheet.PageWindow(kWizardSourcePage);
    // ClickOn is used instead of Press because the page must not change here, so there is no new
    // page to wait for.
    ClickOn(keyboard, &sheet, kWizardBack);
    TypeInto(keyboard, source, MasterProject_Tab2::kDelimitedPath, L"");  // a round trip through the event loop
    EXPECT_EQ(OnInterfaceThread<int>([&] { return sheet.CurrentPage(); }), kWizardSourcePage);
    EXPECT_EQ(Title(sheet), Caption(kWizardSourcePage));
    EXPECT_EQ(Boxes(), boxes);
    // With a path it lets the user go.
    TypeInto(keyboard, source, MasterProject_Tab2::kDelimitedPath, L"/tmp/later.csv");
    ASSERT_TRUE(Press(keyboard, sheet, kWizardBack, kWizardChoosePage));
    EXPECT_EQ(Title(sheet), Caption(kWizardChoosePage));

    // The subject too: the empty text-file path of page 2 does not stop Next.
    ClickOn(keyboard, choose, MasterProject_Tab1::kTakeSubject);
    EXPECT_TRUE(WaitOnInterface([&] { return Checked(choose, MasterProject_Tab1::kTakeSubject); }));
    // Now the subject and the files are ticked: Next stops at the subject page, and the Next after
    // that passes over the message page to the files.
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardSubjectPage));
    TypeInto(keyboard, sheet.PageWindow(kWizardSubjectPage), MasterProject_Tab3::kSubject, L"Spring sale");
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardFilesPage));

    // A file chosen twice is listed once; a cancelled choice adds nothing; Up and Remove work.
    wxWindow* attach = sheet.PageWindow(kWizardFilesPage);
    // Answers the chooser with one path and waits until it has been asked once more. The request
    // count is the sign to wait for, because a repeated or cancelled choice changes nothing in the
    // list. Path and count are handled in one call on the interface thread, before the click can
    // open the chooser.
    auto pick = [&](const std::wstring& chosen) {
      const std::size_t asked = OnInterfaceThread<std::size_t>([&] {
        files_.path = chosen;
        return files_.requests.size();
      });
      EXPECT_TRUE(ClickUntil(keyboard, attach, MasterProject_Tab5::kBrowse,
                             [&] { return files_.requests.size() == asked + 1; }));
    };
    // Four choices leave two entries: price is added, the second price is ignored, map is added,
    // and the empty path stands for a cancelled chooser. The path field still shows map
    // afterwards, so the cancelled choice did not clear it.
    for (const std::wstring& chosen : {price, price, map, std::wstring()}) pick(chosen);
    EXPECT_TRUE(WaitOnInterface([&] { return Listed(attach) == std::vector<std::wstring>{price, map}; }));
    EXPECT_EQ(FieldValue(attach, MasterProject_Tab5::kPath), map);
    // Up, Down and Remove act on map, the file added last: the list becomes map, price, then
    // price, map again, then price alone.
    ClickOn(keyboard, attach, MasterProject_Tab5::kUp);
    EXPECT_TRUE(WaitOnInterface([&] { return Listed(attach) == std::vector<std::wstring>{map, price}; }));
    ClickOn(keyboard, attach, MasterProject_Tab5::kDown);
    EXPECT_TRUE(WaitOnInterface([&] { return Listed(attach) == std::vector<std::wstring>{price, map}; }));
    ClickOn(keyboard, attach, MasterProject_Tab5::kRemove);
    EXPECT_TRUE(WaitOnInterface([&] { return Listed(attach) == std::vector<std::wstring>{price}; }));
    // A removed file can be attached again, so the check for duplicates looks at the present list
    // and not at what was once in it.
    pick(map);
    EXPECT_TRUE(WaitOnInterface([&] { return Listed(attach) == std::vector<std::wstring>{price, map}; }));

    // Back from the last page and Next again leaves each file once; Finish reads the tick as it stands.
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardLastPage));
    wxWindow* last = sheet.PageWindow(kWizardLastPage);
    EXPECT_TRUE(ClickUntil(keyboard, last, MasterProject_Tab6::kOpenSettings,
                           [&] { return Checked(last, MasterProject_Tab6::kOpenSettings); }));
    // Passing the files page a second time must not add its files again. The comparison of
    // results.files after Finish would show a repeated entry.
    ASSERT_TRUE(Press(keyboard, sheet, kWizardBack, kWizardFilesPage));
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardLastPage));
    EXPECT_TRUE(Checked(last, MasterProject_Tab6::kOpenSettings));
    ClickToClose(keyboard, &sheet, kWizardFinish);
  });
  EXPECT_EQ(sheet.RunWizard(), kWizardFinish);
  user.Join();
  const ProjectWizardResults& results = sheet.results;
  EXPECT_EQ(results.takeTable, 0);
  EXPECT_EQ(results.takeSubject, 1);
  EXPECT_EQ(results.takeMessage, 0);
  EXPECT_EQ(results.takeFiles, 1);
  EXPECT_EQ(results.subject, L"Spring sale");
  EXPECT_EQ(results.files, (std::vector<std::wstring>{price, map}));
  EXPECT_EQ(results.openSettings, 1);
  // A path was typed on the source page on the way back, yet its step is unticked, so the result
  // must stay empty.
  EXPECT_EQ(results.sourcePath, L"") << "a step passed over gives nothing";
  EXPECT_EQ(results.firstLine, -1);
}

// The wizard's source page offers the separator: a comma-separated file
// chosen with "..." shows its comma, and Finish brings its columns in. So
// does a file a spreadsheet saved as "Unicode text" (UTF-16 with its mark)
// whose first line is "Účet,EMail": its comma is read from the line's
// characters, and the byte 0x0D in "č" (U+010D) is no line end.
TEST_F(ProjectWizardTest, TheSourcePageShowsTheSeparatorAFileIsReadWith) {
  // Each case gives the file's bytes with the columns and rows expected from them. The header line
  // becomes column names and is not a row. In the first file "Smith; J" is quoted and holds a
  // semicolon, so reading it with the project's old ";" would not give the expected two columns.
  const struct {
    const char* name;
    const char* picture;
    std::string bytes;
    std::vector<std::wstring> columns;
    std::vector<std::vector<std::wstring>> rows;
  } files[] = {
      {"recipients.csv",
       "wizard_source_separator",
       WideToUtf8(L"Name,EMail\r\nАнна,anna@example.test\r\n\"Smith; J\",s@example.test\r\n"),
       {L"Name", L"EMail"},
       {{L"Анна", L"anna@example.test"}, {L"Smith; J", L"s@example.test"}}},
      {"účty.txt",
       "wizard_source_separator_utf16",
       Utf16FileBytes(L"Účet,EMail\r\nČeský účet,cesky@example.test\r\n"),
       {L"Účet", L"EMail"},
       {{L"Český účet", L"cesky@example.test"}}},
  };
  // Two files in two languages make four runs, each in a newly started program, so the project and
  // its table are fetched again inside the loop.
  for (const auto& file : files) {
    for (const std::wstring& language : kLanguages) {
      SCOPED_TRACE(std::string(file.name) + ", " + WideToUtf8(language));
      StartIn(language);
      const auto table = Home().Root() / file.name;
      WriteFileBytes(table, file.bytes);
      ChooseTableShowingItsSeparator(table, language, file.picture);
      const CTable& recipients = Project().Recipients;
      std::vector<std::wstring> columns;
      for (int c = 0; c < recipients.GetColumnCount(); ++c) columns.push_back(recipients.GetColumnName(c));
      EXPECT_EQ(columns, file.columns);
      std::vector<std::vector<std::wstring>> rows(recipients.GetRowCount());
      for (int r = 0; r < recipients.GetRowCount(); ++r) {
        for (int c = 0; c < recipients.GetColumnCount(); ++c) {
          const CTableCell* cell = recipients.GetCell(r, c);
          // A cell that is absent or has no text counts as an empty string, so a gap in the table
          // shows up as a difference between the rows and not as a crash.
          rows[r].push_back(cell && cell->text ? cell->text : L"");
        }
      }
      EXPECT_EQ(rows, file.rows);
      // Finish must also carry the separator into the project, replacing the ";" that was set
      // before the wizard ran.
      EXPECT_EQ(Project().SettingsRecord->Separator, L",");
    }
  }
}

// A path typed into the files page: Enter attaches it and stays on the page,
// a path that names no file is refused with a message, and Next takes a
// typed file that Enter has not added yet.
TEST_F(ProjectWizardTest, ATypedFileIsAttachedByEnterAndByNext) {
  StartIn(L"russian.xml");
  // Both files have to exist on disk, because typed paths are checked. The missing one below is
  // deliberately not written.
  const std::filesystem::path price = Home().Root() / "price.pdf", map = Home().Root() / "map.png";
  WriteFileBytes(price, "pdf");
  WriteFileBytes(map, "png");
  const std::wstring missing = Utf8ToWide((Home().Root() / "missing.pdf").string());
  CMasterProjectSheet sheet(L"Project Master", Window(), kWizardChoosePage, Languages(), Project());
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<CMasterProjectSheet>(keyboard)) return;
    wxWindow* choose = sheet.PageWindow(kWizardChoosePage);
    for (int id :
         {MasterProject_Tab1::kTakeTable, MasterProject_Tab1::kTakeSubject, MasterProject_Tab1::kTakeMessage}) {
      ClickOn(keyboard, choose, id);
      EXPECT_TRUE(WaitOnInterface([&] { return !Checked(choose, id); })) << id;
    }
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardFilesPage));
    wxWindow* attach = sheet.PageWindow(kWizardFilesPage);

    TypeInto(keyboard, attach, MasterProject_Tab5::kPath, Utf8ToWide(price.string()));
    // Enter in a dialog may also press its default button, so besides the new list entry the
    // script checks that the wizard is still on the files page.
    keyboard.PressKeySymbol(XK_Return);
    EXPECT_TRUE(
        WaitOnInterface([&] { return Listed(attach) == std::vector<std::wstring>{Utf8ToWide(price.string())}; }));
    EXPECT_EQ(OnInterfaceThread<int>([&] { return sheet.CurrentPage(); }), kWizardFilesPage);
    EXPECT_EQ(Boxes(), 0u);

    const std::size_t before = Boxes();
    TypeInto(keyboard, attach, MasterProject_Tab5::kPath, missing);
    keyboard.PressKeySymbol(XK_Return);
    ASSERT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
    EXPECT_EQ(LastBox().text, Text(52) + L"\n" + missing);
    EXPECT_EQ(Listed(attach).size(), 1u);
    // The refused path is still in the field, so Next meets the same file and must give the same
    // message as Enter did.
    RefusedNext(keyboard, sheet, 52, missing);
    SaveScreenArea("wizard_files_typed.png", ScreenRect(&sheet));

    TypeInto(keyboard, attach, MasterProject_Tab5::kPath, Utf8ToWide(map.string()));
    // No Enter is pressed after typing the map, so this Next has to attach the file and move on in
    // one step. The final result holds price and map once each and not the missing file.
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardLastPage));
    ClickToClose(keyboard, &sheet, kWizardFinish);
  });
  EXPECT_EQ(sheet.RunWizard(), kWizardFinish);
  user.Join();
  EXPECT_EQ(sheet.results.files, (std::vector<std::wstring>{Utf8ToWide(price.string()), Utf8ToWide(map.string())}));
}

// Leads the source page through a text file, a web page and a database, each lacking something,
// and expects a message that fits while the input stays in place. It ends with Cancel, which must
// also undo connection settings that were confirmed in their own dialog.
TEST_F(ProjectWizardTest, ASourceThatFailsKeepsTheUserOnItsPageWithWhatWasTyped) {
  StartIn(L"russian.xml");
  const auto site = Home().Root() / "site";
  std::filesystem::create_directories(site);
  WriteFileBytes(site / "plain.html", "<html><body><p>No table here.</p></body></html>");
  HttpPeer web(site);
  // Just plain.html exists in the served folder, so the first address gives a page without a table
  // and the second one gives a 404.
  const std::wstring address = web.Url("/plain.html");
  const std::wstring gone = web.Url("/gone.html");
  const std::wstring missing = Utf8ToWide((Home().Root() / "нет.csv").string());
  ProjectDatabaseSettings(Project()).kind = kDbExcel;
  // A copy, not a reference: the settings belong to the project and are changed while the wizard
  // is open, and the copy is what they are compared with after Cancel.
  const DbConnectionSettings before = ProjectDatabaseSettings(Project());

  CMasterProjectSheet sheet(L"Project Master", Window(), kWizardChoosePage, Languages(), Project());
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    keyboard.Prepare(missing + address + gone);
    if (!WaitForDialog<CMasterProjectSheet>(keyboard)) return;
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardSourcePage));
    wxWindow* page = sheet.PageWindow(kWizardSourcePage);
    // The text file is chosen at first and its path is empty, which gives text 24. A path that
    // names no file gives text 52 with that path.
    RefusedNext(keyboard, sheet, 24);
    TypeInto(keyboard, page, MasterProject_Tab2::kDelimitedPath, missing);
    RefusedNext(keyboard, sheet, 52, missing);
    EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDelimitedPath), missing);

    // A page without tables: the import warns, and Next names the missing choice.
    EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceHtml,
                           [&] { return IsEnabled(page, MasterProject_Tab2::kHtmlSource); }));
    TypeInto(keyboard, page, MasterProject_Tab2::kHtmlSource, address);
    std::size_t boxes = Boxes();
    ASSERT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kLoadHtml, [&] { return Boxes() == boxes + 1; }))
        << WideToUtf8(FieldValue(page, MasterProject_Tab2::kHtmlSource));
    EXPECT_EQ(LastBox().text, Text(43));
    // A page that cannot be downloaded is told once: by the download, not again as a page without tables.
    TypeInto(keyboard, page, MasterProject_Tab2::kHtmlSource, gone);
    boxes = Boxes();
    // One click only: a second one would rightly tell again.
    ClickOn(keyboard, page, MasterProject_Tab2::kLoadHtml);
    ASSERT_TRUE(WaitOnInterface([&] { return Boxes() == boxes + 1; }));
    const std::wstring told = LastBox().text;
    EXPECT_NE(told.find(gone), std::wstring::npos) << WideToUtf8(told);
    EXPECT_NE(told.find(L"404"), std::wstring::npos) << WideToUtf8(told);
    // The handler has ended once the interface thread answers: nothing more came.
    EXPECT_EQ(OnInterfaceThread<std::size_t>([&] { return Boxes(); }), boxes + 1);
    // The address that can be downloaded is put back, so the refusal that follows concerns the
    // table that was not chosen (text 54) and not a failed download.
    TypeInto(keyboard, page, MasterProject_Tab2::kHtmlSource, address);
    RefusedNext(keyboard, sheet, 54);
    EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kHtmlSource), address);
    Screenshot(&sheet, "wizard_page2_no_table", L"russian.xml");

    // Back and Next again: the page keeps the source chosen on it.
    ASSERT_TRUE(Press(keyboard, sheet, kWizardBack, kWizardChoosePage));
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardSourcePage));
    EXPECT_EQ(OnInterfaceThread<int>([&] { return sheet.Tab2().CurrentSourceKind(); }), kSourceHtmlTable);
    EXPECT_TRUE(IsEnabled(page, MasterProject_Tab2::kHtmlSource));
    EXPECT_FALSE(IsEnabled(page, MasterProject_Tab2::kDelimitedPath));

    // A database without a chosen table.
    EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceDatabase,
                           [&] { return IsEnabled(page, MasterProject_Tab2::kBrowseDatabase); }));
    RefusedNext(keyboard, sheet, 53);

    // The connection settings changed on the page go again with Cancel.
    ClickOn(keyboard, page, MasterProject_Tab2::kConnectionSettings);
    auto* connect = WaitForDialog<CDbConnectDlg>(keyboard);
    if (!connect) return;
    TypeInto(keyboard, connect, CDbConnectDlg::kDatabase, L"/tmp/другая.xlsx");
    ClickToClose(keyboard, connect, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, &sheet, connect));
    // OK in the connection dialog writes to the project at once, while the wizard is still open.
    // Checking it here proves that there was a change for Cancel to take back.
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return ProjectDatabaseSettings(Project()).database; }),
              L"/tmp/другая.xlsx");
    ClickToClose(keyboard, &sheet, kWizardCancel);
  });
  EXPECT_EQ(sheet.RunWizard(), kWizardCancel);
  user.Join();
  EXPECT_EQ(ProjectDatabaseSettings(Project()).database, before.database);
  EXPECT_EQ(ProjectDatabaseSettings(Project()).kind, before.kind);
}

// Uses a real MariaDB server with a wrong password, so that the messages come from the ODBC
// driver. Neither the database list nor the table list can be read, yet the wizard must stay on
// the source page, keep the typed name and leave the password out of its messages.
TEST_F(ProjectWizardTest, ADatabaseThatRefusesTheLoginKeepsTheUserOnTheSourcePage) {
  StartIn(L"russian.xml");
  OdbcDriverConfig drivers(Home().Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode")});
  DbServers servers(Home().Root() / "servers", "mariadb");
  DbConnectionSettings& settings = ProjectDatabaseSettings(Project());
  settings.kind = kDbMySql;
  settings.login = Utf8ToWide(servers.User());
  // Putting "not-" in front gives a password that differs from the real one whatever that is, so
  // the login is sure to fail.
  settings.password = L"not-" + Utf8ToWide(servers.Password());
  settings.server = L"127.0.0.1";
  settings.port = servers.Port("MARIADB_PORT");
  // Starts empty so that the database name on the page can come only from what the script types.
  settings.database.clear();
  const DbConnectionSettings before = settings;
  const std::wstring typed = Utf8ToWide(servers.Database());

  CMasterProjectSheet sheet(L"Project Master", Window(), kWizardChoosePage, Languages(), Project());
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    keyboard.Prepare(typed);
    if (!WaitForDialog<CMasterProjectSheet>(keyboard)) return;
    ASSERT_TRUE(Press(keyboard, sheet, kWizardNext, kWizardSourcePage));
    wxWindow* page = sheet.PageWindow(kWizardSourcePage);
    EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceDatabase,
                           [&] { return IsEnabled(page, MasterProject_Tab2::kBrowseDatabase); }));
    TypeInto(keyboard, page, MasterProject_Tab2::kDatabase, typed);

    // The server's list cannot be read: the driver's words, and an empty list to take.
    const std::size_t boxes = Boxes();
    ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
    auto* load = WaitForDialog<DbLoadDlg>(keyboard);
    if (!load) return;
    // Checked without waiting, because the message about the unreadable list comes before the
    // dialog is shown.
    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_NE(LastBox().text.find(L"Access denied"), std::wstring::npos) << WideToUtf8(LastBox().text);
    EXPECT_EQ(LastBox().text.find(before.password), std::wstring::npos);
    EXPECT_EQ(OnInterfaceThread<int>([&] { return static_cast<int>(ChoiceOf(load, DbLoadDlg::kList)->GetCount()); }),
              0);

    // OK keeps the typed database, whose tables cannot be listed either: the driver's words again.
    ClickToClose(keyboard, load, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, &sheet, load));
    // This second message follows the closing of the list dialog, when the page tries to read the
    // tables of the typed database, so it has to be waited for.
    ASSERT_TRUE(WaitOnInterface([&] { return Boxes() == boxes + 2; }));
    EXPECT_NE(LastBox().text.find(L"Access denied"), std::wstring::npos) << WideToUtf8(LastBox().text);
    EXPECT_EQ(LastBox().text.find(before.password), std::wstring::npos);
    EXPECT_NE(LastBox().flags & (kIconWarning | kIconError), 0u);
    EXPECT_EQ(OnInterfaceThread<int>([&] { return sheet.CurrentPage(); }), kWizardSourcePage);
    EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), typed);
    EXPECT_EQ(OnInterfaceThread<int>(
                  [&] { return static_cast<int>(ChoiceOf(page, MasterProject_Tab2::kTableList)->GetCount()); }),
              0);

    // Without a table Next does not pass, and the page still holds what was typed.
    RefusedNext(keyboard, sheet, 53);
    EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), typed);
    EXPECT_EQ(OnInterfaceThread<int>([&] { return sheet.Tab2().CurrentSourceKind(); }), kSourceDatabaseTable);
    Screenshot(&sheet, "wizard_page2_login_refused", L"russian.xml");
    ClickToClose(keyboard, &sheet, kWizardCancel);
  });
  EXPECT_EQ(sheet.RunWizard(), kWizardCancel);
  user.Join();
  // Compares the complete settings, so anything the page or the list dialog left in the project
  // after Cancel would show, not just the database name.
  EXPECT_TRUE(ProjectDatabaseSettings(Project()) == before);
}

}  // namespace
