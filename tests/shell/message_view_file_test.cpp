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
  };
  const Case cases[] = {
      {"html",
       "Content-Type: text/html; charset=koi8-r\r\n\r\n<html><body>\xF6</body></html>",
       "\xEF\xBB\xBF<html><body>\xD0\x96</body></html>\r\n"},
      {"plain", "Content-Type: text/plain; charset=utf-8\r\n\r\n\xD0\x96 5", "\xC6 5\r\n"},
      {"no_text_part",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/png\r\n\r\nxx\r\n--b--\r\n", ""},
  };
  for (const Case& c : cases) {
    const auto message = home.Root() / (std::string(c.name) + ".txt");
    WriteFileBytes(message, c.message);
    const auto target = MessageViewTempPath();
    EXPECT_EQ(target.parent_path(), GetPaths().TempRoot());
    EXPECT_EQ(target.filename().string().substr(0, 8), "viewmail");
    EXPECT_EQ(target.filename().string().size(), 8u + 7u + 4u);
    {
      TemporaryViewFile temporary(target);
      ASSERT_TRUE(WriteMessageViewFile(message, temporary.Path())) << c.name;
      EXPECT_EQ(ReadFileBytes(target), c.file) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << "gone with the viewer";
  }
  EXPECT_FALSE(WriteMessageViewFile(home.Root() / "missing.txt", MessageViewTempPath()));
}
