#pragma once
// The rule editor: a rule's name, its kind with the texts and switches of
// that kind (on a page below the kind list, or for the kind after a title in
// a dialog of its own), and its conditions. Everything is edited on a copy
// of the rule's values: the rule changes only when OK finds a name.
#include <memory>

#include "rules/RuleEditorValues.h"
#include "rules/ui/RuleDialogControls.h"
#include "foundation/ui/CPageSwitcher.h"
#include "foundation/ui/PromptDialogBase.h"

class CRule;
class MainTabPage;

class CRuleTitlesDlg : public PromptDialogBase {
 public:
  static constexpr int kTitleName = 1272;
  static constexpr int kTitleDelim = 1274;
  static constexpr int kMultiline = 1267;
  static constexpr int kEndLabel = 1277;
  static constexpr int kEndText = 1278;

  explicit CRuleTitlesDlg(wxWindow* parent) : PromptDialogBase(parent, "258", vellamora::kRuleDialogTemplatesFile) {}
  // Shows the values; on OK they take what was entered. kPromptOk or kPromptCancel.
  int DoModal(vellamora::RuleEditorValues& values);

 private:
  void EnableEnd();
  vellamora::RuleEditorValues* values_ = nullptr;
  bool bound_ = false;
};

class CRulesDlg : public PromptDialogBase {
 public:
  static constexpr int kUseConditions = 1236;
  static constexpr int kJoinList = 1237;
  static constexpr int kFieldList = 1006;
  static constexpr int kOperatorList = 1002;
  static constexpr int kConditionText = 1228;
  static constexpr int kAddCondition = 1244;
  static constexpr int kDeleteCondition = 1245;
  static constexpr int kChangeCondition = 1246;
  static constexpr int kDeleteAllConditions = 1247;
  static constexpr int kConditionList = 1001;
  static constexpr int kKindLabel = 1232;
  static constexpr int kKindList = 1233;
  static constexpr int kNameLabel = 1242;
  static constexpr int kName = 1241;
  // Between-texts page (template 234).
  static constexpr int kBeforeLabel = 1101;
  static constexpr int kBefore = 1100;
  static constexpr int kAfterLabel = 1102;
  static constexpr int kAfter = 1103;
  static constexpr int kBrackets = 1226;
  // Line-numbers page (template 235).
  static constexpr int kNumbersLabel = 1221;
  static constexpr int kNumbers = 1222;
  static constexpr int kWholeLines = 1225;
  static constexpr int kRestrictionLabel = 1224;
  static constexpr int kRestriction = 1108;
  static constexpr int kNumbersHint = 1231;

  explicit CRulesDlg(wxWindow* parent);
  ~CRulesDlg() override;

  // The rule to edit and the mode: 1 for an existing rule, 0 for a new one.
  // Without a rule the editor edits a new rule of its own.
  void SetRule(CRule* rule, int mode);
  CRule* GetRule() const { return rule_; }
  // kPromptOk when the rule was stored, else kPromptCancel.
  int DoModal();

  // The rule belongs to the database rules; the editor offers the same pages either way.
  bool databaseMode = false;

  // The page of kind 0 or 1, for those who look at it (null before the first run).
  MainTabPage* Page(int kind) const { return pages_.Page(kind); }
  CRuleTitlesDlg& TitlesPage() { return titles_; }

 private:
  void Prepare();
  void ShowValues();
  void ReadValues();
  void ShowKindPage(int kind);
  void EnableConditions();
  vellamora::RuleEditorValues ConditionInEditor() const;
  CompoundRule EditedCondition() const;
  void ShowConditionRow(long row);
  void OnKindChanged();
  void OnAddCondition();
  void OnDeleteCondition();
  void OnChangeCondition();
  void OnDeleteAllConditions();
  void OnConditionSelected(long row);
  void OnOk();

  CRule* rule_ = nullptr;
  CRule* ownRule_ = nullptr;
  int mode_ = 0;
  vellamora::RuleEditorValues values_;
  CPageSwitcher pages_;
  // Child windows of the editor, which releases them.
  MainTabPage* betweenPage_ = nullptr;
  MainTabPage* linesPage_ = nullptr;
  CRuleTitlesDlg titles_;
  bool prepared_ = false;
};
