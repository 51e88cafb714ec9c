// A new user's first mailing, made with the project wizard from an empty
// program: Ctrl+W, the recipients from one kind of source, the subject, the
// message file, an attached file, then the project settings with the sender
// and the real Postfix; the project holds what was entered, is saved as .vdx
// and F5 delivers one message to each recipient.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstdlib>
#include <deque>

#include "support/ui/DbDialogDriver.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/RunningProgramWithFileDialogs.h"
#include "support/datasource/OdbcTestSources.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/ui/AddTableDlg.h"
#include "datasource/ui/CDbConnectDlg.h"
#include "datasource/ui/DbLoadDlg.h"
#include "datasource/ui/MasterProject_Tab2.h"
#include "foundation/AnsiText.h"
#include "foundation/FileDialogs.h"
#include "foundation/TextBuffers.h"
#include "project/ProjectWizardSteps.h"
#include "datasource/ui/CMasterProjectSheet.h"
#include "datasource/ui/MasterProjectPages.h"
#include "message/ui/YourOptions.h"
#include "shell/MainWindowCommands.h"
#include "message/ProjectSettingsValues.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/SettingsCommands.h"
#include "support/peers/HttpPeer.h"
#include "support/peers/MailServers.h"
#include "support/ScopedEnvironment.h"
#include "foundation/Base64.h"
#include "foundation/OptionsData.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "rules/MailFilterJob.h"
#include "support/ChildProcess.h"
#include "support/RecordingWindowPort.h"
#include "support/rules/MailFilterRules.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

namespace fs = std::filesystem;

enum class Source { kTextFile, kListFile, kWorkbook, kSqlite, kHtmlPage };

// The open dialog answered as a user picks, one file after another; with
// nothing left to pick, the user cancels it.
class PickedFiles : public FileDialogs {
 public:
  FileDialogAnswer ChooseFile(const FileDialogRequest&) override {
    ++asked;
    if (paths.empty()) return {};
    const std::wstring path = paths.front();
    paths.pop_front();
    return {true, path, 0};
  }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return std::nullopt; }
  std::deque<std::wstring> paths;
  std::atomic<int> asked{0};
};

// A key pressed in the main window, as after a click into its report panel.
void PressInWindow(CCorvantDlg* window, int key, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(ScreenCentre(window->ReportList()));
  PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
  simulator.MouseClick();
  simulator.Char(key, modifiers);
}

// The recipient list's texts, row by row.
std::vector<std::vector<std::wstring>> ListedRows(wxListCtrl* list) {
  std::vector<std::vector<std::wstring>> rows;
  for (long row = 0; row < list->GetItemCount(); ++row) {
    auto& texts = rows.emplace_back();
    for (int column = 0; column < list->GetColumnCount(); ++column)
      texts.push_back(list->GetItemText(row, column).ToStdWstring());
  }
  return rows;
}

const std::pair<const wchar_t*, const wchar_t*> kRecipients[] = {{L"Анна", L"anna@example.test"},
                                                                 {L"Boris", L"boris@example.test"}};

class ProjectWizardUserPath : public RunningProgramWithFileDialogs<PickedFiles> {
 protected:
  std::wstring W(const fs::path& path) { return Utf8ToWide(path.string()); }
  void Pick(const fs::path& path) {
    OnInterfaceThread<bool>([&] { return files_.paths.push_back(W(path)), true; });
  }

  // The recipients as the kind of source holds them.
  void MakeSource(Source source) {
    std::string csv = "\"Name\";\"EMail\"\r\n";
    for (auto [name, mail] : kRecipients) csv += "\"" + WideToUtf8(name) + "\";\"" + WideToUtf8(mail) + "\"\r\n";
    switch (source) {
      case Source::kTextFile:
        // A text file is read in the program's ANSI code page.
        sourceFile_ = Home().Root() / "получатели.csv";
        WriteFileBytes(sourceFile_, WideToAnsiText(Utf8ToWide(csv)));
        break;
      case Source::kListFile: {
        // One address a line, no line of names.
        sourceFile_ = Home().Root() / "addresses.lst";
        std::string lines;
        for (auto [name, mail] : kRecipients) lines += WideToUtf8(mail) + "\r\n";
        WriteFileBytes(sourceFile_, lines);
        break;
      }
      case Source::kWorkbook: {
        sourceFile_ = Home().Root() / "recipients.xls";
        CTable table;
        table.AddColumn(L"Name");
        table.AddColumn(L"EMail");
        for (auto [name, mail] : kRecipients) {
          const int row = table.GetRowCount();
          table.AddRow(-1);
          table.SetCellText(row, 0, CopyToTextBuffer<wchar_t>(name));
          table.SetCellText(row, 1, CopyToTextBuffer<wchar_t>(mail));
        }
        ASSERT_EQ(table.ExportTableToExcel(sourceFile_.string().c_str()), 1);
        break;
      }
      case Source::kSqlite: {
        sourceFile_ = Home().Root() / "mailing.sqlite";
        std::string sql = "CREATE TABLE recipients (Name TEXT, EMail TEXT);";
        for (auto [name, mail] : kRecipients)
          sql += " INSERT INTO recipients VALUES ('" + WideToUtf8(name) + "', '" + WideToUtf8(mail) + "');";
        const std::string command = "sqlite3 '" + sourceFile_.string() + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        break;
      }
      case Source::kHtmlPage: {
        const fs::path site = Home().Root() / "site";
        fs::create_directories(site);
        std::string page =
            "<html><head><meta charset=\"utf-8\"></head><body><table><caption>Customers</caption>"
            "<tr><th>Name</th><th>EMail</th></tr>";
        for (auto [name, mail] : kRecipients)
          page += "<tr><td>" + WideToUtf8(name) + "</td><td>" + WideToUtf8(mail) + "</td></tr>";
        page += "</table></body></html>";
        WriteFileBytes(site / "customers.html", page);
        web_ = std::make_unique<HttpPeer>(site);
        break;
      }
    }
  }

