// The pattern fields of a project through a real .vdx save and open: kept in
// docs/pattern_data.txt, read back on open, and gone when they are emptied.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "message/PatternFieldList.h"
#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

std::wstring Wide(const fs::path& path) { return Utf8ToWide(path.string()); }

PatternField Record(std::wstring text1, std::wstring text2, std::wstring text3, std::wstring text4) {
  PatternField field;
  field.Text1 = std::move(text1);
  field.Text2 = std::move(text2);
  field.Text3 = std::move(text3);
  field.Text4 = std::move(text4);
  return field;
}

std::map<std::string, std::string> CabinetEntries(const fs::path& file) {
  std::vector<cabinet::Entry> entries;
  std::wstring error;
  EXPECT_TRUE(cabinet::ParseCabinet(ReadFileBytes(file), entries, error)) << WideToUtf8(error);
  std::map<std::string, std::string> byName;
  for (const cabinet::Entry& entry : entries) byName[entry.name] = entry.bytes;
  return byName;
}

void ExpectSameRecords(const std::vector<PatternField>& actual, const std::vector<PatternField>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].Text1, expected[i].Text1) << "record " << i;
    EXPECT_EQ(actual[i].Text2, expected[i].Text2) << "record " << i;
    EXPECT_EQ(actual[i].Text3, expected[i].Text3) << "record " << i;
    EXPECT_EQ(actual[i].Text4, expected[i].Text4) << "record " << i;
  }
}

TEST(CabinetPatternData, PatternFieldsSurviveASaveAndAnOpen) {
  TestHome home;
  // The first record starts with an empty text, so the file starts with a
  // zero byte; the second's image is fixed; the third holds a text longer
  // than 127 bytes.
  const std::vector<PatternField> records = {
      Record(L"", L"Цена:", L"", L"{%#price%}"),
      Record(L"a", L"b", L"c", L"d"),
      Record(std::wstring(300, L'ж'), L"x", L"y\r\nz", L"\t"),
  };
  CProject project;
  project.Subject = L"with patterns";
  project.SettingsRecord->PatternFields->fields = records;
  const fs::path file = home.Root() / "patterns.vdx";
  ASSERT_EQ(project.SaveProject(Wide(file)), 1) << WideToUtf8(project.ErrorText);
  const std::string data = CabinetEntries(file).at("docs/pattern_data.txt");
  EXPECT_EQ(data[0], '\0');
  EXPECT_NE(data.find("\x01" "a" "\x01" "b" "\x01" "d" "\x01" "c"), std::string::npos);

  CProject opened;
  ASSERT_EQ(opened.OpenProject(Wide(file)), 1) << WideToUtf8(opened.ErrorText);
  ExpectSameRecords(opened.SettingsRecord->PatternFields->fields, records);

  // Saved again unchanged, then emptied: the fields do not come back from the earlier file.
  opened.Saved = 0;
  const fs::path again = home.Root() / "again.vdx";
  ASSERT_EQ(opened.SaveProject(Wide(again)), 1) << WideToUtf8(opened.ErrorText);
  EXPECT_EQ(CabinetEntries(again).at("docs/pattern_data.txt"), data);
  opened.SettingsRecord->PatternFields->fields.clear();
  opened.Saved = 0;
  const fs::path emptied = home.Root() / "emptied.vdx";
  ASSERT_EQ(opened.SaveProject(Wide(emptied)), 1) << WideToUtf8(opened.ErrorText);
  EXPECT_EQ(CabinetEntries(emptied).count("docs/pattern_data.txt"), 0u);
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(Wide(emptied)), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_TRUE(reopened.SettingsRecord->PatternFields->fields.empty());
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A pattern-data file made elsewhere is read by the file's layout: Text4 before Text3.
TEST(CabinetPatternData, AFileMadeElsewhereIsReadInItsOrder) {
  TestHome home;
  std::string cabinetBytes;
  std::wstring error;
  ASSERT_TRUE(cabinet::BuildCabinet({{"document.xml", "<document version='1.0' app='Vellamora'/>"},
                                     {"docs/pattern_data.txt", std::string("\x01" "1\x01" "2\x01" "4\x01" "3\x02" "5", 10)}},
                                    cabinetBytes, error))
      << WideToUtf8(error);
  const fs::path file = home.Root() / "elsewhere.vdx";
  WriteFileBytes(file, cabinetBytes);
  CProject project;
  ASSERT_EQ(project.OpenProject(Wide(file)), 1) << WideToUtf8(project.ErrorText);
  // The second record is cut short by the end of the file: its text is cut there, the rest stay empty.
  ExpectSameRecords(project.SettingsRecord->PatternFields->fields,
                    {Record(L"1", L"2", L"3", L"4"), Record(L"5", L"", L"", L"")});
}

}  // namespace
}  // namespace vellamora::test
