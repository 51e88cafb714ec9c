/*
 * Creates, deep-copies, swaps and frees the records that a project's settings point to, and picks
 * the recipient table's name and address columns. Rule sets hold their rules and conditions by raw
 * pointer, so each path that drops a set runs ReleaseRules first, while the set can still be
 * walked. A copy from CopyFilterRuleRecords can later be swapped back in by
 * RestoreFilterRuleRecords. Both column functions rest on ChosenColumn, so they follow the same
 * order of preference.
 */
#include "project/CProjectSettings.h"

#include <algorithm>
#include <set>

#include "project/PatternFieldList.h"
#include "project/CTable.h"
#include "project/CTableCell.h"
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
    // Sets are null on the constructor's MakeSubObjects call and in a moved-from
    // FilterRuleRecords.
    if (set == nullptr) continue;
    for (std::int32_t i = 0; i < set->GetCount(); ++i)
      if (CRule* rule = set->GetRule(i)) rules.insert(rule);
    // The set object outlives its rules, so it is emptied here rather than left with dangling
    // pointers.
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
  // Deletion starts only after all pointers are gathered, because the lists are reached through
  // the rules and the conditions through the lists.
  for (CompoundRule* condition : conditions) delete condition;
  for (CompoundRuleList* list : lists) delete list;
  for (CRule* rule : rules) delete rule;
}

// Copies member by member, so a member added to CRule must be added here or the copy keeps its
// default. Conditions are cloned into the list the new rule comes with, so the two rules share
// none. The caller owns the result.
CRule* CopyRule(const CRule& rule) {
  auto* copy = new CRule;
  copy->name = rule.name;
  copy->beforetext = rule.beforetext;
  copy->aftertext = rule.aftertext;
  copy->numbers = rule.numbers;
  copy->usingallstring = rule.usingallstring;
  copy->restriction = rule.restriction;
  copy->conditionfield = rule.conditionfield;
  copy->conditionoperator = rule.conditionoperator;
  copy->conditiontext = rule.conditiontext;
  copy->findaction = rule.findaction;
  copy->usingsemanticbrackets = rule.usingsemanticbrackets;
  copy->usinglines = rule.usinglines;
  copy->usingcompound = rule.usingcompound;
  copy->bracketsoption = rule.bracketsoption;
  copy->column = rule.column;
  copy->table = rule.table;
  copy->titlename = rule.titlename;
  copy->titledelim = rule.titledelim;
  copy->usingtitles = rule.usingtitles;
  copy->usingtitlesmultiline = rule.usingtitlesmultiline;
  copy->titleendstring = rule.titleendstring;
  if (rule.conditions != nullptr)
    for (std::int32_t i = 0; i < rule.conditions->GetCount(); ++i)
      if (const CompoundRule* condition = rule.conditions->GetAt(i))
        copy->conditions->Add(new CompoundRule(*condition));
  return copy;
}

std::unique_ptr<RuleSet> CopyRuleSet(const RuleSet& set) {
  auto copy = std::make_unique<RuleSet>();
  copy->connection = set.connection;
  copy->templateText = set.templateText;
  copy->deleteOldFiles = set.deleteOldFiles;
  copy->outputPathPattern = set.outputPathPattern;
  for (std::int32_t i = 0; i < set.GetCount(); ++i)
    if (const CRule* rule = set.GetRule(i)) copy->AddRule(CopyRule(*rule));
  return copy;
}

// Carries over column names and cell texts only; anything else a cell holds is not copied.
std::unique_ptr<CTable> CopyTableTexts(const CTable& table) {
  auto copy = std::make_unique<CTable>();
  for (int c = 0; c < table.GetColumnCount(); ++c) copy->AddColumn(table.GetColumnName(c));
  for (int r = 0; r < table.GetRowCount(); ++r) {
    copy->AddRow(-1);
    for (int c = 0; c < table.GetColumnCount(); ++c)
      if (const CTableCell* cell = table.GetCell(r, c); cell && cell->text) {
        const std::wstring text = cell->text;
        // The extra element is for the terminating zero: "abc" takes four, and all four are
        // copied. The buffer is handed to the table and not freed here.
        auto* owned = new wchar_t[text.size() + 1];
        std::copy(text.c_str(), text.c_str() + text.size() + 1, owned);
        copy->SetCellText(r, c, owned);
      }
  }
  return copy;
}

}  // namespace

// Defined here, not in the header, because unique_ptr needs the complete record types that the
// header only forward-declares.
FilterRuleRecords::FilterRuleRecords() = default;

FilterRuleRecords::~FilterRuleRecords() {
  ReleaseRules({DatabaseRules.get(), CreateFilesRules.get(), BuildTableRules.get()});
}

FilterRuleRecords::FilterRuleRecords(FilterRuleRecords&& other) noexcept = default;

FilterRuleRecords& FilterRuleRecords::operator=(FilterRuleRecords&& other) noexcept {
  if (this == &other) return *this;
  // Must come before the moves: assigning a unique_ptr deletes the old set, and its rules could
  // then no longer be reached.
  ReleaseRules({DatabaseRules.get(), CreateFilesRules.get(), BuildTableRules.get()});
  DatabaseRules = std::move(other.DatabaseRules);
  CreateFilesRules = std::move(other.CreateFilesRules);
  BuildTableRules = std::move(other.BuildTableRules);
  BuildTableColumns = std::move(other.BuildTableColumns);
  TableBuild = std::move(other.TableBuild);
  return *this;
}

