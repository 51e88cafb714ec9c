#pragma once
// How filtering builds a table from received mail: the table's columns, the
// rule that fills each one, and the file the table is saved to. It works on
// the objects its opener hands it and changes them only on OK; rule edits
// made through the rule list wait for that OK too.
#include <memory>
#include <vector>

#include "rules/BuildTableColumns.h"
#include "rules/ui/CListRulesDlg.h"
#include "foundation/ui/PromptDialogBase.h"
#include "foundation/ui/PromptDlg.h"

class CTable;
class RuleSet;
class TableBuildSettings;

class BuildTableDlg : public PromptDialogBase {
 public:
  static constexpr int kLabel = 1080;
  static constexpr int kList = 1001;
  static constexpr int kAdd = 1081;
  static constexpr int kEdit = 1083;
  static constexpr int kDelete = 1082;
  static constexpr int kClear = 1089;
  static constexpr int kDown = 1086;
  static constexpr int kUp = 1085;
  static constexpr int kFileLabel = 1275;
  static constexpr int kFile = 1274;
  static constexpr int kRules = 1090;
  static constexpr int kBrowse = 1007;

  explicit BuildTableDlg(wxWindow* parent);
  ~BuildTableDlg() override;

  // kPromptOk when the objects took the dialog's values.
  int DoModal();

  CListRulesDlg& RuleList() { return *ruleList_; }
  PromptDlg& ColumnPrompt() { return prompt_; }

  // The objects edited; the dialog's own empty ones until the opener gives the project's.
  TableBuildSettings* buildSettings;
  CTable* columnTable;
  RuleSet* ruleSet;

 private:
  void Prepare();
  void FillList();
  long Selected() const;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnClear();
  void OnMove(bool down);
  void OnRules();
  void OnBrowse();
  void OnOk();

  std::unique_ptr<TableBuildSettings> ownSettings_;
  std::unique_ptr<CTable> ownTable_;
  std::unique_ptr<RuleSet> ownRules_;
  std::unique_ptr<CListRulesDlg> ruleList_;
  PromptDlg prompt_;
  std::vector<vellamora::BuildTableRow> rows_;
  std::unique_ptr<vellamora::RuleSetDraft> draft_;
  bool prepared_ = false;
};
