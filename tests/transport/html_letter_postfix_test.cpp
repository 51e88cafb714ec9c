// HTML letters as the send job mails them to a real Postfix, each delivered
// message read back by python's email package: a linked style sheet arrives
// as its page shows it, whatever its own encoding and the page's, and
// pictures whose names are not Latin go as parts of ASCII Content-Ids that
// the page's "cid:" names. Each test walks its cases with one server start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "message/HtmlPageIntake.h"
#include "platform/Utf8.h"
#include "support/peers/MailServers.h"
#include "support/transport/PostfixSendJobWorld.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

std::wstring Meta(const std::wstring& label) {
  return label.empty() ? std::wstring()
                       : L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + label + L"\">";
}

// The one message the job sent, read back; removed once checked, so that the
// next case waits for its own.
MessageCheck CheckTheMessage(const MailServers& servers, const fs::path& expectation, const std::string& json) {
  const auto delivered = servers.WaitForMessages(1);
  if (delivered.size() != 1) return {false, std::to_string(delivered.size()) + " messages delivered"};
  WriteFileBytes(expectation, json);
  MessageCheck check = CheckMailMessage(delivered[0], expectation);
  fs::remove(delivered[0]);
  return check;
}

std::string Expectation(const std::string& bodyUtf8, const std::string& charset) {
  return "{\"to\": [[\"Анна\", \"anna@example.test\"]], \"subject\": \"Hello Анна\", \"structure\": \"text/html\", "
         "\"body\": {\"type\": \"text/html\", \"text\": " +
         JsonString(bodyUtf8) + ", \"charset\": " + JsonString(charset) + "}}";
}

