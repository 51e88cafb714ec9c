// Packing an HTML page with its local files, on real files in a private
// folder: what is collected, how the references are rewritten, and that
// nothing outside the page's folder is ever collected or copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "message/CMailMessage.h"
#include "message/HtmlTagAttributes.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "support/EndsWithin.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::wstring>;


// A page's folder with the files pages name, and a secret beside it.
class PageFolder {
 public:
  explicit PageFolder(const TestHome& home) : root(home.Root()), folder(root / "page") {
    for (const char* name :
         {"pic.gif", "img/a.gif", "my pic.gif", "bg.png", "snd.wav", "frame.html", "x.js", "img/bg2.png"}) {
      WriteFileBytes(folder / name, std::string("content of ") + name);
    }
    WriteFileBytes(folder / "style.css", "body { background: url(\"img/bg2.png\") }\r\np { background: url(pic.gif) }");
    WriteFileBytes(folder / "second.css", "h1 { color: red }");
    WriteFileBytes(root / "secret.txt", "SECRET");
    WriteFileBytes(root / "outside" / "secret2.gif", "SECRET2");
    fs::create_symlink(root / "secret.txt", folder / "link-out.gif");
    fs::create_directory_symlink(root / "outside", folder / "dirlink");
    fs::create_symlink(folder / "pic.gif", folder / "link-in.gif");
  }

  // A message whose references resolve against this folder.
  CMailMessage Message() const {
    CMailMessage message;
    message.HtmlFilePath = WidePath(folder / "message.htm");
    return message;
  }

  fs::path root;
  fs::path folder;
};

struct PackCase {
  const char* name;
  std::wstring html;
  std::wstring sent;    // the text packed for sending
  std::wstring loaded;  // the text packed in load mode
  Entries resources;
};

