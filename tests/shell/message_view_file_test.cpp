// The temporary file the message viewer shows for a message: a page with the
// message's header fields above its text, every character kept.
#include <gtest/gtest.h>

#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "message/TemplateFields.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "shell/MessageViewFile.h"
#include "support/TestHome.h"
#include "support/shell/ScriptEndLetters.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

const MessageViewCaptions kCaptions{L"From", L"To", L"Subject", L"Date", L"Sender"};

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }

// The page without its byte-order mark; empty when it has none.
std::string PageText(const std::string& bytes) {
  return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : std::string();
}

}  // namespace

TEST(MessageViewFile, HoldsTheTextPartDecodedByItsCharsetWithEveryCharacterKept) {
  TestHome home;
  struct Case {
    const char* name;
    std::string message;
    std::wstring shown;  // what the page holds of the text, as markup
    std::wstring sendCharset = L"";
  };
  const Case cases[] = {
      // The fields go at the top of the page's own body.
      {"html",
       "Subject: s\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n<html><head></head><body>\xF6</body></html>",
       L"<html><head></head><body><table"},
      {"html_text",
       "Subject: s\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n<html><head></head><body>\xF6</body></html>",
       L"</table><hr>Ж</body></html>"},
      // A page the viewer would show as text (no head, or capitals) goes into a
      // page of the viewer's own, so that it still shows as a page.
      {"html_without_a_head",
       "Subject: s\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n<HTML><BODY>\xF6</BODY></HTML>",
       L"<head><meta charset=\"utf-8\"></head><body><table"},
      {"html_part_of_a_page", "Content-Type: text/html; charset=utf-8\r\n\r\n<b>\xD0\x96</b>", L"<b>Ж</b>"},
      // Plain text shows as it stands: what looks like markup is not read as markup.
      {"plain", "Content-Type: text/plain; charset=utf-8\r\n\r\n\xD0\x96 5 <b>", L">Ж 5 &lt;b&gt;\r\n</pre>"},
      // Characters the ANSI code page lacks are kept.
      {"outside_the_ansi_page",
       "Content-Type: text/plain; charset=utf-8\r\n\r\n100 \xE2\x82\xBD \xE6\x97\xA5\xE6\x9C\xAC", L"100 ₽ 日本"},
      // A body without a charset is read in the project's send charset, else in windows-1251.
      {"no_charset_koi8", "Subject: x\r\n\r\n\xF6 5", L">Ж 5\r\n</pre>", L"koi8-r"},
      {"no_charset_default", "Subject: x\r\n\r\n\xF6 5", L">ц 5\r\n</pre>", L""},
      {"named_charset_wins", "Content-Type: text/plain; charset=utf-8\r\n\r\n\xD0\x96 5", L">Ж 5\r\n</pre>", L"koi8-r"},
      {"no_text_part",
       "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/png\r\n\r\nxx\r\n"
       "--b--\r\n",
       L"</table><hr><pre style=\"white-space:pre-wrap;overflow-wrap:break-word;font:13px monospace\"></pre>"},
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
      ASSERT_TRUE(WriteMessageViewFile(message, temporary->Path(), c.sendCharset, kCaptions)) << c.name;
      const std::string page = PageText(ReadFileBytes(target));
      EXPECT_NE(page.find(Utf8(c.shown)), std::string::npos) << c.name << "\n" << page;
      EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
          << "another user cannot read the message";
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << "gone with the viewer";
  }
  EXPECT_FALSE(WriteMessageViewFile(home.Root() / "missing.txt", MessageViewTempPath(), L"", kCaptions));
}

