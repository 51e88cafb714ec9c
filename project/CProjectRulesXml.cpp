// The rules element of document.xml and the db.xml side file.
#include <filesystem>
#include <memory>

#include "foundation/Files.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/PasswordFiles.h"
#include "project/PrivateFile.h"
#include "project/ProjectXmlValues.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"

using namespace vellamora::project_xml;

namespace {

// The texts and numbers of a rule's "option" element, in the order they are written.
struct RuleField {
  const char* attribute;
  // Each row of kRuleFields sets one of the two member pointers and leaves the other null. Both
  // loops test text first and otherwise use number unchecked, so a row with neither would apply a
  // null member pointer.
  std::wstring RuleOptions::*text = nullptr;
  std::int32_t RuleOptions::*number = nullptr;
};

// Drives both WriteRulesXml and ReadRulesXml, so a row added here is saved and loaded at once. A
// number row passes nullptr for text to reach the third member; "usinglines" therefore goes
// through AddNumber and Number.
const RuleField kRuleFields[] = {
    {"beforetext", &RuleOptions::beforetext},
    {"aftertext", &RuleOptions::aftertext},
    {"numbers", &RuleOptions::numbers},
    {"usingallstring", nullptr, &RuleOptions::usingallstring},
    {"restriction", &RuleOptions::restriction},
    {"usingsemanticbrackets", nullptr, &RuleOptions::usingsemanticbrackets},
    {"usinglines", nullptr, &RuleOptions::usinglines},
    {"usingtitles", nullptr, &RuleOptions::usingtitles},
    {"titlename", &RuleOptions::titlename},
    {"titledelim", &RuleOptions::titledelim},
    {"usingtitlesmultiline", nullptr, &RuleOptions::usingtitlesmultiline},
    {"titleendstring", &RuleOptions::titleendstring},
    {"table", &RuleOptions::table},
    {"column", &RuleOptions::column},
    {"usingcompound", nullptr, &RuleOptions::usingcompound},
};

std::wstring WideName(const char* name) { return vellamora::Utf8ToWide(name); }

}  // namespace

// Lays out one "rule" element per rule, holding its name, an "option" element filled from
// kRuleFields and a "compoundrules" element with the conditions. ReadRulesXml looks for the same
// two child names, so they must change together.
void CProject::WriteRulesXml(pugi::xml_node parent, const RuleSet& rules) {
  pugi::xml_node rulesElement = AddElement(parent, "rules");
  for (std::int32_t i = 0; i < rules.GetCount(); ++i) {
    const CRule* rule = rules.GetRule(i);
    // Null slots leave no trace in the file, so later rules move up: slots A, null, B are written
    // as A, B.
    if (rule == nullptr) continue;
    pugi::xml_node ruleElement = AddElement(rulesElement, "rule");
    AddText(ruleElement, "name", rule->name);
    pugi::xml_node option = AddElement(ruleElement, "option");
    for (const RuleField& field : kRuleFields) {
      if (field.text)
        AddText(option, field.attribute, rule->*field.text);
      else
        AddNumber(option, field.attribute, rule->*field.number);
    }
    // Written for rules without conditions too, since it also carries findaction.
    pugi::xml_node compound = AddElement(ruleElement, "compoundrules");
    AddNumber(compound, "findaction", rule->findaction);
    // Conditions are written whatever the use-conditions switch says: switching them off for a
    // while must not lose them at the next save. Readers that honour the switch are unaffected.
    const CompoundRuleList* conditions = rule->conditions;
    for (std::int32_t c = 0; conditions != nullptr && c < conditions->GetCount(); ++c) {
      const CompoundRule* condition = conditions->GetAt(c);
      if (condition == nullptr) continue;
      pugi::xml_node conditionElement = AddElement(compound, "rule");
      AddNumber(conditionElement, "findcond", condition->findcond);
      AddNumber(conditionElement, "findtypefield", condition->findtypefield);
      AddNumber(conditionElement, "findworkfield", condition->findworkfield);
      AddText(conditionElement, "findmailtext", condition->findmailtext);
    }
  }
}