TEST(HtmlResourcePacking, EachTagKindIsCollectedAndRewrittenInBothModes) {
  TestHome home;
  PageFolder page(home);
  const std::vector<PackCase> cases = {
      {"img", L"<img src=\"pic.gif\">", L"<img src=\"cid:pic.gif\">", L"<img src=\"pic.gif\">", {L"pic.gif"}},
      {"leading ./ and a folder",
       L"<img src=\"./img/a.gif\">",
       L"<img src=\"cid:img/a.gif\">",
       L"<img src=\"img/a.gif\">",
       {L"img/a.gif"}},
      {"backslash", L"<img src='img\\a.gif'>", L"<img src='cid:img/a.gif'>", L"<img src='img/a.gif'>", {L"img/a.gif"}},
      {"%-escape",
       L"<img src='my%20pic.gif'>",
       L"<img src='cid:my%20pic.gif'>",
       L"<img src='my%20pic.gif'>",
       {L"my pic.gif"}},
      // clang-format off
      {"a blank as written", L"<img src=\"./my pic.gif\">", L"<img src=\"cid:my%20pic.gif\">",
       L"<img src=\"my pic.gif\">", {L"my pic.gif"}},
      {"unquoted up to >", L"<img src=pic.gif><b>x</b>", L"<img src=cid:pic.gif><b>x</b>",
       L"<img src=pic.gif><b>x</b>", {L"pic.gif"}},
      {"blanks around =", L"<img alt=x src = \"pic.gif\" >", L"<img alt=x src = \"cid:pic.gif\" >",
       L"<img alt=x src = \"pic.gif\" >", {L"pic.gif"}},
      {"srcset is not src", L"<img srcset=\"bg.png 2x\" src=\"pic.gif\">",
       L"<img srcset=\"bg.png 2x\" src=\"cid:pic.gif\">", L"<img srcset=\"bg.png 2x\" src=\"pic.gif\">",
       // clang-format on
       {L"pic.gif"}},
      {"table background beside a style",
       L"<table style=\"background-color: red\" background=\"bg.png\">",
       L"<table style=\"background-color: red\" background=\"cid:bg.png\">",
       L"<table style=\"background-color: red\" background=\"bg.png\">",
       {L"bg.png"}},
      {"td", L"<td background='bg.png'>", L"<td background='cid:bg.png'>", L"<td background='bg.png'>", {L"bg.png"}},
      {"body", L"<body background=bg.png>", L"<body background=cid:bg.png>", L"<body background=bg.png>", {L"bg.png"}},
      // clang-format off
      {"embed", L"<embed src=\"snd.wav\">", L"<embed src=\"cid:snd.wav\">", L"<embed src=\"snd.wav\">", {L"snd.wav"}},
      {"iframe", L"<iframe src=\"frame.html\"></iframe>", L"<iframe src=\"cid:frame.html\"></iframe>",
       L"<iframe src=\"frame.html\"></iframe>", {L"frame.html"}},
      {"frame", L"<frameset><frame src=\"frame.html\"></frameset>",
       L"<frameset><frame src=\"cid:frame.html\"></frameset>", L"<frameset><frame src=\"frame.html\"></frameset>",
       // clang-format on
       {L"frame.html"}},
      // clang-format off
      {"script", L"<script src=\"x.js\"></script>", L"<script src=\"cid:x.js\"></script>",
       L"<script src=\"x.js\"></script>", {L"x.js"}},
      {"link inside the page folder", L"<img src=\"link-in.gif\">", L"<img src=\"cid:link-in.gif\">",
       L"<img src=\"link-in.gif\">", {L"link-in.gif"}},
      // clang-format on
      // Not collected: the text stays exactly as written.
      {"capitals", L"<IMG SRC=\"pic.gif\">", L"<IMG SRC=\"pic.gif\">", L"<IMG SRC=\"pic.gif\">", {}},
      {"web address",
       L"<img src=\"http://example.com/pic.gif\">",
       L"<img src=\"http://example.com/pic.gif\">",
       L"<img src=\"http://example.com/pic.gif\">",
       {}},
      {"missing file", L"<img src=\"none.gif\">", L"<img src=\"none.gif\">", L"<img src=\"none.gif\">", {}},
      {"empty value", L"<img src=\"\">", L"<img src=\"\">", L"<img src=\"\">", {}},
      {"a folder", L"<img src=\"img\">", L"<img src=\"img\">", L"<img src=\"img\">", {}},
      {"script text without src",
       L"<script>var src = \"x.js\";</script>",
       L"<script>var src = \"x.js\";</script>",
       L"<script>var src = \"x.js\";</script>",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMailMessage sending = page.Message();
    EXPECT_TRUE(sending.PackHtmlResources(c.html, 1));
    EXPECT_EQ(sending.PackedHtml, c.sent);
    EXPECT_EQ(sending.ResourceFiles, c.resources);
    EXPECT_EQ(sending.BaseFolder, WidePath(page.folder) + L"/");

    CMailMessage loading = page.Message();
    loading.PackHtmlResources(c.html, 0);
    EXPECT_EQ(loading.PackedHtml, c.loaded);
    EXPECT_EQ(loading.ResourceFiles, c.resources);
  }
}

TEST(HtmlResourcePacking, ListsOfEachKind) {
  TestHome home;
  PageFolder page(home);
  CMailMessage message = page.Message();
  message.PackHtmlResources(
      L"<body background=\"bg.png\"><img src=\"pic.gif\"><bgsound src=\"snd.wav\"><script src=\"x.js\"></script>"
      L"<iframe src=\"frame.html\">",
      1);
  EXPECT_EQ(message.ImageFiles, (Entries{L"pic.gif", L"bg.png"}));
  EXPECT_EQ(message.SoundFiles, (Entries{L"snd.wav"}));
  EXPECT_EQ(message.ScriptFiles, (Entries{L"x.js"}));
  // In the order of the scans: pictures, sounds, backgrounds of the body, frames, scripts.
  EXPECT_EQ(message.ResourceFiles, (Entries{L"pic.gif", L"snd.wav", L"bg.png", L"frame.html", L"x.js"}));
  EXPECT_NE(message.FindProcessedReference(L"snd.wav"), nullptr);
  EXPECT_EQ(CMailMessage::FindTextInList(message.ResourceFiles, L"frame.html"), 3);
  EXPECT_EQ(CMailMessage::FindTextInList(message.ResourceFiles, L"FRAME.html"), -1);

  message.ResetResourceLists();
  EXPECT_TRUE(message.PackedHtml.empty());
  EXPECT_TRUE(message.ImageFiles.empty() && message.ResourceFiles.empty() && message.SoundFiles.empty() &&
              message.ScriptFiles.empty() && message.StyleSheetFiles.empty());
}

TEST(HtmlResourcePacking, ReferencesLeadingOutOfThePageFolderAreNeitherCollectedNorRewritten) {
  TestHome home;
  PageFolder page(home);
  const std::wstring absolute = WidePath(page.root / "secret.txt");
  // Each as written, and as the list of the files left out names it.
  const std::vector<std::pair<std::wstring, std::wstring>> references = {
      // clang-format off
      {L"../secret.txt", L"../secret.txt"},               {L"%2e%2e/secret.txt", L"../secret.txt"},
      {L"%2E%2E%2Fsecret.txt", L"../secret.txt"},         {L"..%5csecret.txt", L"../secret.txt"},
      {L"..\\secret.txt", L"../secret.txt"},               {L"img/../../secret.txt", L"img/../../secret.txt"},
      {L"./../secret.txt", L"../secret.txt"},             {absolute, absolute},
      {L"file://" + absolute, L"file://" + absolute},     {L"link-out.gif", L"link-out.gif"},
      {L"dirlink/secret2.gif", L"dirlink/secret2.gif"},   {L"dirlink%2fsecret2.gif", L"dirlink/secret2.gif"},
      {L"/no/such/picture.gif", L"/no/such/picture.gif"}, {L"C:\\Users\\me\\logo.gif", L"C:/Users/me/logo.gif"},
      // clang-format on
  };
  for (const auto& [reference, named] : references) {
    SCOPED_TRACE(WideToUtf8(reference));
    for (const std::uint8_t mode : {0, 1}) {
      CMailMessage message = page.Message();
      const std::wstring html = L"<img src=\"" + reference + L"\"><link rel=stylesheet href=\"" + reference +
                                L"\"><script src=\"" + reference + L"\"></script>";
      message.PackHtmlResources(html, mode);
      EXPECT_EQ(message.PackedHtml, html);
      EXPECT_TRUE(message.ResourceFiles.empty());
      EXPECT_TRUE(message.ImageFiles.empty());
      EXPECT_TRUE(message.StyleSheetFiles.empty());
      EXPECT_TRUE(message.InlineResources().empty());
      // Named once, however many tags name it, for the user to be told.
      EXPECT_EQ(message.OutsideFiles, Entries{named});
    }
  }
}

// Only local files outside the folder are left out: a web address, another
// URL, a file the folder simply lacks and the files inside are not.
TEST(HtmlResourcePacking, TheFilesLeftOutAreTheLocalOnesOutsideThePagesFolder) {
  TestHome home;
  PageFolder page(home);
  WriteFileBytes(page.folder / "outer.css",
                 "p { background: url(/etc/hostname) } q { background: url(../secret.txt) }");
  CMailMessage message = page.Message();
  message.PackHtmlResources(
      L"<img src=\"http://example.test/a.gif\"><img src=\"//example.test/b.gif\"><img src=\"cid:x\">"
      L"<img src=\"data:image/gif;base64,R0lG\"><img src=\"#top\"><img src=\"img/missing.gif\">"
      L"<img src=\"pic.gif\"><img src=\"link-in.gif\"><body background=\"/srv/bg.png\">"
      L"<link rel=\"stylesheet\" href=\"outer.css\"><embed src=\"../secret.txt\">",
      1);
  EXPECT_EQ(message.OutsideFiles, (Entries{L"../secret.txt", L"/srv/bg.png", L"/etc/hostname"}));
  message.PackHtmlResources(L"<embed src=\"../secret.txt\">", 1);
  EXPECT_EQ(message.OutsideFiles, (Entries{L"../secret.txt", L"/etc/hostname"})) << "each pack names its own";
}

// A header is ASCII: a reference of other characters gets a Content-Id of
// ASCII, and the page's "cid:" names it as it stands.
TEST(HtmlResourcePacking, APictureOfANonLatinNameGetsAnAsciiContentIdThePageNames) {
  const struct {
    std::wstring reference;
    std::string id;
  } cases[] = {
      {L"pic.gif", "pic.gif"},
      {L"img/my pic.gif", "img/my pic.gif"},
      {L"Логотип.png", "=D0=9B=D0=BE=D0=B3=D0=BE=D1=82=D0=B8=D0=BF.png"},
      {L"фото/№ 1.jpg", "=D1=84=D0=BE=D1=82=D0=BE/=E2=84=96=201.jpg"},
      {L"a=b.gif", "a=3Db.gif"},
      {L"a<b>.gif", "a=3Cb=3E.gif"},
  };
  for (const auto& c : cases) EXPECT_EQ(InlinePartContentId(c.reference), c.id) << WideToUtf8(c.reference);
  // A long one is cut, and two that begin alike still differ.
  const std::string first = InlinePartContentId(std::wstring(300, L'ж') + L"1.png");
  const std::string second = InlinePartContentId(std::wstring(300, L'ж') + L"2.png");
  EXPECT_LE(first.size(), 200u);
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](char c) { return c > 0x20 && c < 0x7F; })) << first;

  TestHome home;
  PageFolder page(home);
  WriteFileBytes(page.folder / "Логотип.png", "PNG");
  CMailMessage message = page.Message();
  message.PackHtmlResources(
      L"<img src=\"Логотип.png\"><img src=\"%D0%9B%D0%BE%D0%B3%D0%BE%D1%82%D0%B8%D0%BF.png\"><img src=\"pic.gif\">", 1);
  EXPECT_EQ(message.PackedHtml,
            L"<img src=\"cid:=D0=9B=D0=BE=D0=B3=D0=BE=D1=82=D0=B8=D0=BF.png\">"
            L"<img src=\"cid:=D0=9B=D0=BE=D0=B3=D0=BE=D1=82=D0=B8=D0=BF.png\"><img src=\"cid:pic.gif\">");
  const auto parts = message.InlineResources();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].contentId, L"Логотип.png");
  EXPECT_EQ(parts[0].path, message.BaseFolder + L"Логотип.png");
}

