// The rule list and the rule editor as a user meets them: the texts of both
// languages, rules and conditions defined with the mouse and the keys, and
// what reaches the rule set after OK, Cancel and Choose.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include "support/ui/RuleDialogDriver.h"
#include "foundation/Notifier.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "rules/RuleEditorValues.h"
#include "rules/RuleSetDraft.h"
#include "rules/ui/CListRulesDlg.h"
#include "rules/ui/CRulesDlg.h"
#include "foundation/ui/MainTabPage.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using RuleDialogs = RunningProgramTest;

// A set the test owns, released with its rules at the end.
struct OwnedRuleList {
  RuleSet set;
  // Deletes the rules the set holds at the end, so those that a dialog's OK stored are released
  // too. The set itself goes after this body has run.
  ~OwnedRuleList() {
    for (std::int32_t i = 0; i < set.GetCount(); ++i) DeleteRule(set.GetRule(i));
  }
  // Fills the fields that the list shows in its kind column; conditions can be switched on here
  // while the rule still has none.
  CRule* Add(const std::wstring& name, std::int32_t kind, bool conditions) {
    auto* rule = new CRule;
    rule->name = name;
    rule->findaction = kind;
    rule->usingcompound = conditions ? 1 : 0;
    set.AddRule(rule);
    return rule;
  }
};

// The new condition is handed over to the rule. The returned pointer serves to recognise the same
// object after a dialog has closed. Mind the order of the numbers: field, operator, join.
CompoundRule* AddCondition(CRule& rule, std::int32_t field, std::int32_t op, std::int32_t join,
                           const std::wstring& text) {
  auto* condition = new CompoundRule;
  condition->findtypefield = field;
  condition->findworkfield = op;
  condition->findcond = join;
  condition->findmailtext = text;
  rule.conditions->Add(condition);
  return condition;
}

}  // namespace

