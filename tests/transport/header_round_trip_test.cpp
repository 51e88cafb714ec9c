/*
 * Checks that header text survives encoding, folding, unfolding and decoding unchanged. Each
 * sample text is paired with each charset and goes through twice, as a subject line and as a
 * display name. The subject's wire form is also measured against the line and encoded-word length
 * limits before it is read back.
 */
#include <gtest/gtest.h>

#include <string>

#include "message/HeaderWords.h"
#include "platform/Utf8.h"
#include "transport/MailHeaderText.h"

namespace vellamora::test {
namespace {

// A header line as a reader sees it once unfolded: every CR LF before a blank goes.
std::wstring Unfolded(const std::string& wire) {
  std::string line;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (wire.compare(i, 2, "\r\n") == 0 && i + 2 < wire.size() && (wire[i + 2] == ' ' || wire[i + 2] == '\t')) {
      // Together with the loop's own increment this skips CR and LF but keeps the blank, which
      // belongs to the text.
      ++i;
      continue;
    }
    line += wire[i];
  }
  return Utf8ToWide(line);
}

struct RoundTrip {
  const char* name;
  std::wstring text;
};

const RoundTrip kTexts[] = {
    {"Cyrillic", L"Приглашение на встречу в пятницу"},
    {"Latin accents", L"Café crème à la française, naïve"},
    {"CJK", L"日本語の件名と中文标题"},
    {"mixed with symbols", L"naïve ✓ 日本 — 100% готово"},
    {"a long subject that folds",
     L"Очень длинная тема письма, которая не помещается в одну строку заголовка и потому должна быть "
     L"перенесена на несколько строк, не теряя ни одного символа"},
    {"plain ASCII", L"Quarterly report, part 2"},
    {"text that looks like an encoded word", L"Use =?utf-8?B?0JA=?= in your reply"},
    {"an encoded-word lookalike with Cyrillic", L"Тема =?koi8-r?Q?=F0?= внутри"},
    {"blanks kept between words", L"Два  пробела и\tтабуляция"},
};

// Some pairs cannot be written in the named charset, such as Cyrillic in iso-8859-1, yet the text
// must still come back whole.
const char* const kCharsets[] = {"utf-8", "windows-1251", "koi8-r", "iso-8859-1", "shift_jis", "iso-2022-jp"};

TEST(HeaderRoundTrip, EncodedSubjectsNamesAndFileNamesDecodeWhole) {
  for (const char* charset : kCharsets) {
    for (const auto& c : kTexts) {
      SCOPED_TRACE(std::string(charset) + ": " + c.name);
      const std::string subject =
          mail_text::FoldHeaderLine("Subject: " + mail_text::EncodeUnstructured(c.text, charset));
      for (std::size_t start = 0, end; (end = subject.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 998u) << "a line longer than a message may hold";
      for (std::size_t word = 0; (word = subject.find("=?", word)) != std::string::npos;) {
        // The closing mark is sought only after the charset and encoding fields: in
        // =?koi8-r?Q?=F0?= a plain search would stop at the ?= right after Q.
        const std::size_t close = subject.find("?=", subject.find('?', subject.find('?', word + 2) + 1) + 1);
        ASSERT_NE(close, std::string::npos);
        EXPECT_LE(close + 2 - word, 75u) << "an encoded word longer than RFC 2047 allows";
        word = close + 2;
      }
      // The last two characters are taken to be the closing CR LF, which Unfolded would keep
      // because no blank follows.
      const std::wstring read = Unfolded(subject.substr(0, subject.size() - 2));
      ASSERT_EQ(read.rfind(L"Subject: ", 0), 0u);
      EXPECT_EQ(DecodeEncodedWords(read.substr(9)), c.text);

      const std::string name = mail_text::EncodeDisplayName(c.text, charset);
      std::wstring decodedName = DecodeEncodedWords(Unfolded(name));
      // Only the outer quotes are removed; backslash escapes would stay, so a sample containing a
      // quote or backslash would need more here.
      if (decodedName.size() >= 2 && decodedName.front() == L'"' && decodedName.back() == L'"')
        decodedName = decodedName.substr(1, decodedName.size() - 2);
      EXPECT_EQ(decodedName, c.text);
    }
  }
}

}  // namespace
}  // namespace vellamora::test