// Adds the rules it reads to the set without clearing it first, so the caller decides what the set
// holds beforehand.
void CProject::ReadRulesXml(pugi::xml_node rulesElement, RuleSet& rules) {
  for (pugi::xml_node ruleElement : rulesElement.children()) {
    // Elements count as rules whatever their name; comments and stray text between them are passed
    // over.
    if (ruleElement.type() != pugi::node_element) continue;
    auto rule = std::make_unique<CRule>();
    rule->name = Text(ruleElement, L"name");
    for (pugi::xml_node child : ruleElement.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view name = BaseName(child);
      if (name == "option") {
        // Assigns every field of the table whether or not the element has it, so an absent one
        // takes what Text or Number returns, not the value a new CRule starts with.
        for (const RuleField& field : kRuleFields) {
          if (field.text)
            rule.get()->*field.text = Text(child, WideName(field.attribute));
          else
            rule.get()->*field.number = Number(child, WideName(field.attribute));
        }
      } else if (name == "compoundrules") {
        rule->findaction = Number(child, L"findaction");
        for (pugi::xml_node conditionElement : child.children()) {
          if (conditionElement.type() != pugi::node_element) continue;
          auto condition = std::make_unique<CompoundRule>();
          condition->findcond = Number(conditionElement, L"findcond");
          condition->findtypefield = Number(conditionElement, L"findtypefield");
          condition->findworkfield = Number(conditionElement, L"findworkfield");
          condition->findmailtext = Text(conditionElement, L"findmailtext");
          // There is no null test here: this relies on a new CRule coming with a condition list.
          // After release() the list holds the only pointer to the condition.
          rule->conditions->Add(condition.release());
        }
      }
    }
    rules.AddRule(rule.release());  // the settings record owns the rules of its sets
  }
}

namespace {

// Ties an id in db.xml to a member of the connection settings, so writing and reading switch on
// the same values.
enum class DbField { kKind, kDatabase, kLogin, kPassword, kServer, kHost, kPort };

struct DbOption {
  const wchar_t* id;
  DbField field;
};

const DbOption kDbOptions[] = {
    {L"type", DbField::kKind},         {L"database", DbField::kDatabase}, {L"login", DbField::kLogin},
    {L"password", DbField::kPassword}, {L"server", DbField::kServer},     {L"host", DbField::kHost},
    {L"port", DbField::kPort},
};

// Used for both writing and reading, so the two meet at the same file. WorkFolderText can be null,
// hence the substitute before the conversion.
std::filesystem::path DbXmlPath(const CProject& project) {
  const wchar_t* folder = project.WorkFolderText ? project.WorkFolderText.get() : L"";
  return vellamora::OsPathFromWide(folder) / "db.xml";
}

}  // namespace

// Builds the whole document in memory from the database rule set's connection, then writes it in
// one call. Returns 1 on success, or 0 with ErrorText set when the write fails.
int CProject::WriteDbXml() {
  const DbConnectionSettings& settings = SettingsRecord->DatabaseRules->connection;
  pugi::xml_document document;
  AddDeclaration(document);
  pugi::xml_node root = AddElement(document, "dboption");
  AddText(root, "version", L"1.0");
  for (const DbOption& option : kDbOptions) {
    pugi::xml_node element = AddElement(root, "option");
    AddText(element, "id", option.id);
    switch (option.field) {
      case DbField::kKind: AddNumber(element, "value", settings.kind); break;
      case DbField::kDatabase: AddText(element, "value", settings.database); break;
      case DbField::kLogin: AddText(element, "value", settings.login); break;
      // The password does not go out as it stands in memory; ReadDbXml passes the stored text
      // through RevealDbPassword, so the two calls must change as a pair.
      case DbField::kPassword: AddText(element, "value", vellamora::ProtectDbPassword(settings.password)); break;
      case DbField::kServer: AddText(element, "value", settings.server); break;
      case DbField::kHost: AddText(element, "value", settings.host); break;
      case DbField::kPort: AddNumber(element, "value", settings.port); break;
    }
  }
  const std::filesystem::path path = DbXmlPath(*this);
  if (!vellamora::WritePrivateFile(path, SaveToText(document))) {
    ErrorText = L"Cannot write " + vellamora::Utf8ToWide(path.string());
    return 0;
  }
  return 1;
}

void CProject::ReadDbXml() {
  pugi::xml_document document;
  // A missing or unparsable file is no error here: the function returns and the connection keeps
  // its current values.
  if (!document.load_file(DbXmlPath(*this).c_str())) return;
  pugi::xml_node root = document.document_element();
  DbConnectionSettings& settings = SettingsRecord->DatabaseRules->connection;
  for (pugi::xml_node element : root.children()) {
    if (element.type() != pugi::node_element) continue;
    const std::optional<std::wstring> id = GetAttributeTextByName(element, L"id");
    if (!id) continue;
    const std::wstring value = Text(element, L"value");
    // An id that is not in the table matches no row and is ignored. When an id appears twice the
    // later element wins; an id that is absent leaves its member unchanged.
    for (const DbOption& option : kDbOptions) {
      if (*id != option.id) continue;
      switch (option.field) {
        case DbField::kKind: settings.kind = ParseNumber(value); break;
        case DbField::kDatabase: settings.database = value; break;
        case DbField::kLogin: settings.login = value; break;
        case DbField::kPassword: settings.password = vellamora::RevealDbPassword(value); break;
        case DbField::kServer: settings.server = value; break;
        case DbField::kHost: settings.host = value; break;
        case DbField::kPort: settings.port = ParseNumber(value); break;
      }
    }
  }
}