// Some words are spelled out and the others are looked up by id: the first would show a wrong
// language file, the second a label connected to the wrong text.
TEST_F(RuleDialogs, BothDialogsShowTheLanguagesTextsUnderTheirIds) {
  struct Language {
    std::wstring file, add, choose, useConditions, kind2, nameColumn;
  } languages[] = {
      {L"russian.xml", L"Добавить", L"Выбрать", L"Использовать условия", L"После заголовка", L"Имя"},
      {L"english.xml", L"Add", L"Choose", L"Use the conditions", L"After a title", L"Name"},
  };
  for (const auto& language : languages) {
    ASSERT_NO_FATAL_FAILURE(Start(language.file));
    const LangWindow list = Section(L"listrules"), rules = Section(L"rules");
    OwnedRuleList owned;
    // Kind 2 with conditions on gives the list entry and the editor page that are checked below.
    CRule* rule = owned.Add(L"Total", 2, true);
    AddCondition(*rule, 2, 0, kJoinAnd, L"invoice");
    CListRulesDlg dialog(Window());
    // The dialog gets the set by pointer before DoModal; the set is declared earlier and so
    // outlives it.
    dialog.SetRuleSet(&owned.set);
    UserThread user([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
      EXPECT_EQ(LabelOf(&dialog, CListRulesDlg::kAdd), language.add);
      EXPECT_EQ(LabelOf(&dialog, CListRulesDlg::kChoose), language.choose);
      for (auto [id, text] : {std::pair{CListRulesDlg::kLabel, kListRulesLabelText},
                              {CListRulesDlg::kEdit, kListRulesEditText},
                              {CListRulesDlg::kDelete, kListRulesDeleteText},
                              {CListRulesDlg::kDeleteAll, kListRulesDeleteAllText}})
        EXPECT_EQ(LabelOf(&dialog, id), list.GetLangText(text)) << id;
      EXPECT_EQ(ListHeader(&dialog, CListRulesDlg::kList, 0), language.nameColumn);
      EXPECT_EQ(ListHeader(&dialog, CListRulesDlg::kList, 1), list.GetLangText(kListRulesKindColumnText));
      EXPECT_EQ(ListCellText(&dialog, CListRulesDlg::kList, 0, 0), L"Total");
      // The kind column puts the conditions flag and the kind around two slashes: usingcompound 1
      // and findaction 2 give 1//2.
      EXPECT_EQ(ListCellText(&dialog, CListRulesDlg::kList, 0, 1), L"1//2");
      SaveScreenArea("rule_list_" + LanguageName(language.file) + ".png", ScreenRect(&dialog));

      // Double-clicking is not needed: select the row and press Edit.
      ClickListRow(keyboard, &dialog, CListRulesDlg::kList, 0);
      ClickOnControl(keyboard, &dialog, CListRulesDlg::kEdit);
      // The editor object can be reached before it is on the screen, so taking its address is
      // fine, but using it has to wait for the line below.
      CRulesDlg* editor = &dialog.RuleEditor();
      if (!WaitForShownWindow(keyboard, editor)) return GiveUp(editor);
      EXPECT_EQ(LabelOf(editor, CRulesDlg::kUseConditions), language.useConditions);
      EXPECT_EQ(LabelOf(editor, CRulesDlg::kNameLabel), rules.GetLangText(kRulesNameLabelText));
      EXPECT_EQ(LabelOf(editor, CRulesDlg::kKindLabel), rules.GetLangText(kRulesKindLabelText));
      EXPECT_EQ(ValueOf(editor, CRulesDlg::kName), L"Total");
      // Entries of the list stand in the order of the kinds, so the selected index is findaction
      // itself.
      EXPECT_EQ(ChoiceSelection(editor, CRulesDlg::kKindList), 2);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([editor] {
                  return wxDynamicCast(editor->FindWindow(CRulesDlg::kKindList), wxChoice)->GetString(2).ToStdWstring();
                }),
                language.kind2);
      EXPECT_EQ(ListHeader(editor, CRulesDlg::kConditionList, 0), rules.GetLangText(kRulesFirstColumnText));
      EXPECT_EQ(ListCellText(editor, CRulesDlg::kConditionList, 0, 0), rules.GetLangText(kRulesFirstJoinText));
      // The field names lie one after another in the language file, so field 2 has the first
      // field's id plus 2.
      EXPECT_EQ(ListCellText(editor, CRulesDlg::kConditionList, 0, 1), rules.GetLangText(kRulesFirstFieldText + 2));
      EXPECT_EQ(ListCellText(editor, CRulesDlg::kConditionList, 0, 3), L"invoice");
      // The condition buttons are explained by tool tips, so the tip is compared here and not a
      // label.
      EXPECT_EQ(OnInterfaceThread<std::wstring>(
                    [editor] { return editor->FindWindow(CRulesDlg::kAddCondition)->GetToolTipText().ToStdWstring(); }),
                rules.GetLangText(kRulesFirstButtonTipText));
      // Kind 2 has no page of its own in the editor.
      EXPECT_FALSE(IsEnabledOnScreen(editor, CRulesDlg::kBefore));
      EXPECT_FALSE(IsEnabledOnScreen(editor, CRulesDlg::kNumbers));
      SaveScreenArea("rule_editor_" + LanguageName(language.file) + ".png", ScreenRect(editor));
      // The line-numbers page, and then the between-texts page.
      PickEntry(keyboard, editor, CRulesDlg::kKindList, 1);
      // The kind decides which page can be used: kind 1 enables the line numbers and kind 0 the
      // texts before and after.
      EXPECT_TRUE(IsEnabledOnScreen(editor, CRulesDlg::kNumbers));
      EXPECT_EQ(LabelOf(editor, CRulesDlg::kNumbersHint), rules.GetLangText(kRulesNumbersHintText));
      SaveScreenArea("rule_editor_lines_" + LanguageName(language.file) + ".png", ScreenRect(editor));
      // The kinds are picked as 1 and then 0. Coming back to 2 would open the titles page, a
      // further modal window that this test does not handle.
      PickEntry(keyboard, editor, CRulesDlg::kKindList, 0);
      EXPECT_TRUE(IsEnabledOnScreen(editor, CRulesDlg::kBefore));
      EXPECT_EQ(LabelOf(editor, CRulesDlg::kBrackets), rules.GetLangText(kRulesBracketsText));
      keyboard.PressKeySymbol(XK_Escape);
      // The next Escape is meant for the list, so the editor has to be gone before it is sent.
      if (!WaitClosed(editor)) return GiveUp(editor);
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), kPromptCancel);
    user.Join();
    // Cancelled twice: the rule is as it was.
    EXPECT_EQ(rule->findaction, 2);
    // The kind was changed on the screen twice, but both windows were left with Escape, so neither
    // the rule nor the set may differ.
    EXPECT_EQ(owned.set.GetCount(), 1);
  }
}

