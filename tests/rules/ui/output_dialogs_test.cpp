// The dialogs that configure the outputs of filtering and the project
// script, driven by a user: texts in both languages, what they load, and
// what reaches the project's objects after OK, and nothing after Cancel.
#include <gtest/gtest.h>

#include "support/ui/RuleDialogDriver.h"
#include "support/datasource/OdbcTestSources.h"
#include "datasource/DbTableDef.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/FileDialogs.h"
#include "foundation/Notifier.h"
#include "project/CRule.h"
#include "project/CTable.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "rules/BuildTableColumns.h"
#include "rules/DatabaseRuleSource.h"
#include "rules/FileCreationFields.h"
#include "rules/RuleSetDraft.h"
#include "rules/ui/BuildTableDlg.h"
#include "rules/ui/CCreateFiles.h"
#include "editors/ui/CScriptDialog.h"
#include "rules/ui/DataBaseAddRule.h"
#include "support/peers/DbServers.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using OutputDialogs = RunningProgramTest;

// The file and folder dialogs answered as a user would answer them.
class AnsweredFileDialogs : public FileDialogs {
 public:
  // The initializer reads the installed dialogs before the body replaces them; the other way
  // round, previous_ would hold this object itself.
  AnsweredFileDialogs() : previous_(GetFileDialogs()) { InstallFileDialogs(this); }
  // Puts the earlier dialogs back, so an instance has to end its life before whatever it replaced.
  // In the loops below it lives for one pass.
  ~AnsweredFileDialogs() override { InstallFileDialogs(previous_); }
  // Opens no window: the request is kept for the checks and the prepared answer goes back at once,
  // so a click on a browse button needs no further user step.
  FileDialogAnswer ChooseFile(const FileDialogRequest& request) override {
    lastRequest = request;
    return file;
  }
  // An empty optional stands for a folder choice the user cancelled. The title is kept so that a
  // test can compare it later.
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring& title) override {
    lastTitle = title;
    return folder;
  }
  FileDialogAnswer file;
  std::optional<std::wstring> folder;
  FileDialogRequest lastRequest;
  std::wstring lastTitle;

 private:
  // Borrowed, not owned: the destructor installs it again and does not delete it.
  FileDialogs* previous_;
};

// Holds the rules that a dialog is given by pointer. It has to outlive the dialog, so the tests
// declare it first and C++ destroys it last.
struct OwnedRules {
  RuleSet set;
  // Deletes what the set holds at the end, not what Add created, so rules that a dialog brought in
  // or took out are counted as they then stand. The member set is destroyed after this body and
  // can still be walked here.
  ~OwnedRules() {
    for (std::int32_t i = 0; i < set.GetCount(); ++i) DeleteRule(set.GetRule(i));
  }
  // The pointer stays the set's: callers use it to look at the rule afterwards and must not delete
  // it.
  CRule* Add(const std::wstring& name) {
    auto* rule = new CRule;
    rule->name = name;
    set.AddRule(rule);
    return rule;
  }
};

// Reads the table back as pairs of column name and rule name, which compare with one vector in a
// single check.
std::vector<BuildTableRow> Rows(const CTable& table) { return LoadBuildTableRows(table); }

// Chooses the rule list's row with a click and presses Choose (the list may
// be gone afterwards: the caller waits for what the choice does).
void ChooseRule(XKeyboard& keyboard, CListRulesDlg* list, long row) {
  if (!WaitForShownWindow(keyboard, list)) return GiveUp(list);
  ClickListRow(keyboard, list, CListRulesDlg::kList, row);
  ClickOnControl(keyboard, list, CListRulesDlg::kChoose);
}

}  // namespace

