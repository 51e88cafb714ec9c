// The text a stored message shows, read in one pass over its lines (from a
// text or from a file in pieces), against the part tree of CMailMessage and
// CMimePart read the long way: split, parse, choose, decode.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "message/CMailMessage.h"
#include "support/message/MailCorpus.h"
#include "support/TestHome.h"

using vellamora::test::TestHome;

namespace {

// Serves as the reference result for ReadMailText. Without a boundary in the message header the
// whole body is the text; with one, the text comes from the part FindTextPart picks, and no such
// part means std::nullopt. Boundary() is asked after the split, which is what supplies the header.
std::optional<std::wstring> TextThroughThePartTree(const std::string& raw) {
  CMailMessage message;
  message.SplitHeaderAndBody(raw);
  message.ParseMimeParts();
  if (!message.Boundary()) return message.DecodeMimeBody();
  const CMimePart* part = message.FindTextPart();
  if (part == nullptr) return std::nullopt;
  return part->DecodeMimeBody();
}

// Drops a carriage return only when a line feed follows it directly, so bare ones survive.
// "--o\r\r\n" becomes "--o\r\n": the first return is followed by another return and stays, the
// second goes. The length check keeps a return at the very end from looking past the string.
std::string WithLineFeedsOnly(const std::string& raw) {
  std::string result;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) result += raw[i];
  return result;
}

// The stream is a temporary that closes at the end of its statement, so the file is complete when
// the function returns. Binary mode matters here because the shapes differ in their line ends.
std::string WriteFile(const std::filesystem::path& path, const std::string& raw) {
  std::ofstream(path, std::ios::binary) << raw;
  return raw;
}

struct Shape {
  const char* what;
  std::string raw;
};