// Defines one rule with texts and a condition and one of the last kind, using one editor for both,
// and checks that they reach the set together with the list's OK.
TEST_F(RuleDialogs, AUserDefinesTwoRulesAndAConditionAndOkStoresThem) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  OwnedRuleList owned;
  CListRulesDlg dialog(Window());
  dialog.SetRuleSet(&owned.set);
  UserThread user([&](XKeyboard& keyboard) {
    // These are the letters of the words typed in this test, in both alphabets, handed over before
    // the typing starts.
    keyboard.Prepare(L"ИтогоTotal:EURinvoiceBody");
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    // One editor object serves both additions, so it has to come up without the values of the rule
    // before it.
    CRulesDlg* editor = &dialog.RuleEditor();

    ClickOnControl(keyboard, &dialog, CListRulesDlg::kAdd);
    if (!WaitForShownWindow(keyboard, editor)) return GiveUp(editor);
    // A new rule starts with an empty name and no conditions.
    EXPECT_EQ(ValueOf(editor, CRulesDlg::kName), L"");
    EXPECT_EQ(ListRows(editor, CRulesDlg::kConditionList), 0);
    EXPECT_FALSE(IsEnabledOnScreen(editor, CRulesDlg::kAddCondition));  // conditions off
    TypeIntoField(keyboard, editor, CRulesDlg::kName, L"Итого");
    TypeIntoField(keyboard, editor, CRulesDlg::kBefore, L"Total:");
    TypeIntoField(keyboard, editor, CRulesDlg::kAfter, L"EUR");
    // The condition controls are off until this box is ticked, so it has to come before the field,
    // the text and the button.
    ToggleCheck(keyboard, editor, CRulesDlg::kUseConditions, true);
    EXPECT_TRUE(IsEnabledOnScreen(editor, CRulesDlg::kAddCondition));
    PickEntry(keyboard, editor, CRulesDlg::kFieldList, 2);
    TypeIntoField(keyboard, editor, CRulesDlg::kConditionText, L"invoice");
    // The button builds a row from what the controls hold at that moment, so field and text are
    // filled in first.
    ClickOnControl(keyboard, editor, CRulesDlg::kAddCondition);
    EXPECT_TRUE(WaitOnInterface([&] {
      auto* list = wxDynamicCast(editor->FindWindow(CRulesDlg::kConditionList), wxListCtrl);
      return list->GetItemCount() == 1;
    }));
    // Entry 2 of the field list was picked: the row shows its name, while the rule stores the
    // number 2, as checked at the end.
    EXPECT_EQ(ListCellText(editor, CRulesDlg::kConditionList, 0, 1), L"Subject");
    ClickToClose(keyboard, editor, wxID_OK);
    if (!WaitClosed(editor)) return GiveUp(editor);
    EXPECT_EQ(ListCellText(&dialog, CListRulesDlg::kList, 0, 0), L"Итого");
    // Conditions on and kind 0, hence 1//0, although the set itself is still empty.
    EXPECT_EQ(ListCellText(&dialog, CListRulesDlg::kList, 0, 1), L"1//0");

    ClickOnControl(keyboard, &dialog, CListRulesDlg::kAdd);
    if (!WaitForShownWindow(keyboard, editor)) return GiveUp(editor);
    TypeIntoField(keyboard, editor, CRulesDlg::kName, L"Body");
    // Straight to the last kind, past the titles page.
    ClickOnControl(keyboard, editor, CRulesDlg::kKindList);
    // The click opens the drop-down part. Escape closes that part, not the editor, and leaves the
    // keys with the list, so End jumps to the last entry at once.
    keyboard.PressKeySymbol(XK_Escape);
    keyboard.PressKeySymbol(XK_End);
    // There are five kinds, 0 to 4. Stepping through them one at a time would pass kind 2 and open
    // the titles page.
    EXPECT_TRUE(WaitOnInterface([&] { return ChoiceSelection(editor, CRulesDlg::kKindList) == 4; }));
    EXPECT_FALSE(IsEnabledOnScreen(editor, CRulesDlg::kBefore));
    ClickToClose(keyboard, editor, wxID_OK);
    if (!WaitClosed(editor)) return GiveUp(editor);
    EXPECT_EQ(ListCellText(&dialog, CListRulesDlg::kList, 1, 1), L"0//4");
    // Until OK the set has nothing.
    EXPECT_EQ(OnInterfaceThread<int>([&] { return owned.set.GetCount(); }), 0);
    // The two editor OKs changed the list on the screen; this one stores both rules in the set.
    ClickToClose(keyboard, &dialog, wxID_OK);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptOk);
  user.Join();
  // chosen tells the two ways of closing apart: both give kPromptOk, but it stays 0 when OK was
  // pressed and not Choose.
  EXPECT_EQ(dialog.chosen, 0);
  // Stops the test if a rule is absent, because both are read by index below.
  ASSERT_EQ(owned.set.GetCount(), 2);
  const CRule& total = *owned.set.GetRule(0);
  EXPECT_EQ(total.name, L"Итого");
  EXPECT_EQ(total.findaction, 0);
  EXPECT_EQ(total.beforetext, L"Total:");
  EXPECT_EQ(total.aftertext, L"EUR");
  EXPECT_EQ(total.usingcompound, 1);
  ASSERT_EQ(total.conditions->GetCount(), 1);
  EXPECT_EQ(total.conditions->GetAt(0)->findtypefield, 2);
  // The operator list was not touched in the editor, so the condition gets its first entry, 0.
  EXPECT_EQ(total.conditions->GetAt(0)->findworkfield, 0);
  EXPECT_EQ(total.conditions->GetAt(0)->findmailtext, L"invoice");
  const CRule& body = *owned.set.GetRule(1);
  EXPECT_EQ(body.name, L"Body");
  EXPECT_EQ(body.findaction, 4);
  // The first rule had conditions on; the flag must not carry over to the second rule from the
  // shared editor.
  EXPECT_EQ(body.usingcompound, 0);
}