// Adds two columns, gives the second a rule and moves it up, so the stored order, the names and
// the rule links after OK can each be told apart from the order in which they were typed.
TEST_F(OutputDialogs, TheTableDialogEditsColumnsAndRulesAndOkStoresThem) {
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    ASSERT_NO_FATAL_FAILURE(Start(file));
    const LangWindow texts = Section(L"currentproperties");
    AnsweredFileDialogs answers;
    // Prepared before the user thread starts, so the click on kBrowse finds its answer waiting.
    answers.file = {true, L"/data/out/table.xls", 1};
    OwnedRules rules;
    // Total goes in first and therefore stands in row 0 of the rule list, the row picked below.
    // Date is there so that the choice is between two rules.
    CRule* total = rules.Add(L"Total");
    rules.Add(L"Date");
    CTable columns;
    TableBuildSettings settings;
    // A name that differs from the answer above shows both that the old value is loaded and that
    // the chosen one replaces it.
    settings.SaveToTableName = L"/data/old.txt";
    BuildTableDlg dialog(Window());
    // The dialog works on the test's own objects through these pointers. They are set before
    // DoModal and point to locals declared earlier, which outlive the dialog.
    dialog.buildSettings = &settings;
    dialog.columnTable = &columns;
    dialog.ruleSet = &rules.set;
    // DoModal further down blocks this thread in its event loop, so the user has to be started
    // first and act from a thread of its own.
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"Сумма");
      if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
      // wxWidgets windows belong to the interface thread, so the user thread has the title read
      // there and gets back a plain string.
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog.GetTitle().ToStdWstring(); }),
                texts.GetLangText(kBuildTableCaptionText));
      // clang-format off
      for (auto [id, text] : {std::pair{BuildTableDlg::kLabel, kBuildTableLabelText}, {BuildTableDlg::kAdd, kBuildTableAddText},
                              {BuildTableDlg::kEdit, kBuildTableEditText}, {BuildTableDlg::kDelete, kBuildTableDeleteText},
                              {BuildTableDlg::kClear, kBuildTableClearText}, {BuildTableDlg::kDown, kBuildTableDownText},
                              {BuildTableDlg::kUp, kBuildTableUpText}, {BuildTableDlg::kFileLabel, kBuildTableFileLabelText},
                              // clang-format on
                              {BuildTableDlg::kRules, kBuildTableRulesText}}) {
        EXPECT_EQ(LabelOf(&dialog, id), texts.GetLangText(text)) << id;
        // Label and expected text could agree on the word EMPTY, and the equality above would then
        // pass; this check rules that out.
        EXPECT_NE(LabelOf(&dialog, id), L"EMPTY") << id;
      }
      EXPECT_EQ(ListHeader(&dialog, BuildTableDlg::kList, 1), texts.GetLangText(kBuildTableRuleColumnText));
      EXPECT_EQ(ValueOf(&dialog, BuildTableDlg::kFile), L"/data/old.txt");
      // A column confirmed with the prompt's default takes the interface language's name for a new one.
      ClickOnControl(keyboard, &dialog, BuildTableDlg::kAdd);
      // The prompt is a window of its own. Keys sent before it is shown would go to the dialog
      // behind it.
      if (!WaitForShownWindow(keyboard, &dialog.ColumnPrompt())) return GiveUp(&dialog.ColumnPrompt());
      keyboard.PressKeySymbol(XK_Return);
      // The key is handled later on the interface thread, so the row count is waited for instead
      // of being read once.
      EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&dialog, BuildTableDlg::kList) == 1; }));
      ClickOnControl(keyboard, &dialog, BuildTableDlg::kAdd);
      if (!WaitForShownWindow(keyboard, &dialog.ColumnPrompt())) return GiveUp(&dialog.ColumnPrompt());
      // Nothing is cleared first, yet the cell is expected to hold exactly this word: typing has
      // to replace the prompt's default, not extend it.
      keyboard.Type(L"Сумма");
      keyboard.PressKeySymbol(XK_Return);
      EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&dialog, BuildTableDlg::kList) == 2; }));
      EXPECT_EQ(ListCellText(&dialog, BuildTableDlg::kList, 1, 0), L"Сумма");
      // The second column gets the rule Total, chosen in the rule list.
      ClickListRow(keyboard, &dialog, BuildTableDlg::kList, 1);
      // The rule goes to the row selected at that moment, which is why row 1 is clicked before the
      // rule list opens.
      ClickOnControl(keyboard, &dialog, BuildTableDlg::kRules);
      ChooseRule(keyboard, &dialog.RuleList(), 0);
      // This wait covers two things, the rule list closing and the name arriving in the second
      // cell of row 1.
      EXPECT_TRUE(WaitOnInterface([&] { return ListCellText(&dialog, BuildTableDlg::kList, 1, 1) == L"Total"; }));
      // Moved up, it keeps its rule.
      ClickOnControl(keyboard, &dialog, BuildTableDlg::kUp);
      // No row is clicked after the rule was chosen, so Up relies on row 1 still being selected.
      // The rows go from default name, Сумма to Сумма, default name.
      EXPECT_TRUE(WaitOnInterface([&] { return ListCellText(&dialog, BuildTableDlg::kList, 0, 0) == L"Сумма"; }));
      EXPECT_EQ(ListCellText(&dialog, BuildTableDlg::kList, 0, 1), L"Total");
      ClickOnControl(keyboard, &dialog, BuildTableDlg::kBrowse);
      EXPECT_TRUE(WaitOnInterface([&] { return ValueOf(&dialog, BuildTableDlg::kFile) == L"/data/out/table.xls"; }));
      // The language is part of the picture's name, so the second pass does not overwrite the
      // picture of the first.
      SaveScreenArea("table_dialog_" + LanguageName(file) + ".png", ScreenRect(&dialog));
      // Until OK the objects are untouched.
      EXPECT_EQ(OnInterfaceThread<int>([&] { return columns.GetRowCount(); }), 0);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return total->column; }), L"");
      // Ends the modal loop. Until this click is handled, DoModal below does not return and the
      // checks after it are not reached.
      ClickToClose(keyboard, &dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.DoModal(), kPromptOk);
    // The joined thread makes no more checks or clicks, so from here on the objects can be read
    // directly.
    user.Join();
    EXPECT_EQ(Rows(columns),
              (std::vector<BuildTableRow>{{L"Сумма", L"Total"}, {texts.GetLangText(kBuildTableNewColumnText), L""}}));
    // The check above accepts whatever word the language file gives, so the two words are spelled
    // out here.
    EXPECT_EQ(texts.GetLangText(kBuildTableNewColumnText), LanguageName(file) == "english" ? L"new" : L"новая");
    // This list holds rule names in column order, not column names: Total for Сумма, and an empty
    // entry for the column without a rule.
    EXPECT_EQ(settings.columns, (std::vector<std::wstring>{L"Total", L""}));
    EXPECT_EQ(settings.SaveToTableName, L"/data/out/table.xls");
    EXPECT_EQ(answers.lastRequest.title, texts.GetLangText(kBuildTableBrowseTitleText));
    // No table was chosen before: the chooser starts in the home folder, not in the program's.
    EXPECT_EQ(answers.lastRequest.initialFolder, Utf8ToWide((Home().Root() / "home").string()));
    // Stops the test here if the count differs, because the next line reads the entry at index 1.
    ASSERT_EQ(answers.lastRequest.filters.size(), 2u);
    EXPECT_EQ(answers.lastRequest.filters[1].pattern, L"*.xls");
    // The set still holds the very object added at the start, so the next check can read the rule
    // through the old pointer.
    EXPECT_EQ(rules.set.GetRule(0), total);
    // The link is stored in both directions: the table row names the rule, and the rule names its
    // column.
    EXPECT_EQ(total->column, L"Сумма");
  }
}