TEST(MessageViewFile, ShowsTheFieldsOfTheListRowDecodedAndNeverAsMarkup) {
  TestHome home;
  const auto stored = home.Root() / "stored.txt";
  WriteFileBytes(stored,
                 "Return-Path: <bounce@example.test>\r\nFrom: =?utf-8?B?0JDQvdC90LA=?= <anna@x.ru>\r\n"
                 "To: =?koi8-r?B?8NLJ18XU?= <to@x.ru>\r\nSubject: <script>x</script> =?utf-8?Q?=E2=82=BD?=\r\n"
                 "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nbody\r\n");
  const auto temporary = TemporaryViewFile::Create();
  ASSERT_NE(temporary, nullptr);
  ASSERT_TRUE(WriteMessageViewFile(stored, temporary->Path(), L"", kCaptions));
  const std::string page = PageText(ReadFileBytes(temporary->Path()));
  const std::pair<const wchar_t*, const wchar_t*> fields[] = {
      {L"From", L"Анна &lt;anna@x.ru&gt;"},
      {L"To", L"Привет &lt;to@x.ru&gt;"},
      {L"Subject", L"&lt;script&gt;x&lt;/script&gt; ₽"},
      {L"Date", L"Mon, 14 Dec 2026 10:00:00 +0000"},
      {L"Sender", L"bounce@example.test"},
  };
  std::size_t previous = 0;
  for (const auto& [caption, value] : fields) {
    const std::size_t at = page.find(Utf8(std::wstring(caption) + L"</th><td>" + value + L"</td>"));
    EXPECT_NE(at, std::string::npos) << Utf8(caption) << "\n" << page;
    EXPECT_GE(at, previous) << "in the order of the list's columns";
    previous = at;
  }
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_LT(previous, page.find("body\r\n</pre>")) << "the fields stand above the text";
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
    ASSERT_TRUE(WriteMessageViewFile(stored, path, L"", kCaptions));
    const std::string bytes = PageText(ReadFileBytes(path));
    EXPECT_NE(bytes.find(Utf8(L"</table><hr><b>Привет</b></body>")), std::string::npos) << bytes;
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

// The sending tab's message as the send job makes it for one row.
TEST(MessageViewFile, TheOutgoingMessageIsTheRowsOwnWithItsFieldsFilled) {
  TestHome home;
  CProject project;
  CProjectSettings& settings = *project.SettingsRecord;
  settings.Name = L"Магазин";
  settings.EMail = L"shop@example.test";
  settings.NameColumnIndex = 0;
  settings.EMailColumnIndex = 1;
  project.Recipients.AddColumn(L"Имя");
  project.Recipients.AddColumn(L"EMail");
  const std::pair<const wchar_t*, const wchar_t*> rows[] = {{L"Анна", L"anna@example.test"},
                                                            {L"Борис <b>", L"boris@example.test"}};
  for (const auto& [name, mail] : rows) {
    const int row = project.Recipients.GetRowCount();
    project.Recipients.AddRow(-1);
    project.Recipients.SetCellText(row, 0, CopyToTextBuffer<wchar_t>(name));
    project.Recipients.SetCellText(row, 1, CopyToTextBuffer<wchar_t>(mail));
  }
  const TemplateFieldSource source{&project, {L"Имя", L"EMail"}};

  settings.MessageType = 0;
  const ShownMessage plain = OutgoingMessageForRow(source, L"Цены для {%!Имя%}",
                                                   L"Здравствуйте, {%!Имя%}! 100 ₽", 1, kCaptions);
  EXPECT_FALSE(plain.html);
  EXPECT_EQ(plain.text, L"Здравствуйте, Борис <b>! 100 ₽");
  EXPECT_EQ(plain.fields,
            (std::vector<std::pair<std::wstring, std::wstring>>{{L"From", L"Магазин <shop@example.test>"},
                                                                {L"To", L"Борис <b> <boris@example.test>"},
                                                                {L"Subject", L"Цены для Борис <b>"}}));
  const std::string page = PageText(MessageViewPage(plain));
  EXPECT_NE(page.find(Utf8(L">Здравствуйте, Борис &lt;b&gt;! 100 ₽</pre>")), std::string::npos)
      << page;

  // A page is shown as the text it is, whatever its label: "РЎ" are the
  // windows-1251 bytes of UTF-8 "С", and stay the letters they are.
  settings.MessageType = 1;
  const ShownMessage html = OutgoingMessageForRow(
      source, L"s", L"<html><head><meta charset=\"utf-8\"></head><body>Привет, {%!Имя%} РЎ</body></html>", 0,
      kCaptions);
  EXPECT_TRUE(html.html);
  EXPECT_EQ(html.text, L"<html><head><meta charset=\"utf-8\"></head><body>Привет, Анна РЎ</body></html>");
  const std::string shown = PageText(MessageViewPage(html));
  EXPECT_NE(shown.find(Utf8(L"<body><table")), std::string::npos) << shown;
  EXPECT_NE(shown.find(Utf8(L"</table><hr>Привет, Анна РЎ</body>")), std::string::npos) << shown;
}

// A script ends where a browser's tokenizer ends it: after "<!--" and then
// "<script" in its text, a "</script>" closes only that inner mention until a
// "-->" or a second "</script>"; so a letter cannot put the fields into its
// script, where they would never show. "@" marks where they go.
TEST(MessageViewFile, AScriptEndsWhereABrowserEndsIt) {
  ShownMessage shown;
  shown.html = true;
  shown.fields = {{L"From", L"shop@example.test"}};
  shown.text = L"<html><head></head><body></body></html>";
  const std::string empty = PageText(MessageViewPage(shown));
  const std::size_t blockStart = empty.find("<body>") + 6;
  const std::string block = empty.substr(blockStart, empty.find("</body>") - blockStart);
  for (const std::wstring page : ScriptEndLetters()) {
    const std::size_t at = page.find(L'@');
    shown.text = page.substr(0, at) + page.substr(at + 1);
    EXPECT_EQ(PageText(MessageViewPage(shown)), Utf8(page.substr(0, at)) + block + Utf8(page.substr(at + 1)))
        << Utf8(page);
  }
}

// The fields go where a browser begins the page's body, so that a letter
// cannot hide them in a comment, a title, a style, a script or an attribute
// that holds "<body", nor show a "From:" of its own above them. "@" marks
// where they go.
TEST(MessageViewFile, TheFieldsGoWhereThePagesBodyBegins) {
  const auto shownWith = [](const std::wstring& page) {
    ShownMessage shown;
    shown.html = true;
    shown.fields = {{L"From", L"shop@example.test"}};
    shown.text = page;
    return PageText(MessageViewPage(shown));
  };
  const std::string empty = shownWith(L"<html><head></head><body></body></html>");
  const std::size_t blockStart = empty.find("<body>") + 6;
  const std::string block = empty.substr(blockStart, empty.find("</body>") - blockStart);
  ASSERT_NE(block.find("shop@example.test"), std::string::npos) << empty;
  const wchar_t* pages[] = {
      L"<html><head></head><body>@x</body></html>",
      L"<!DOCTYPE html>\r\n<html>\r\n<head>\r\n</head>\r\n<body>@\r\nx</body></html>",
      L"<html><head></head><body class=\"a>b\" data-x='<body>' id=x>@x</body></html>",
      L"<html><head><!-- <body>From: boss --></head><body>@x</body></html>",
      L"<html><head><title><body>From: boss</title></head><body>@x</body></html>",
      L"<html><head><style>/* <body> */ p { color: red }</style></head><body>@x</body></html>",
      L"<html><head><script>var s = '<body>';</script></head><body>@x</body></html>",
      L"<html><head><meta name=\"x\" content=\"<body>From: boss\"></head><body>@x</body></html>",
      L"<html><head><meta content=a\"b></head><body>@x \"</body></html>",
      L"<html><head><template><body>From: boss</template></head><body>@x</body></html>",
      L"<html><head></head></p title=\"<body>\"><body>@x</body></html>",
      // Comments end where browsers end them.
      L"<html><head></head><!--><body>@x</body></html>",
      L"<html><head></head><!-- <body> --!><body>@x</body></html>",
      // What opens the body before its tag does: the fields stand before it.
      L"<html><head></head>@<p>From: boss</p><body>x</body></html>",
      L"<html><head>@From: boss</head><body>x</body></html>",
      L"<html><head></head>@<textarea><body></textarea><body>x</body></html>",
      L"<html><head>@<noscript><body>From: boss</noscript></head><body>x</body></html>",
      L"<html><head></head>@</body><p>From: boss</p><body>x</body></html>",
      // A page whose body never begins: the fields at its start.
      L"@<html><head></head><!-- <body>x</body></html>",
      L"@<html><head><title></head><body>x</body></html>",
  };
  for (const std::wstring page : pages) {
    const std::size_t at = page.find(L'@');
    const std::wstring text = page.substr(0, at) + page.substr(at + 1);
    EXPECT_EQ(shownWith(text), Utf8(page.substr(0, at)) + block + Utf8(page.substr(at + 1))) << Utf8(page);
  }
}
