/*
 * Feeds fixed raw mails and short texts to EvaluateRule and checks its two results: whether the
 * rule's conditions hold, and what value its kind cuts out. EvaluatedMessage turns raw bytes into
 * a parsed mail and its decoded text, the inputs of an evaluation, while TestRule builds a rule
 * condition by condition. Tables of cases walk through the source fields, operators, joins and
 * rule kinds. ExtractRuleValue is tested on top of that: it picks a rule by set and index from the
 * project settings and leaves the match in the global LastRuleMatched, which the next call
 * overwrites.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message/CMailMessage.h"
#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "rules/RuleEvaluation.h"
#include "transport/CPop3Mail.h"

using vellamora::EvaluateRule;

namespace {

// A folded From, a subject of two UTF-8 encoded words folded over two lines,
// a plain body with CR LF line ends.
const std::string kFolded =
    "From: \"Gadget shop\"\r\n <shop@example.test>\r\n"
    "To: ivan@example.test\r\n"
    "Subject: =?utf-8?B?0KHQutC40LTQutCw?=\r\n =?utf-8?B?INC90LAg0LfQsNC60LDQtw==?=\r\n"
    "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
    "Reply-To: sales@example.test\r\n"
    "X-Mailer: Tester 1.0\r\n"
    "Message-ID: <1@example.test>\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "X-Order-Ref: A-17\r\n"
    "\r\n"
    "Order: 1234\r\nName:  John Smith\r\nAge: 40\r\n";

// KOI8-R subject in base64, multipart body whose text part is KOI8-R quoted-printable.
const std::string kKoi8Multipart =
    "From: robot@example.test\r\n"
    "To: orders@example.test\r\n"
    "Subject: =?koi8-r?B?88vJxMvBIM7BINrBy8Ha?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=koi8-r\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "=FA=C1=CB=C1=DA: 42\r\n=E9=CD=D1: =E9=D7=C1=CE\r\n"
    "--b1\r\n"
    "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAECAw==\r\n"
    "--b1--\r\n";

// windows-1251 subject in Q encoding, 8-bit windows-1251 body with bare LF line ends.
const std::string kCp1251 =
    "From: clerk@example.test\n"
    "Subject: =?windows-1251?Q?=D1=EA=E8=E4=EA=E0?=\n"
    "Content-Type: text/plain; charset=windows-1251\n"
    "Content-Transfer-Encoding: 8bit\n"
    "\n"
    "\xc3\xee\xf0\xee\xe4: \xd2\xe2\xe5\xf0\xfc\n\nend\n";

// Holds the two inputs an evaluation takes, both made from the same raw bytes, so that the mail
// and its text cannot drift apart in a test.
struct EvaluatedMessage {
  CPop3Mail mail;
  std::wstring text;
  explicit EvaluatedMessage(const std::string& raw) {
    char* bytes = new char[raw.size() + 1];
    // The copy includes the terminating zero, which the size given to SetText leaves out: ten
    // bytes of mail take a buffer of eleven.
    std::memcpy(bytes, raw.c_str(), raw.size() + 1);
    mail.SetText(bytes, static_cast<std::int32_t>(raw.size()));
    text = ReadMailText(raw).value_or(L"");
  }
};

// A rule and the conditions it owns.
struct TestRule {
  CRule rule;
  // The rule's list holds raw pointers to these. Moving a unique_ptr into the vector does not move
  // the condition itself, so the pointers stay good as more are added.
  std::vector<std::unique_ptr<CompoundRule>> owned;
  TestRule() { rule.findaction = kRuleWholeText; }
  // Runs before the members are destroyed, so the list goes while the conditions it points to
  // still exist.
  ~TestRule() { delete rule.conditions; }
  // Appends a condition and switches conditions on. Calls chain in the order of evaluation, and
  // join says how a condition combines with the result so far. On a temporary TestRule the
  // returned reference, and the rule in it, last only to the end of the full expression.
  TestRule& When(RuleSourceField source, RuleOperator op, std::wstring text, std::int32_t join = kJoinAnd) {
    auto condition = std::make_unique<CompoundRule>();
    condition->findtypefield = source;
    condition->findworkfield = op;
    condition->findmailtext = std::move(text);
    condition->findcond = join;
    rule.conditions->Add(condition.get());
    owned.push_back(std::move(condition));
    rule.usingcompound = 1;
    return *this;
  }
};

}  // namespace

// Pins down the decoding first, so that a failure here explains failures further on. The exact
// comparison also shows that the binary part of the multipart mail adds nothing to the text.
TEST(RuleEvaluation, TheFixturesDecodeAsExpected) {
  EXPECT_EQ(EvaluatedMessage(kKoi8Multipart).text, L"Заказ: 42\r\nИмя: Иван\r\n");
  EXPECT_NE(EvaluatedMessage(kCp1251).text.find(L"Город: Тверь"), std::wstring::npos);
}

TEST(RuleEvaluation, EverySourceFieldOfTheMessage) {
  struct Case {
    const std::string* raw;
    RuleSourceField source;
    std::wstring expected;
  };
  // Folding leaves a single space in the sender. Source 8 has nothing to read in kFolded and gives
  // an empty text. Source 23 is a number written as text: the length of the body, 13 + 19 + 9 = 41
  // for its three lines with their line ends.
  const std::vector<Case> cases = {
      {&kFolded, 0, L"\"Gadget shop\" <shop@example.test>"},
      {&kFolded, 1, L"ivan@example.test"},
      {&kFolded, 2, L"Скидка на заказ"},
      {&kKoi8Multipart, 2, L"Скидка на заказ"},
      {&kCp1251, 2, L"Скидка"},
      {&kKoi8Multipart, 3, L"Заказ: 42\r\nИмя: Иван\r\n"},
      {&kFolded, 6, L"\"Gadget shop\" <shop@example.test>"},
      {&kFolded, 7, L"sales@example.test"},
      {&kFolded, 8, L""},
      {&kFolded, 10, L"ivan@example.test"},
      {&kCp1251, 13, L"Скидка"},
      {&kFolded, 14, L"Tester 1.0"},
      {&kFolded, 15, L"Mon, 14 Dec 2026 10:00:00 +0000"},
      {&kFolded, 18, L"<1@example.test>"},
      {&kKoi8Multipart, 22, L"multipart/mixed"},
      {&kFolded, 22, L"text/plain"},
      {&kFolded, 23, std::to_wstring(std::strlen("Order: 1234\r\nName:  John Smith\r\nAge: 40\r\n"))},
      {&kFolded, 24, L"Mon, 14 Dec 2026 10:00:00 +0000"},
  };
  for (const auto& c : cases) {
    EvaluatedMessage message(*c.raw);
    // Equality holds exactly for the expected text and fails for one character more.
    EXPECT_TRUE(EvaluateRule(TestRule().When(c.source, 2, c.expected).rule, message.mail, message.text).matched)
        << "source " << c.source;
    EXPECT_FALSE(EvaluateRule(TestRule().When(c.source, 2, c.expected + L"x").rule, message.mail, message.text).matched)
        << "source " << c.source;
  }
  EvaluatedMessage folded(kFolded);
  // Source 4 reads the header lines without the body: it holds X-Order-Ref and lacks the first
  // body line. The next pair of conditions shows the reverse for source 5.
  EXPECT_TRUE(EvaluateRule(TestRule().When(4, 0, L"X-Order-Ref: A-17").When(4, 1, L"Order: 1234").rule, folded.mail,
                           folded.text)
                  .matched);
  EXPECT_TRUE(EvaluateRule(TestRule().When(5, 0, L"Name:  John").When(5, 1, L"X-Mailer").rule, folded.mail, folded.text)
                  .matched);
  // A source outside the table reads the field text of the condition before it.
  EXPECT_TRUE(
      EvaluateRule(TestRule().When(1, 0, L"ivan").When(99, 2, L"ivan@example.test").rule, folded.mail, folded.text)
          .matched);
  // With no condition before it, such a source has an empty field text, which equals the empty
  // comparison.
  EXPECT_TRUE(EvaluateRule(TestRule().When(99, 2, L"").rule, folded.mail, folded.text).matched);
}

TEST(RuleEvaluation, HeaderNamedByTheRule) {
  EvaluatedMessage message(kFolded);
  TestRule named;
  named.When(25, 2, L"A-17");
  // Source 25 looks up the header that conditiontext names. Case does not matter and the part from
  // the colon on is dropped, so this still finds X-Order-Ref with the value A-17. With the name
  // cleared below, the comparison fails.
  named.rule.conditiontext = L"x-order-ref: anything";
  EXPECT_TRUE(EvaluateRule(named.rule, message.mail, message.text).matched);
  named.rule.conditiontext.clear();
  EXPECT_FALSE(EvaluateRule(named.rule, message.mail, message.text).matched);
}

TEST(RuleEvaluation, EveryOperator) {
  struct Case {
    RuleOperator op;
    // For operators 4 to 7 the roles turn round: the comparison is the longer text and the field
    // is looked for in it, at its start for 4 and 7 and at its end for 5 and 6. Operator 4 passes
    // over leading spaces, operator 6 over trailing ones.
    std::wstring field, comparison;
    bool holds;
  };
  // Operators 8 to 11 split the comparison into words at spaces, commas, dots and semicolons;
  // "red, green." gives red and green. The field must hold any word for 8, all for 9 and none for
  // 10, while 11 fails when all are there. Without words 8 fails, but 9 and 10 hold. Operator 12
  // wants the field to be one of the words, so "red one" fails. The unknown operators 13 and -1 do
  // not match even equal texts.
  const std::vector<Case> cases = {
      // clang-format off
      {0, L"Hot offer today", L"offer", true},     {0, L"Hot offer", L"Offer", false},
      {0, L"anything", L"", true},                 {1, L"Hot offer", L"offer", false},
      {1, L"Hot offer", L"deal", true},            {2, L"abc", L"abc", true},
      {2, L"abc", L"ab", false},                   {3, L"abc", L"ab", true},
      {3, L"abc", L"abc", false},                  {4, L"alpha", L"alpha beta", true},
      {4, L"alpha", L"  alpha beta", true},        {4, L"beta", L"alpha beta", false},
      {5, L"beta", L"alpha beta", true},           {5, L"alpha", L"alpha beta", false},
      {6, L"beta", L"alpha beta  ", true},         {6, L"alpha", L"alpha beta", false},
      {7, L"alpha", L"alpha beta", true},          {7, L"beta", L"alpha beta", false},
      {8, L"green only", L"red, green.", true},    {8, L"blue", L"red, green.", false},
      {8, L"blue", L" ,.;", false},                {9, L"green and red", L"red, green.", true},
      {9, L"green only", L"red, green.", false},   {9, L"anything", L";;", true},
      {10, L"blue", L"red, green.", true},         {10, L"green only", L"red, green.", false},
      {10, L"anything", L"", true},                {11, L"green only", L"red, green.", true},
      {11, L"green and red", L"red, green.", false}, {12, L"red", L"red, green.", true},
      {12, L"red one", L"red, green.", false},     {13, L"x", L"x", false},
      {-1, L"x", L"x", false},
      // clang-format on
  };
  for (const auto& c : cases) {
    CPop3Mail empty;
    // Source 3 reads the text argument, so c.field can be passed there and the mail stay empty.
    EXPECT_EQ(EvaluateRule(TestRule().When(3, c.op, c.comparison).rule, empty, c.field).matched, c.holds)
        << "operator " << c.op << " field '" << std::string(c.field.begin(), c.field.end()) << "'";
  }
}

TEST(RuleEvaluation, JoinsApplyLeftToRightWithoutPrecedence) {
  CPop3Mail empty;
  // The text is "x", so operator 0 makes a condition true and operator 1 makes it false; that is
  // how a and b become conditions.
  auto run = [&](bool first, std::int32_t join, bool second) {
    return EvaluateRule(TestRule().When(3, first ? 0 : 1, L"x").When(3, second ? 0 : 1, L"x", join).rule, empty, L"x")
        .matched;
  };
  for (bool a : {false, true})
    for (bool b : {false, true}) {
      EXPECT_EQ(run(a, kJoinAnd, b), a && b);
      EXPECT_EQ(run(a, kJoinOr, b), a || b);
      EXPECT_EQ(run(a, kJoinAndNot, b), a && !b);
      EXPECT_EQ(run(a, kJoinOrNot, b), a || !b);
      EXPECT_EQ(run(a, 7, b), a);  // an unknown join leaves the result as it was
    }
  // (true or false) and false: strictly left to right gives false, precedence would give true.
  EXPECT_FALSE(
      EvaluateRule(TestRule().When(3, 0, L"x").When(3, 1, L"x", kJoinOr).When(3, 1, L"x", kJoinAnd).rule, empty, L"x")
          .matched);
  // (false and x) or true: true.
  EXPECT_TRUE(
      EvaluateRule(TestRule().When(3, 1, L"x").When(3, 0, L"x", kJoinAnd).When(3, 0, L"x", kJoinOr).rule, empty, L"x")
          .matched);
}

TEST(RuleEvaluation, ShopOrNotOffer) {
  auto rule = std::make_unique<TestRule>();
  // Matches when the sender holds "shop" or the subject lacks the word. For offer both parts are
  // false: the sender is a clerk, and the word is in the subject.
  rule->When(0, 0, L"shop").When(2, 0, L"Скидка", kJoinOrNot);
  EvaluatedMessage fromShop(kFolded), offer(kCp1251), other(kKoi8Multipart);
  EXPECT_TRUE(EvaluateRule(rule->rule, fromShop.mail, fromShop.text).matched);
  EXPECT_FALSE(EvaluateRule(rule->rule, offer.mail, offer.text).matched);
  EXPECT_FALSE(EvaluateRule(rule->rule, other.mail, other.text).matched);  // its subject holds the word too
  CPop3Mail plain;
  // An empty mail has no sender to match but also no word in its subject, so false or not false
  // gives true.
  EXPECT_TRUE(EvaluateRule(rule->rule, plain, L"").matched);
}

// The value and the match are separate results: the rules in the table have no conditions, so
// matched is true throughout, even where a text is not found and the value is empty.
TEST(RuleEvaluation, RuleKinds) {
  struct Case {
    const char* name;
    std::wstring text;
    std::function<void(CRule&)> setUp;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"between", L"Name:  John Smith\r\nAge: 40",
       [](CRule& r) { r.findaction = 0, r.beforetext = L"Name:", r.aftertext = L"\r\n"; }, L"John Smith"},
      {"between keeps tabs", L"[ \tx\t ]", [](CRule& r) { r.findaction = 0, r.beforetext = L"[", r.aftertext = L"]"; },
       L"\tx\t"},
      {"between, no before", L"abc", [](CRule& r) { r.findaction = 0, r.beforetext = L"Q", r.aftertext = L"c"; }, L""},
      {"between, no after", L"abc", [](CRule& r) { r.findaction = 0, r.beforetext = L"a", r.aftertext = L"Q"; }, L""},
      // An empty after text ends the value with its line.
      // clang-format off
      {"between, empty after", L"abc", [](CRule& r) { r.findaction = 0, r.beforetext = L"a"; }, L"bc"},
      {"between, empty after, to the line end", L"Name: Ann Lee\r\nAge: 4", [](CRule& r) { r.findaction = 0, r.beforetext = L"Name:"; }, L"Ann Lee"},
      {"between, empty before", L"abc", [](CRule& r) { r.findaction = 0, r.aftertext = L"c"; }, L"ab"},
      {"lines 2;4", L"one\r\ntwo\r\nthree\r\nfour\r\n", [](CRule& r) { r.findaction = 1, r.numbers = L"2;4", r.usingallstring = 1; }, L"two\r\nfour\r\n"},
      {"lines 3,1 in text order", L"one\ntwo\nthree\n", [](CRule& r) { r.findaction = 1, r.numbers = L"3,1", r.usingallstring = 1; }, L"one\r\nthree\r\n"},
      {"lines, empty lines count alike", L"a\n\nc\n", [](CRule& r) { r.findaction = 1, r.numbers = L"3", r.usingallstring = 1; }, L"c\r\n"},
      {"lines, once each, beyond the end", L"a\nb", [](CRule& r) { r.findaction = 1, r.numbers = L"2 2 +2 9 x -1", r.usingallstring = 1; }, L"b\r\n"},
      {"lines, no numbers", L"a\nb", [](CRule& r) { r.findaction = 1, r.usingallstring = 1; }, L""},
      {"lines cut at restriction", L"Phone: 123\r\nFax: 456\r\n", [](CRule& r) { r.findaction = 1, r.numbers = L"1:2", r.restriction = L":"; }, L"Phone\r\nFax\r\n"},
      {"lines, restriction only", L"::\r\n:a:b\r\n", [](CRule& r) { r.findaction = 1, r.numbers = L"1 2", r.restriction = L":"; }, L"\r\na\r\n"},
      {"title", L"x\r\n  Order : 1234\r\ny\r\n", [](CRule& r) { r.findaction = 2, r.titlename = L"Order", r.titledelim = L":"; }, L"1234"},
      {"title, bare LF keeps the last character", L"Order: 1234\nrest", [](CRule& r) { r.findaction = 2, r.titlename = L"Order", r.titledelim = L":"; }, L"1234"},
      {"title, token to the end", L"Order\r\n", [](CRule& r) { r.findaction = 2, r.titlename = L"Order", r.titledelim = L":"; }, L""},
      {"title, none", L"Total: 5\r\n", [](CRule& r) { r.findaction = 2, r.titlename = L"Order", r.titledelim = L":"; }, L""},
      {"title multi-line", L"Address: Main St 1\r\nSpringfield\r\nUSA.\r\nmore\r\n", [](CRule& r) { r.findaction = 2, r.titlename = L"Address", r.titledelim = L":", r.usingtitlesmultiline = 1, r.titleendstring = L"."; }, L"Main St 1\r\nSpringfield\r\nUSA."},
      {"title multi-line, long end text", L"Note: a\nb END c\n", [](CRule& r) { r.findaction = 2, r.titlename = L"Note", r.titledelim = L":", r.usingtitlesmultiline = 1, r.titleendstring = L"END"; }, L"a\r\nb END"},
      {"title in Cyrillic", L"Имя: Иван\r\n", [](CRule& r) { r.findaction = 2, r.titlename = L"Имя", r.titledelim = L":"; }, L"Иван"},
      // clang-format on
      // A title typed with its delimiter is the same title; without delimiters the line starts with it.
      {"title typed with its delimiter", L"Order: 1234\r\n",
       [](CRule& r) { r.findaction = 2, r.titlename = L"Order: ", r.titledelim = L":"; }, L"1234"},
      {"title without delimiters", L"Orders 9\r\nOrder: 1234\r\n",
       [](CRule& r) { r.findaction = 2, r.titlename = L"Order:"; }, L"1234"},
      {"whole text", L"a\r\nb", [](CRule& r) { r.findaction = 3; }, L"a\r\nb"},
      {"unknown kind", L"a", [](CRule& r) { r.findaction = 9; }, L""},
  };
  CPop3Mail empty;
  for (const auto& c : cases) {
    // A new rule for each case, because setUp writes only the fields it names, and a restriction
    // or end text from an earlier case would otherwise carry over.
    TestRule rule;
    c.setUp(rule.rule);
    const auto result = EvaluateRule(rule.rule, empty, c.text);
    EXPECT_TRUE(result.matched) << c.name;
    EXPECT_EQ(result.value, c.expected) << c.name;
  }
  EvaluatedMessage message(kFolded);
  TestRule body;
  body.rule.findaction = kRuleMessageBody;
  // This kind reads the body from the mail: the text argument is empty and the value is still
  // there.
  EXPECT_EQ(EvaluateRule(body.rule, message.mail, L"").value, L"Order: 1234\r\nName:  John Smith\r\nAge: 40\r\n");
}

TEST(RuleEvaluation, ExtractRuleValueLeavesWhetherTheRuleMatched) {
  CProjectSettings settings;
  TestRule matching, empty, failing;
  empty.rule.usingcompound = 1;  // conditions on, none listed
  failing.When(1, 0, L"nobody");
  settings.CreateFilesRules->AddRule(&matching.rule);
  settings.BuildTableRules->AddRule(&empty.rule);
  settings.DatabaseRules->AddRule(&failing.rule);
  EvaluatedMessage message(kFolded);
  EXPECT_EQ(ExtractRuleValue(settings, 0, message.mail, L"text", kFileRules), L"text");
  EXPECT_EQ(LastRuleMatched, 1);
  EXPECT_EQ(ExtractRuleValue(settings, 0, message.mail, L"text", kTableRules), L"");
  // Conditions switched on with an empty list count as no match.
  EXPECT_EQ(LastRuleMatched, 0);
  // Set to 1 by hand, so the 0 expected after the next call must come from that call and not from
  // the one before.
  LastRuleMatched = 1;
  EXPECT_EQ(ExtractRuleValue(settings, 0, message.mail, L"text", kDatabaseRules), L"");
  EXPECT_EQ(LastRuleMatched, 0);
  TestRule emptyValue;
  emptyValue.rule.findaction = kRuleBetweenTexts;
  // The message text ends right after this word, so the rule matches and cuts out nothing. A
  // failed rule returns an empty value too; LastRuleMatched tells them apart. The word also stands
  // in the Content-Type header, but the header lines are not tried once the message text holds it.
  emptyValue.rule.beforetext = L"text";
  settings.CreateFilesRules->AddRule(&emptyValue.rule);
  EXPECT_EQ(ExtractRuleValue(settings, 1, message.mail, L"text", kFileRules), L"");
  EXPECT_EQ(LastRuleMatched, 1);
  // The rules are locals declared after settings and are destroyed first, so they are taken out
  // here; otherwise the sets would be left pointing at rules that are gone.
  for (auto* set : {settings.CreateFilesRules.get(), settings.BuildTableRules.get(), settings.DatabaseRules.get()})
    set->RemoveAll();
}

// The values a newcomer asks for, the subject and the sender, stand in the
// header lines: a rule cutting by texts around its value or after a title
// finds them there, decoded, when the message text does not hold them.
TEST(RuleEvaluation, TextsAroundTheValueAndTitlesAreFoundInTheHeaderLinesToo) {
  struct Case {
    const char* name;
    const std::string* raw;
    std::function<void(CRule&)> setUp;
    std::wstring expected;
  };
  // A folded header counts as one line, so cutting after "From:" with no after text also brings
  // the address from the continuation line. Picking by line number does not turn to the headers:
  // number 1 is the first body line, not From. A title found nowhere still leaves the rule
  // matched, with an empty value.
  const std::vector<Case> cases = {
      // clang-format off
      {"title: the decoded subject, folded", &kFolded, [](CRule& r) { r.findaction = 2, r.titlename = L"Subject", r.titledelim = L":"; }, L"Скидка на заказ"},
      {"title typed with its colon", &kCp1251, [](CRule& r) { r.findaction = 2, r.titlename = L"Subject:", r.titledelim = L":"; }, L"Скидка"},
      {"between: the folded sender", &kFolded, [](CRule& r) { r.findaction = 0, r.beforetext = L"From:"; }, L"\"Gadget shop\" <shop@example.test>"},
      {"between with an after text", &kFolded, [](CRule& r) { r.findaction = 0, r.beforetext = L"<", r.aftertext = L">"; }, L"shop@example.test"},
      {"a header of its own", &kFolded, [](CRule& r) { r.findaction = 2, r.titlename = L"X-Order-Ref", r.titledelim = L":"; }, L"A-17"},
      {"the message text comes first", &kFolded, [](CRule& r) { r.findaction = 2, r.titlename = L"Order", r.titledelim = L":"; }, L"1234"},
      {"the KOI8-R subject", &kKoi8Multipart, [](CRule& r) { r.findaction = 2, r.titlename = L"Subject", r.titledelim = L":"; }, L"Скидка на заказ"},
      {"found nowhere", &kFolded, [](CRule& r) { r.findaction = 2, r.titlename = L"Total", r.titledelim = L":"; }, L""},
      {"line numbers stay in the text", &kFolded, [](CRule& r) { r.findaction = 1, r.numbers = L"1", r.usingallstring = 1; }, L"Order: 1234\r\n"},
      // clang-format on
  };
  for (const auto& c : cases) {
    EvaluatedMessage message(*c.raw);
    TestRule rule;
    c.setUp(rule.rule);
    const auto result = EvaluateRule(rule.rule, message.mail, message.text);
    EXPECT_TRUE(result.matched) << c.name;
    EXPECT_EQ(result.value, c.expected) << c.name;
  }
}