// Cancels at two levels: first the editor with an added condition, then the list with a deleted
// rule. Each Cancel has to protect the objects behind its own window.
TEST_F(RuleDialogs, CancelLeavesTheSetAndItsRulesAsTheyWere) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  OwnedRuleList owned;
  CRule* first = owned.Add(L"First", 0, true);
  // Kept to check later that the rule still has this very object and not a copy with the same
  // values.
  CompoundRule* condition = AddCondition(*first, 0, 0, kJoinAnd, L"shop");
  owned.Add(L"Second", 1, false);
  CListRulesDlg dialog(Window());
  dialog.SetRuleSet(&owned.set);
  UserThread user([&](XKeyboard& keyboard) {
    keyboard.Prepare(L"offer");
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    CRulesDlg* editor = &dialog.RuleEditor();
    // A condition added, then the editor cancelled: the rule keeps its one condition.
    ClickListRow(keyboard, &dialog, CListRulesDlg::kList, 0);
    ClickOnControl(keyboard, &dialog, CListRulesDlg::kEdit);
    if (!WaitForShownWindow(keyboard, editor)) return GiveUp(editor);
    TypeIntoField(keyboard, editor, CRulesDlg::kConditionText, L"offer");
    ClickOnControl(keyboard, editor, CRulesDlg::kAddCondition);
    // The editor shows two rows while the rule still has one condition: additions go to the
    // editor's own state first.
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(editor, CRulesDlg::kConditionList) == 2; }));
    ClickToClose(keyboard, editor, wxID_CANCEL);
    if (!WaitClosed(editor)) return GiveUp(editor);
    // Deleted in the list (after Yes), then the list cancelled.
    Home().Notifications().QueueAnswer(kAnswerYes);
    ClickListRow(keyboard, &dialog, CListRulesDlg::kList, 1);
    // Delete works on the selected row, here row 1 with the rule Second, and takes the Yes that
    // was queued before the click.
    ClickOnControl(keyboard, &dialog, CListRulesDlg::kDelete);
    // The row disappears from the list, but the set must still have both rules after the Cancel
    // that follows.
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&dialog, CListRulesDlg::kList) == 1; }));
    ClickToClose(keyboard, &dialog, wxID_CANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptCancel);
  user.Join();
  ASSERT_EQ(owned.set.GetCount(), 2);
  EXPECT_EQ(owned.set.GetRule(0), first);
  ASSERT_EQ(first->conditions->GetCount(), 1);
  // Pointer and count together show that the condition list was left alone, not rebuilt with equal
  // values.
  EXPECT_EQ(first->conditions->GetAt(0), condition);
  EXPECT_EQ(owned.set.GetRule(1)->name, L"Second");
  const auto& boxes = Home().Notifications().Messages();
  // Calling back on an empty vector is undefined, so the test stops here if no question was asked.
  ASSERT_FALSE(boxes.empty());
  // Deleting was the last step that asked anything, so its question is the last message recorded.
  EXPECT_EQ(boxes.back().text, L"Delete the selected rule?");
}

