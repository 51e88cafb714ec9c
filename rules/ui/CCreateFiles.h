#pragma once
// The file-creating output of filtering: the path of the file made for each
// message, the template of its text with the rules' fields, and whether the
// files of the last run go first. The rule set changes only on OK, its rules
// edited through the rule list included.
#include <memory>

#include "foundation/ui/PromptDialogBase.h"

class RuleSet;
namespace vellamora {
class RuleSetDraft;
}

class CCreateFiles : public PromptDialogBase {
 public:
  static constexpr int kPathLabel = 1089;
  static constexpr int kPath = 1090;
  static constexpr int kBrowse = 1091;
  static constexpr int kTemplateLabel = 1092;
  static constexpr int kTemplate = 1240;
  static constexpr int kRules = 1093;
  static constexpr int kDeleteOld = 1099;

  explicit CCreateFiles(wxWindow* parent);
  ~CCreateFiles() override;

  int DoModal();

  // The rule set edited; the dialog's own empty one until the opener gives the project's.
  RuleSet* ruleSet;
  // Each press of Rules makes its rule list; this one runs, while it runs.
  class CListRulesDlg* RunningRuleList() const {
    return ruleList_;
  }

 private:
  void Prepare();
  void OnBrowse();
  void OnRules();
  void OnOk();

  std::unique_ptr<RuleSet> ownRules_;
  std::unique_ptr<vellamora::RuleSetDraft> draft_;
  class CListRulesDlg* ruleList_ = nullptr;
  bool crlf_ = false;
  bool prepared_ = false;
};