// A linked sheet is read by its mark, then its "@charset", then the page's
// encoding, and goes into the page where its link stood; the page then goes
// in the project's send charset under that label, or in UTF-8 when a
// character that charset lacks stands in the sheet, where a character
// reference would show as written.
TEST(HtmlLetterWithPostfix, ALinkedStyleSheetArrivesAsThePageShowsIt) {
  PostfixSendJobWorld world;
  const MailServers& servers = world.servers;  // the ANSI code page 1251
  auto& settings = *world.project.SettingsRecord;
  settings.MessageType = 1;
  world.AddRow(L"Анна", L"anna@example.test");

  const std::wstring css = L"p { font-family: \"Шрифт Ёж\"; }\r\np::before { content: \"Привет, \"; }";
  const std::wstring koi8Css = L"@charset \"koi8-r\";\r\n" + css;
  const std::wstring arrowCss = css + L"\r\nb::after { content: \" → \"; }";
  const struct {
    const char* name;
    std::wstring label;  // the page's own
    int pageCodePage;
    std::string sheet;    // the sheet's bytes
    std::wstring shown;   // the sheet as the page shows it
    int sendEncode;       // the project's send charset
    const char* charset;  // the charset the message goes in
  } cases[] = {
      {"a UTF-8 sheet of a UTF-8 page", L"utf-8", 65001, CodePageFileBytes(css, 65001), css, 0, "windows-1251"},
      {"a windows-1251 sheet of a windows-1251 page", L"windows-1251", 1251, CodePageFileBytes(css, 1251), css, 3,
       "utf-8"},
      {"a sheet with its mark", L"windows-1251", 1251, "\xEF\xBB\xBF" + CodePageFileBytes(css, 65001), css, 1,
       "koi8-r"},
      {"a sheet with its @charset", L"utf-8", 65001, CodePageFileBytes(koi8Css, 20866), koi8Css, 3, "utf-8"},
      {"a UTF-8 sheet of a page of no label", L"", 1251, CodePageFileBytes(css, 65001), css, 0, "windows-1251"},
      {"an arrow windows-1251 lacks", L"utf-8", 65001, CodePageFileBytes(arrowCss, 65001), arrowCss, 0, "utf-8"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = world.home.Root() / ("page" + std::to_string(run++));
    const std::wstring tail =
        L"<link rel=\"stylesheet\" href=\"s.css\"></head><body><p>Здравствуйте, {%!Name%}</p>"
        L"</body></html>";
    WriteFileBytes(folder / "page.htm", CodePageFileBytes(L"<html><head>" + Meta(c.label) + tail, c.pageCodePage));
    WriteFileBytes(folder / "s.css", c.sheet);
    // The page as the project takes it in.
    world.project.MessageFile = WidePath(folder / "page.htm");
    world.project.MessageText = LoadHtmlPage(world.project.MessageFile);
    settings.SendEncode = c.sendEncode;
    ASSERT_EQ(world.Run(), 1);

    const std::wstring sent = L"<html><head>" + Meta(c.label.empty() ? L"" : Utf8ToWide(c.charset)) +
                              L"<style type='text/css'><!--\r\n" + c.shown +
                              L"\r\n--></style></head><body><p>Здравствуйте, Анна</p></body></html>";
    const auto check =
        CheckTheMessage(servers, world.home.Root() / "expected.json", Expectation(WideToUtf8(sent), c.charset));
    EXPECT_TRUE(check.ok) << check.report;
  }
}

// A header is ASCII: pictures of Cyrillic names, one in a folder and with a
// blank in its name, go as parts whose Content-Ids are ASCII, each named by
// the page's "cid:" and byte for byte the file, in a send charset that holds
// the names and in one that lacks "№".
TEST(HtmlLetterWithPostfix, PicturesOfNonLatinNamesGoUnderAsciiContentIds) {
  PostfixSendJobWorld world;
  const MailServers& servers = world.servers;
  auto& settings = *world.project.SettingsRecord;
  settings.MessageType = 1;
  world.AddRow(L"Анна", L"anna@example.test");

  const fs::path folder = world.home.Root() / "site";
  const struct {
    std::string file;  // below the folder, UTF-8
    std::string type;
    std::string bytes;
  } pictures[] = {
      {"Логотип.png", "image/png", "\x89PNG\r\n\x1a\n" + std::string(300, '\x01')},
      {"фото/№ 1.jpg", "image/jpeg", "\xFF\xD8\xFF" + std::string(200, '\x80')},
      {"plain.gif", "image/gif", "GIF89a" + std::string(100, '\x7F')},
  };
  std::wstring page = L"<html><head><meta charset=\"utf-8\"></head><body><p>Фото</p>";
  std::string attachments;
  for (const auto& picture : pictures) {
    WriteFileBytes(folder / picture.file, picture.bytes);
    page += L"<img src=\"" + Utf8ToWide(picture.file) + L"\">";
    if (!attachments.empty()) attachments += ", ";
    attachments += "{\"filename\": " + JsonString(fs::path(picture.file).filename().string()) +
                   ", \"content_type\": " + JsonString(picture.type) +
                   ", \"file\": " + JsonString((folder / picture.file).string()) + "}";
  }
  page += L"</body></html>";
  WriteFileBytes(folder / "page.htm", CodePageFileBytes(page, 65001));
  world.project.MessageFile = WidePath(folder / "page.htm");
  world.project.MessageText = LoadHtmlPage(world.project.MessageFile);
  ASSERT_EQ(world.project.MessageText, page);

  for (const auto& [sendEncode, charset] : {std::pair{0, "windows-1251"}, std::pair{1, "koi8-r"}}) {
    SCOPED_TRACE(charset);
    settings.SendEncode = sendEncode;
    ASSERT_EQ(world.Run(), 1);
    const auto delivered = servers.WaitForMessages(1);
    ASSERT_EQ(delivered.size(), 1u);
    const fs::path expectation = world.home.Root() / "expected.json";
    WriteFileBytes(expectation,
                   "{\"to\": [[\"Анна\", \"anna@example.test\"]], \"cids_resolve\": true, \"structure\": "
                   "\"multipart/mixed(multipart/alternative(text/html),image/png,image/jpeg,image/gif)\", "
                   "\"attachments\": [" +
                       attachments + "]}");
    const auto check = CheckMailMessage(delivered[0], expectation);
    EXPECT_TRUE(check.ok) << check.report;
    fs::remove(delivered[0]);
  }
}

}  // namespace
}  // namespace vellamora::test
