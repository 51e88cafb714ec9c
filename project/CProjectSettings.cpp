#include "project/CProjectSettings.h"

#include <algorithm>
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

namespace vellamora {
namespace {

bool SameAsciiWithoutCase(const std::wstring& a, const std::wstring& b) {
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) {
           return lower(x) == lower(y);
         });
}

std::int32_t ChosenColumn(const std::vector<std::wstring>& captions, const std::wstring& stored,
                          const wchar_t* usualCaption, std::size_t usualIndex) {
  const auto indexOf = [&](auto matches) -> std::int32_t {
    const auto found = std::find_if(captions.begin(), captions.end(), matches);
    return found == captions.end() ? -1 : static_cast<std::int32_t>(found - captions.begin());
  };
  if (!stored.empty()) {
    if (const std::int32_t exact = indexOf([&](const std::wstring& c) { return c == stored; }); exact >= 0) return exact;
    if (const std::int32_t loose = indexOf([&](const std::wstring& c) { return SameAsciiWithoutCase(c, stored); });
        loose >= 0)
      return loose;
  }
  if (const std::int32_t usual = indexOf([&](const std::wstring& c) { return SameAsciiWithoutCase(c, usualCaption); });
      usual >= 0)
    return usual;
  return usualIndex < captions.size() ? static_cast<std::int32_t>(usualIndex) : -1;
}

}  // namespace

void ChooseRecipientColumns(CProjectSettings& settings) {
  settings.NameColumnIndex = ChosenColumn(settings.ColumnCaptions, settings.NameColumn, L"Name", 0);
  settings.EMailColumnIndex = ChosenColumn(settings.ColumnCaptions, settings.EMailColumn, L"EMail", 1);
}

bool StoredColumnsChooseOthers(const CProjectSettings& settings, const std::vector<std::wstring>& captions) {
  return ChosenColumn(captions, settings.NameColumn, L"Name", 0) != ChosenColumn(captions, L"", L"Name", 0) ||
         ChosenColumn(captions, settings.EMailColumn, L"EMail", 1) != ChosenColumn(captions, L"", L"EMail", 1);
}

}  // namespace vellamora