TEST(HtmlResourcePacking, OnlyTheAttributeIsRewrittenNeverTheSameTextElsewhere) {
  TestHome home;
  PageFolder page(home);
  CMailMessage message = page.Message();
  const std::wstring html =
      L"<p>Our logo is pic.gif; write src=\"pic.gif\" to show it.</p>\r\n<img alt=\"pic.gif\" src=\"pic.gif\">"
      L"<a href=\"pic.gif\">pic.gif</a>";
  message.PackHtmlResources(html, 1);
  EXPECT_EQ(message.PackedHtml,
            L"<p>Our logo is pic.gif; write src=\"pic.gif\" to show it.</p>\r\n<img alt=\"pic.gif\" "
            L"src=\"cid:pic.gif\"><a href=\"pic.gif\">pic.gif</a>");
}

TEST(HtmlResourcePacking, AFileNamedSeveralWaysIsCollectedOnceAndEveryReferenceNamesThatPart) {
  TestHome home;
  PageFolder page(home);
  CMailMessage message = page.Message();
  message.PackHtmlResources(
      L"<img src=\"pic.gif\"><img src=\"pic.gif\"><img src=\"./pic.gif\"><td background=\"img/../pic.gif\">"
      L"<img src=\"pi%63.gif\"><link rel=\"stylesheet\" href=\"style.css\">",
      1);
  const std::wstring packed = message.PackedHtml;
  EXPECT_EQ(packed.substr(0, packed.find(L"<style")),
            L"<img src=\"cid:pic.gif\"><img src=\"cid:pic.gif\"><img src=\"cid:pic.gif\">"
            L"<td background=\"cid:pic.gif\"><img src=\"cid:pic.gif\">");
  // The style sheet names pic.gif too, and img/bg2.png, which no tag names.
  const std::wstring fullPath = message.BaseFolder + L"img/bg2.png";
  EXPECT_EQ(message.ResourceFiles, (Entries{L"pic.gif", fullPath}));
  EXPECT_EQ(message.ImageFiles, (Entries{L"pic.gif", fullPath}));
  const auto parts = message.InlineResources();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].contentId, L"pic.gif");
  EXPECT_EQ(parts[0].path, message.BaseFolder + L"pic.gif");
  EXPECT_EQ(parts[1].contentId, L"img/bg2.png");
  EXPECT_EQ(parts[1].path, fullPath);

  // Packed again without a reset (the lists only grow): nothing is added twice.
  message.PackHtmlResources(L"<img src=\"pic.gif\"><link rel=\"stylesheet\" href=\"style.css\">", 1);
  EXPECT_EQ(message.ResourceFiles, (Entries{L"pic.gif", fullPath}));
}