  // The path typed into the field, then "..." and the file chooser cancelled:
  // the field still holds the path.
  void TypeThenCancelChoosing(XKeyboard& keyboard, wxWindow* page, int field, int browse, const std::wstring& path) {
    TypeInto(keyboard, page, field, path);
    const int asked = files_.asked;
    ClickOn(keyboard, page, browse);
    EXPECT_TRUE(WaitOnInterface([&] { return files_.asked > asked; })) << "no file chooser";
    EXPECT_EQ(FieldValue(page, field), path) << "Cancel in the file chooser changed the field";
  }

  // What a user does on the recipient-source page for the kind of source.
  void ChooseSource(XKeyboard& keyboard, CMasterProjectSheet& sheet, Source source) {
    wxWindow* page = sheet.PageWindow(kWizardSourcePage);
    switch (source) {
      case Source::kTextFile:
        TypeThenCancelChoosing(keyboard, page, MasterProject_Tab2::kDelimitedPath, MasterProject_Tab2::kBrowseDelimited,
                               W(sourceFile_));
        break;
      case Source::kListFile:
        EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceList,
                               [&] { return IsEnabled(page, MasterProject_Tab2::kListPath); }));
        TypeThenCancelChoosing(keyboard, page, MasterProject_Tab2::kListPath, MasterProject_Tab2::kBrowseList,
                               W(sourceFile_));
        break;
      case Source::kWorkbook:
      case Source::kSqlite: {
        EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceDatabase,
                               [&] { return IsEnabled(page, MasterProject_Tab2::kConnectionSettings); }));
        ClickOn(keyboard, page, MasterProject_Tab2::kConnectionSettings);
        auto* connect = WaitForDialog<CDbConnectDlg>(keyboard);
        if (!connect) return;
        if (source == Source::kWorkbook) {
          // Over Access to Excel, which reads the workbook itself.
          ChooseEntry(keyboard, connect, CDbConnectDlg::kKindList, 2);
        } else {
          // SQL Server's kind, whose driver here is SQLite's.
          TypeInto(keyboard, connect, CDbConnectDlg::kDatabase, W(sourceFile_));
        }
        ClickToClose(keyboard, connect, wxID_OK);
        EXPECT_TRUE(BackTo(keyboard, &sheet, connect));
        if (source == Source::kWorkbook) {
          Pick(sourceFile_);
          ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
        } else {
          ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
          auto* load = WaitForDialog<DbLoadDlg>(keyboard);
          if (!load) return;
          ClickToClose(keyboard, load, wxID_OK);
          EXPECT_TRUE(BackTo(keyboard, &sheet, load));
        }
        EXPECT_TRUE(WaitOnInterface([&] { return !SelectedText(page, MasterProject_Tab2::kTableList).empty(); },
                                    std::chrono::seconds(20)))
            << "no table listed";
        EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), W(sourceFile_));
        break;
      }
      case Source::kHtmlPage:
        EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceHtml,
                               [&] { return IsEnabled(page, MasterProject_Tab2::kHtmlSource); }));
        TypeInto(keyboard, page, MasterProject_Tab2::kHtmlSource, web_->Url("/customers.html"));
        ClickOn(keyboard, page, MasterProject_Tab2::kLoadHtml);
        EXPECT_TRUE(
            WaitOnInterface([&] { return SelectedText(page, MasterProject_Tab2::kHtmlTableList) == L"Customers"; },
                            std::chrono::seconds(20)));
        break;
    }
  }

  void RunUserPath(Source source, const std::wstring& language) {
    MailServers servers(Home().Root());
    ScopedEnvironment trust("SSL_CERT_FILE", servers.Value("CA_FILE"));
    OdbcDriverConfig drivers(Home().Root() / "odbc",
                             {DebianOdbcDriver("SQLite3"), {"MDBTools", "/nonexistent/libmdbodbc.so"}});
    MakeSource(source);
    const fs::path message = Home().Root() / "letter.txt";
    // Saved here as most editors save it: UTF-8 with its byte-order mark.
    WriteFileBytes(message,
                   "\xEF\xBB\xBF" + WideToUtf8(L"Good day! Our autumn prices are attached. Осенние цены.\r\n"));
    const fs::path attachment = Home().Root() / "prices.txt";
    WriteFileBytes(attachment, "Apples 3\r\nPears 4\r\n");
    const fs::path saved = Home().Root() / "autumn.vdx";
    const std::wstring subject = L"Осенние цены";
    const std::wstring user = Utf8ToWide(servers.User());
    const std::wstring password = Utf8ToWide(servers.Password());
    const std::wstring port = std::to_wstring(servers.Port("SMTP_PORT"));
    CCorvantDlg* window = Window();
    YourOptions* settings = window->SettingsDialogs()->ProjectSettings();

    UserThread person([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(subject + W(sourceFile_) + user + password + port + L"localhost Sender sender@example.test" +
                       (web_ ? web_->Url("/customers.html") : L""));
      auto* sheet = WaitForDialog<CMasterProjectSheet>(keyboard);
      if (!sheet) return;
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardSourcePage));
      ChooseSource(keyboard, *sheet, source);
      Screenshot(sheet, "wizard_user_path_source_" + std::to_string(static_cast<int>(source)), language);
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardSubjectPage));
      TypeInto(keyboard, sheet->PageWindow(kWizardSubjectPage), MasterProject_Tab3::kSubject, subject);
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardMessagePage));
      wxWindow* letter = sheet->PageWindow(kWizardMessagePage);
      Pick(message);
      EXPECT_TRUE(ClickUntil(keyboard, letter, MasterProject_Tab4::kBrowse, [&] {
        const std::wstring preview = FieldValue(letter, MasterProject_Tab4::kPreview);
        return preview.find(L"autumn prices are attached. Осенние цены") != std::wstring::npos;
      }));
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardFilesPage));
      Pick(attachment);
      EXPECT_TRUE(ClickUntil(keyboard, sheet->PageWindow(kWizardFilesPage), MasterProject_Tab5::kBrowse, [&] {
        return FieldValue(sheet->PageWindow(kWizardFilesPage), MasterProject_Tab5::kPath) == W(attachment);
      }));
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardLastPage));
      wxWindow* last = sheet->PageWindow(kWizardLastPage);
      EXPECT_TRUE(ClickUntil(keyboard, last, MasterProject_Tab6::kOpenSettings, [&] {
        return OnInterfaceThread<bool>(
            [&] { return wxDynamicCast(last->FindWindow(MasterProject_Tab6::kOpenSettings), wxCheckBox)->GetValue(); });
      }));
      ClickToClose(keyboard, sheet, kWizardFinish);

      FillProjectSettings(keyboard, settings, servers, source == Source::kListFile);
    });
    // The user clicks into the window and presses Ctrl+W.
    {
      wxUIActionSimulator simulator;
      simulator.MouseMove(ScreenCentre(window->ReportList()));
      PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
      simulator.MouseClick();
      simulator.Char('W', wxMOD_CONTROL);
    }
    ASSERT_TRUE(PumpUntil([&] { return person.Done(); }, std::chrono::seconds(150)));
    person.Join();
    ASSERT_FALSE(HasFailure());

    // The project holds exactly what was entered.
    CProject& project = *App().project;
    EXPECT_EQ(project.Subject, subject);
    const bool list = source == Source::kListFile;
    const int mailColumn = list ? 0 : 1;
    ASSERT_EQ(project.Recipients.GetColumnCount(), mailColumn + 1);
    ASSERT_EQ(project.Recipients.GetRowCount(), 2);
    for (int row = 0; row < 2; ++row) {
      if (!list) {
        EXPECT_STREQ(project.Recipients.GetCell(row, 0)->text, kRecipients[row].first) << row;
      }
      EXPECT_STREQ(project.Recipients.GetCell(row, mailColumn)->text, kRecipients[row].second) << row;
    }
    EXPECT_EQ(project.Files, std::vector<std::wstring>{W(attachment)});
    EXPECT_EQ(project.MessageText, L"Good day! Our autumn prices are attached. Осенние цены.\r\n");
    EXPECT_EQ(project.SettingsRecord->MessageType, 0);
    EXPECT_EQ(project.SettingsRecord->EMail, L"sender@example.test");
    EXPECT_EQ(project.SettingsRecord->SmtpServer, L"localhost");
    EXPECT_EQ(project.SettingsRecord->EMailColumnIndex, mailColumn);

    // Saved as .vdx, and read back the same.
    files_.paths = {W(saved)};
    ASSERT_TRUE(window->RouteCommand(kCmdFileSave));
    ASSERT_TRUE(fs::exists(saved));
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(W(saved)), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(reopened.Subject, subject);
    ASSERT_EQ(reopened.Recipients.GetRowCount(), 2);
    EXPECT_STREQ(reopened.Recipients.GetCell(1, mailColumn)->text, kRecipients[1].second);

    // F5: one message to each recipient, with the attachment.
    wxUIActionSimulator().Char(WXK_F5);
    ASSERT_TRUE(PumpUntil([&] { return servers.DeliveredCount() >= 2 && !App().mailJobs.IsRunning(); },
                          std::chrono::seconds(90)))
        << MailingAccount(servers);
    const auto delivered = servers.WaitForMessages(2);
    ASSERT_EQ(delivered.size(), 2u);
    std::string all;
    for (const auto& file : delivered) all += ReadFileBytes(file);
    for (auto [name, mail] : kRecipients)
      EXPECT_NE(all.find("X-Original-To: " + WideToUtf8(mail)), std::string::npos) << WideToUtf8(mail);
    EXPECT_NE(all.find("prices.txt"), std::string::npos);
  }

  // The settings dialog Finish opens: the sender, and the real Postfix with its login over STARTTLS.
  void FillProjectSettings(XKeyboard& keyboard, YourOptions* settings, const MailServers& servers, bool listFile) {
    if (!WaitForShownWindow(keyboard, settings, std::chrono::seconds(20))) {
      ADD_FAILURE() << "Finish opened no project settings";
      return;
    }
    wxWindow* main = settings->Page(0);
    EXPECT_TRUE(Retype(keyboard, main->FindWindow(kPsName), L"Sender"));
    EXPECT_TRUE(Retype(keyboard, main->FindWindow(kPsEMail), L"sender@example.test"));
    EXPECT_TRUE(Retype(keyboard, main->FindWindow(kPsSmtpServer), L"localhost"));
    EXPECT_TRUE(Retype(keyboard, main->FindWindow(kPsSmtpPort), std::to_wstring(servers.Port("SMTP_PORT"))));
    if (listFile) {
      ChooseEntry(keyboard, main, kPsEMailColumn, 0);
    } else {
      EXPECT_EQ(SelectedText(main, kPsEMailColumn), L"EMail");
    }
    ClickTab(keyboard, settings->Sheet(), 1);
    wxWindow* sending = settings->Page(1);
    ClickCentre(keyboard, sending->FindWindow(kPsUseLogin));
    EXPECT_TRUE(WaitOnInterface([&] { return sending->FindWindow(kPsLogin)->IsEnabled(); }));
    EXPECT_TRUE(Retype(keyboard, sending->FindWindow(kPsLogin), Utf8ToWide(servers.User())));
    EXPECT_TRUE(Retype(keyboard, sending->FindWindow(kPsSmtpPassword), Utf8ToWide(servers.Password())));
    FocusControl(sending, kPsSecurity);
    ChooseEntry(keyboard, sending, kPsSecurity, 2);
    ClickToClose(keyboard, settings, kPsOk);
  }

  // Ctrl+S names the file; Ctrl+O opens it again, into a new project.
  void SaveAndOpenAgain(const fs::path& saved) {
    files_.paths = {W(saved)};
    PressInWindow(Window(), 'S', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return App().project->Saved == 1 && App().project->ProjectPath == W(saved); }));
    const CProject* before = App().project.get();
    files_.paths = {W(saved)};
    PressInWindow(Window(), 'O', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return App().project.get() != before && App().project->ProjectPath == W(saved); }));
  }

  // The text file typed into Add table (F10), then on the wizard's source
  // page with the recipients step alone (Ctrl+N, Ctrl+W), each followed by
  // Save and Open: every time the project's table and the list are the
  // expected ones, read with ";". Screenshots are named after the file's kind.
  void ExpectAddTableAndTheWizardTake(const fs::path& tableFile, const RecipientListContents& expected,
                                      const std::string& kind, const wchar_t* language) {
    CCorvantDlg* window = Window();
    auto* tab = static_cast<CorvantMainTab1*>(window->Page(0));
    const auto expectTable = [&](const char* road) {
      SCOPED_TRACE(road);
      EXPECT_EQ(ListOfTable(App().project->Recipients).columns, expected.columns);
      EXPECT_EQ(ListOfTable(App().project->Recipients).rows, expected.rows);
      EXPECT_EQ(ListedRows(tab->RecipientList()), expected.rows);
      EXPECT_EQ(App().project->SettingsRecord->Separator, L";");
    };

    // F10: the file typed into Add table.
    UserThread adding([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(W(tableFile));
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      TypeInto(keyboard, &dialog->Page(), MasterProject_Tab2::kDelimitedPath, W(tableFile));
      Screenshot(dialog, "add_table_" + kind, language);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    ASSERT_TRUE(window->RouteCommand(kCmdAddTable));
    adding.Join();
    expectTable("Add table");
    // The rows drawn before the picture is taken.
    tab->RecipientList()->Refresh();
    tab->RecipientList()->Update();
    SaveScreenshot(kind + "_added_" + (language[0] == L'e' ? "en" : "ru") + ".png");
    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(Home().Root() / "added.vdx"));
    expectTable("Add table, saved and opened");

    // Ctrl+N, then Ctrl+W with the recipients alone: the file typed on the source page.
    PressInWindow(window, 'N', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return App().project->ProjectPath.empty(); }));
    ASSERT_EQ(App().project->Recipients.GetRowCount(), 0);
    UserThread wizard([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(W(tableFile));
      auto* sheet = WaitForDialog<CMasterProjectSheet>(keyboard);
      if (!sheet) return;
      wxWindow* choose = sheet->PageWindow(kWizardChoosePage);
      for (int id :
           {MasterProject_Tab1::kTakeSubject, MasterProject_Tab1::kTakeMessage, MasterProject_Tab1::kTakeFiles}) {
        EXPECT_TRUE(ClickUntil(keyboard, choose, id, [&] {
          return OnInterfaceThread<bool>(
              [&] { return !wxDynamicCast(choose->FindWindow(id), wxCheckBox)->GetValue(); });
        })) << id;
      }
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardSourcePage));
      TypeInto(keyboard, sheet->PageWindow(kWizardSourcePage), MasterProject_Tab2::kDelimitedPath, W(tableFile));
      Screenshot(sheet, "wizard_" + kind, language);
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardLastPage));
      ClickToClose(keyboard, sheet, kWizardFinish);
    });
    PressInWindow(window, 'W', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return wizard.Done(); }, std::chrono::seconds(120)));
    wizard.Join();
    expectTable("the wizard");
    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(Home().Root() / "wizard.vdx"));
    expectTable("the wizard, saved and opened");
  }

  // A wizard button clicked; true when the page shows then.
  bool PressUntil(XKeyboard& keyboard, CMasterProjectSheet& sheet, int button, int page) {
    ClickOn(keyboard, &sheet, button);
    return WaitOnInterface([&] { return sheet.CurrentPage() == page; });
  }

  fs::path sourceFile_;
  std::unique_ptr<HttpPeer> web_;
};

