// The cabinet layer of the project files: AddFolderToCabinet lists a folder's
// files for the writer, and the unpacking tells its caller about the cabinet
// and asks before each entry; a project saved and opened goes through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CabinetProjectFile.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::ReadFileBytes;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

using vellamora::test::WidePath;

std::vector<std::string> Names(const std::vector<cabinet::SourceFile>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.name);
  return names;
}

}  // namespace

TEST(CabinetLayer, AddFolderToCabinetListsEveryFileBelowTheFolderRelativeToIt) {
  TestHome home;
  const fs::path folder = home.Root() / "work";
  WriteFileBytes(folder / "document.xml", "<document/>");
  WriteFileBytes(folder / "docs" / "message.txt", "Здравствуйте");
  WriteFileBytes(folder / "docs" / "Mail.In" / "Body" / "1.txt", "one");
  CProject project;
  EXPECT_EQ(project.AddFolderToCabinet(L""), 1);
  EXPECT_TRUE(project.CabinetWriter.empty()) << "an empty path adds nothing";
  ASSERT_EQ(project.AddFolderToCabinet(WidePath(folder), 7), 1) << WideToUtf8(project.ErrorText);
  EXPECT_EQ(Names(project.CabinetWriter),
            (std::vector<std::string>{"document.xml", "docs/Mail.In/Body/1.txt", "docs/message.txt"}));
  EXPECT_EQ(project.CabinetWriter[2].path, folder / "docs" / "message.txt");

  CProject missing;
  EXPECT_EQ(missing.AddFolderToCabinet(WidePath(home.Root() / "no such folder")), 0);
  EXPECT_FALSE(missing.ErrorText.empty());
}

TEST(CabinetLayer, UnpackingTellsAboutTheCabinetAndAsksBeforeEachEntry) {
  TestHome home;
  std::string bytes;
  const auto built = cabinet::BuildCabinet({{"document.xml", "<document/>", 0},
                                            {"docs/a.txt", "aaa", 0},
                                            {"docs/empty.txt", "", 0},
                                            {"docs/b.txt", "bbb", 0}},
                                           bytes);
  ASSERT_FALSE(built) << WideToUtf8(built->message);
  const fs::path file = home.Root() / "p.cab";
  WriteFileBytes(file, bytes);
  const fs::path folder = home.Root() / "out";
  fs::create_directories(folder);
  int cabinetNotices = 0;
  std::vector<std::string> asked;
  const cabinet::ExtractNotices notices{[&] { ++cabinetNotices; },
                                        [&](const cabinet::EntryInfo& entry) {
                                          asked.push_back(entry.name);
                                          return entry.name != "docs/b.txt" && entry.name != "docs/empty.txt";
                                        }};
  const auto unpacked =
      cabinet::ExtractCabinetFile(file, 1251, folder, nullptr, cabinet::kProjectUnpackLimits, &notices);
  ASSERT_FALSE(unpacked) << WideToUtf8(unpacked->message);
  EXPECT_EQ(cabinetNotices, 1);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"docs/a.txt", "docs/b.txt", "docs/empty.txt", "document.xml"}));
  EXPECT_EQ(ReadFileBytes(folder / "docs" / "a.txt"), "aaa");
  EXPECT_FALSE(fs::exists(folder / "docs" / "b.txt")) << "an entry refused before it is written is left out";
  EXPECT_FALSE(fs::exists(folder / "docs" / "empty.txt"));

  // The project reader's own notices extract every file.
  EXPECT_EQ(CabinetExtractCallbacks::OnBeforeExtractFile(cabinet::EntryInfo{"docs/a.txt", 3}), 1);
}

TEST(CabinetLayer, AProjectSavedThroughTheFolderListOpensWithEveryFile) {
  TestHome home;
  const fs::path file = home.Root() / "mail.vdx";
  {
    CProject project;
    project.Subject = L"Тема";
    project.MessageText = L"Письмо";
    project.Recipients.AddColumn(L"Name");
    project.Recipients.AddColumn(L"EMail");
    project.Recipients.AddRow(-1);
    project.TableChanged = 1;
    project.SettingsRecord->MainScript = L"x = 1";
    ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    EXPECT_TRUE(project.CabinetWriter.empty()) << "the list is handed to the writer, not kept";
  }
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(WidePath(file)), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_EQ(reopened.Subject, L"Тема");
  EXPECT_EQ(reopened.MessageText, L"Письмо");
  EXPECT_EQ(reopened.Recipients.GetRowCount(), 1);
  EXPECT_EQ(reopened.SettingsRecord->MainScript, L"x = 1");
}
