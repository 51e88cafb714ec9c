/*
 * Checks how rule sets and database connection settings are turned into XML and read back. The
 * rule tests build rules in memory, have CProject write them under a scratch node, and compare the
 * raw text or load it into another set. The connection tests go through db.xml in the project's
 * work folder, which has to be created before anything is written or read there. Both fixtures
 * reach their data through the project's SettingsRecord, and the connection belongs to its
 * DatabaseRules. The last test covers the stored password form on its own, without a project.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/PasswordFiles.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::ReadFileBytes;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

// The set keeps this very object, so a test can go on filling in fields through the returned
// pointer after the call. The test does not delete it: the rule is released with the set's owner.
CRule* AddRule(RuleSet& set, const std::wstring& name, std::int32_t kind) {
  auto* rule = new CRule;
  rule->name = name;
  rule->findaction = kind;
  set.AddRule(rule);
  return rule;
}

// The three numbers go in as join, field, test, the order in which the writer puts out findcond,
// findtypefield and findworkfield. The rule's condition list keeps the new object.
CompoundRule* AddCondition(CRule& rule, std::int32_t join, std::int32_t field, std::int32_t test,
                           const std::wstring& text) {
  auto* condition = new CompoundRule;
  condition->findcond = join;
  condition->findtypefield = field;
  condition->findworkfield = test;
  condition->findmailtext = text;
  rule.conditions->Add(condition);
  return condition;
}

// format_raw leaves out indentation and line breaks, so the result can be compared with a literal
// character by character.
std::string Saved(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// The rules element the writer makes for the set, as text.
std::string RulesText(CProject& project, const RuleSet& set) {
  pugi::xml_document document;
  pugi::xml_node parent = document.append_child("parent");
  // The writer appends its element below the node it is given. Only that first child is returned,
  // so the scratch "parent" element does not show up in the text.
  project.WriteRulesXml(parent, set);
  return Saved(parent.first_child());
}

// Reads a rules element given as text into the set.
void ReadRules(CProject& project, const std::string& xml, RuleSet& set) {
  // The document ends with this function, so whatever the reader stores in the set must not point
  // into it. A failed ASSERT here leaves only this helper; the calling test carries on with the
  // set as it was.
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(xml.c_str()));
  project.ReadRulesXml(document.document_element(), set);
}

// `home` is declared before `project`, so it is set up first and torn down last, and the project
// lives entirely within the test home.
class RulesXmlTest : public ::testing::Test {
 protected:
  TestHome home;
  CProject project;
  RuleSet& Rules() { return *project.SettingsRecord->BuildTableRules; }
};

TEST_F(RulesXmlTest, WritesEveryFieldInItsOrder) {
  CRule* rule = AddRule(Rules(), L"Цена <&\">", kRuleAfterTitle);
  rule->beforetext = L"b";
  rule->aftertext = L"a";
  rule->numbers = L"1;2";
  rule->usingallstring = 1;
  rule->restriction = L",";
  rule->usingsemanticbrackets = 2;
  rule->usinglines = 3;
  rule->usingtitles = 4;
  rule->titlename = L"Price:";
  rule->titledelim = L":";
  rule->usingtitlesmultiline = 1;
  rule->titleendstring = L"END";
  rule->table = L"orders";
  rule->column = L"price";
  rule->usingcompound = 1;
  AddCondition(*rule, kJoinOr, 13, 2, L"x\ny");
  AddCondition(*rule, kJoinAndNot, -5, 12, L"");
  // The rule's kind is written as findaction on compoundrules (kRuleAfterTitle gives 2), not among
  // the options. The line break in "x\ny" has to become &#10;, because an XML parser turns a raw
  // line break inside an attribute into a space. Empty text is still written as an empty
  // attribute.
  EXPECT_EQ(RulesText(project, Rules()),
            "<rules><rule name=\"Цена &lt;&amp;&quot;>\"><option beforetext=\"b\" aftertext=\"a\" numbers=\"1;2\" "
            "usingallstring=\"1\" restriction=\",\" usingsemanticbrackets=\"2\" usinglines=\"3\" usingtitles=\"4\" "
            "titlename=\"Price:\" titledelim=\":\" usingtitlesmultiline=\"1\" titleendstring=\"END\" table=\"orders\" "
            "column=\"price\" usingcompound=\"1\"/><compoundrules findaction=\"2\"><rule findcond=\"1\" "
            "findtypefield=\"13\" findworkfield=\"2\" findmailtext=\"x&#10;y\"/><rule findcond=\"2\" "
            "findtypefield=\"-5\" findworkfield=\"12\" findmailtext=\"\"/></compoundrules></rule></rules>");
}

TEST_F(RulesXmlTest, RoundTripKeepsRulesConditionsAndOrder) {
  CRule* first = AddRule(Rules(), L"first", kRuleByLineNumbers);
  first->numbers = L"3";
  first->restriction = L"\t";
  first->usingcompound = 1;
  AddCondition(*first, kJoinAnd, 0, 0, L"from@example.org");
  AddCondition(*first, kJoinOrNot, 25, 9, L"Слово другое");
  AddRule(Rules(), L"second", kRuleMessageBody)->usinglines = -7;
  const std::string xml = RulesText(project, Rules());

  RuleSet read;
  ReadRules(project, xml, read);
  ASSERT_EQ(read.GetCount(), 2);
  // Writing the read set again compares all written fields at once. A field the writer dropped
  // would be missing from both texts, so the checks below look at the values themselves.
  EXPECT_EQ(RulesText(project, read), xml);
  EXPECT_EQ(read.GetRule(0)->restriction, L"\t");
  ASSERT_EQ(read.GetRule(0)->conditions->GetCount(), 2);
  EXPECT_EQ(read.GetRule(0)->conditions->GetAt(1)->findmailtext, L"Слово другое");
  EXPECT_EQ(read.GetRule(1)->usinglines, -7);
  project.SettingsRecord->CreateFilesRules->AddRule(read.GetRule(0));  // released with the project's rules
  project.SettingsRecord->CreateFilesRules->AddRule(read.GetRule(1));
  // Both sets hold the same two pointers at this point. Emptying `read` leaves the project's set
  // as their one holder; otherwise each rule would have two owners.
  read.RemoveAll();
}

// The usingcompound switch decides nothing about storage: with it at 0 the conditions are still
// written and read, so a user can switch them on again later.
TEST_F(RulesXmlTest, ConditionsSurviveWhileSwitchedOff) {
  CRule* rule = AddRule(Rules(), L"r", kRuleBetweenTexts);
  rule->usingcompound = 0;
  AddCondition(*rule, kJoinOr, 2, 1, L"spam");
  RuleSet& read = *project.SettingsRecord->DatabaseRules;
  ReadRules(project, RulesText(project, Rules()), read);
  ASSERT_EQ(read.GetCount(), 1);
  EXPECT_EQ(read.GetRule(0)->usingcompound, 0);
  ASSERT_EQ(read.GetRule(0)->conditions->GetCount(), 1);
  EXPECT_EQ(read.GetRule(0)->conditions->GetAt(0)->findmailtext, L"spam");
}

TEST_F(RulesXmlTest, ReaderDefaultsAndLooseForms) {
  RuleSet& set = Rules();
  AddRule(set, L"kept-1", kRuleWholeText);
  AddRule(set, L"kept-2", kRuleWholeText);
  // Reading appends to the set, and element names and prefixes of rules and conditions do not
  // matter: x:anything counts as a rule, `first` and `second` as conditions. Numbers take their
  // leading digits after blanks, so ' 12abc' gives 12 and 'x' gives 0. A rule without
  // compoundrules gets kRuleBetweenTexts.
  ReadRules(project,
            "<rules>\n  <rule name='no-compound'><option numbers='7' usingallstring=' 12abc' /></rule>\n"
            "  <x:anything xmlns:x='u'><x:compoundrules findaction='1'>"
            "<first findcond='1' findmailtext='a'/><second findcond='x'/></x:compoundrules></x:anything>\n"
            "  <rule><option/><compoundrules/></rule>\n  <!-- a comment -->\n</rules>",
            set);
  // Two rules kept and three read; the XML comment adds none.
  ASSERT_EQ(set.GetCount(), 5);
  EXPECT_EQ(set.GetRule(0)->name, L"kept-1");
  EXPECT_EQ(set.GetRule(1)->name, L"kept-2");
  const CRule* noCompound = set.GetRule(2);
  EXPECT_EQ(noCompound->findaction, kRuleBetweenTexts);
  EXPECT_EQ(noCompound->numbers, L"7");
  EXPECT_EQ(noCompound->usingallstring, 12);
  EXPECT_EQ(noCompound->conditions->GetCount(), 0);
  const CRule* prefixed = set.GetRule(3);
  EXPECT_EQ(prefixed->name, L"");
  EXPECT_EQ(prefixed->findaction, kRuleByLineNumbers);
  ASSERT_EQ(prefixed->conditions->GetCount(), 2);
  EXPECT_EQ(prefixed->conditions->GetAt(0)->findcond, kJoinOr);
  EXPECT_EQ(prefixed->conditions->GetAt(1)->findcond, 0);
  EXPECT_EQ(set.GetRule(4)->beforetext, L"");
}

TEST_F(RulesXmlTest, EmptySetGivesEmptyElement) {
  EXPECT_EQ(RulesText(project, Rules()), "<rules/>");
  ReadRules(project, "<rules />", Rules());
  EXPECT_EQ(Rules().GetCount(), 0);
}

class DbXmlTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a work
  // folder.
  void SetUp() override { ASSERT_EQ(project.CreateWorkFolder(1), 1); }
  std::filesystem::path DbXml() const {
    return std::filesystem::path(WideToUtf8(project.WorkFolderText.get())) / "db.xml";
  }
  DbConnectionSettings& Connection() { return project.SettingsRecord->DatabaseRules->connection; }

  TestHome home;
  CProject project;
};

TEST_F(DbXmlTest, WritesTheSevenOptionsWithTheProtectedPassword) {
  // The values stand in the order name, kind, login, password, server, database, host, port, which
  // differs from the order of the options in the file.
  Connection() = {L"name", kDbMySql, L"user", L"s3cret", L"srv", L"db & co", L"host", 3307};
  ASSERT_EQ(project.WriteDbXml(), 1);
  const std::string text = ReadFileBytes(DbXml());
  // Blowfish with the password files' key, halves little-endian, as the password
  // files have it; worked out apart from this program.
  // clang-format off
  const std::wstring stored = L"blowfish:FD1434A1016D6142";
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><dboption version=\"1.0\"><option id=\"type\" value=\"4\"/>"
                  "<option id=\"database\" value=\"db &amp; co\"/><option id=\"login\" value=\"user\"/>"
                  "<option id=\"password\" value=\"" + WideToUtf8(stored) + "\"/><option id=\"server\" value=\"srv\"/>"
                  "<option id=\"host\" value=\"host\"/><option id=\"port\" value=\"3307\"/></dboption>");
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  // clang-format on

  CProject reopened;
  // WorkFolderText owns its buffer, so the second project needs a copy of its own; handing over
  // the same pointer would free it twice. Pointing at the same folder lets it find the db.xml just
  // written.
  reopened.WorkFolderText = std::make_unique<wchar_t[]>(std::wcslen(project.WorkFolderText.get()) + 2);
  std::wcscpy(reopened.WorkFolderText.get(), project.WorkFolderText.get());
  reopened.ReadDbXml();
  const DbConnectionSettings& read = reopened.SettingsRecord->DatabaseRules->connection;
  EXPECT_EQ(read.kind, kDbMySql);
  EXPECT_EQ(read.database, L"db & co");
  EXPECT_EQ(read.login, L"user");
  EXPECT_EQ(read.password, L"s3cret");
  EXPECT_EQ(read.server, L"srv");
  EXPECT_EQ(read.host, L"host");
  EXPECT_EQ(read.port, 3307);
  EXPECT_EQ(read.name, L"");  // the settings' own name is not carried
}

// The root's name is not checked, an option without an id is passed over, and ids are
// case-sensitive, so 'Login' leaves the login empty. An id that is absent keeps the value already
// in memory, as the server shows.
TEST_F(DbXmlTest, ReadsClearPasswordsAnyOrderAndRepeatedIds) {
  Connection().server = L"untouched";
  WriteFileBytes(DbXml(),
                 "<?xml version='1.0'?>\n<other>\n <option id='port' value=' 42xyz'/>\n"
                 " <option id='password' value='plain text'/>\n <option value='no id'/>\n"
                 " <option id='Login' value='wrong case'/>\n <option id='type' value='2'/>\n"
                 " <option id='type' value='9'/>\n</other>");
  project.ReadDbXml();
  EXPECT_EQ(Connection().port, 42);
  EXPECT_EQ(Connection().password, L"plain text");
  EXPECT_EQ(Connection().kind, kDbText);
  EXPECT_EQ(Connection().login, L"");
  EXPECT_EQ(Connection().server, L"untouched");

  ASSERT_EQ(project.WriteDbXml(), 1);  // saved again: no longer in clear
  EXPECT_EQ(ReadFileBytes(DbXml()).find("plain text"), std::string::npos);
}

// The first read finds no file, the second a cut-off one. Its port='1' is complete before the cut,
// so using the partly parsed tree would replace 1234 with 1. Neither read may raise a
// notification.
TEST_F(DbXmlTest, MissingOrBrokenFileChangesNothing) {
  Connection().port = 1234;
  project.ReadDbXml();
  WriteFileBytes(DbXml(), "<dboption><option id='port' value='1'");
  project.ReadDbXml();
  EXPECT_EQ(Connection().port, 1234);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(DbPasswordForm, TellsProtectedFromClear) {
  TestHome home;
  struct Case {
    std::wstring value;
    std::wstring password;
  };
  // Blowfish with the password files' key over the password's UTF-8 bytes, as above.
  const std::wstring protectedForm = L"blowfish:54DAF056016E9E2C2A3BA9F4DD32523B";
  // The password is 15 UTF-8 bytes: six letters of two bytes, a space and two ASCII letters. They
  // fill two 8-byte Blowfish blocks, hence 32 hex digits after the prefix.
  EXPECT_EQ(ProtectDbPassword(L"пароль ok"), protectedForm);
  // The prefix alone does not make a value protected. With no digits, with three, or with 33, what
  // follows is not a whole number of 16-digit blocks, and the value comes back unchanged, prefix
  // included.
  const Case cases[] = {
      {protectedForm, L"пароль ok"},
      {L"", L""},
      {L"blowfish:", L"blowfish:"},
      {L"blowfish:0123456789ABCDEF", L"blowfish:0123456789ABCDEF"},  // decrypts to noise: clear text
      {L"blowfish:abc", L"blowfish:abc"},
      {protectedForm + L"0", protectedForm + L"0"},
      {L"letters", L"letters"},
  };
  for (const Case& c : cases) EXPECT_EQ(RevealDbPassword(c.value), c.password) << WideToUtf8(c.value);
  // An empty password is stored as empty text, without a bare prefix.
  EXPECT_EQ(ProtectDbPassword(L""), L"");
  EXPECT_EQ(protectedForm.rfind(L"blowfish:", 0), 0u);
}

}  // namespace