TEST_F(ProjectWizardUserPath, RecipientsFromATextFile) {
  Start(L"russian.xml");
  RunUserPath(Source::kTextFile, L"russian.xml");
}

TEST_F(ProjectWizardUserPath, RecipientsFromAListFile) {
  Start(L"english.xml");
  RunUserPath(Source::kListFile, L"english.xml");
}

TEST_F(ProjectWizardUserPath, RecipientsFromAWorkbook) {
  Start(L"english.xml");
  RunUserPath(Source::kWorkbook, L"english.xml");
}

TEST_F(ProjectWizardUserPath, RecipientsFromASqliteTable) {
  Start(L"english.xml");
  Utf8Locale locale;
  RunUserPath(Source::kSqlite, L"english.xml");
}

TEST_F(ProjectWizardUserPath, RecipientsFromATableOfAWebPage) {
  Start(L"russian.xml");
  RunUserPath(Source::kHtmlPage, L"russian.xml");
}

// Names the program's code page (windows-1251 here) lacks, in the user's
// UTF-8 file: the wizard takes it, Ctrl+S saves the project, Ctrl+O opens it
// again, the list shows the names and F5 mails each of them whole in the To
// line, the subject and the letter, in both languages.
TEST_F(ProjectWizardUserPath, NamesBeyondTheCodePageAreMailedWholeAfterSaveAndOpen) {
  const std::vector<std::vector<std::wstring>> recipients = {
      {L"Carl Øster", L"carl@example.test"}, {L"Łódź", L"lodz@example.test"}, {L"İstanbul", L"istanbul@example.test"}};
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    MakeHome(language);
    const MailServers& servers = StartMailServers();
    Launch();
    sourceFile_ = Home().Root() / "recipients.csv";
    std::string csv = "Name;EMail\r\n";
    for (const auto& row : recipients) csv += WideToUtf8(row[0]) + ";" + WideToUtf8(row[1]) + "\r\n";
    WriteFileBytes(sourceFile_, csv);
    const fs::path message = Home().Root() / "letter.txt";
    WriteFileBytes(message, "Dear {%!Name%}, the prices are attached.");
    const fs::path saved = Home().Root() / "names.vdx";
    const std::wstring subject = L"Hello {%!Name%}";
    CCorvantDlg* window = Window();
    YourOptions* settings = window->SettingsDialogs()->ProjectSettings();

    UserThread person([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(subject + W(sourceFile_) + Utf8ToWide(servers.User() + servers.Password()) +
                       std::to_wstring(servers.Port("SMTP_PORT")) + L"localhost Sender sender@example.test");
      auto* sheet = WaitForDialog<CMasterProjectSheet>(keyboard);
      if (!sheet) return;
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardSourcePage));
      TypeInto(keyboard, sheet->PageWindow(kWizardSourcePage), MasterProject_Tab2::kDelimitedPath, W(sourceFile_));
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardSubjectPage));
      TypeInto(keyboard, sheet->PageWindow(kWizardSubjectPage), MasterProject_Tab3::kSubject, subject);
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardMessagePage));
      wxWindow* letter = sheet->PageWindow(kWizardMessagePage);
      Pick(message);
      EXPECT_TRUE(ClickUntil(keyboard, letter, MasterProject_Tab4::kBrowse, [&] {
        return FieldValue(letter, MasterProject_Tab4::kPreview).find(L"Dear") != std::wstring::npos;
      }));
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardFilesPage));
      ASSERT_TRUE(PressUntil(keyboard, *sheet, kWizardNext, kWizardLastPage));
      wxWindow* last = sheet->PageWindow(kWizardLastPage);
      EXPECT_TRUE(ClickUntil(keyboard, last, MasterProject_Tab6::kOpenSettings, [&] {
        return OnInterfaceThread<bool>(
            [&] { return wxDynamicCast(last->FindWindow(MasterProject_Tab6::kOpenSettings), wxCheckBox)->GetValue(); });
      }));
      ClickToClose(keyboard, sheet, kWizardFinish);
      FillProjectSettings(keyboard, settings, servers, false);
    });
    const bool failedBefore = HasFailure();
    PressInWindow(window, 'W', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return person.Done(); }, std::chrono::seconds(150)));
    person.Join();
    ASSERT_EQ(HasFailure(), failedBefore) << "the user's way through the wizard failed";
    auto* tab = static_cast<CorvantMainTab1*>(window->Page(0));
    EXPECT_EQ(ListedRows(tab->RecipientList()), recipients);

    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(saved));
    EXPECT_EQ(ListedRows(tab->RecipientList()), recipients);
    // Nothing was changed, so nothing was told.
    for (const auto& box : Home().Notifications().Messages()) ADD_FAILURE() << "a box: " << WideToUtf8(box.text);

    // F5: each name whole in its message.
    PressInWindow(window, WXK_F5);
    ASSERT_TRUE(PumpUntil([&] { return servers.WaitForMessages(3, 100).size() >= 3 && !App().mailJobs.IsRunning(); },
                          std::chrono::seconds(90)));
    const auto delivered = servers.WaitForMessages(3);
    ASSERT_EQ(delivered.size(), 3u);
    for (const auto& row : recipients) {
      const std::string name = WideToUtf8(row[0]), address = WideToUtf8(row[1]);
      int found = 0;
      for (const auto& file : delivered) {
        if (ReadFileBytes(file).find("X-Original-To: " + address) == std::string::npos) continue;
        ++found;
        const fs::path expectation = Home().Root() / ("expected-" + address + ".json");
        WriteFileBytes(expectation, "{\"from\": [\"Sender\", \"sender@example.test\"], \"to\": [[" + JsonString(name) +
                                        ", " + JsonString(address) + "]], \"subject\": " + JsonString("Hello " + name) +
                                        ", \"body\": {\"type\": \"text/plain\", \"text\": " +
                                        JsonString("Dear " + name + ", the prices are attached.") + "}}");
        const auto check = CheckMailMessage(file, expectation);
        EXPECT_TRUE(check.ok) << address << ": " << check.report;
      }
      EXPECT_EQ(found, 1) << address;
    }
    // The one box: how many were sent.
    EXPECT_EQ(Home().Notifications().Count(), 1u);
  }
}