// Runs one dialog object three times, because chosen and chosenName outlast a run and have to be
// set anew by the next.
TEST_F(RuleDialogs, ChooseWithoutARowGivesAnEmptyNameAndALaterOkClearsTheFlag) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  OwnedRuleList owned;
  owned.Add(L"Total", 0, false);
  CListRulesDlg dialog(Window());
  dialog.SetRuleSet(&owned.set);
  UserThread chooser([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    // No row was selected before this click, and the dialog closes all the same.
    ClickOnControl(keyboard, &dialog, CListRulesDlg::kChoose);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptOk);
  chooser.Join();
  // The flag is 1 even though no rule was picked, so a caller has to look at the name too before
  // using the choice.
  EXPECT_EQ(dialog.chosen, 1);
  EXPECT_EQ(dialog.chosenName, L"");

  // A user thread serves one run of DoModal; the one before it has been joined, so two users do
  // not act at the same time.
  UserThread picker([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    ClickListRow(keyboard, &dialog, CListRulesDlg::kList, 0);
    ClickOnControl(keyboard, &dialog, CListRulesDlg::kChoose);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptOk);
  picker.Join();
  // With row 0 selected, the same button gives the name of the rule in that row.
  EXPECT_EQ(dialog.chosenName, L"Total");

  UserThread confirmer([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    ClickToClose(keyboard, &dialog, wxID_OK);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptOk);
  confirmer.Join();
  // The run before left the flag at 1 and the name at Total; plain OK has to reset both, or a
  // caller would act on the old choice.
  EXPECT_EQ(dialog.chosen, 0);
  EXPECT_EQ(dialog.chosenName, L"");
}

TEST_F(RuleDialogs, TheEditorRefusesAnEmptyNameAndStaysOpen) {
  ASSERT_NO_FATAL_FAILURE(Start(L"russian.xml"));
  OwnedRuleList owned;
  CRule* rule = owned.Add(L"Old", 1, false);
  // Kind 1 uses the line numbers, so the field for them is enabled from the start and shows this
  // value.
  rule->numbers = L"2";
  CRulesDlg editor(Window());
  editor.SetRule(rule, 1);
  UserThread user([&](XKeyboard& keyboard) {
    keyboard.Prepare(L"x;5 7New");
    if (!WaitForShownWindow(keyboard, &editor)) return GiveUp(&editor);
    EXPECT_EQ(ValueOf(&editor, CRulesDlg::kNumbers), L"2");
    // An empty text clears the field, which held Old until now.
    TypeIntoField(keyboard, &editor, CRulesDlg::kName, L"");
    // Letters do not go into the line numbers; digits and separators do.
    ClickOnControl(keyboard, &editor, CRulesDlg::kNumbers);
    // End puts the caret after the 2, so the keys add to the value: of x;5 7 the x is dropped, and
    // the field reads 2;5 7.
    keyboard.PressKeySymbol(XK_End);
    keyboard.Type(L"x;5 7");
    EXPECT_TRUE(WaitOnInterface([&] { return ValueOf(&editor, CRulesDlg::kNumbers) == L"2;5 7"; }))
        << WideToUtf8(ValueOf(&editor, CRulesDlg::kNumbers));
    // Counted just before the click, so that one message more can come from this OK and not from
    // an earlier step.
    const std::size_t boxes = Home().Notifications().Count();
    // This OK is expected to be refused, so the step clicks the button without expecting the
    // window to close.
    ClickOnControl(keyboard, &editor, wxID_OK);
    EXPECT_TRUE(WaitOnInterface([&] { return Home().Notifications().Count() == boxes + 1; }));
    EXPECT_TRUE(OnInterfaceThread<bool>([&] { return editor.IsModal(); }));
    EXPECT_EQ(Home().Notifications().Messages().back().text, Section(L"rules").GetLangText(kRulesNoNameText));
    // The refusal comes before anything is stored, so the rule keeps its old name while the editor
    // is open.
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return rule->name; }), L"Old");
    TypeIntoField(keyboard, &editor, CRulesDlg::kName, L"New");
    ClickToClose(keyboard, &editor, wxID_OK);
  });
  EXPECT_EQ(editor.DoModal(), kPromptOk);
  user.Join();
  EXPECT_EQ(rule->name, L"New");
  // The numbers are kept as typed, separators included; the refused first OK did not lose them.
  EXPECT_EQ(rule->numbers, L"2;5 7");
}

