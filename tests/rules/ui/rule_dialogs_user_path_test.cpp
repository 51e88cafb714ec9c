// The road of the filtering outputs as a user walks it: rules and a
// condition defined in the rule dialogs, the built table and the files
// configured in their dialogs, a script typed in the script editor; the
// project saved as .vdx and opened again; the filtering tab's start button
// then fills the table and the files with what the rules cut out of the mail.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/ui/FileDialogAnswers.h"
#include "support/ui/RuleDialogDriver.h"
#include "foundation/FileDialogs.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "rules/ui/BuildTableDlg.h"
#include "rules/ui/CCreateFiles.h"
#include "editors/ui/ExtEdit.h"
#include "editors/ui/CScriptDialog.h"
#include "foundation/ui/CPageSwitcher.h"
#include "shell/MainWindowCommands.h"
#include "shell/ui/CorvantMainTab3.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// Drives the program's own dialogs with real key presses and clicks, then checks the bytes that
// filtering writes. The test body calls DoModal while a UserThread, started just before, works the
// dialog from the side; after DoModal returns the thread is joined and the next dialog follows.
// The dialogs edit the rule sets of the open project's settings record, so the save, the new
// project and the reopening test that record's way through the file. Two hand-written messages
// then go through the start button, and the helper here reads the outputs back in binary, with
// line ends untouched.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// In the open rule list: Add, a name, the between-texts values, and OK.
void AddBetweenRule(XKeyboard& keyboard, CListRulesDlg* list, const std::wstring& name, const std::wstring& before,
                    const std::wstring& after) {
  // The list hands out its editor by reference, so a second call meets the same editor object.
  // Waiting for it to close at the end keeps the next Add from typing into a dialog still on its
  // way out.
  ClickOnControl(keyboard, list, CListRulesDlg::kAdd);
  CRulesDlg* editor = &list->RuleEditor();
  if (!WaitForShownWindow(keyboard, editor)) return GiveUp(editor);
  TypeIntoField(keyboard, editor, CRulesDlg::kName, name);
  TypeIntoField(keyboard, editor, CRulesDlg::kBefore, before);
  TypeIntoField(keyboard, editor, CRulesDlg::kAfter, after);
  ClickToClose(keyboard, editor, wxID_OK);
  EXPECT_TRUE(WaitClosed(editor));
}

using RuleDialogsUserPath = RunningProgramTest;