// The order is part of the contract: the last checks of the shape comparison pick entries 0, 1, 6,
// 7, 16 and 17 by position. Add new shapes at the end, or adjust those numbers.
std::vector<Shape> Shapes() {
  // 5000 bytes make 6668 base64 characters before wrapping, a long stretch without text for the
  // reader to pass. The closing "--o--" is appended directly behind it and starts a line only if
  // the wrapped text ends with a line end.
  const std::string picture = vellamora::test::WrappedBase64(std::string(5000, '\x89'));
  // The shapes carry no expected text, because the part tree supplies it. Two that are hard to
  // read by eye: "PGI+aHRtbDwvYj4=" is "<b>html</b>" in base64, and the quoted-printable koi8-r
  // body is "Привет soft" once the "=" at the line end joins its two lines.
  return {
      {"html of an alternative inside mixed, before an attachment",
       "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\npreamble\r\n--o\r\n"
       "Content-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       "plain\r\n--i\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
       "PGI+aHRtbDwvYj4=\r\n--i--\r\n--o\r\nContent-Type: image/gif; name=a.gif\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n" +
           picture + "--o--\r\nepilogue\r\n"},
      {"the same boundary inside and out: the outer one wins",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\ninner\r\n--b--\r\n"},
      {"an inner boundary that the outer one begins",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: multipart/alternative; boundary=bb\r\n\r\n"
       "--bb\r\nContent-Type: text/html\r\n\r\n<p>inner</p>\r\n--bb--\r\n--b\r\nContent-Type: text/plain\r\n\r\nouter\r\n"
       "--b--\r\n"},
      {"an inner multipart never closed, ended by the outer delimiter",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n"
       "--i\r\nContent-Type: text/html\r\n\r\n<p>open</p>\r\n--o\r\nContent-Type: text/plain\r\n\r\nlast\r\n--o--\r\n"},
      {"a nested multipart without text leaves the outer plain part",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n\r\nshown\r\n--o\r\n"
       "Content-Type: multipart/related; boundary=i\r\n\r\n--i\r\nContent-Type: image/png\r\n\r\nxx\r\n--i--\r\n--o--\r\n"},
      {"the last html part of two",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/html\r\n\r\nfirst\r\n--o\r\n"
       "Content-Type: text/plain\r\n\r\nplain\r\n--o\r\nContent-Type: TEXT/HTML\r\n\r\nsecond\r\n--o--\r\n"},
      {"a part with no empty line after its header",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n--o--\r\n"},
      {"a part whose body is only empty lines",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n\r\n\r\n\r\n--o--\r\n"},
      {"empty lines before a part's body",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n\r\n\r\n\r\nbody\r\n\r\n--o--\r\n"},
      {"delimiters with blanks after them, and a line that only begins like one",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o \t\r\nContent-Type: text/plain\r\n\r\nline\r\n--ox\r\n"
       "more\r\n--o-- \r\nContent-Type: text/html\r\n\r\nepilogue\r\n"},
      {"the last part without a closing delimiter or a final line end",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n\r\nto the end"},
      {"a folded part header and quoted-printable",
       "Content-Type: multipart/mixed;\r\n boundary=\"o\"\r\n\r\n--o\r\nContent-Type: text/plain;\r\n\tcharset=koi8-r\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n\r\n=f0=d2=c9=d7=c5=d4 =\r\nsoft\r\n--o--\r\n"},
      {"a boundary on a text part is not a multipart",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain; boundary=i\r\n\r\n--i\r\nx\r\n"
       "--o--\r\n"},
      {"bare carriage returns in the lines",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\r\nContent-Type: text/plain\r\n\r\na\rb\r\n--o--\r\r\n"},
      {"a single part message without a charset", "Subject: x\r\n\r\n\r\nbody\xCF\r\nend"},
      {"a header without a body", "Subject: x\r\nContent-Type: text/plain"},
      {"a multipart header without a body", "Content-Type: multipart/mixed; boundary=o\r\n"},
      // The closing delimiter closes the outer multipart, whose part then
      // holds the plain text; what follows is its epilogue, not a part.
      {"the same boundary inside and out, closed once before more of its delimiters",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\ninner\r\n--b--\r\n--b\r\nContent-Type: text/html\r\n\r\n"
       "<p>epilogue</p>\r\n--b--\r\n"},
      {"a letter with an attached text file after its body",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       "body\r\n--o\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
       "Content-Disposition: attachment;\r\n filename=\"notes.txt\"\r\n\r\nattached\r\n--o--\r\n"},
  };
}

// A letter as mail programs send it: the body, then files attached to it.
// The body is what a reader expects to see, never an attached file, however
// the file is marked as one.
TEST(ReadMailText, AnAttachedFileIsNeverTheTextShown) {
  // The bytes are UTF-8 for Cyrillic, a rouble sign and two Japanese characters. Windows-1251 and
  // koi8-r cannot express them all, so the expected text appears only if this part's own charset
  // is used.
  const std::string body =
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
      "\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0 100 \xE2\x82\xBD \xE6\x97\xA5\xE6\x9C\xAC\r\n";
  const std::wstring bodyText = L"Цена 100 ₽ 日本\r\n";
  struct Case {
    const char* what;
    // Each header line ends with CRLF, but the empty line that closes the header is left out and
    // is added when the message is put together.
    std::string attachedHeader;  // the header lines of the attached text file
  };
  // Each attached part follows the body, and a later text part would otherwise be preferred; the
  // attached page would win as HTML too. What rules a part out is an attachment disposition in any
  // letter case or a file name, whether that stands in the type or in an inline disposition.
  const Case cases[] = {
      {"marked as an attachment", "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n"},
      {"the mark in capitals", "Content-Type: text/plain\r\nContent-Disposition: ATTACHMENT\r\n"},
      {"named by its type only", "Content-Type: text/plain; name=\"a.txt\"\r\n"},
      {"inline with a file name", "Content-Type: text/plain\r\nContent-Disposition: inline; filename=\"a.txt\"\r\n"},
      {"an attached page", "Content-Type: text/html\r\nContent-Disposition: attachment; filename=a.htm\r\n"},
  };
  for (const Case& c : cases) {
    // The attached bytes are "Пример" in windows-1251 and not valid UTF-8, so choosing the wrong
    // part cannot produce the expected text by accident.
    const std::string raw = "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n" + body + "--o\r\n" +
                            c.attachedHeader + "\r\n\xCF\xF0\xE8\xEC\xE5\xF0 <b>attached</b>\r\n--o--\r\n";
    EXPECT_EQ(ReadMailText(raw), bodyText) << c.what;
    // Both readers are held to a fixed text here. Comparing them just with each other would miss a
    // mistake they share.
    EXPECT_EQ(TextThroughThePartTree(raw), bodyText) << c.what;
  }
  // An alternative body keeps its HTML part before an attached page.
  const std::string alternative =
      "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n"
      "--i\r\nContent-Type: text/plain\r\n\r\nplain\r\n--i\r\nContent-Type: text/html\r\n\r\n<p>page</p>\r\n--i--\r\n"
      "--o\r\nContent-Type: text/html; name=old.htm\r\nContent-Disposition: attachment\r\n\r\n<p>old</p>\r\n--o--\r\n";
  // HTML is preferred to plain text, and of several HTML parts the last one counts. The attached
  // old.htm comes last, so it has to be left out before that rule applies.
  EXPECT_EQ(ReadMailText(alternative), L"<p>page</p>\r\n");
  EXPECT_EQ(TextThroughThePartTree(alternative), L"<p>page</p>\r\n");
  // A letter that is nothing but an attached file has no text to show.
  const std::string onlyFile =
      "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n"
      "Content-Disposition: attachment; filename=a.txt\r\n\r\nattached\r\n--o--\r\n";
  // The attachment is not used as a fallback: the result is std::nullopt even though a decodable
  // text/plain part is there.
  EXPECT_EQ(ReadMailText(onlyFile), std::nullopt);
  EXPECT_EQ(TextThroughThePartTree(onlyFile), std::nullopt);
}

// Whether the text shown is a page or plain text, as the reader of a file tells it.
TEST(ReadMailTextFile, TellsWhetherTheTextIsAnHtmlPart) {
  TestHome home;
  // The flag follows the type of the chosen part, not its content: "<p>x</p>" sent as text/plain
  // and a whole HTML document without a type both give false.
  const struct {
    const char* what;
    std::string raw;
    bool html;
  } cases[] = {
      {"a page", "Content-Type: text/html; charset=utf-8\r\n\r\n<p>x</p>\r\n", true},
      {"plain text", "Content-Type: text/plain\r\n\r\n<p>x</p>\r\n", false},
      {"no type", "Subject: s\r\n\r\n<html><body>x</body></html>\r\n", false},
      {"the page of an alternative",
       "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\np\r\n"
       "--b\r\nContent-Type: text/html\r\n\r\n<b>h</b>\r\n--b--\r\n",
       true},
      {"plain text before an attached page",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\np\r\n"
       "--b\r\nContent-Type: text/html\r\nContent-Disposition: attachment\r\n\r\n<b>h</b>\r\n--b--\r\n",
       false},
  };
  int index = 0;
  for (const auto& c : cases) {
    const auto path = home.Root() / ("kind" + std::to_string(index++) + ".eml");
    WriteFile(path, c.raw);
    std::optional<std::wstring> text;
    // Starts as the opposite of the expected value, so a reader that never writes the flag fails
    // the check.
    bool html = !c.html;
    ASSERT_TRUE(ReadMailTextFile(path, text, {}, &html)) << c.what;
    EXPECT_EQ(html, c.html) << c.what;
  }
}

}  // namespace

// The part tree sets the expected result, and the one-pass reader has to match it both from a
// string and from a file. Each shape runs twice, as written and with line feeds only, so line-end
// handling is compared as well.
TEST(ReadMailText, ChoosesAndDecodesAsThePartTreeOnEveryShapeOfMessage) {
  TestHome home;
  std::vector<Shape> shapes = Shapes();
  // Corpus messages go behind the fixed shapes, which keeps the positions used at the end of the
  // test valid.
  for (const auto& stored : vellamora::test::MailCorpus()) shapes.push_back({"corpus", stored.raw});
  int index = 0;
  for (const Shape& shape : shapes) {
    for (const std::string& raw : {shape.raw, WithLineFeedsOnly(shape.raw)}) {
      const auto expected = TextThroughThePartTree(raw);
      EXPECT_EQ(ReadMailText(raw), expected) << shape.what;
      const auto path = home.Root() / ("shape" + std::to_string(index++) + ".eml");
      WriteFile(path, raw);
      // Preset to a text that no shape contains, so a read that reports success without setting
      // the result is noticed.
      std::optional<std::wstring> fromFile = L"unset";
      // True means the file was read, not that it has a text: shapes that end in std::nullopt must
      // return true as well.
      ASSERT_TRUE(ReadMailTextFile(path, fromFile)) << shape.what;
      EXPECT_EQ(fromFile, expected) << shape.what;
    }
  }
  // The cases above reach every outcome: a text, an empty text and none.
  EXPECT_EQ(ReadMailText(shapes[0].raw), L"<b>html</b>");
  // Both levels use the boundary "b", so the second "--b" already ends the outer multipart's first
  // part. "inner" is then found in the outer multipart's second part, not in the nested one.
  EXPECT_EQ(ReadMailText(shapes[1].raw), L"inner\r\n");
  EXPECT_EQ(ReadMailText(shapes[6].raw), L"");
  // Three empty lines follow the part's header. The first ends the header, and of the other two a
  // single line end is left in the text.
  EXPECT_EQ(ReadMailText(shapes[7].raw), L"\r\n");
  // The header announces a multipart but no delimiter follows, so there is no part to choose from,
  // and the header is not shown as text instead.
  EXPECT_EQ(ReadMailText(shapes[16].raw), std::nullopt);
  EXPECT_EQ(ReadMailText(shapes[17].raw), L"inner\r\n") << "the closing delimiter belongs to the outer multipart";
}

TEST(ReadMailTextFile, ReadsLargeMessagesAndLinesLongerThanAPieceOfTheRead) {
  TestHome home;
  std::string longLine;
  // The numbered words make the line differ along its whole length, so a piece that is lost,
  // repeated or out of order would change the text.
  for (int i = 0; longLine.size() < 300 * 1024; ++i) longLine += "word" + std::to_string(i) + ' ';
  std::string attachment;
  while (attachment.size() < 6 * 1024 * 1024) attachment += std::string(76, 'A') + "\r\n";
  // Text, a 6 MiB attachment and text again, so the reader has to get through the attachment to
  // reach the part that counts. The final "--o--" follows the x characters on the same line, which
  // makes it body text and not a delimiter.
  const std::string raw =
      "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
      longLine +
      "\r\nsecond line\r\n--o\r\nContent-Type: application/octet-stream\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      attachment + "--o\r\nContent-Type: text/plain\r\n\r\n" + std::string(70000, 'x') + "--o--";
  const auto path = home.Root() / "large.eml";
  WriteFile(path, raw);
  std::optional<std::wstring> text;
  ASSERT_TRUE(ReadMailTextFile(path, text));
  // The last plain part: one line longer than a piece, without a line end.
  EXPECT_EQ(text, std::wstring(70000, L'x') + L"--o--\r\n");
  EXPECT_EQ(text, TextThroughThePartTree(raw));

  // Cuts the message just before its last delimiter. The search cannot stop at the first text
  // part, whose type goes on with "; charset=utf-8". What remains ends inside the attachment,
  // without a closing delimiter, and the first part becomes the text.
  const std::string firstOnly = raw.substr(0, raw.find("--o\r\nContent-Type: text/plain\r\n\r\nxxx"));
  WriteFile(path, firstOnly);
  ASSERT_TRUE(ReadMailTextFile(path, text));
  ASSERT_TRUE(text.has_value());
  // The 15 characters are "\r\nsecond line\r\n": 2 + 11 + 2. The long line is plain ASCII, so its
  // byte count equals its count of wide characters.
  EXPECT_EQ(text->size(), longLine.size() + 15);
  EXPECT_EQ(text->substr(text->size() - 15), L"\r\nsecond line\r\n");
}

TEST(ReadMailTextFile, AFileThatCannotBeReadIsNotReadAsAnEmptyMessage) {
  TestHome home;
  // Preset so the last check can show that a failed read leaves the caller's value alone. A caller
  // must look at the returned bool first, since std::nullopt is the answer for a message that was
  // read but has no text.
  std::optional<std::wstring> text = L"kept";
  EXPECT_FALSE(ReadMailTextFile(home.Root() / "missing.eml", text));
  // On some platforms a folder opens like a file and fails only when it is read, so a successful
  // open is not enough for the reader to return true.
  EXPECT_FALSE(ReadMailTextFile(home.Root(), text));  // a folder
  EXPECT_EQ(text, L"kept");
}