// Dereferences the settings' records unchecked, relying on them never being null. If a step
// throws, the destructor of copy releases the sets already made.
FilterRuleRecords CopyFilterRuleRecords(const CProjectSettings& settings) {
  FilterRuleRecords copy;
  copy.DatabaseRules = CopyRuleSet(*settings.DatabaseRules);
  copy.CreateFilesRules = CopyRuleSet(*settings.CreateFilesRules);
  copy.BuildTableRules = CopyRuleSet(*settings.BuildTableRules);
  copy.BuildTableColumns = CopyTableTexts(*settings.BuildTableColumns);
  copy.TableBuild = std::make_unique<TableBuildSettings>(*settings.TableBuild);
  return copy;
}

// FilterRuleRecords can be moved but not copied, so the caller gives its records up. Pointers
// taken earlier into the settings' old rule sets, table or build settings dangle afterwards;
// PatternFields is not touched.
void RestoreFilterRuleRecords(CProjectSettings& settings, FilterRuleRecords records) {
  // The settings' own records go with the swapped-out side when records ends.
  std::swap(settings.DatabaseRules, records.DatabaseRules);
  std::swap(settings.CreateFilesRules, records.CreateFilesRules);
  std::swap(settings.BuildTableRules, records.BuildTableRules);
  std::swap(settings.BuildTableColumns, records.BuildTableColumns);
  std::swap(settings.TableBuild, records.TableBuild);
}

CProjectSettings::CProjectSettings() { MakeSubObjects(); }

CProjectSettings::~CProjectSettings() {
  ReleaseRules({DatabaseRules.get(), CreateFilesRules.get(), BuildTableRules.get()});
}

// Replaces each sub-object, so pointers to the old ones become invalid. The old rules go first,
// while their sets still exist.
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
  // Covers just the numbers whose default is zero; the ports are set above. A new number that
  // Reset should clear has to be added to this list.
  for (std::int32_t* number : {&MessageType, &UseLogin, &MultiSend, &Count, &Time, &TypeTime, &DelMail, &BuildTable,
                               &CreateFiles, &DbCreate, &SendEncode, &CheckEncode, &FullSend, &NameColumnIndex,
                               &EMailColumnIndex, &SecurityType, &POP3SecurityType, &DeleteFilteredMail})
    *number = 0;
  SendEncodeName.clear();
  CheckEncodeName.clear();
}

namespace vellamora {
namespace {

// Folds only A to Z, so "EMAIL" equals "email" but "Ä" differs from "ä". Sizes are compared first
// because std::equal would otherwise read past a shorter b.
bool SameAsciiWithoutCase(const std::wstring& a, const std::wstring& b) {
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

// Tries the stored caption exactly, then without case, then the usual caption, then the usual
// position. The exact pass comes first for captions that differ only in case: with "name", "Name"
// and stored "Name" it gives 1, where the loose pass would give 0.
std::int32_t ChosenColumn(const std::vector<std::wstring>& captions, const std::wstring& stored,
                          const wchar_t* usualCaption, std::size_t usualIndex) {
  const auto indexOf = [&](auto matches) -> std::int32_t {
    const auto found = std::find_if(captions.begin(), captions.end(), matches);
    return found == captions.end() ? -1 : static_cast<std::int32_t>(found - captions.begin());
  };
  if (!stored.empty()) {
    if (const std::int32_t exact = indexOf([&](const std::wstring& c) { return c == stored; }); exact >= 0)
      return exact;
    if (const std::int32_t loose = indexOf([&](const std::wstring& c) { return SameAsciiWithoutCase(c, stored); });
        loose >= 0)
      return loose;
  }
  if (const std::int32_t usual = indexOf([&](const std::wstring& c) { return SameAsciiWithoutCase(c, usualCaption); });
      usual >= 0)
    return usual;
  // With a single column and usualIndex 1 there is no such position, so the result is -1.
  return usualIndex < captions.size() ? static_cast<std::int32_t>(usualIndex) : -1;
}

}  // namespace

// The two choices are independent and can coincide: with the single caption "EMail" and nothing
// stored, both indexes become 0.
void ChooseRecipientColumns(CProjectSettings& settings) {
  settings.NameColumnIndex = ChosenColumn(settings.ColumnCaptions, settings.NameColumn, L"Name", 0);
  settings.EMailColumnIndex = ChosenColumn(settings.ColumnCaptions, settings.EMailColumn, L"EMail", 1);
}

// Compares resulting indexes, not texts, and changes nothing. For captions "Name", "EMail",
// "Work", a stored address column "Work" gives 2 against the usual 1, so true; a stored "email"
// gives 1 both times and makes no difference.
bool StoredColumnsChooseOthers(const CProjectSettings& settings, const std::vector<std::wstring>& captions) {
  return ChosenColumn(captions, settings.NameColumn, L"Name", 0) != ChosenColumn(captions, L"", L"Name", 0) ||
         ChosenColumn(captions, settings.EMailColumn, L"EMail", 1) != ChosenColumn(captions, L"", L"EMail", 1);
}

}  // namespace vellamora