TEST(HtmlResourcePacking, EachStyleSheetIsCopiedIntoThePageWhereItsLinkStood) {
  TestHome home;
  PageFolder page(home);
  const std::wstring html =
      L"<head><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">\r\n"
      L"<link href='second.css' type='text/css'>\r\n<link rel=\"icon\" href=\"pic.gif\">\r\n"
      L"<link rel=\"stylesheet\" href=\"none.css\"></head>";

  CMailMessage sending = page.Message();
  sending.PackHtmlResources(html, 1);
  EXPECT_EQ(sending.PackedHtml,
            L"<head><style type='text/css'><!--\r\nbody { background: url(\"img/bg2.png\") }\r\n"
            L"p { background: url(pic.gif) }\r\n--></style>\r\n"
            L"<style type='text/css'><!--\r\nh1 { color: red }\r\n--></style>\r\n"
            L"<link rel=\"icon\" href=\"pic.gif\">\r\n<link rel=\"stylesheet\" href=\"none.css\"></head>");
  EXPECT_EQ(sending.StyleSheetFiles, (Entries{L"style.css", L"second.css"}));
  // Files named inside the sheets are sent; the sheets themselves are in the text.
  EXPECT_EQ(sending.ResourceFiles, (Entries{sending.BaseFolder + L"img/bg2.png", sending.BaseFolder + L"pic.gif"}));

  CMailMessage loading = page.Message();
  loading.PackHtmlResources(L"<link rel=\"stylesheet\" href=\"./style.css\">", 0);
  EXPECT_EQ(loading.PackedHtml, L"<link rel=\"stylesheet\" href=\"style.css\">");
  EXPECT_EQ(loading.StyleSheetFiles, (Entries{L"style.css"}));
}

