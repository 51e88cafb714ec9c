#include "project/CProjectSettings.h"

#include <set>

#include "project/PatternFieldList.h"
#include "project/CTable.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"

namespace {

// Releases the rules of the sets, their condition lists and conditions, each
// once even when it sits in more than one place.
void ReleaseRules(std::initializer_list<RuleSet*> sets) {
  std::set<CRule*> rules;
  for (RuleSet* set : sets) {
    if (set == nullptr) continue;
    for (std::int32_t i = 0; i < set->GetCount(); ++i)
      if (CRule* rule = set->GetRule(i)) rules.insert(rule);
    set->RemoveAll();
  }
  std::set<CompoundRuleList*> lists;
  std::set<CompoundRule*> conditions;
  for (CRule* rule : rules) {
    if (rule->conditions == nullptr) continue;
    lists.insert(rule->conditions);
    for (std::int32_t i = 0; i < rule->conditions->GetCount(); ++i)
      if (CompoundRule* condition = rule->conditions->GetAt(i)) conditions.insert(condition);
  }
  for (CompoundRule* condition : conditions) delete condition;
  for (CompoundRuleList* list : lists) delete list;
  for (CRule* rule : rules) delete rule;
}

}  // namespace

CProjectSettings::CProjectSettings() { MakeSubObjects(); }

CProjectSettings::~CProjectSettings() {
  ReleaseRules({DatabaseRules.get(), CreateFilesRules.get(), BuildTableRules.get()});
}

void CProjectSettings::MakeSubObjects() {
  ReleaseRules({DatabaseRules.get(), CreateFilesRules.get(), BuildTableRules.get()});
  TableBuild = std::make_unique<TableBuildSettings>();
  PatternFields = std::make_unique<PatternFieldList>();
  DatabaseRules = std::make_unique<RuleSet>();
  CreateFilesRules = std::make_unique<RuleSet>();
  BuildTableRules = std::make_unique<RuleSet>();
  BuildTableColumns = std::make_unique<CTable>();
}

void CProjectSettings::Reset() {
  MakeSubObjects();
  Pop3Port = 110;
  SmtpPort = 25;
  for (std::int32_t* number : {&MessageType, &UseLogin, &MultiSend, &Count, &Time, &TypeTime, &DelMail,
                               &BuildTable, &CreateFiles, &DbCreate, &SendEncode, &CheckEncode, &FullSend,
                               &NameColumnIndex, &EMailColumnIndex, &SecurityType, &POP3SecurityType,
                               &DeleteFilteredMail})
    *number = 0;
  SendEncodeName.clear();
  CheckEncodeName.clear();
}
