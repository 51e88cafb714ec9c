// An HTML page with its local files, taken into a project and mailed the way
// the send job mails it, through the SMTP client to a real Postfix; the
// delivered messages are read back by python's email package. One test: the
// servers take seconds to start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CodePages.h"
#include "foundation/Files.h"
#include "message/CMailMessage.h"
#include "message/SendCharsetNames.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "support/peers/MailServers.h"
#include "support/TestHome.h"
#include "transport/CSmtp.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;


std::string Ansi(const std::wstring& text) {
  std::string bytes;
  EXPECT_TRUE(WideToCodePage(text, 1251, bytes));
  return bytes;
}

std::string Binary(std::size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 37 + seed * 11 + (i >> 4)) & 0xFF);
  return bytes;
}

struct Part {
  std::string filename;
  std::string contentType;
  std::string contentId;
  fs::path file;
};

std::string Expectation(const std::string& to, const std::string& bodyUtf8, const std::vector<Part>& parts) {
  std::string json = "{\"to\": [[\"\", " + JsonString(to) + "]], \"subject\": \"Newsletter\",";
  json += "\"body\": {\"type\": \"text/html\", \"text\": " + JsonString(bodyUtf8) + ", \"charset\": \"windows-1251\"},";
  json += "\"cids_resolve\": true, \"structure\": \"multipart/mixed(multipart/alternative(text/html)";
  for (const auto& part : parts) json += "," + part.contentType;
  json += ")\", \"attachments\": [";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) json += ",";
    json += "{\"filename\": " + JsonString(parts[i].filename) +
            ", \"content_type\": " + JsonString(parts[i].contentType) +
            ", \"content_id\": " + JsonString(parts[i].contentId) +
            ", \"file\": " + JsonString(parts[i].file.string()) + "}";
  }
  return json + "]}";
}