// Makes one edit of several kinds, renaming, deleting the rules, clearing the rows and typing a
// path, and then expects Cancel to drop them together.
TEST_F(OutputDialogs, CancellingTheTableDialogDropsColumnsFileAndRuleEdits) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  OwnedRules rules;
  CRule* total = rules.Add(L"Total");
  CTable columns;
  TableBuildSettings settings;
  // Starts from one column with a rule and one without, stored before the dialog opens, so there
  // is something for a wrong Cancel to lose.
  StoreBuildTable({{L"Sum", L"Total"}, {L"Date", L""}}, L"/data/t.txt", columns, settings);
  BuildTableDlg dialog(Window());
  dialog.buildSettings = &settings;
  dialog.columnTable = &columns;
  dialog.ruleSet = &rules.set;
  UserThread user([&](XKeyboard& keyboard) {
    keyboard.Prepare(L"Renamed");
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    EXPECT_EQ(ListCellText(&dialog, BuildTableDlg::kList, 0, 1), L"Total");
    // Renamed, the column keeps its rule.
    ClickListRow(keyboard, &dialog, BuildTableDlg::kList, 0);
    ClickOnControl(keyboard, &dialog, BuildTableDlg::kEdit);
    if (!WaitForShownWindow(keyboard, &dialog.ColumnPrompt())) return GiveUp(&dialog.ColumnPrompt());
    keyboard.Type(L"Renamed");
    keyboard.PressKeySymbol(XK_Return);
    EXPECT_TRUE(WaitOnInterface([&] { return ListCellText(&dialog, BuildTableDlg::kList, 0, 0) == L"Renamed"; }));
    EXPECT_EQ(ListCellText(&dialog, BuildTableDlg::kList, 0, 1), L"Total");
    // Down on the last row changes nothing.
    ClickListRow(keyboard, &dialog, BuildTableDlg::kList, 1);
    // Row 1 is the last of two rows. That nothing moved is seen further down, where row 1 still
    // reads Date.
    ClickOnControl(keyboard, &dialog, BuildTableDlg::kDown);
    // All rules deleted in the rule list, confirmed there with OK.
    Home().Notifications().QueueAnswer(kAnswerYes);
    ClickOnControl(keyboard, &dialog, BuildTableDlg::kRules);
    CListRulesDlg* list = &dialog.RuleList();
    if (!WaitForShownWindow(keyboard, list)) return GiveUp(list);
    // Deleting asks first; the Yes queued above answers it, so there is no box to click.
    ClickOnControl(keyboard, list, CListRulesDlg::kDeleteAll);
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(list, CListRulesDlg::kList) == 0; }));
    // This OK confirms the deletion in the rule list alone. The table dialog is cancelled later,
    // and the rule set must then still have its rule.
    ClickToClose(keyboard, list, wxID_OK);
    // While the list is open it is the modal window, so the next click on the table dialog has to
    // wait until it is gone.
    if (!WaitClosed(list)) return GiveUp(list);
    // Checks two earlier steps at once: Down left Date in row 1, and deleting the rules removed no
    // column.
    EXPECT_EQ(ListCellText(&dialog, BuildTableDlg::kList, 1, 0), L"Date");
    // Cleared, after Yes.
    Home().Notifications().QueueAnswer(kAnswerYes);
    ClickOnControl(keyboard, &dialog, BuildTableDlg::kClear);
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&dialog, BuildTableDlg::kList) == 0; }));
    TypeIntoField(keyboard, &dialog, BuildTableDlg::kFile, L"Renamed");
    ClickToClose(keyboard, &dialog, wxID_CANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptCancel);
  user.Join();
  EXPECT_EQ(Rows(columns), (std::vector<BuildTableRow>{{L"Sum", L"Total"}, {L"Date", L""}}));
  EXPECT_EQ(settings.SaveToTableName, L"/data/t.txt");
  ASSERT_EQ(rules.set.GetCount(), 1);
  // The pointer is compared, not the name: the set keeps its own rule object and not an equal
  // copy, although the rule list was closed with OK.
  EXPECT_EQ(rules.set.GetRule(0), total);
}