// Moves the kind from 0 through 1 to 2, fills in the page that opens, and checks that the rule
// takes the values of kind 2 and none from the page of kind 0.
TEST_F(RuleDialogs, TheTitlesPageOpensForKindTwoAndItsValuesReachTheRule) {
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    ASSERT_NO_FATAL_FAILURE(Start(file));
    const LangWindow rules = Section(L"rules");
    OwnedRuleList owned;
    CRule* rule = owned.Add(L"Total", 0, false);
    // Belongs to the page of kind 0. Other text is typed over it on the screen, so finding it
    // unchanged at the end shows that this page was not stored.
    rule->beforetext = L"keep";
    CRulesDlg editor(Window());
    editor.SetRule(rule, 1);
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"typedTotal:END");
      if (!WaitForShownWindow(keyboard, &editor)) return GiveUp(&editor);
      // The kind goes 0, 1, 2: the second step opens the titles page.
      TypeIntoField(keyboard, &editor, CRulesDlg::kBefore, L"typed");
      PickEntry(keyboard, &editor, CRulesDlg::kKindList, 1);
      ClickOnControl(keyboard, &editor, CRulesDlg::kKindList);
      // Closes the drop-down part that the click opened; the keys stay with the list and the
      // editor stays open.
      keyboard.PressKeySymbol(XK_Escape);
      // One step down goes from kind 1 to kind 2, and that change alone opens the titles page,
      // without a further button.
      keyboard.PressKeySymbol(XK_Down);
      CRuleTitlesDlg* titles = &editor.TitlesPage();
      if (!WaitForShownWindow(keyboard, titles)) return GiveUp(titles);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return titles->GetTitle().ToStdWstring(); }),
                rules.GetLangText(kRulesTitlesCaptionText));
      EXPECT_EQ(LabelOf(titles, 1271), rules.GetLangText(kRulesTitleLabelText));
      EXPECT_EQ(LabelOf(titles, CRuleTitlesDlg::kMultiline), rules.GetLangText(kRulesTitleMultilineText));
      EXPECT_FALSE(IsEnabledOnScreen(titles, CRuleTitlesDlg::kEndText));
      TypeIntoField(keyboard, titles, CRuleTitlesDlg::kTitleName, L"Total");
      TypeIntoField(keyboard, titles, CRuleTitlesDlg::kTitleDelim, L":");
      // The end text is off until several lines are allowed, so the box is ticked before that text
      // is typed.
      ToggleCheck(keyboard, titles, CRuleTitlesDlg::kMultiline, true);
      EXPECT_TRUE(IsEnabledOnScreen(titles, CRuleTitlesDlg::kEndText));
      TypeIntoField(keyboard, titles, CRuleTitlesDlg::kEndText, L"END");
      SaveScreenArea("rule_titles_page_" + LanguageName(file) + ".png", ScreenRect(titles));
      ClickToClose(keyboard, titles, wxID_OK);
      // The editor cannot be clicked while the titles page is modal, so its OK waits until the
      // page is gone.
      if (!WaitClosed(titles)) return GiveUp(titles);
      ClickToClose(keyboard, &editor, wxID_OK);
    });
    EXPECT_EQ(editor.DoModal(), kPromptOk);
    user.Join();
    // The kind is stored along with the titles, so the rule changes from 0 to 2 in the same OK.
    EXPECT_EQ(rule->findaction, 2);
    EXPECT_EQ(rule->titlename, L"Total");
    EXPECT_EQ(rule->titledelim, L":");
    EXPECT_EQ(rule->usingtitlesmultiline, 1);
    EXPECT_EQ(rule->titleendstring, L"END");
    // The between-texts page was typed on, but its kind is not the one taken.
    EXPECT_EQ(rule->beforetext, L"keep");
  }
}