// A header word of the text in UTF-8, as a mail program writes a name or a
// subject that plain header text cannot hold.
std::string EncodedWord(const std::wstring& text) {
  const std::string bytes = WideToUtf8(text);
  return "=?utf-8?B?" + Base64EncodeBytes(bytes.data(), bytes.size()) + "?=";
}

// Mail of other programs whose From and Subject hold what a table file
// escapes: quotes, ";", backslashes, tabs and line breaks, a display name in
// quotes with a comma; the From and Subject the filtering takes of each.
struct SenderMail {
  std::string fromHeader, subjectHeader;
  std::wstring from, subject;
};
const SenderMail kSenderMail[] = {
    {"\"Bob \\\"Bobby\\\" Smith\" <bob@example.test>", "Re: a;b", L"\"Bob \\\"Bobby\\\" Smith\" <bob@example.test>",
     L"Re: a;b"},
    {"\"Smith, John\" <john@example.test>", "Report in C:\\Users\\c and C:\\temp\\new",
     L"\"Smith, John\" <john@example.test>", L"Report in C:\\Users\\c and C:\\temp\\new"},
    {EncodedWord(L"Анна\tТверь; \"A\"") + " <anna@example.test>", EncodedWord(L"first line\r\nsecond \"line\"\tend\\"),
     L"Анна\tТверь; \"A\" <anna@example.test>", L"first line\r\nsecond \"line\"\tend\\"},
};

}  // namespace