// Follows one template through the dialog: loaded, extended in the middle by a rule field, and
// stored together with a new path and a changed check box.
TEST_F(OutputDialogs, TheFileDialogPutsARuleFieldAtTheCaretAndStoresOnOk) {
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    ASSERT_NO_FATAL_FAILURE(Start(file));
    const LangWindow texts = Section(L"createfiles");
    AnsweredFileDialogs answers;
    OwnedRules rules;
    rules.Add(L"Subject");
    // Stored with \r\n, while the text field works with a single \n; the checks below follow the
    // line break in both directions.
    rules.set.templateText = L"abcdef\r\nline two";
    rules.set.outputPathPattern = L"/data/old/file*.dat";
    // Starts ticked, so that unticking it below leaves a visible change after OK.
    rules.set.deleteOldFiles = 1;
    CCreateFiles dialog(Window());
    dialog.ruleSet = &rules.set;
    UserThread user([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
      // The window title is what LoadWindowTexts returns for the section, not one of its numbered
      // texts, so it is fetched separately from the labels below.
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog.GetTitle().ToStdWstring(); }),
                OnInterfaceThread<std::wstring>([] {
                  LangWindow section;
                  return section.LoadWindowTexts(L"createfiles", RunningProgramTest::App().currentLanguage,
                                                 RunningProgramTest::App().defaultLanguage);
                }));
      for (auto [id, text] : {std::pair{CCreateFiles::kPathLabel, kCreateFilesPathLabelText},
                              {CCreateFiles::kTemplateLabel, kCreateFilesTemplateLabelText},
                              {CCreateFiles::kRules, kCreateFilesRulesText},
                              {CCreateFiles::kDeleteOld, kCreateFilesDeleteOldText}})
        EXPECT_EQ(LabelOf(&dialog, id), texts.GetLangText(text)) << id;
      EXPECT_EQ(ValueOf(&dialog, CCreateFiles::kPath), L"/data/old/file*.dat");
      EXPECT_EQ(ValueOf(&dialog, CCreateFiles::kTemplate), L"abcdef\nline two");
      // A cancelled folder choice keeps the path; a chosen one puts the pattern in it.
      ClickOnControl(keyboard, &dialog, CCreateFiles::kBrowse);
      // answers.folder is still empty at this point, which counts as cancelled. No change is
      // expected, so there is nothing to wait for.
      EXPECT_EQ(ValueOf(&dialog, CCreateFiles::kPath), L"/data/old/file*.dat");
      // Set between the two clicks, so that the same button is first cancelled and then answered.
      answers.folder = L"/data/out";
      ClickOnControl(keyboard, &dialog, CCreateFiles::kBrowse);
      EXPECT_TRUE(WaitOnInterface([&] { return ValueOf(&dialog, CCreateFiles::kPath) == L"/data/out/file*.dat"; }));
      // The caret after the third character of the first line.
      ClickOnControl(keyboard, &dialog, CCreateFiles::kTemplate);
      // The click above leaves the caret wherever the pointer hit. The text has two lines, so two
      // steps up surely reach the first, Home goes to its start, and three steps right end between
      // c and d.
      keyboard.PressKeySymbol(XK_Up);
      keyboard.PressKeySymbol(XK_Up);
      keyboard.PressKeySymbol(XK_Home);
      for (int i = 0; i < 3; ++i) keyboard.PressKeySymbol(XK_Right);
      // The field is inserted at the caret, so the position is confirmed before anything else is
      // clicked.
      EXPECT_TRUE(WaitOnInterface(
          [&] { return FindControl<wxTextCtrl>(&dialog, CCreateFiles::kTemplate)->GetInsertionPoint() == 3; }));
      // From here on the clicks go to other controls, so the insertion has to use the caret's
      // place although the user has left the text field.
      ToggleCheck(keyboard, &dialog, CCreateFiles::kDeleteOld, false);
      ClickOnControl(keyboard, &dialog, CCreateFiles::kRules);
      // The rule list is reached through a pointer that can be null, so it is polled before it is
      // used.
      if (!WaitOnInterface([&] { return dialog.RunningRuleList() != nullptr; })) return GiveUp(&dialog);
      ChooseRule(keyboard, dialog.RunningRuleList(), 0);
      // The chosen name is wrapped in {%# and %} and put at position 3: abcdef becomes
      // abc{%#Subject%}def, and the second line stays as it was.
      EXPECT_TRUE(WaitOnInterface([&] {
        return ValueOf(&dialog, CCreateFiles::kTemplate) == L"abc{%#Subject%}def\nline two";
      })) << WideToUtf8(ValueOf(&dialog, CCreateFiles::kTemplate));
      SaveScreenArea("file_creation_dialog_" + LanguageName(file) + ".png", ScreenRect(&dialog));
      ClickToClose(keyboard, &dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.DoModal(), kPromptOk);
    user.Join();
    EXPECT_EQ(answers.lastTitle, texts.GetLangText(kCreateFilesPathLabelText));
    EXPECT_EQ(rules.set.outputPathPattern, L"/data/out/file*.dat");
    // On the way back the \n becomes \r\n again, so the stored template differs from the loaded
    // one by the inserted field alone.
    EXPECT_EQ(rules.set.templateText, L"abc{%#Subject%}def\r\nline two");
    EXPECT_EQ(rules.set.deleteOldFiles, 0);
  }
}

