// Side files of the docs folder through real .vdx saves and opens: an HTML
// message chosen from a page on disk brings the page's pictures and style
// sheets into the project, whatever becomes of the page's own folder; the
// pattern fields are kept in pattern_data.txt.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "message/CMailMessage.h"
#include "message/HtmlPageIntake.h"
#include "platform/CabinetArchive.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/PatternFieldList.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;


std::map<std::string, std::string> CabinetEntries(const fs::path& file) {
  std::vector<cabinet::Entry> entries;
  const auto failure = cabinet::ParseCabinet(ReadFileBytes(file), 1251, entries);
  EXPECT_FALSE(failure) << WideToUtf8(failure->message);
  std::map<std::string, std::string> byName;
  for (const cabinet::Entry& entry : entries) byName[entry.name] = entry.bytes;
  return byName;
}

// A page on disk with pictures, a background, a style sheet and a picture the
// sheet names, beside a picture outside its folder and a web address.
class PageOnDisk {
 public:
  explicit PageOnDisk(const TestHome& home) : folder(home.Root() / "site"), outside(home.Root() / "outside.gif") {
    for (const auto& [name, bytes] : files) WriteFileBytes(folder / name, bytes);
    WriteFileBytes(folder / "page.htm",
                   "<html><head><link rel=\"stylesheet\" href=\"css/style.css\"></head>\r\n"
                   "<body background=\"bg.png\"><p>Dear {%Name%}</p><img src=\"img/a.gif\">"
                   "<img src=\"./img/b%20c.gif\"><img src=\"../outside.gif\">"
                   "<img src=\"http://example.org/x.gif\"></body></html>");
    WriteFileBytes(outside, "OUTSIDE");
  }

  std::wstring Page() const { return WidePath(folder / "page.htm"); }

  const fs::path folder;
  const fs::path outside;
  const std::map<std::string, std::string> files = {
      {"bg.png", "PNG background"},
      {"img/a.gif", "GIF a"},
      {"img/b c.gif", "GIF b c"},
      {"img/d.png", "PNG named by the style sheet"},
      {"css/style.css", "p { background: url(img/d.png) }"},
  };
};

wchar_t* NewText(const std::wstring& text) {
  auto* buffer = new wchar_t[text.size() + 2]();
  std::copy(text.begin(), text.end(), buffer);
  return buffer;
}

// The message as the Add message command leaves it: the page loaded, to be taken in at the next save.
void ChooseHtmlMessage(CProject& project, const std::wstring& page) {
  project.SettingsRecord->MessageType = 1;
  project.HtmlSourceFile = page;
  project.MessageText = LoadHtmlPage(page);
  project.MessageAsLoaded = 1;
  project.MessageChanged = 0;
  project.Saved = 0;
}