TEST(HtmlMessageDelivery, APackedPageArrivesWithEveryPictureItNamesAndNothingFromOutsideItsFolder) {
  TestHome home;
  MailServers servers(home.Root());

  // The page as a user made it: koi8-r text, files beside it, and references
  // that lead out of its folder to a file the recipient must never get.
  const fs::path source = home.Root() / "source";
  const std::string secret = "SECRET-" + Binary(16, 9);
  WriteFileBytes(home.Root() / "secret.txt", secret);
  fs::create_directories(source);
  fs::create_symlink(home.Root() / "secret.txt", source / "link-out.gif");
  WriteFileBytes(source / "pic.gif", "GIF89a" + Binary(700, 1));
  WriteFileBytes(source / "img" / "logo.png", "\x89PNG\r\n\x1a\n" + Binary(2000, 2));
  WriteFileBytes(source / "my pic.gif", "GIF89a" + Binary(300, 3));
  WriteFileBytes(source / "bg.png", "\x89PNG\r\n\x1a\n" + Binary(500, 4));
  WriteFileBytes(source / "img" / "bg2.png", "\x89PNG\r\n\x1a\n" + Binary(400, 5));
  WriteFileBytes(source / "x.js", "document.title = 'x';\r\n");
  WriteFileBytes(source / "style.css", "body { background: url(\"img/bg2.png\") }\r\n");
  const std::wstring page =
      L"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">\r\n"
      L"<link rel=\"stylesheet\" href=\"style.css\"><script src=\"x.js\"></script></head>\r\n"
      L"<body background=\"bg.png\"><p>Здравствуйте! Наш логотип, pic.gif, ниже; src=\"pic.gif\".</p>\r\n"
      L"<img src=\"pic.gif\"><img src=\"./img/logo.png\"><img src=\"my%20pic.gif\"><img src=\"pic.gif\">\r\n"
      L"<img src=\"../secret.txt\"><img src=\"%2e%2e/secret.txt\"><img src=\"link-out.gif\">"
      L"<img src=\"" +
      WidePath(home.Root() / "secret.txt") + L"\">\r\n</body></html>";
  std::string koi8;
  ASSERT_TRUE(WideToCodePage(page, 20866, koi8));
  WriteFileBytes(source / "page.htm", koi8);

  // Taken into the project: the page is decoded, its files copied beside the
  // project's own copy of it, which becomes the message file.
  auto project = std::make_unique<CProject>();
  const fs::path docs = home.Root() / "project" / "docs";
  fs::create_directories(docs);
  {
    CMailMessage loader;
    ASSERT_TRUE(loader.LoadHtmlFile(WidePath(source / "page.htm")));
    loader.CopyResourceFiles(WidePath(docs));
    WriteFileBytes(docs / "message.htm", Ansi(loader.PackedHtml));
    project->MessageFile = WidePath(docs / "message.htm");
    project->MessageText = loader.PackedHtml;
  }
  EXPECT_FALSE(fs::exists(docs / "secret.txt"));
  EXPECT_FALSE(fs::exists(home.Root() / "project" / "secret.txt"));
  project->SettingsRecord->SendEncode = 0;  // windows-1251, the ANSI code page the text goes out in

  // Sent as the send job does it: packed again for every recipient.
  TrustedRoots roots(servers.Value("CA_FILE"));
  CSmtp smtp;
  ASSERT_NO_THROW(smtp.Connect("localhost", static_cast<std::uint16_t>(servers.Port("SMTP_PORT")), CSmtp::kStartTls, 1,
                               servers.User().c_str(), servers.Password().c_str()));
  CMailMessage packing;
  std::wstring sentText;
  const std::vector<std::string> recipients = {"first@example.test", "second@example.test"};
  for (const auto& address : recipients) {
    packing.PackHtmlResources(project->MessageText, 1, project->MessageFile);
    smtp.ClearAll();
    smtp.ClearAttachments();
    smtp.AttachmentPaths().clear();
    for (const auto& part : packing.InlineResources()) {
      smtp.AddAttachment(part.contentId);
      smtp.AttachmentPaths().push_back(OsPathFromWide(part.path.c_str()).string());
    }
    sentText = packing.PackedHtml;
    packing.ResetResourceLists();
    smtp.SetSenderMail("sender@example.test");
    smtp.AddRecipient(address.c_str());
    smtp.SetSubject("Newsletter");
    smtp.SetHtml(true);
    smtp.SetCharSet(std::string(SendCharsetNameAt(project->SettingsRecord->SendEncode)));
    smtp.SetMessageBody(Ansi(sentText));
    ASSERT_TRUE(smtp.Send());
    smtp.SendRset();
  }
  smtp.Disconnect();

  // The picture named twice is one part; the text outside the tags is
  // untouched; the references that lead out stay as written.
  EXPECT_NE(sentText.find(L"<p>Здравствуйте! Наш логотип, pic.gif, ниже; src=\"pic.gif\".</p>"), std::wstring::npos);
  EXPECT_NE(sentText.find(L"<img src=\"cid:pic.gif\"><img src=\"cid:img/logo.png\"><img src=\"cid:my%20pic.gif\">"
                          L"<img src=\"cid:pic.gif\">"),
            std::wstring::npos);
  EXPECT_NE(sentText.find(L"<style type='text/css'><!--\r\nbody { background: url(\"img/bg2.png\") }"),
            std::wstring::npos);
  EXPECT_NE(sentText.find(L"<img src=\"../secret.txt\"><img src=\"%2e%2e/secret.txt\"><img src=\"link-out.gif\">"),
            std::wstring::npos);

  const std::vector<Part> parts = {
      {"pic.gif", "image/gif", "pic.gif", source / "pic.gif"},
      {"logo.png", "image/png", "img/logo.png", source / "img" / "logo.png"},
      {"my pic.gif", "image/gif", "my pic.gif", source / "my pic.gif"},
      {"bg.png", "image/png", "bg.png", source / "bg.png"},
      {"x.js", "text/javascript", "x.js", source / "x.js"},
      {"bg2.png", "image/png", "img/bg2.png", source / "img" / "bg2.png"},
  };
  const auto delivered = servers.WaitForMessages(recipients.size());
  ASSERT_EQ(delivered.size(), recipients.size());
  for (const auto& file : delivered) {
    const std::string raw = ReadFileBytes(file);
    const std::string to = raw.find("X-Original-To: first@") != std::string::npos ? recipients[0] : recipients[1];
    const fs::path expected = home.Root() / ("expected-" + to + ".json");
    WriteFileBytes(expected, Expectation(to, WideToUtf8(sentText), parts));
    const auto check = CheckMailMessage(file, expected);
    EXPECT_TRUE(check.ok) << to << ": " << check.report;
    EXPECT_EQ(raw.find("SECRET"), std::string::npos);
  }
}

}  // namespace
}  // namespace vellamora::test