// A new rule is confirmed in the editor and chosen in the list, and its field stands in the
// template; cancelling the outermost dialog must still undo it.
TEST_F(OutputDialogs, CancellingTheFileDialogKeepsTemplatePathAndRules) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  OwnedRules rules;
  rules.Add(L"Subject");
  rules.set.templateText = L"abcdef";
  rules.set.outputPathPattern = L"/data/file*.dat";
  CCreateFiles dialog(Window());
  dialog.ruleSet = &rules.set;
  UserThread user([&](XKeyboard& keyboard) {
    keyboard.Prepare(L"Extra");
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    ClickOnControl(keyboard, &dialog, CCreateFiles::kRules);
    if (!WaitOnInterface([&] { return dialog.RunningRuleList() != nullptr; })) return GiveUp(&dialog);
    CListRulesDlg* list = dialog.RunningRuleList();
    // A pointer to the list does not yet mean that it is on the screen, hence a second wait.
    if (!WaitForShownWindow(keyboard, list)) return GiveUp(list);
    ClickOnControl(keyboard, list, CListRulesDlg::kAdd);
    if (!WaitForShownWindow(keyboard, &list->RuleEditor())) return GiveUp(&list->RuleEditor());
    TypeIntoField(keyboard, &list->RuleEditor(), CRulesDlg::kName, L"Extra");
    ClickToClose(keyboard, &list->RuleEditor(), wxID_OK);
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(list, CListRulesDlg::kList) == 2; }));
    // Row 0 is Subject, so the rule just added is row 1.
    ClickListRow(keyboard, list, CListRulesDlg::kList, 1);
    ClickOnControl(keyboard, list, CListRulesDlg::kChoose);
    // The template was not clicked, so the caret is at its start and the field comes before
    // abcdef.
    EXPECT_TRUE(WaitOnInterface([&] { return ValueOf(&dialog, CCreateFiles::kTemplate) == L"{%#Extra%}abcdef"; }));
    ClickToClose(keyboard, &dialog, wxID_CANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptCancel);
  user.Join();
  EXPECT_EQ(rules.set.templateText, L"abcdef");
  EXPECT_EQ(rules.set.outputPathPattern, L"/data/file*.dat");
  // Extra was accepted by two inner windows, but the set changes with the outer dialog's OK, which
  // was not pressed.
  EXPECT_EQ(rules.set.GetCount(), 1);
}