TEST(CabinetHtmlMessage, APageFromDiskKeepsItsPicturesAfterSaveAndReopen) {
  TestHome home;
  PageOnDisk site(home);
  CProject project;
  ChooseHtmlMessage(project, site.Page());
  const std::wstring loaded = project.MessageText;
  ASSERT_NE(loaded.find(L"Dear {%Name%}"), std::wstring::npos);
  const fs::path file = home.Root() / "letter.vdx";
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  EXPECT_TRUE(project.HtmlSourceFile.empty());
  EXPECT_EQ(project.MessageFile, project.DocsFolder + L"/message.htm");

  const std::map<std::string, std::string> entries = CabinetEntries(file);
  for (const auto& [name, bytes] : site.files) {
    const auto entry = entries.find("docs/" + name);
    ASSERT_NE(entry, entries.end()) << name;
    EXPECT_EQ(entry->second, bytes) << name;
  }
  for (const auto& [name, bytes] : entries) EXPECT_NE(bytes, "OUTSIDE") << name;
  EXPECT_EQ(entries.count("docs/page.htm"), 0u);

  // The page's folder is gone: the reopened project still sends every picture.
  fs::remove_all(site.folder);
  fs::remove(site.outside);
  CProject opened;
  ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
  EXPECT_EQ(opened.MessageText, loaded);
  CMailMessage sending;
  sending.HtmlFilePath = opened.MessageFile;
  sending.PackHtmlResources(opened.MessageText, 1);
  std::map<std::wstring, std::string> parts;
  for (const CMailMessage::InlineResource& part : sending.InlineResources())
    parts[part.contentId] = ReadFileBytes(OsPathFromWide(part.path.c_str()));
  const std::map<std::wstring, std::string> expected = {{L"bg.png", "PNG background"},
                                                        {L"img/a.gif", "GIF a"},
                                                        {L"img/b c.gif", "GIF b c"},
                                                        {L"img/d.png", "PNG named by the style sheet"}};
  EXPECT_EQ(parts, expected);
  EXPECT_NE(sending.PackedHtml.find(L"p { background: url(img/d.png) }"), std::wstring::npos);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A message edited after its page was chosen keeps the edits; the page's files come in all the same.
TEST(CabinetHtmlMessage, AnEditedMessageKeepsItsTextAndStillGetsThePictures) {
  TestHome home;
  PageOnDisk site(home);
  CProject project;
  ChooseHtmlMessage(project, site.Page());
  project.MessageText = L"<p>Edited</p><img src=\"img/a.gif\">";
  project.MessageChanged = 1;
  const fs::path file = home.Root() / "edited.vdx";
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  const std::map<std::string, std::string> entries = CabinetEntries(file);
  EXPECT_EQ(entries.at("docs/message.htm"), "<p>Edited</p><img src=\"img/a.gif\">");
  EXPECT_EQ(entries.at("docs/img/a.gif"), "GIF a");
}

// A page that is gone by the time of the save fails it with a reason, and
// nothing is lost: the earlier file stays, and the page is still to be taken in.
TEST(CabinetHtmlMessage, APageThatCannotBeReadFailsTheSaveAndLosesNothing) {
  TestHome home;
  PageOnDisk site(home);
  CProject project;
  project.Subject = L"first";
  const fs::path file = home.Root() / "kept.vdx";
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  const std::string before = ReadFileBytes(file);
  ChooseHtmlMessage(project, site.Page());
  fs::remove(site.folder / "page.htm");
  EXPECT_EQ(project.SaveProject(WidePath(file)), 0);
  EXPECT_NE(project.ErrorText.find(site.Page()), std::wstring::npos) << WideToUtf8(project.ErrorText);
  EXPECT_EQ(project.HtmlSourceFile, site.Page());
  EXPECT_EQ(project.Saved, 0);
  EXPECT_EQ(ReadFileBytes(file), before);
}

// A page that names a file as the project names its recipient table cannot
// overwrite the table: the save is refused with the name, and once the page
// is put right the project saves and reopens with its table and the page's file.
TEST(CabinetHtmlMessage, APageNamingTheTableFileCannotOverwriteIt) {
  TestHome home;
  const fs::path file = home.Root() / "table.vdx";
  {
    CProject project;
    project.Recipients.AddColumn(L"Email");
    project.Recipients.AddRow(-1);
    project.Recipients.SetCellText(0, 0, NewText(L"anna@example.org"));
    project.TableChanged = 1;
    ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  }
  const std::string tableEntry = CabinetEntries(file).at("docs/table.lst");
  const std::string before = ReadFileBytes(file);

  // Opened again, the table is not changed, so a save keeps the table.lst it has.
  CProject project;
  ASSERT_EQ(project.OpenProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  const fs::path site = home.Root() / "site";
  WriteFileBytes(site / "page.htm", "<p>Hi</p><script src=\"table.lst\"></script>");
  WriteFileBytes(site / "table.lst", "alert('not a table')");
  ChooseHtmlMessage(project, WidePath(site / "page.htm"));
  EXPECT_EQ(project.SaveProject(WidePath(file)), 0);
  EXPECT_NE(project.ErrorText.find(L"table.lst"), std::wstring::npos) << WideToUtf8(project.ErrorText);
  EXPECT_EQ(ReadFileBytes(file), before);

  fs::rename(site / "table.lst", site / "tools.js");
  WriteFileBytes(site / "page.htm", "<p>Hi</p><script src=\"tools.js\"></script>");
  ChooseHtmlMessage(project, WidePath(site / "page.htm"));
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  const auto entries = CabinetEntries(file);
  EXPECT_EQ(entries.at("docs/table.lst"), tableEntry);
  EXPECT_EQ(entries.at("docs/tools.js"), "alert('not a table')");

  CProject opened;
  ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
  ASSERT_EQ(opened.Recipients.GetRowCount(), 1);
  EXPECT_STREQ(opened.Recipients.GetCell(0, 0)->text, L"anna@example.org");
  EXPECT_NE(opened.MessageText.find(L"tools.js"), std::wstring::npos);
}

// message.htm is written in the charset its page names and read back by it:
// the reopened message is the one that was saved, and a page without a
// character outside its charset is saved byte for byte.
TEST(CabinetHtmlMessage, APageComesBackInItsOwnCharset) {
  TestHome home;
  const std::wstring body = L"<p>Привет, мир: Ёё</p>";
  const std::pair<const wchar_t*, int> cases[] = {
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", 20866},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-5\">", 28595},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", 65001},
      {L"<meta charset=\"utf-8\">", 65001},
      {L"", 1251},
  };
  for (const auto& [meta, codePage] : cases) {
    SCOPED_TRACE(codePage);
    std::string bytes;
    ASSERT_TRUE(WideToCodePage(meta + body, codePage, bytes));
    const fs::path page = home.Root() / "charset" / "page.htm";
    WriteFileBytes(page, bytes);
    CProject project;
    ChooseHtmlMessage(project, WidePath(page));
    const fs::path file = home.Root() / "charset.vdx";
    ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(CabinetEntries(file).at("docs/message.htm"), bytes);
    CProject opened;
    ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
    EXPECT_EQ(opened.MessageText, project.MessageText);
    EXPECT_EQ(opened.MessageText, meta + body);
  }
}

using PatternTexts = std::array<std::wstring, 4>;  // Text1 to Text4

std::vector<PatternField> PatternRecords(const std::vector<PatternTexts>& texts) {
  std::vector<PatternField> records(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    records[i].Text1 = texts[i][0];
    records[i].Text2 = texts[i][1];
    records[i].Text3 = texts[i][2];
    records[i].Text4 = texts[i][3];
  }
  return records;
}

std::vector<PatternTexts> TextsOf(const std::vector<PatternField>& records) {
  std::vector<PatternTexts> texts;
  for (const PatternField& record : records) texts.push_back({record.Text1, record.Text2, record.Text3, record.Text4});
  return texts;
}

TEST(CabinetPatternData, PatternFieldsSurviveASaveAndAnOpen) {
  TestHome home;
  // The first record starts with an empty text, so the file starts with a
  // zero byte; the second's image is fixed; the third holds a text of the
  // 127 bytes a field holds at most (a longer one stops the save).
  const std::vector<PatternTexts> texts = {
      {L"", L"Цена:", L"", L"{%#price%}"},
      {L"a", L"b", L"c", L"d"},
      {std::wstring(127, L'ж'), L"x", L"y\r\nz", L"\t"},
  };
  CProject project;
  project.Subject = L"with patterns";
  project.SettingsRecord->PatternFields->fields = PatternRecords(texts);
  const fs::path file = home.Root() / "patterns.vdx";
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  const std::string data = CabinetEntries(file).at("docs/pattern_data.txt");
  EXPECT_EQ(data[0], '\0');
  EXPECT_NE(data.find("\x01"
                      "a"
                      "\x01"
                      "b"
                      "\x01"
                      "d"
                      "\x01"
                      "c"),
            std::string::npos);

  CProject opened;
  ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
  EXPECT_EQ(TextsOf(opened.SettingsRecord->PatternFields->fields), texts);

  // Saved again unchanged, then emptied: the fields do not come back from the earlier file.
  opened.Saved = 0;
  const fs::path again = home.Root() / "again.vdx";
  ASSERT_EQ(opened.SaveProject(WidePath(again)), 1) << WideToUtf8(opened.ErrorText);
  EXPECT_EQ(CabinetEntries(again).at("docs/pattern_data.txt"), data);
  opened.SettingsRecord->PatternFields->fields.clear();
  opened.Saved = 0;
  const fs::path emptied = home.Root() / "emptied.vdx";
  ASSERT_EQ(opened.SaveProject(WidePath(emptied)), 1) << WideToUtf8(opened.ErrorText);
  EXPECT_EQ(CabinetEntries(emptied).count("docs/pattern_data.txt"), 0u);
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(WidePath(emptied)), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_TRUE(reopened.SettingsRecord->PatternFields->fields.empty());
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A pattern-data file made elsewhere is read by the file's layout: Text4 before Text3.
TEST(CabinetPatternData, AFileMadeElsewhereIsReadInItsOrder) {
  TestHome home;
  std::string cabinetBytes;
  const std::string data(
      "\x01"
      "1\x01"
      "2\x01"
      "4\x01"
      "3\x02"
      "5",
      10);
  const auto failure = cabinet::BuildCabinet(
      {{"document.xml", "<document version='1.0' app='Vellamora'/>"}, {"docs/pattern_data.txt", data}}, cabinetBytes);
  ASSERT_FALSE(failure) << WideToUtf8(failure->message);
  const fs::path file = home.Root() / "elsewhere.vdx";
  WriteFileBytes(file, cabinetBytes);
  CProject project;
  ASSERT_EQ(project.OpenProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  // The second record is cut short by the end of the file: its text is cut there, the rest stay empty.
  const std::vector<PatternTexts> expected = {{L"1", L"2", L"3", L"4"}, {L"5", L"", L"", L""}};
  EXPECT_EQ(TextsOf(project.SettingsRecord->PatternFields->fields), expected);
}

// Pattern data of more records than a project keeps (a file of zero bytes)
// refuses the file with a reason, and the open project stays as it was.
TEST(CabinetPatternData, MoreRecordsThanAProjectKeepsRefuseTheFile) {
  TestHome home;
  std::string cabinetBytes;
  const auto failure = cabinet::BuildCabinet({{"document.xml", "<document version='1.0' app='Vellamora'/>"},
                                              {"docs/pattern_data.txt", std::string(std::size_t{16} << 20, '\0')}},
                                             cabinetBytes);
  ASSERT_FALSE(failure) << WideToUtf8(failure->message);
  const fs::path file = home.Root() / "zeros.vdx";
  WriteFileBytes(file, cabinetBytes);
  CProject project;
  project.Subject = L"open before";
  EXPECT_EQ(project.OpenProject(WidePath(file)), 0);
  EXPECT_NE(project.ErrorText.find(L"more than 65536 records"), std::wstring::npos) << WideToUtf8(project.ErrorText);
  EXPECT_EQ(project.Subject, L"open before");
}

}  // namespace
}  // namespace vellamora::test
