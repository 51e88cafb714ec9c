/*
 * Checks how raw mail bytes turn into header values, parts and readable text. Some tests take a
 * raw string through SplitHeaderAndBody and then ParseMimeParts, and look at the headers,
 * boundary, charset and parts the message object then holds. Others call ReadMailText, which goes
 * straight from the bytes to an optional wide string, so damaged input has to end in a text or in
 * std::nullopt. Inputs are spelled out in the tests or come from the shared corpus, which several
 * tests address by position.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "message/CMailMessage.h"
#include "message/HeaderWords.h"
#include "support/message/MailCorpus.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

using vellamora::test::TestHome;

namespace {

// Binary mode keeps CRLF pairs and bare line feeds as they are stored, since text mode would
// translate them on Windows.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The split has to come first: ParseMimeParts gets no input of its own and works on what the split
// left in the message.
CMailMessage ParseMessage(const std::string& raw) {
  CMailMessage message;
  message.SplitHeaderAndBody(raw);
  message.ParseMimeParts();
  return message;
}

std::wstring DecodedHeader(const CMailMessage& message, const char* name) {
  const auto value = message.GetMimeHeaderValue(name);
  return value ? DecodeEncodedWords(vellamora::Utf8ToWide(*value)) : L"<none>";
}

}  // namespace

TEST(CMailMessage, ReadsStoredCorpusFiles) {
  TestHome home;
  for (const auto& stored : vellamora::test::MailCorpus()) {
    const auto path = home.Root() / stored.fileName;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it back.
    std::ofstream(path, std::ios::binary) << stored.raw;
    EXPECT_EQ(ReadMailText(ReadFileBytes(path)), stored.text) << stored.fileName;
  }
}

TEST(CMailMessage, DecodesHeaderFields) {
  TestHome home;
  const auto corpus = vellamora::test::MailCorpus();
  const CMailMessage message = ParseMessage(corpus[0].raw);
  EXPECT_EQ(DecodedHeader(message, "subject"), L"Счёт за март");
  EXPECT_EQ(DecodedHeader(message, "From"), L"Отдел продаж <sales@example.ru>");
  EXPECT_EQ(DecodedHeader(ParseMessage(corpus[1].raw), "Subject"), L"Тема");
  EXPECT_EQ(DecodedHeader(message, "Cc"), L"<none>");
}

TEST(CMailMessage, FoldedContentTypeOnTheFirstLine) {
  for (const char* lineEnd : {"\r\n", "\n"}) {
    const std::string raw = std::string("Content-Type: multipart/mixed;") + lineEnd + "\tboundary=\"q b\"" + lineEnd +
                            "Subject: s" + lineEnd + lineEnd + "--q b" + lineEnd + "Content-Type: text/plain" +
                            lineEnd + lineEnd + "x" + lineEnd + "--q b--" + lineEnd;
    const CMailMessage message = ParseMessage(raw);
    // The same value is expected for both line ends: the fold and its tab stay in the value, and a
    // bare line feed comes out as CRLF.
    EXPECT_EQ(message.GetMimeHeaderValue("Content-Type"), "multipart/mixed;\r\n\tboundary=\"q b\"");
    EXPECT_EQ(message.Boundary(), "q b");
    ASSERT_EQ(message.Parts().size(), 1u);
    // The line end before the closing delimiter stays in the part's body.
    EXPECT_EQ(message.Parts()[0]->Body(), "x\r\n");
  }
}

TEST(CMailMessage, SplitsHeaderAndBody) {
  struct Case {
    std::string raw;
    std::string headerBlock;
    std::string body;
  };
  // The first empty line separates the two halves and belongs to neither; further empty lines are
  // body. "A: 1\n\nline\n" therefore gives the header "A: 1\r\n" and the body "line\r\n". A last
  // line without an end gets one, and without an empty line the whole text counts as header.
  const Case cases[] = {
      {"A: 1\r\n\r\n\r\nline\r\n\r\n\r\nlast\r\n", "A: 1\r\n", "\r\nline\r\n\r\n\r\nlast\r\n"},
      {"A: 1\n\nline\n", "A: 1\r\n", "line\r\n"},
      {"A: 1\r\n\r\nno line end", "A: 1\r\n", "no line end\r\n"},
      {"A: 1\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n", ""},
      {"just text", "just text\r\n", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    CMailMessage message;
    message.SplitHeaderAndBody(c.raw);
    EXPECT_EQ(message.HeaderBlock(), c.headerBlock) << c.raw;
    EXPECT_EQ(message.Body(), c.body) << c.raw;
  }
}

TEST(CMailMessage, PartsBetweenDelimiterLinesOnly) {
  TestHome home;
  const auto corpus = vellamora::test::MailCorpus();
  struct Case {
    // Position in MailCorpus(), so inserting or reordering corpus entries changes which messages
    // these cases test.
    std::size_t corpusIndex;
    std::size_t parts;
  };
  // Preamble and epilogue are no parts; a boundary inside a line splits nothing.
  const Case cases[] = {{5, 2}, {6, 3}, {7, 2}, {10, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(ParseMessage(corpus[c.corpusIndex].raw).Parts().size(), c.parts) << corpus[c.corpusIndex].fileName;
}

TEST(CMailMessage, BodyWithoutCharsetTakesTheSendCharset) {
  TestHome home;
  const std::string raw = "Subject: x\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n";
  struct Case {
    const wchar_t* sendCharset;
    const char* charset;
    const wchar_t* text;
  };
  // All six body bytes are letters in both charsets, so a wrong choice shows as other text and not
  // as a decoding error: F0 D2 C9 is "При" in koi8-r and "рТЙ" in windows-1251.
  const Case cases[] = {
      {L"", "windows-1251", L"\u0440\u0422\u0419\u0427\u0415\u0424\r\n"},
      {L"koi8-r", "koi8-r", L"Привет\r\n"},
  };
  for (const Case& c : cases) {
    // Parsed anew for each case because decoding changes the message: Charset() has no value
    // before DecodeMimeBody and afterwards names the charset that was used.
    CMailMessage message = ParseMessage(raw);
    EXPECT_FALSE(message.Charset());
    EXPECT_EQ(message.DecodeMimeBody(c.sendCharset), c.text);
    EXPECT_EQ(message.Charset(), c.charset);
  }
  // A charset of its own wins over the send charset.
  CMailMessage named = ParseMessage("Content-Type: text/plain; charset=koi8-r\r\n\r\n\xF0\xD2\r\n");
  EXPECT_EQ(named.DecodeMimeBody(L"utf-8"), L"Пр\r\n");
}

TEST(CMailMessage, MalformedMessagesGiveAClearResult) {
  TestHome home;
  const std::string textPart = "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  struct Case {
    const char* what;
    std::string raw;
    // std::nullopt means that no text could be produced, which is a different result from a text
    // that is empty.
    std::optional<std::wstring> text;
  };
  // The cut base64 "0J/R" decodes to D0 9F D1: the first two bytes are "П", and the lone lead byte
  // D1 becomes U+FFFD instead of failing the whole text.
  const Case cases[] = {
      {"missing closing delimiter", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n" + textPart + "kept\r\n",
       L"kept\r\n"},
      {"delimiter never comes", "Content-Type: multipart/mixed; boundary=b\r\n\r\n" + textPart + "lost?\r\n",
       std::nullopt},
      {"boundary on a text type", "Content-Type: text/plain; boundary=b\r\n\r\n--b\r\nx\r\n", L"--b\r\nx\r\n"},
      {"empty boundary", "Content-Type: multipart/mixed; boundary=\"\"\r\n\r\nbody\r\n", L"body\r\n"},
      {"base64 cut inside a character",
       "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n0J/R\r\n", L"П\uFFFD"},
      {"unknown charset", "Content-Type: text/plain; charset=x-martian\r\n\r\nbody\r\n", std::nullopt},
      {"part header cut off", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/pl",
       std::nullopt},
      {"headers cut off", "From: a@example.com\r\nSubject: cut", L""},
      {"empty file", "", L""},
      {"multipart without parts", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b--\r\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadMailText(c.raw), c.text) << c.what;
}

TEST(CMailMessage, BrokenBase64DecodesWhatItCan) {
  TestHome home;
  const auto text = ReadMailText(
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n0J/RgNC4\r\n*%*!\r\nxx");
  ASSERT_TRUE(text);
  // "0J/RgNC4" holds the six UTF-8 bytes of "При". Just these three characters are compared, so
  // what the broken lines after them add is left open.
  EXPECT_EQ(text->substr(0, 3), L"При");
}

TEST(CMailMessage, HugeHeaderLine) {
  TestHome home;
  const std::string subject(4 * 1024 * 1024, 'S');
  const CMailMessage message = ParseMessage("Subject: " + subject + "\r\nContent-Type: text/plain\r\n\r\nbody\r\n");
  EXPECT_EQ(message.GetMimeHeaderValue("Subject"), subject);
  EXPECT_EQ(ReadMailText("Subject: " + subject + "\r\n\r\nbody\r\n"), L"body\r\n");
}

TEST(CMailMessage, DeepNestingIsBounded) {
  TestHome home;
  const auto nested = [](int depth) {
    std::string head, tail;
    for (int i = 0; i < depth; ++i) {
      const std::string boundary = "n" + std::to_string(i);
      head += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n";
      // Closing delimiters are put in front of the tail so that the innermost closes first: depth
      // 2 ends with "--n1--" and then "--n0--".
      tail = "--" + boundary + "--\r\n" + tail;
    }
    return head + "Content-Type: text/plain\r\n\r\ndeep\r\n" + tail;
  };
  // Together with the 3000 levels below, this pins that a limit exists but not its value: ten
  // levels must still be read.
  EXPECT_EQ(ReadMailText(nested(10)), L"deep\r\n");
  // Far below any real message: the reader stops splitting instead of recursing on.
  EXPECT_EQ(ReadMailText(nested(3000)), std::nullopt);
}