TEST(HtmlResourcePacking, APageIsDecodedByItsCharsetOnceAndNotAgainWhenPackedForSending) {
  TestHome home;
  PageFolder page(home);
  const std::wstring body = L"<p>Привет, мир</p><img src=\"pic.gif\">";
  struct CharsetCase {
    const char* name;
    std::wstring meta;
    std::string (*bytes)(const std::wstring& page);  // the file as written
  };
  const auto koi8 = [](const std::wstring& text) { return CodePageFileBytes(text, 20866); };
  const auto ansi = [](const std::wstring& text) { return CodePageFileBytes(text, 1251); };
  const auto utf8 = [](const std::wstring& text) { return CodePageFileBytes(text, 65001); };
  const auto marked = [](const std::wstring& text) { return "\xEF\xBB\xBF" + CodePageFileBytes(text, 65001); };
  // Read as browsers read a page: its mark, then the first label of an
  // encoding its meta tags declare, then UTF-8 when it is, then ANSI.
  const std::vector<CharsetCase> cases = {
      {"koi8-r", L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", koi8},
      {"capitals, no blank", L"<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html;CHARSET=KOI8-R\">", koi8},
      {"a quoted label", L"<meta http-equiv=\"Content-Type\" content='text/html; charset=\"koi8-r\"'>", koi8},
      {"the short meta tag", L"<meta\r\n charset=KOI8-R>", koi8},
      {"windows-1251", L"<meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>", ansi},
      {"no meta tag", L"", ansi},
      {"no meta tag, UTF-8", L"", utf8},
      {"the short meta tag, UTF-8", L"<meta charset=\"utf-8\">", utf8},
      {"utf-8", L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", utf8},
      {"utf-8 after a label of no encoding", L"<meta charset=\"x-none\"><meta charset=\"utf-8\">", utf8},
      {"a label in a comment", L"<!-- <meta charset=\"koi8-r\"> --><meta charset=\"utf-8\">", utf8},
      {"a mark before another label", L"<meta charset=\"koi8-r\">", marked},
      // Bytes that are no UTF-8 are not lost to replacement characters.
      {"a UTF-8 label over ANSI bytes", L"<meta charset=\"utf-8\">", ansi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = page.folder / "message.htm";
    WriteFileBytes(file, c.bytes(c.meta + body));
    CMailMessage project;
    ASSERT_TRUE(project.LoadHtmlFile(WidePath(file)));
    EXPECT_EQ(project.HtmlFolder, WidePath(page.folder));
    EXPECT_EQ(project.PackedHtml, c.meta + body);
    EXPECT_EQ(project.ResourceFiles, (Entries{L"pic.gif"}));

    // The send job packs the loaded text again, once per recipient.
    CMailMessage sending = page.Message();
    for (int row = 0; row < 2; ++row) {
      sending.PackHtmlResources(project.PackedHtml, 1);
      std::wstring expected = c.meta + body;
      expected.replace(expected.find(L"pic.gif"), 7, L"cid:pic.gif");
      EXPECT_EQ(sending.PackedHtml, expected);
      sending.ResetResourceLists();
    }
  }
}

TEST(HtmlResourcePacking, PageCharsetIsReadFromTheMetaContentType) {
  TestHome home;
  PageFolder page(home);
  struct MetaCase {
    std::wstring meta;
    std::wstring charset;  // after packing, starting from "before"
  };
  const std::vector<MetaCase> cases = {
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", L"koi8-r"},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html\">", L"before"},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; format=flowed\">", L"before"},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/plain; charset=cp866 x\">", L"cp866"},
      {L"<meta name=\"author\" content=\"charset=x\"><meta http-equiv=\"content-type\" content=\"charset=utf-8\">",
       L"utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.meta));
    CMailMessage message = page.Message();
    message.PageCharset = L"before";
    message.PackHtmlResources(c.meta, 1);
    EXPECT_EQ(message.PageCharset, c.charset);
  }
}

TEST(HtmlResourcePacking, BaseFolderIsTheGivenMessageFileWhenNoPageWasLoaded) {
  TestHome home;
  PageFolder page(home);

  CMailMessage message;
  message.PackHtmlResources(L"<img src=\"pic.gif\">", 1);
  EXPECT_EQ(message.PackedHtml, L"<img src=\"pic.gif\">");  // no message file: nothing resolves
  EXPECT_TRUE(message.ResourceFiles.empty());

  message.PackHtmlResources(L"<img src=\"pic.gif\">", 1, WidePath(page.folder / "message.htm"));
  EXPECT_EQ(message.PackedHtml, L"<img src=\"cid:pic.gif\">");
  EXPECT_EQ(message.BaseFolder, WidePath(page.folder) + L"/");
}

TEST(HtmlResourcePacking, CopiesTheCollectedFilesAndStyleSheetsOnlyIntoTheDestination) {
  TestHome home;
  PageFolder page(home);
  CMailMessage message;
  ASSERT_TRUE(message.LoadHtmlFile(WidePath(page.folder / "message.htm")));  // missing: an empty page
  message.PackHtmlResources(L"<img src=\"./img/a.gif\"><img src=\"my%20pic.gif\"><link rel=stylesheet href=style.css>",
                            0);
  // Entries a damaged or hostile list might hold: never copied.
  message.ResourceFiles.push_back(L"../secret.txt");
  message.ResourceFiles.push_back(message.BaseFolder + L"../secret.txt");
  message.ResourceFiles.push_back(L"link-out.gif");

  const fs::path docs = home.Root() / "docs";
  fs::create_directories(docs);
  // A link already standing at a copy's name is replaced, not written through.
  WriteFileBytes(home.Root() / "victim.txt", "VICTIM");
  fs::create_symlink(home.Root() / "victim.txt", docs / "style.css");
  EXPECT_EQ(message.CopyResourceFiles(WidePath(docs)), 1);

  EXPECT_EQ(ReadFileBytes(docs / "img" / "a.gif"), "content of img/a.gif");
  EXPECT_EQ(ReadFileBytes(docs / "my pic.gif"), "content of my pic.gif");
  EXPECT_EQ(ReadFileBytes(docs / "img" / "bg2.png"), "content of img/bg2.png");  // named inside the sheet
  EXPECT_EQ(ReadFileBytes(docs / "pic.gif"), "content of pic.gif");
  EXPECT_FALSE(fs::is_symlink(docs / "style.css"));
  EXPECT_EQ(ReadFileBytes(docs / "style.css"), ReadFileBytes(page.folder / "style.css"));
  EXPECT_EQ(ReadFileBytes(home.Root() / "victim.txt"), "VICTIM");
  EXPECT_FALSE(fs::exists(docs / "secret.txt"));
  EXPECT_FALSE(fs::exists(docs / "link-out.gif"));
  EXPECT_EQ(ReadFileBytes(page.root / "secret.txt"), "SECRET");

  // The copied page finds its files beside it again.
  WriteFileBytes(docs / "message.htm", CodePageFileBytes(message.PackedHtml, 1251));
  CMailMessage copied;
  copied.LoadHtmlFile(WidePath(docs / "message.htm"));
  EXPECT_EQ(copied.ResourceFiles,
            (Entries{L"img/a.gif", L"my pic.gif", copied.BaseFolder + L"img/bg2.png", copied.BaseFolder + L"pic.gif"}));
}

TEST(HtmlResourcePacking, CreateFolderPathMakesTheMissingFoldersBelowTheRoot) {
  TestHome home;
  EXPECT_EQ(CreateFolderPath(L"a\\b//c", WidePath(home.Root())), 1);
  EXPECT_TRUE(fs::is_directory(home.Root() / "a" / "b" / "c"));
  EXPECT_EQ(CreateFolderPath(L"x/y", WidePath(home.Root() / "missing")), 1);
  EXPECT_FALSE(fs::exists(home.Root() / "missing"));
}

// The processor time the calling thread has used: unlike the clock on the
// wall, a machine busy with other work hardly stretches it.
std::chrono::nanoseconds ThreadProcessorTime() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Every scan reads a page once: a megabyte of tags that hold nothing to
// collect, with or without their ">", each tag kind in turn, packs in the
// blink of an eye where searching on to the end of the text for every tag
// takes minutes. The pages after them are still packed. The bound is on the
// packing's processor time; the one on the clock only ends a run that hangs.
TEST(HtmlResourcePacking, APageOfManyEmptyTagsIsReadOnce) {
  TestHome home;
  PageFolder page(home);
  constexpr std::size_t kPageCharacters = std::size_t{1} << 20;
  std::vector<std::wstring> pages;
  for (const wchar_t* tag : {L"<img ", L"<table ", L"<td ", L"<embed ", L"<bgsound ", L"<body ", L"<iframe ",
                             L"<frame ", L"<script ", L"<link rel=stylesheet ", L"<meta ", L"<img alt=x> ",
                             L"<img src=\"", L"<link type=text/css href=\"s.css\" ", L"<img src= "}) {
    std::wstring text;
    while (text.size() < kPageCharacters) text += tag;
    pages.push_back(text + L"<img src=\"pic.gif\">");
  }
  std::vector<std::wstring> packed(pages.size());
  std::chrono::nanoseconds used{};
  EndsWithin(std::chrono::seconds(300), [&] {
    const std::chrono::nanoseconds start = ThreadProcessorTime();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      CMailMessage message = page.Message();
      message.PackHtmlResources(pages[i], 1);
      packed[i] = message.PackedHtml;
    }
    used = ThreadProcessorTime() - start;
  });
  ASSERT_FALSE(HasFailure());
  EXPECT_LT(used, std::chrono::seconds(20)) << std::chrono::duration<double>(used).count() << " s";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(WideToUtf8(pages[i].substr(0, 20)));
    ASSERT_GE(packed[i].size(), pages[i].size());
    // A page of empty src values gives them to the tags it has; the others end in the picture, sent.
    if (pages[i].find(L"src=") < pages[i].size() - 30) continue;
    EXPECT_TRUE(packed[i].ends_with(L"<img src=\"cid:pic.gif\">"))
        << WideToUtf8(packed[i].substr(packed[i].size() - 40));
  }
}