namespace {

// The filtering's built table ("Save the table to", a table file the program
// writes) of real mail, received from Dovecot and filtered by the From and
// the Subject, is the recipient table a user mails the senders with: brought
// in with Add table and with the wizard, in both languages, the list and the
// project hold every value the filtering took, and so does the project saved
// with Ctrl+S and opened again with Ctrl+O.
TEST_F(ProjectWizardUserPath, TheFilteringsBuiltTableComesInThroughAddTableAndTheWizardAsTheFilterTookIt) {
  std::string builtTable;
  RecipientListContents took;
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    MakeHome(language);
    const fs::path tableFile = Home().Root() / "senders.txt";
    if (builtTable.empty()) {
      const MailServers& servers = StartMailServers();
      std::vector<std::string> submit = {PeerPython(),
                                         PeerScript("submit_mail.py").string(),
                                         "localhost",
                                         std::to_string(servers.Port("SMTP_PORT")),
                                         servers.User(),
                                         servers.Password(),
                                         servers.Value("CA_FILE"),
                                         servers.User()};
      for (std::size_t i = 0; i < std::size(kSenderMail); ++i) {
        const fs::path file = Home().Root() / ("sent" + std::to_string(i) + ".eml");
        WriteFileBytes(file, "From: " + kSenderMail[i].fromHeader + "\r\nTo: <" + servers.User() +
                                 "@example.test>\r\nSubject: " + kSenderMail[i].subjectHeader +
                                 "\r\nX-Mailer: Other\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
                                 "Content-Type: text/plain; charset=utf-8\r\n\r\nHello\r\n");
        submit.push_back(file.string());
      }
      const ProcessResult submitted = RunProcess(submit, 60000);
      ASSERT_EQ(submitted.exitCode, 0) << submitted.output;
      ASSERT_EQ(servers.WaitForMessages(std::size(kSenderMail)).size(), std::size(kSenderMail)) << servers.Account();

      // Received from Dovecot, then filtered: the From by its title, the
      // Subject between its title and the header after it, line breaks and all.
      CProject mail;
      mail.ProjectPath = W(Home().Root() / "mail.vdx");
      mail.Saved = 1;
      CProjectSettings& settings = *mail.SettingsRecord;
      settings.Pop3Server = L"localhost";
      settings.Pop3Port = servers.Port("POP3_PORT");
      settings.Pop3Login = Utf8ToWide(servers.User());
      settings.Pop3Password = Utf8ToWide(servers.Password());
      settings.ReceiveMailFolder = W(Home().Root() / "inbox");
      settings.FilteredMailFolder = W(Home().Root() / "filtered");
      settings.BuildTable = 1;
      settings.TableBuild->SaveToTableName = W(tableFile);
      CRule* from = AddRule(*settings.BuildTableRules, L"from", kRuleAfterTitle);
      from->titlename = L"From";
      from->titledelim = L":";
      CRule* subject = AddRule(*settings.BuildTableRules, L"subject", kRuleBetweenTexts);
      subject->beforetext = L"Subject:";
      subject->aftertext = L"\r\nX-Mailer:";
      AddBuiltTableColumn(settings, L"From", L"from");
      AddBuiltTableColumn(settings, L"Subject", L"subject");
      OptionsData options;
      RecordingWindowPort window;
      ASSERT_EQ(ReceiveMailJob(*MakeMailJob(MailJob::kReceiveMode, mail, &options, {}, window)), 1);
      ASSERT_EQ(window.ReceivedRows().size(), std::size(kSenderMail));
      auto filtering = MakeMailJob(MailJob::kReceiveMode, mail, &options, {}, window);
      MailFilterOutcome outcome;
      ASSERT_EQ(MailFilterWorker(*filtering, &outcome), 1);
      ASSERT_EQ(outcome.handled, static_cast<int>(std::size(kSenderMail)));
      took = ListOfTable(filtering->table);
      // The mail arrives in any order; what was sent is what the filtering took.
      std::vector<std::vector<std::wstring>> sent;
      for (const SenderMail& each : kSenderMail) sent.push_back({each.from, each.subject});
      std::vector<std::vector<std::wstring>> taken = took.rows;
      std::sort(sent.begin(), sent.end());
      std::sort(taken.begin(), taken.end());
      ASSERT_EQ(took.columns, (std::vector<std::wstring>{L"From", L"Subject"}));
      ASSERT_EQ(taken, sent);
      builtTable = ReadFileBytes(tableFile);
      ASSERT_FALSE(builtTable.empty());
    } else {
      WriteFileBytes(tableFile, builtTable);
    }
    // The filtering's own end box aside, the roads below show none.
    const std::size_t boxes = Home().Notifications().Count();
    Launch();
    ASSERT_NO_FATAL_FAILURE(ExpectAddTableAndTheWizardTake(tableFile, took, "built_table", language));
    const auto shown = Home().Notifications().Messages();
    for (std::size_t i = boxes; i < shown.size(); ++i) ADD_FAILURE() << "a box: " << WideToUtf8(shown[i].text);
  }
}

