// The temporary file the message viewer shows for a stored message.
#include <gtest/gtest.h>


#include "foundation/Services.h"
#include "shell/MessageViewFile.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

TEST(MessageViewFile, HoldsTheTextPartHtmlAsUtf8AndPlainTextInTheAnsiPage) {
  TestHome home;
  struct Case {
    const char* name;
    std::string message;
    std::string file;
    std::wstring sendCharset = L"";
  };
  const Case cases[] = {
      {"html", "Content-Type: text/html; charset=koi8-r\r\n\r\n<html><body>\xF6</body></html>",
       "\xEF\xBB\xBF<html><body>\xD0\x96</body></html>\r\n"},
      {"plain", "Content-Type: text/plain; charset=utf-8\r\n\r\n\xD0\x96 5", "\xC6 5\r\n"},
      // A body without a charset is read in the project's send charset, else in windows-1251.
      {"no_charset_koi8", "Subject: x\r\n\r\n\xF6 5", "\xC6 5\r\n", L"koi8-r"},
      {"no_charset_default", "Subject: x\r\n\r\n\xF6 5", "\xF6 5\r\n", L""},
      {"named_charset_wins", "Content-Type: text/plain; charset=utf-8\r\n\r\n\xD0\x96 5", "\xC6 5\r\n", L"koi8-r"},
      {"no_text_part",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/png\r\n\r\nxx\r\n--b--\r\n", ""},
  };
  for (const Case& c : cases) {
    const auto message = home.Root() / (std::string(c.name) + ".txt");
    WriteFileBytes(message, c.message);
    std::filesystem::path target;
    {
      const auto temporary = TemporaryViewFile::Create();
      ASSERT_NE(temporary, nullptr);
      target = temporary->Path();
      EXPECT_EQ(target.parent_path(), GetPaths().TempRoot());
      EXPECT_EQ(target.filename().string().substr(0, 8), "viewmail");
      EXPECT_EQ(target.filename().string().size(), 8u + 7u + 4u);
      ASSERT_TRUE(WriteMessageViewFile(message, temporary->Path(), c.sendCharset)) << c.name;
      EXPECT_EQ(ReadFileBytes(target), c.file) << c.name;
      EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
          << "another user cannot read the message";
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << "gone with the viewer";
  }
  EXPECT_FALSE(WriteMessageViewFile(home.Root() / "missing.txt", MessageViewTempPath(), L""));
}

TEST(MessageViewFile, TheHtmlPartGoesToAPrivateTemporaryFileThatGoesWithTheObject) {
  TestHome home;
  const auto stored = home.Root() / "stored.txt";
  WriteFileBytes(stored,
                 "From: a@x.ru\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; "
                 "boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain words\r\n"
                 "--b1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                 "PGI+0J/RgNC40LLQtdGCPC9iPg==\r\n--b1--\r\n");
  std::filesystem::path path;
  {
    auto file = TemporaryViewFile::Create();
    ASSERT_NE(file, nullptr);
    path = file->Path();
    EXPECT_EQ(path.parent_path(), GetPaths().TempRoot());
    EXPECT_EQ(path.extension(), ".htm");
    ASSERT_TRUE(WriteMessageViewFile(stored, path, L""));
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.rfind("<b>", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find("plain words"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Two viewings at once get two files.
    auto second = TemporaryViewFile::Create();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->Path(), path);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}