TEST_F(RuleDialogsUserPath, RulesOutputsAndScriptDefinedInTheDialogsFilterMailAfterSaveAndOpen) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  FileDialogAnswers answers;
  // Of the three folders just in and out are created here; filtered is merely named in the
  // settings.
  const fs::path in = Home().Root() / "in", filtered = Home().Root() / "filtered", out = Home().Root() / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  const fs::path tablePath = Home().Root() / "orders.txt", projectPath = Home().Root() / "orders.vdx";
  CProjectSettings& settings = *App().project->SettingsRecord;

  // The built table: a column Amount filled by the rule Total, which holds
  // only for mail from the shop; and a second rule for the customer.
  BuildTableDlg table(Window());
  // The dialog gets plain pointers into the settings record, which stays the owner. The rules and
  // columns confirmed here are therefore the ones saved later.
  table.buildSettings = settings.TableBuild.get();
  table.columnTable = settings.BuildTableColumns.get();
  table.ruleSet = settings.BuildTableRules.get();
  // Must be set before the thread starts, since the Browse click further down asks for a file and
  // gets this path.
  answers.file = {true, Utf8ToWide(tablePath.string()), 0};
  // The lambda captures by reference, so the dialog and the answers have to outlive the thread;
  // the Join after DoModal sees to that.
  UserThread tableUser([&](XKeyboard& keyboard) {
    keyboard.Prepare(L"TotalCustomerAmountshop: EURName:\t");
    if (!WaitForShownWindow(keyboard, &table)) return GiveUp(&table);
    ClickOnControl(keyboard, &table, BuildTableDlg::kRules);
    CListRulesDlg* list = &table.RuleList();
    if (!WaitForShownWindow(keyboard, list)) return GiveUp(list);
    AddBetweenRule(keyboard, list, L"Total", L"Total: ", L" EUR");
    AddBetweenRule(keyboard, list, L"Customer", L"Name: ", L";");
    // The condition: From contains "shop".
    ClickListRow(keyboard, list, CListRulesDlg::kList, 0);
    // Opens row 0, the rule Total, again in the editor that has just created it.
    ClickOnControl(keyboard, list, CListRulesDlg::kEdit);
    CRulesDlg* editor = &list->RuleEditor();
    if (!WaitForShownWindow(keyboard, editor)) return GiveUp(editor);
    ToggleCheck(keyboard, editor, CRulesDlg::kUseConditions, true);
    TypeIntoField(keyboard, editor, CRulesDlg::kConditionText, L"shop");
    ClickOnControl(keyboard, editor, CRulesDlg::kAddCondition);
    // The click is handled on the interface thread, so the new row is awaited before OK; otherwise
    // the dialog could close without the condition.
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(editor, CRulesDlg::kConditionList) == 1; }));
    ClickToClose(keyboard, editor, wxID_OK);
    if (!WaitClosed(editor)) return GiveUp(editor);
    ClickToClose(keyboard, list, wxID_OK);
    if (!WaitClosed(list)) return GiveUp(list);
    // Two columns, each with its rule.
    for (const auto& [caption, row] : {std::pair{std::wstring(L"Amount"), 0L}, {std::wstring(L"Customer"), 1L}}) {
      ClickOnControl(keyboard, &table, BuildTableDlg::kAdd);
      if (!WaitForShownWindow(keyboard, &table.ColumnPrompt())) return GiveUp(&table.ColumnPrompt());
      keyboard.Type(caption);
      keyboard.PressKeySymbol(XK_Return);
      EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&table, BuildTableDlg::kList) == row + 1; }));
      ClickListRow(keyboard, &table, BuildTableDlg::kList, row);
      ClickOnControl(keyboard, &table, BuildTableDlg::kRules);
      if (!WaitForShownWindow(keyboard, list)) return GiveUp(list);
      ClickListRow(keyboard, list, CListRulesDlg::kList, row);
      ClickOnControl(keyboard, list, CListRulesDlg::kChoose);
      // Cell 1 of the column's row stays empty until a rule is chosen, so any text there shows
      // that the choice has arrived.
      EXPECT_TRUE(WaitOnInterface([&] { return ListCellText(&table, BuildTableDlg::kList, row, 1) != L""; }));
    }
    ClickOnControl(keyboard, &table, BuildTableDlg::kBrowse);
    ClickToClose(keyboard, &table, wxID_OK);
  });
  // Runs the dialog's modal loop on this thread while the user thread types; it returns once the
  // dialog is closed.
  ASSERT_EQ(table.DoModal(), kPromptOk);
  tableUser.Join();

  // The files: one per message, holding the total.
  CCreateFiles files(Window());
  // A rule set apart from the table's. The Total added to it below has no condition, which is why
  // both messages later yield a file.
  files.ruleSet = settings.CreateFilesRules.get();
  answers.folder = Utf8ToWide(out.string());
  UserThread filesUser([&](XKeyboard& keyboard) {
    keyboard.Prepare(L"Sum=Total: EUR");
    if (!WaitForShownWindow(keyboard, &files)) return GiveUp(&files);
    ClickOnControl(keyboard, &files, CCreateFiles::kBrowse);
    TypeIntoField(keyboard, &files, CCreateFiles::kTemplate, L"Sum=");
    ClickOnControl(keyboard, &files, CCreateFiles::kRules);
    // This dialog exposes its rule list as a pointer that is null until the list runs, so the
    // pointer is awaited before it is used.
    if (!WaitOnInterface([&] { return files.RunningRuleList() != nullptr; })) return GiveUp(&files);
    CListRulesDlg* list = files.RunningRuleList();
    if (!WaitForShownWindow(keyboard, list)) return GiveUp(list);
    AddBetweenRule(keyboard, list, L"Total", L"Total: ", L" EUR");
    ClickListRow(keyboard, list, CListRulesDlg::kList, 0);
    ClickOnControl(keyboard, list, CListRulesDlg::kChoose);
    // Choosing the rule puts its placeholder behind the typed text: "Sum=" becomes
    // "Sum={%#Total%}".
    EXPECT_TRUE(WaitOnInterface([&] { return ValueOf(&files, CCreateFiles::kTemplate) == L"Sum={%#Total%}"; }));
    ClickToClose(keyboard, &files, wxID_OK);
  });
  ASSERT_EQ(files.DoModal(), kPromptOk);
  filesUser.Join();

  // The project script.
  CScriptDialog script(Window(), App().project.get());
  // The script goes in and out as text: copied into the dialog here and back into the settings
  // after OK.
  script.script = settings.MainScript;
  UserThread scriptUser([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, &script)) return GiveUp(&script);
    // The editor is looked up on the interface thread, then clicked in the middle so that it has
    // the focus before the typing starts.
    const wxPoint point = ScreenCentre(OnInterfaceThread<wxWindow*>([&]() -> wxWindow* { return script.Editor(); }));
    keyboard.Click(point.x, point.y);
    keyboard.Type(L"rate = 2;");
    ClickToClose(keyboard, &script, wxID_OK);
  });
  ASSERT_EQ(script.DoModal(), kPromptOk);
  scriptUser.Join();
  settings.MainScript = script.script;

  // Switches and folders are set directly, and before the save, so that they too travel through
  // the project file.
  settings.BuildTable = 1;
  settings.CreateFiles = 1;
  settings.ReceiveMailFolder = Utf8ToWide(in.string());
  settings.FilteredMailFolder = Utf8ToWide(filtered.string());

  // Saved as a .vdx and opened again.
  answers.file = {true, Utf8ToWide(projectPath.string()), 0};
  Window()->RouteCommand(kCmdSaveAs);
  ASSERT_TRUE(fs::exists(projectPath));
  Window()->NewProject();
  // An empty rule set here proves that the rules found after opening come from the file and not
  // from memory.
  ASSERT_EQ(App().project->SettingsRecord->BuildTableRules->GetCount(), 0);
  Window()->RouteCommand(kCmdFileOpen);
  ASSERT_TRUE(PumpUntil([&] { return App().project->ProjectPath == Utf8ToWide(projectPath.string()); }));
  // Fetched anew, because the reference taken at the start belongs to the project before it was
  // replaced.
  CProjectSettings& opened = *App().project->SettingsRecord;
  ASSERT_EQ(opened.BuildTableRules->GetCount(), 2);
  EXPECT_EQ(opened.BuildTableRules->GetRule(0)->conditions->GetCount(), 1);
  EXPECT_EQ(opened.CreateFilesRules->templateText, L"Sum={%#Total%}");
  // A search instead of an equality, as the typing went into whatever script the project already
  // had.
  EXPECT_NE(opened.MainScript.find(L"rate = 2;"), std::wstring::npos);

  // By the rules above, a.txt gives "12" and "Anna", b.txt gives "99" and "Boris". Only the first
  // sender contains "shop". The files are written straight into the receiving folder, so no mail
  // server is needed.
  for (auto [name, from, body] : {std::tuple{"a.txt", "shop@example.test", "Name: Anna;\r\nTotal: 12 EUR\r\n"},
                                  {"b.txt", "friend@example.test", "Name: Boris;\r\nTotal: 99 EUR\r\n"}})
    WriteFileBytes(in / name,
                   std::string("From: ") + from + "\r\nTo: me@example.test\r\nSubject: Order\r\n\r\n" + body);
  auto* tab = Window()->FilteringTab();
  Window()->RouteCommand(kCmdFilteringTab);
  ASSERT_TRUE(PumpUntil([&] { return tab->StartButton()->IsShownOnScreen(); }));
  wxUIActionSimulator simulator;
  // Five pixels in from the corner puts the pointer on the button and off its edge; the pending
  // move events are then drained before the click.
  simulator.MouseMove(tab->StartButton()->GetScreenRect().GetLeftTop() + wxPoint(5, 5));
  PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
  simulator.MouseClick();
  // Two listed messages are not enough: the job must also have ended before the outputs are read.
  ASSERT_TRUE(PumpUntil([&] { return tab->FilteredList()->GetItemCount() == 2 && !App().mailJobs.IsRunning(); }));
  const std::string builtTable = ReadAll(tablePath);
  EXPECT_NE(builtTable.find("12"), std::string::npos) << builtTable;
  EXPECT_NE(builtTable.find("Anna"), std::string::npos) << builtTable;
  // The sender of b.txt fails the condition on the table's Total, so its 99 must be missing here
  // although it appears among the files.
  EXPECT_EQ(builtTable.find("99"), std::string::npos) << "the condition lets only the shop's mail in: " << builtTable;
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(out)) made.push_back(ReadAll(entry.path()));
  ASSERT_EQ(made.size(), 2u);
  // Directory order is unspecified, so the contents are sorted before they are compared by
  // position.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made[0], "Sum=12");
  EXPECT_EQ(made[1], "Sum=99");
}

}  // namespace