// Spreadsheet files whose quoted cells hold the table file's escapes as their
// own text (a note with its line breaks escaped, a ";" between quotes, an
// empty first value written as nothing; folders such as "D:\r\notes") come in
// through Add table and the wizard as their spreadsheet wrote them, and so
// after Save and Open, in both languages, without a box.
TEST_F(ProjectWizardUserPath, ASpreadsheetsFileComesInAsItWasWrittenWhateverItsCellsHold) {
  const struct {
    std::string kind;
    std::string bytes;
    RecipientListContents expected;
  } files[] = {
      {"spreadsheet_note",
       "\"Name\";\"Email\";\"Address\";\"Note\"\r\n"
       "\"Anna Berg\";\"anna@example.test\";\"Main St 5; 2nd floor\";\"Call after 5pm\\r\\nAsk for Anna\"\r\n"
       ";\"noname@example.test\";\"Harbour Rd 1\";\"plain\"\r\n"
       "\"Bob Stone\";\"bob@example.test\";;\"VIP\"\r\n",
       {{L"Name", L"Email", L"Address", L"Note"},
        {{L"Anna Berg", L"anna@example.test", L"Main St 5; 2nd floor", L"Call after 5pm\\r\\nAsk for Anna"},
         {L"", L"noname@example.test", L"Harbour Rd 1", L"plain"},
         {L"Bob Stone", L"bob@example.test", L"", L"VIP"}}}},
      {"spreadsheet_folders",
       WideToUtf8(L"\"Name\";\"E-mail\";\"Folder\"\r\n\"Иван\";\"ivan@example.ru\";\"D:\\r\\notes\"\r\n"
                  L"\"Анна\";\"anna@example.ru\";\"C:\\temp\\new\"\r\n"),
       {{L"Name", L"E-mail", L"Folder"},
        {{L"Иван", L"ivan@example.ru", L"D:\\r\\notes"}, {L"Анна", L"anna@example.ru", L"C:\\temp\\new"}}}},
  };
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    for (const auto& file : files) {
      SCOPED_TRACE(::testing::Message() << WideToUtf8(language) << ", " << file.kind);
      Start(language);
      const fs::path tableFile = Home().Root() / (file.kind + ".csv");
      WriteFileBytes(tableFile, file.bytes);
      ASSERT_NO_FATAL_FAILURE(ExpectAddTableAndTheWizardTake(tableFile, file.expected, file.kind, language));
      for (const auto& shown : Home().Notifications().Messages()) ADD_FAILURE() << "a box: " << WideToUtf8(shown.text);
    }
  }
}

}  // namespace

