// Header lookups on a raw message held by the retrieved-message record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/TestHome.h"
#include "transport/CPop3Mail.h"

namespace vellamora::test {
namespace {

void Fill(CPop3Mail& mail, const std::string& text) {
  char* buffer = new char[text.size() + 1];
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  mail.SetText(buffer, static_cast<std::int32_t>(text.size()));
}

const std::string kMessage =
    "Received: from a by b\r\n"
    "Received: from c by d\r\n"
    "from: Ann <ann@example.test>\r\n"
    "X-Original-From: someone@else.test\r\n"
    "To: bob@example.test\r\n"
    "Subject: first half\r\n"
    "\tsecond half\r\n"
    "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
    "Content-Type: multipart/mixed; charset=\"utf-8\";\r\n"
    " boundary=\"the-boundary\"\r\n"
    "\r\n"
    "Sender: in the body\r\n"
    "body line\r\n";

TEST(Pop3Mail, FindsHeaderValuesByNameAndOccurrence) {
  TestHome home;
  CPop3Mail mail;
  Fill(mail, kMessage);
  struct Case {
    const wchar_t* name;
    int occurrence;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"From", 0, L"Ann <ann@example.test>"},  // the name in lower case is found
      {L"To", 0, L"bob@example.test"},
      {L"Subject", 0, L"first half second half"},  // folded with a tab, the tab a blank
      {L"Received", 0, L"from a by b"},
      {L"Received", 1, L"from c by d"},
      {L"Received", 2, L""},  // beyond the last occurrence
      {L"Sender", 0, L""},    // a field-like line of the body is never found
      {L"Original-From", 0, L""},
      {L"Content-Type", 0, L"multipart/mixed; charset=\"utf-8\"; boundary=\"the-boundary\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.name) + L" " + std::to_wstring(c.occurrence));
    EXPECT_EQ(mail.GetHeaderItem(c.name, c.occurrence), c.expected);
  }
  EXPECT_EQ(mail.GetFrom(), L"Ann <ann@example.test>");
  EXPECT_EQ(mail.GetSubject(), L"first half second half");
  EXPECT_EQ(mail.GetDate(), L"Mon, 1 Jan 2024 10:00:00 +0000");
  EXPECT_EQ(mail.GetBody(), L"Sender: in the body\r\nbody line\r\n");
  EXPECT_STREQ(mail.GetBodyStart(), "Sender: in the body\r\nbody line\r\n");
  EXPECT_EQ(mail.GetHeader().substr(0, 22), L"Received: from a by b\r");
  EXPECT_EQ(mail.GetHeader().back(), L'"');  // without the line end of the last field
  EXPECT_EQ(mail.GetContentType(), L"multipart/mixed");
  // The boundary parameter, not the first quoted value (which is the charset).
  EXPECT_EQ(mail.GetBoundary(), L"the-boundary");
  EXPECT_EQ(mail.Size(), static_cast<std::int32_t>(kMessage.size()));
}

TEST(Pop3Mail, EdgeCasesOfHeaderBlockTypeBoundaryAndReplyAddress) {
  TestHome home;
  struct Case {
    const char* text;
    const wchar_t* header;
    const wchar_t* body;
    const wchar_t* from;
    const wchar_t* contentType;
    const wchar_t* boundary;
    const wchar_t* replyAddress;
  };
  const Case cases[] = {
      // No empty line: all header, no body.
      {"From: a@x.test\r\nSubject: s", L"From: a@x.test\r\nSubject: s", L"", L"a@x.test", L"", L"", L"a@x.test"},
      // A blank before the colon is no From field; Sender answers for the reply address.
      {"From : a@x.test\r\nSender: s@x.test\r\n\r\nb", L"From : a@x.test\r\nSender: s@x.test", L"b", L"", L"", L"",
       L"s@x.test"},
      // Reply-To first.
      {"From: a@x.test\r\nReply-To: r@x.test\r\n\r\n", L"From: a@x.test\r\nReply-To: r@x.test", L"", L"a@x.test", L"",
       L"", L"r@x.test"},
      // A plain-text type with an unquoted charset: the type alone, no boundary.
      {"Content-Type: text/plain; charset=utf-8\r\n\r\nx", L"Content-Type: text/plain; charset=utf-8", L"x", L"",
       L"text/plain", L"", L""},
      // An unquoted boundary, the parameter name in another case.
      {"Content-Type: multipart/alternative; BOUNDARY=abc123\r\n\r\n",
       L"Content-Type: multipart/alternative; BOUNDARY=abc123", L"", L"", L"multipart/alternative", L"abc123", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CPop3Mail mail;
    Fill(mail, c.text);
    EXPECT_EQ(mail.GetHeader(), c.header);
    EXPECT_EQ(mail.GetBody(), c.body);
    EXPECT_EQ(mail.GetFrom(), c.from);
    EXPECT_EQ(mail.GetContentType(), c.contentType);
    EXPECT_EQ(mail.GetBoundary(), c.boundary);
    EXPECT_EQ(mail.GetReplyAddress(), c.replyAddress);
  }
}

// A message stored with LF alone at its line ends (as some servers and mail
// programs keep them) reads as one with CR LF does.
TEST(Pop3Mail, LinesEndedByLfAloneReadLikeCrLf) {
  TestHome home;
  std::string lfOnly;
  for (char c : kMessage) {
    if (c != '\r') lfOnly += c;
  }
  // And a mix: the header in LF, the empty line in CR LF.
  const std::string mixed = "From: Ann <ann@example.test>\nSubject: first half\n\tsecond half\r\n\r\nbody line\n";
  for (const std::string& text : {lfOnly, mixed}) {
    SCOPED_TRACE(text);
    CPop3Mail mail;
    Fill(mail, text);
    EXPECT_EQ(mail.GetFrom(), L"Ann <ann@example.test>");
    EXPECT_EQ(mail.GetSubject(), L"first half second half");
    EXPECT_EQ(mail.GetHeaderItem(L"Sender", 0), L"");  // the body's field-like line is not a header
    EXPECT_EQ(mail.GetHeader().find(L"body line"), std::wstring::npos);
    ASSERT_NE(mail.GetBodyStart(), nullptr);
    EXPECT_EQ(std::string(mail.GetBodyStart()).find("body line"),
              text == mixed ? 0u : std::string("Sender: in the body\n").size());
  }
  CPop3Mail mail;
  Fill(mail, lfOnly);
  EXPECT_EQ(mail.GetHeaderItem(L"Received", 1), L"from c by d");
  EXPECT_EQ(mail.GetBoundary(), L"the-boundary");
  EXPECT_EQ(mail.GetDate(), L"Mon, 1 Jan 2024 10:00:00 +0000");
  EXPECT_EQ(mail.GetBody(), L"Sender: in the body\nbody line\n");
}

TEST(Pop3Mail, EmptyRecordAnswersEmptyAndConvertsFromTheAnsiCodePage) {
  TestHome home;
  CPop3Mail empty;
  EXPECT_EQ(empty.Text(), nullptr);
  EXPECT_EQ(empty.GetHeader(), L"");
  EXPECT_EQ(empty.GetFrom(), L"");
  EXPECT_EQ(empty.GetBodyStart(), nullptr);
  EXPECT_EQ(empty.GetBoundary(), L"");
  EXPECT_EQ(empty.GetReplyAddress(), L"");

  // "Привет" in windows-1251, the default ANSI code page.
  CPop3Mail mail;
  Fill(mail, "Subject: \xCF\xF0\xE8\xE2\xE5\xF2\r\n\r\n");
  EXPECT_EQ(mail.GetSubject(), L"Привет");
  // Filling again frees the previous text.
  Fill(mail, "Subject: two\r\n\r\n");
  EXPECT_EQ(mail.GetSubject(), L"two");
  mail.SetText(nullptr, 5);
  EXPECT_EQ(mail.Size(), 0);
}

}  // namespace
}  // namespace vellamora::test
