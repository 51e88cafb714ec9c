/*
 * Hands raw message segments to CMimePart as strings and checks what comes out: the header block,
 * the body, single header values, the decoded text and the text part chosen from a multipart.
 * ReadPart does the parsing for the CMimePart tests, while the parameter test calls
 * ReadParameterizedValue directly. The tests are mostly tables of cases that print their input on
 * failure. Where an expectation depends on the ANSI code page, a TestHome has to live for the
 * whole test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "message/CMimePart.h"
#include "message/MimeText.h"
#include "support/TestHome.h"

using vellamora::test::TestHome;

namespace {

// The split has to come first: ParseMimePartHeaders takes no argument and works on what the split
// has left in the part.
std::unique_ptr<CMimePart> ReadPart(const std::string& segment) {
  auto part = std::make_unique<CMimePart>();
  part->SplitHeaderAndBody(segment);
  part->ParseMimePartHeaders();
  return part;
}

}  // namespace

TEST(CMimePart, HeaderLookup) {
  const std::string segment =
      "folded before any field\r\n"
      "Content-Type: text/plain;\r\n"
      "\tname=\"a: b.txt\"\r\n"
      "X-Tight:X\r\n"
      "X-One: y\r\n"
      "X-Empty:\r\n"
      "X-Blank: \r\n"
      "x-twice: first\r\n"
      "X-Twice: second\r\n"
      "\r\n"
      "body\r\n";
  const auto part = ReadPart(segment);
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  // A field that is present but empty gives an empty string, an absent one gives nullopt. Names
  // match in either case, and of two equal fields the first wins. Unfolding drops the line break
  // but keeps the tab, and the first line, which has no colon, makes no field.
  const Case cases[] = {
      // A continuation that holds a colon after a blank still continues the field.
      {"content-type", "text/plain;\tname=\"a: b.txt\""},
      {"X-Tight", "X"},
      {"X-One", "y"},
      {"X-Empty", ""},
      {"X-Blank", ""},
      {"X-TWICE", "first"},
      {"X-Missing", std::nullopt},
      {"folded before any field", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(part->GetMimeHeaderValue(c.name), c.expected) << c.name;
}

TEST(CMimePart, SplitsHeaderAndBody) {
  struct Case {
    std::string segment;
    std::string headerBlock;
    std::string body;
  };
  // Line ends come out as CRLF whatever the input used, and a last line without an end gets one.
  // Skipping empty lines does not always leave an empty body: a header followed by two empty lines
  // and nothing else keeps one CRLF.
  const Case cases[] = {
      {"A: 1\r\nB: 2\r\n\r\nline 1\r\n\r\nline 3\r\n", "A: 1\r\nB: 2\r\n", "line 1\r\n\r\nline 3\r\n"},
      // Empty lines right after the header block are skipped.
      {"A: 1\r\n\r\n\r\n\r\nline\r\n", "A: 1\r\n", "line\r\n"},
      {"A: 1\r\n\r\n\r\n", "A: 1\r\n", "\r\n"},
      {"A: 1\nB: 2\n\nline 1\nline 2\n", "A: 1\r\nB: 2\r\n", "line 1\r\nline 2\r\n"},
      {"A: 1\r\n\r\nlast line without end", "A: 1\r\n", "last line without end\r\n"},
      {"A: 1\r\n", "A: 1\r\n", ""},
  };
  for (const Case& c : cases) {
    const auto part = ReadPart(c.segment);
    EXPECT_EQ(part->HeaderBlock(), c.headerBlock) << c.segment;
    EXPECT_EQ(part->Body(), c.body) << c.segment;
  }
}

TEST(CMimePart, ReadsHeaderValues) {
  TestHome home;  // names are kept in the ANSI code page
  // The type is cut at its first semicolon and keeps its case, while the parameter NAME is found
  // although it is in capitals on a folded line. The semicolon inside the quoted file name must
  // not end the value. Blanks around values are trimmed.
  const auto part = ReadPart(
      "Content-Type: IMAGE/png; x-extra=1;\r\n"
      " NAME=\"=?utf-8?B?0J/RgNC40LLQtdGC?=.png\"\r\n"
      "Content-Transfer-Encoding:  base64 \r\n"
      "Content-ID: <pic1@here> \r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Disposition: attachment; size=120; filename=\"a;b.txt\"\r\n"
      "\r\n"
      "AAAA\r\n");
  EXPECT_EQ(part->ContentType(), "IMAGE/png");
  EXPECT_EQ(part->Name(), "\xCF\xF0\xE8\xE2\xE5\xF2.png");  // kept in the ANSI code page
  EXPECT_EQ(part->TransferEncoding(), "base64");
  EXPECT_EQ(part->ContentId(), "<pic1@here>");
  EXPECT_EQ(part->MimeVersion(), "1.0");
  EXPECT_EQ(part->Disposition(), "attachment");
  EXPECT_EQ(part->FileName(), "a;b.txt");
  // Content-Type carries only x-extra and NAME here, so the parameters that were not sent must
  // read as absent.
  EXPECT_FALSE(part->Charset());
  EXPECT_FALSE(part->Boundary());
}

TEST(MimeParameters, EveryParameterIsRead) {
  struct Case {
    std::string value;
    const char* name;
    std::optional<std::string> expected;
  };
  // Quotes protect semicolons and equals signs, and a quote left open runs to the end of the
  // value. Without quotes a value stops at a blank, so "abc def" gives "abc". A piece without an
  // equals sign is passed over. Of two equal parameters the last wins, unlike header fields, where
  // the first does.
  const Case cases[] = {
      {"text/plain; charset=koi8-r", "charset", "koi8-r"},
      {"text/plain; format=flowed; charset=\"koi8-r\"", "charset", "koi8-r"},
      {"text/plain; CHARSET=UTF-8", "charset", "UTF-8"},
      {"multipart/related; type=\"text/html\"; boundary=\"b=1;x\"", "boundary", "b=1;x"},
      {"multipart/mixed;boundary=abc def", "boundary", "abc"},
      {"text/plain; charset = utf-8", "charset", "utf-8"},
      {"text/plain; junk; charset=utf-8", "charset", "utf-8"},
      {"text/plain; charset=a; charset=b", "charset", "b"},
      {"text/plain; name=\"unclosed", "name", "unclosed"},
      {"text/plain", "charset", std::nullopt},
      {"text/plain; =x", "charset", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vellamora::ReadParameterizedValue(c.value).Find(c.name), c.expected) << c.value;
}

TEST(CMimePart, DecodesBodies) {
  TestHome home;  // the ANSI code page comes from the settings store
  struct Case {
    std::string segment;
    std::optional<std::wstring> expected;
  };
  // Base64 results have no closing CRLF because line breaks are not part of the encoded data; the
  // other encodings keep theirs. In quoted-printable, "=" at a line end joins the lines, so
  // "caf=e9 =" and "au lait" become one line. An unknown transfer encoding leaves the bytes alone,
  // but an unknown charset gives no text.
  const Case cases[] = {
      {"Content-Type: text/plain; charset=koi8-r\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n", L"Привет\r\n"},
      {"Content-Type: text/plain; format=flowed; charset=koi8-r\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n", L"Привет\r\n"},
      {"Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n0J/RgNC4\r\n0LLQtdGC\r\n",
       L"Привет"},
      {"Content-Type: Text/Plain; Charset=UTF-8\r\nContent-Transfer-Encoding: BASE64\r\n\r\n0J/RgNC40LLQtdGC\r\n",
       L"Привет"},
      {"Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: Quoted-Printable\r\n\r\n"
       "caf=e9 =\r\nau lait\r\n",
       L"café au lait\r\n"},
      {"Content-Type: text/plain; charset=iso-8859-5\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
       "\xBF\xE0\xD8\xD2\xD5\xE2\r\n",
       L"Привет\r\n"},
      // Without a charset a part is read in the ANSI code page (windows-1251 here).
      {"Content-Type: text/plain\r\n\r\n\xCF\xF0\xE8\xE2\xE5\xF2\r\n", L"Привет\r\n"},
      {"Content-Type: text/plain; charset=x-martian\r\n\r\ntext\r\n", std::nullopt},
      {"Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\nas is\r\n",
       L"as is\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPart(c.segment)->DecodeMimeBody(), c.expected) << c.segment;
}

TEST(CMimePart, ChoosesTheTextPart) {
  const std::string plain = "Content-Type: text/plain\r\n\r\nPLAIN\r\n";
  const std::string html = "Content-Type: text/html\r\n\r\nHTML\r\n";
  const std::string html2 = "Content-Type: TEXT/HTML; charset=utf-8\r\n\r\nHTML2\r\n";
  const std::string picture = "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n";
  // Children must end with a line break so that the next delimiter starts a line. The result ends
  // with one too, so it can be a child itself; a nested multipart then needs a boundary different
  // from its parent's, as "a" inside "m".
  const auto multipart = [](const std::string& type, const std::string& boundary,
                            std::initializer_list<std::string> children) {
    std::string text = "Content-Type: " + type + "; boundary=\"" + boundary + "\"\r\n\r\npreamble\r\n";
    for (const std::string& child : children) text += "--" + boundary + "\r\n" + child;
    return text + "--" + boundary + "--\r\nepilogue\r\n";
  };
  struct Case {
    std::string segment;
    std::optional<std::string> body;  // of the part chosen
  };
  // HTML beats plain text in either order, and of two HTML parts the later one is taken. A nested
  // multipart is searched as well. Pictures do not count, and a segment that is not a multipart
  // gives null even when it is plain text itself.
  const Case cases[] = {
      {multipart("multipart/alternative", "a", {plain, html}), "HTML\r\n"},
      {multipart("multipart/alternative", "a", {html, plain}), "HTML\r\n"},
      {multipart("multipart/alternative", "a", {html, html2}), "HTML2\r\n"},
      {multipart("multipart/alternative", "a", {plain}), "PLAIN\r\n"},
      {multipart("Multipart/Mixed", "m", {multipart("multipart/alternative", "a", {plain, html}), picture}),
       "HTML\r\n"},
      {multipart("multipart/mixed", "m", {picture, multipart("multipart/alternative", "a", {picture})}), std::nullopt},
      {multipart("multipart/mixed", "m", {}), std::nullopt},
      {plain, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto part = ReadPart(c.segment);
    const CMimePart* chosen = part->FindTextPart();
    // A mismatch ends the test here, so a chosen part below implies that c.body holds a value and
    // may be dereferenced.
    ASSERT_EQ(chosen != nullptr, c.body.has_value()) << c.segment;
    if (chosen) {
      EXPECT_EQ(chosen->Body(), *c.body) << c.segment;
    }
  }
}