namespace {

// F10: the table's file typed, "..." pressed and the chooser cancelled, in
// both languages; the field keeps the path and OK loads the table from it.
TEST_F(ProjectWizardUserPath, CancelInTheFileChooserOfAddTableKeepsThePathTyped) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    MakeSource(Source::kTextFile);
    const std::wstring typed = W(sourceFile_);
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(typed);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      MasterProject_Tab2* page = &dialog->Page();
      TypeThenCancelChoosing(keyboard, page, MasterProject_Tab2::kDelimitedPath, MasterProject_Tab2::kBrowseDelimited,
                             typed);
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceList,
                             [&] { return IsEnabled(page, MasterProject_Tab2::kListPath); }));
      TypeThenCancelChoosing(keyboard, page, MasterProject_Tab2::kListPath, MasterProject_Tab2::kBrowseList, typed);
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceDelimited,
                             [&] { return IsEnabled(page, MasterProject_Tab2::kDelimitedPath); }));
      Screenshot(dialog, "add_table_cancelled_chooser", language);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    ASSERT_TRUE(Window()->RouteCommand(kCmdAddTable));
    user.Join();
    CProject& project = *App().project;
    EXPECT_EQ(project.TableSourcePath, typed);
    ASSERT_EQ(project.Recipients.GetRowCount(), 2);
    EXPECT_STREQ(project.Recipients.GetCell(1, 1)->text, kRecipients[1].second);
  }
}