// A value is read as browsers read it, its character references decoded
// ("Tom&amp;Jerry.png" names Tom&Jerry.png) and its blanks at either end
// left out: the file is found and sent, and the "cid:" that names it holds
// nothing a browser would read otherwise; a loaded page keeps it as written.
TEST(HtmlResourcePacking, AValuesCharacterReferencesAreDecodedAsBrowsersDecodeThem) {
  TestHome home;
  PageFolder page(home);
  const struct {
    std::wstring written;  // in the page
    std::wstring file;     // in the folder
    std::wstring cid;      // what the sent page names
  } cases[] = {
      {L"Tom&amp;Jerry.png", L"Tom&Jerry.png", L"cid:Tom%26Jerry.png"},
      {L"Tom&#38;Jerry.png", L"Tom&Jerry.png", L"cid:Tom%26Jerry.png"},
      {L"Tom&#x26;Jerry.png", L"Tom&Jerry.png", L"cid:Tom%26Jerry.png"},
      {L"it&apos;s.png", L"it's.png", L"cid:it%27s.png"},
      {L"&quot;q&quot;.png", L"\"q\".png", L"cid:=22q=22.png"},
      {L"a&lt;b&gt;.png", L"a<b>.png", L"cid:a=3Cb=3E.png"},
      {L"a&nbsp;b.png", L"a\u00A0b.png", L"cid:a=C2=A0b.png"},
      {L"  pic.gif\t", L"pic.gif", L"cid:pic.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.written));
    WriteFileBytes(page.folder / WideToUtf8(c.file), "PNG");
    const std::wstring html = L"<img src=\"" + c.written + L"\">";
    CMailMessage sending = page.Message();
    sending.PackHtmlResources(html, 1);
    EXPECT_EQ(sending.PackedHtml, L"<img src=\"" + c.cid + L"\">");
    ASSERT_EQ(sending.InlineResources().size(), 1u);
    EXPECT_EQ(sending.InlineResources()[0].contentId, c.file);
    EXPECT_TRUE(sending.MissingFiles.empty());

    CMailMessage loading = page.Message();
    loading.PackHtmlResources(html, 0);
    EXPECT_EQ(loading.PackedHtml, html);
    EXPECT_EQ(loading.ResourceFiles, Entries{c.file});
  }
  // So in a link to a sheet, its rel and its type.
  WriteFileBytes(page.folder / "a&b.css", "p { color: red }");
  for (const std::wstring link :
       {L"<link rel=\"stylesheet\" href=\"a&amp;b.css\">", L"<link rel=\"&#115;tylesheet\" href=\"a&#38;b.css\">",
        L"<link type=\"text&#x2F;css\" href=\"a&amp;b.css\">"}) {
    SCOPED_TRACE(WideToUtf8(link));
    CMailMessage sending = page.Message();
    sending.PackHtmlResources(link, 1);
    EXPECT_EQ(sending.PackedHtml, L"<style type='text/css'><!--\r\np { color: red }\r\n--></style>");
    EXPECT_EQ(sending.StyleSheetFiles, Entries{L"a&b.css"});
  }
}

// A picture, sheet or other file the page (or a sheet it links) names that
// is not there is named once, as the page names it, for the user to be told;
// web addresses, other URLs, fragments, fields the mailing fills and the
// files that are there are not, nor a sheet's picture beside the sheet.
TEST(HtmlResourcePacking, TheFilesThePageNamesThatAreNotThereAreNamed) {
  TestHome home;
  PageFolder page(home);
  WriteFileBytes(page.folder / "css" / "look.css",
                 "p { background: url(\"paper.png\") } q { background: url(img/none.png) } "
                 "r { background: url(data:image/gif;base64,R0lG) }");
  WriteFileBytes(page.folder / "css" / "paper.png", "PNG");
  const std::wstring html =
      L"<img src=\"gone.gif\"><img src=\"gone%20too.gif\"><img src=\"Tom&amp;Jerry.png\"><img src=\"gone.gif\">"
      L"<link rel=\"stylesheet\" href=\"gone.css\"><link rel=\"stylesheet\" href=\"css/look.css\">"
      L"<link rel=\"icon\" href=\"favicon.ico\"><script src=\"gone.js\"></script>"
      L"<img src=\"http://example.test/a.gif\"><img src=\"cid:x\"><img src=\"#top\"><img src=\"\">"
      L"<img src=\"{%!Picture%}\"><img src=\"pic.gif\"><img src=\"../secret.txt\">";
  for (const std::uint8_t mode : {0, 1}) {
    CMailMessage message = page.Message();
    message.PackHtmlResources(html, mode);
    EXPECT_EQ(message.MissingFiles,
              (Entries{L"gone.gif", L"gone too.gif", L"Tom&Jerry.png", L"gone.css", L"gone.js", L"img/none.png"}));
    EXPECT_EQ(message.OutsideFiles, Entries{L"../secret.txt"});
  }
  CMailMessage message = page.Message();
  message.PackHtmlResources(html, 1);
  message.PackHtmlResources(L"<img src=\"pic.gif\">", 1);
  // Each pack names its own, and the sheets the lists still hold.
  EXPECT_EQ(message.MissingFiles, Entries{L"img/none.png"});
}

// A linked sheet that names no encoding is read in the one its page was read
// in: a page file's mark says UTF-8 whatever its meta tag still says.
TEST(HtmlResourcePacking, ASheetIsReadInTheEncodingItsPageWasReadIn) {
  TestHome home;  // the ANSI code page 1251
  PageFolder page(home);
  const std::wstring css = L"p::before { content: \"Привет, \"; }";
  const std::wstring text =
      L"<meta charset=\"windows-1251\"><link rel=\"stylesheet\" href=\"s.css\"><p>Здравствуйте</p>";
  const struct {
    const char* name;
    std::string page;   // the page file's bytes
    std::string sheet;  // the sheet's
  } cases[] = {
      {"a marked page under a stale label", "\xEF\xBB\xBF" + WideToUtf8(text), WideToUtf8(css)},
      {"a page read by its label", CodePageFileBytes(text, 1251), CodePageFileBytes(css, 1251)},
      {"a sheet's own mark in a page read by its label", CodePageFileBytes(text, 1251),
       "\xEF\xBB\xBF" + WideToUtf8(css)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(page.folder / "message.htm", c.page);
    WriteFileBytes(page.folder / "s.css", c.sheet);
    CMailMessage loaded;
    loaded.LoadHtmlFile(WidePath(page.folder / "message.htm"));
    ASSERT_EQ(loaded.PackedHtml, text);
    // Packed again for sending, from the text, as the send job packs it.
    CMailMessage sending = page.Message();
    sending.PackHtmlResources(loaded.PackedHtml, 1);
    EXPECT_EQ(sending.PackedHtml, L"<meta charset=\"windows-1251\"><style type='text/css'><!--\r\n" + css +
                                      L"\r\n--></style><p>Здравствуйте</p>");
  }
}

TEST(HtmlTagAttributes, FindsTheNextTagWithItsAttributes) {
  const std::wstring text =
      L"<p>x</p><META HTTP-EQUIV=\"Content-Type\" content='text/html; charset=koi8-r' Name = plain\r\n"
      L"data-x=1><meta\r\nname=\"a\">";
  std::int64_t position = 0;
  auto first = FindHtmlTag(text, L"meta", position);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->names, (std::vector<std::wstring>{L"http-equiv", L"content", L"name", L"\r\ndata-x"}));
  EXPECT_EQ(first->values, (std::vector<std::wstring>{L"Content-Type", L"text/html; charset=koi8-r", L"plain", L"1"}));
  ASSERT_NE(first->Find(L"HTTP-Equiv"), nullptr);
  EXPECT_EQ(*first->Find(L"HTTP-Equiv"), L"Content-Type");
  EXPECT_EQ(first->Find(L"data-x"), nullptr);  // a name on a new line keeps its line break
  EXPECT_EQ(text[static_cast<std::size_t>(position) - 1], L'>');

  auto second = FindHtmlTag(text, L"meta", position);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->names, (std::vector<std::wstring>{L"\r\nname"}));
  EXPECT_EQ(position, static_cast<std::int64_t>(text.size()));

  const std::int64_t end = position;
  EXPECT_FALSE(FindHtmlTag(text, L"meta", position).has_value());
  EXPECT_EQ(position, end);

  std::int64_t unclosed = 0;
  auto open = FindHtmlTag(L"<img src='a.gif", L"img", unclosed);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->values, (std::vector<std::wstring>{L"a.gif"}));
  EXPECT_EQ(unclosed, 15);
}

}  // namespace
}  // namespace vellamora::test