// Opens the same dialog object twice, first to store a script with OK, then to load that script,
// change it and cancel.
TEST_F(OutputDialogs, TheScriptEditorHandsBackWhatWasTypedOnlyOnOk) {
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    ASSERT_NO_FATAL_FAILURE(Start(file));
    CScriptDialog dialog(Window(), App().project.get());
    dialog.script = L"";
    UserThread user([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
      ExtEdit* editor = OnInterfaceThread<ExtEdit*>([&] { return dialog.Editor(); });
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(OnInterfaceThread<int>([&] { return editor->GetId(); }), ExtEdit::kControlId);
      // An empty script appears in the editor as one line end; the same closing \r\n follows the
      // last typed line below.
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return editor->GetText(); }), L"\r\n");
      const wxRect inside = OnInterfaceThread<wxRect>([&] { return editor->GetRect(); });
      const wxSize client = OnInterfaceThread<wxSize>([&] { return dialog.GetClientSize(); });
      EXPECT_EQ(inside.x, CScriptDialog::kSideMargin);
      EXPECT_EQ(inside.y, CScriptDialog::kTopMargin);
      // The editor fills the client area's width between two equal margins, so one margin on
      // either side is taken off.
      EXPECT_EQ(inside.width, client.x - 2 * CScriptDialog::kSideMargin);
      EXPECT_EQ(LabelOf(&dialog, wxID_CANCEL), file == L"russian.xml" ? L"Отмена" : L"Cancel");
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog.GetTitle().ToStdWstring(); }),
                file == L"russian.xml" ? L"Главный скрипт" : L"Main script");
      // Enter and Tab go into the script, not to the dialog's buttons.
      const wxPoint point = ScreenCentre(editor);
      keyboard.Click(point.x, point.y);
      keyboard.Type(L"x = getcurs(1);");
      keyboard.PressKeySymbol(XK_Return);
      keyboard.Type(L"y = x;");
      EXPECT_TRUE(WaitOnInterface([&] { return editor->GetText() == L"x = getcurs(1);\r\ny = x;\r\n"; }))
          << WideToUtf8(OnInterfaceThread<std::wstring>([&] { return editor->GetText(); }));
      // Return has been typed by now; had it pressed the default button, the dialog would no
      // longer be modal.
      EXPECT_TRUE(OnInterfaceThread<bool>([&] { return dialog.IsModal(); }));
      SaveScreenArea("script_editor_" + LanguageName(file) + ".png", ScreenRect(&dialog));
      ClickToClose(keyboard, &dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.DoModal(), kPromptOk);
    user.Join();
    EXPECT_EQ(dialog.script, L"x = getcurs(1);\r\ny = x;\r\n");
    // The project was handed to the dialog, but OK gives the text back in dialog.script and leaves
    // this field at 0.
    EXPECT_EQ(App().project->Saved, 0);

    // Cancel keeps the script as it was given.
    UserThread canceller([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
      ExtEdit* editor = OnInterfaceThread<ExtEdit*>([&] { return dialog.Editor(); });
      // The stored script already ends in \r\n and is shown without a second one, so loading adds
      // no line.
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return editor->GetText(); }), L"x = getcurs(1);\r\ny = x;\r\n");
      const wxPoint point = ScreenCentre(editor);
      keyboard.Click(point.x, point.y);
      keyboard.Type(L"lost");
      ClickToClose(keyboard, &dialog, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), kPromptCancel);
    canceller.Join();
    EXPECT_EQ(dialog.script, L"x = getcurs(1);\r\ny = x;\r\n");
  }
}

