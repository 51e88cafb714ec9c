#pragma once
// The rule list: the rules of one set, to add, edit, delete or choose one.
// The dialog edits a working copy of the set; OK and Choose put the edits
// into the set, Cancel leaves the set exactly as it was.
#include <memory>
#include <string>

#include "rules/ui/CRulesDlg.h"
#include "foundation/ui/PromptDialogBase.h"

class RuleSet;
namespace vellamora {
class RuleSetDraft;
}

class CListRulesDlg : public PromptDialogBase {
 public:
  static constexpr int kLabel = 1243;
  static constexpr int kList = 1001;
  static constexpr int kAdd = 1007;
  static constexpr int kEdit = 1009;
  static constexpr int kDelete = 1008;
  static constexpr int kDeleteAll = 1010;
  static constexpr int kChoose = 3;

  explicit CListRulesDlg(wxWindow* parent);
  ~CListRulesDlg() override;

  // The set to edit (the dialog's own empty set until one is given).
  void SetRuleSet(RuleSet* rules) { rules_ = rules; }
  RuleSet* GetRuleSet() const { return rules_; }
  // kPromptOk after OK or Choose, else kPromptCancel.
  int DoModal();

  CRulesDlg& RuleEditor() { return editor_; }

  // Set by Choose: the chosen flag and the selected rule's name (empty without a selection).
  int chosen = 0;
  std::wstring chosenName;
  // Set by the database dialog for its rules; handed on to the rule editor.
  bool databaseMode = false;

 private:
  void Prepare();
  void FillList();
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnDeleteAll();
  void OnChoose();

  std::unique_ptr<RuleSet> ownRules_;
  RuleSet* rules_;
  std::unique_ptr<vellamora::RuleSetDraft> draft_;
  CRulesDlg editor_;
  bool prepared_ = false;
};