// F10 with a file a spreadsheet saved as "Unicode text" (UTF-16 with its
// byte-order mark, tabs between values, CR LF): the list shows its columns
// and names as written, in both languages.
TEST_F(ProjectWizardUserPath, AddTableReadsAUnicodeTextFileByItsMark) {
  const std::vector<std::vector<std::wstring>> rows = {{L"Carl Øster", L"carl@example.test"},
                                                       {L"Анна", L"anna@example.test"}};
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    sourceFile_ = Home().Root() / "unicode.txt";
    std::wstring text = L"Name\tEMail\r\n";
    for (const auto& row : rows) text += row[0] + L"\t" + row[1] + L"\r\n";
    WriteFileBytes(sourceFile_, Utf16FileBytes(text));
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(W(sourceFile_));
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      TypeInto(keyboard, &dialog->Page(), MasterProject_Tab2::kDelimitedPath, W(sourceFile_));
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    ASSERT_TRUE(Window()->RouteCommand(kCmdAddTable));
    user.Join();
    wxListCtrl* list = static_cast<CorvantMainTab1*>(Window()->Page(0))->RecipientList();
    ASSERT_EQ(list->GetColumnCount(), 2);
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(list->GetColumn(0, heading));
    EXPECT_EQ(heading.GetText().ToStdWstring(), L"Name");
    EXPECT_EQ(ListedRows(list), rows);
    EXPECT_EQ(App().project->SettingsRecord->Separator, L"\t");
    EXPECT_EQ(Home().Notifications().Count(), 0u);
  }
}

}  // namespace