TEST_F(OutputDialogs, TheScriptEditorColoursBuiltinFunctionsAsExtraWords) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  CScriptDialog dialog(Window());
  // Opens the editor with the line; the same line is passed straight to the highlighter below, so
  // nothing has to be typed.
  dialog.script = L"if (x > 1) y = getcurs(2);";
  UserThread user([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    // Styles are computed on the interface thread and returned as a vector of their own, one entry
    // for a character, which the checks can read here.
    const auto styles = OnInterfaceThread<std::vector<TextStyle>>([&] {
      const SyntaxHighlighter& highlighter = dialog.Editor()->Model().Highlighter();
      LineState state = 0;
      std::vector<TextStyle> result;
      highlighter.StyleLine(L"if (x > 1) y = getcurs(2);", state, result);
      return result;
    });
    const std::uint32_t extraColour = OnInterfaceThread<std::uint32_t>(
        [&] { return dialog.Editor()->Model().Highlighter().ColourOf(TextStyle::ExtraWord); });
    // Guards the indexes below: the text before getcurs is 15 characters long, so the last entry
    // read is number 15.
    ASSERT_GE(styles.size(), 20u);
    EXPECT_EQ(styles[0], TextStyle::Keyword);                                          // if
    EXPECT_EQ(styles[std::wstring(L"if (x > 1) y = ").size()], TextStyle::ExtraWord);  // getcurs
    EXPECT_EQ(extraColour, 0xFF0080u);
    // Escape counts as Cancel, which is the result DoModal is expected to give below.
    keyboard.PressKeySymbol(XK_Escape);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptCancel);
  user.Join();
}