// Selects condition rows with the mouse and then with a key; either way the controls have to show
// the selected row, because Change writes them back to it.
TEST_F(RuleDialogs, TheConditionRowPickedWithTheKeysIsTheOneLoaded) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  OwnedRuleList owned;
  CRule* rule = owned.Add(L"R", 3, true);
  AddCondition(*rule, 0, 0, kJoinAnd, L"shop");
  // Join, field, operator and text all differ from those of the first row, so a control left over
  // from that row would show.
  AddCondition(*rule, 13, 9, kJoinOrNot, L"red green");
  CRulesDlg editor(Window());
  editor.SetRule(rule, 1);
  UserThread user([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, &editor)) return GiveUp(&editor);
    ClickListRow(keyboard, &editor, CRulesDlg::kConditionList, 0);
    // Waits for the first row to load, so that the change seen after the next key comes from that
    // key.
    EXPECT_TRUE(WaitOnInterface([&] { return ValueOf(&editor, CRulesDlg::kConditionText) == L"shop"; }));
    keyboard.PressKeySymbol(XK_Down);
    EXPECT_TRUE(WaitOnInterface([&] { return ValueOf(&editor, CRulesDlg::kConditionText) == L"red green"; }));
    // The entries of the three lists stand in the order of the stored numbers, so the selected
    // index equals the value given to AddCondition.
    EXPECT_EQ(ChoiceSelection(&editor, CRulesDlg::kJoinList), kJoinOrNot);
    EXPECT_EQ(ChoiceSelection(&editor, CRulesDlg::kFieldList), 13);
    EXPECT_EQ(ChoiceSelection(&editor, CRulesDlg::kOperatorList), 9);
    // Changing the loaded row: the second condition tests "no word present".
    PickEntry(keyboard, &editor, CRulesDlg::kOperatorList, 10);
    // Change rewrites the loaded row in place; operator 10 has to appear in row 1 and not in a new
    // row.
    ClickOnControl(keyboard, &editor, CRulesDlg::kChangeCondition);
    EXPECT_TRUE(WaitOnInterface([&] {
      // Operator names are numbered one after another, so operator 10 has the first operator's id
      // plus 10.
      return ListCellText(&editor, CRulesDlg::kConditionList, 1, 2) ==
             Section(L"rules").GetLangText(kRulesFirstOperatorText + 10);
    }));
    // Delete all, answered Yes.
    Home().Notifications().QueueAnswer(kAnswerYes);
    ClickOnControl(keyboard, &editor, CRulesDlg::kDeleteAllConditions);
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&editor, CRulesDlg::kConditionList) == 0; }));
    ClickToClose(keyboard, &editor, wxID_OK);
  });
  EXPECT_EQ(editor.DoModal(), kPromptOk);
  user.Join();
  // Emptying the list leaves the rule with its condition list present and a count of 0, not
  // without one.
  EXPECT_EQ(rule->conditions->GetCount(), 0);
  // Kind 3 was not touched in the editor and has to come through OK unchanged.
  EXPECT_EQ(rule->findaction, 3);
}
