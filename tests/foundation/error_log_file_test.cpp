/*
 * Checks how the error log picks its file, buffers lines and writes them out. The tests build real
 * folders in a TestHome and drive the log two ways: through a local ErrorLogFile, where SetFolder
 * comes before ChooseFile and AddLine before WriteToFile, and through SetUpErrorLog and
 * WriteLogLine, which work on the shared object that GetErrorLogFile returns. Tests on that shared
 * object set it up anew before they write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ErrorLogFile.h"
#include "support/TestHome.h"

namespace {

namespace fs = std::filesystem;
using vellamora::test::ReadFileBytes;
using vellamora::test::WriteFileBytes;

// Every path below the folder.
std::vector<fs::path> FolderListing(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path());
  // Directory iteration has no fixed order, so the paths are sorted to let two listings be
  // compared.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(ErrorLogFileTest, TheFirstNumberWithoutAFileIsChosen) {
  vellamora::test::TestHome home;
  struct Case {
    std::vector<int> present;
    int chosen;
  };
  // The first gap wins, not the number after the highest: with 0 and 2 present the choice is 1,
  // and with only 1 present it is 0.
  const Case cases[] = {{{}, 0}, {{0, 1}, 2}, {{0, 2}, 1}, {{1}, 0}};
  int run = 0;
  for (const Case& c : cases) {
    // A folder per case keeps the files of one case from counting as taken in the next.
    const fs::path folder = home.Root() / ("logs" + std::to_string(run++));
    fs::create_directories(folder);
    for (int number : c.present) WriteFileBytes(folder / ("error" + std::to_string(number) + ".dat"), "old");
    ErrorLogFile log;
    log.SetFolder(folder);
    log.ChooseFile();
    ASSERT_TRUE(log.Path().has_value());
    EXPECT_EQ(*log.Path(), folder / ("error" + std::to_string(c.chosen) + ".dat"));
  }
  ErrorLogFile noFolder;
  noFolder.ChooseFile();
  EXPECT_FALSE(noFolder.Path().has_value());
  noFolder.AddLine("lost");
  noFolder.AddLine("");
  // An empty line still adds its line end, hence two CR LF pairs after "lost".
  EXPECT_EQ(noFolder.Buffer(), "lost\r\n\r\n");
  // Without a file nothing is written anywhere.
  const auto before = FolderListing(home.Root());
  noFolder.WriteToFile();
  EXPECT_EQ(FolderListing(home.Root()), before);
  // A relative name looks in the working folder, which the listing of the home does not cover.
  EXPECT_FALSE(fs::exists("error0.dat"));
  noFolder.ClearBuffer();
  EXPECT_EQ(noFolder.Buffer(), "");
}

TEST(ErrorLogFileTest, LinesReachTheFileWholeWithCrLf) {
  vellamora::test::TestHome home;
  fs::create_directories(home.Root() / "logs");
  SetUpErrorLog((home.Root() / "logs").wstring(), true);
  const std::string longLine(600, 'L');
  WriteLogLine(std::string_view("Init: ReadOption"));
  WriteLogLine(std::string_view(longLine));
  WriteLogLine(std::string_view(""));
  WriteLogLine(std::wstring(L"Ошибка: нет файла"));
  // Each line has gone to the file by the time WriteLogLine returns, so nothing waits in the
  // buffer.
  EXPECT_TRUE(GetErrorLogFile().Buffer().empty());
  // The wide line arrives in windows-1251, one byte a letter: the first one, U+041E, becomes CE.
  const std::string expected = "Init: ReadOption\r\n" + longLine + "\r\n\r\n" +
                               "\xCE\xF8\xE8\xE1\xEA\xE0: \xED\xE5\xF2 \xF4\xE0\xE9\xEB\xE0\r\n";
  EXPECT_EQ(ReadFileBytes(home.Root() / "logs" / "error0.dat"), expected);
  EXPECT_EQ(fs::status(home.Root() / "logs" / "error0.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ErrorLogFileTest, WithTheSwitchOffNoFileIsMadeAndTheNumberStaysFree) {
  vellamora::test::TestHome home;
  const fs::path folder = home.Root() / "logs";
  fs::create_directories(folder);
  SetUpErrorLog(folder.wstring(), false);
  WriteLogLine(std::string_view("Init: ReadOption"));
  EXPECT_FALSE(fs::exists(folder / "error0.dat"));
  // The set-up with the switch off took no number, so this one still gets 0.
  SetUpErrorLog(folder.wstring(), true);
  EXPECT_EQ(*GetErrorLogFile().Path(), folder / "error0.dat");
}

TEST(ErrorLogFileTest, WithoutAFolderOptionTheLogGoesToTheUsersDataFolder) {
  vellamora::test::TestHome home;
  SetUpErrorLog(L"", true);
  const fs::path folder = home.TestPaths().DataRoot();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(*GetErrorLogFile().Path(), folder / "error0.dat");
  WriteLogLine(std::string_view("Init: LoadLanguage"));
  EXPECT_EQ(ReadFileBytes(folder / "error0.dat"), "Init: LoadLanguage\r\n");
}

TEST(ErrorLogFileTest, ALinkAtTheLogsNameIsNeverFollowed) {
  vellamora::test::TestHome home;
  const fs::path folder = home.Root() / "logs";
  const fs::path target = home.Root() / "victim.txt";
  fs::create_directories(folder);
  // A dangling link counts as taken.
  fs::create_symlink(target, folder / "error0.dat");
  ErrorLogFile log;
  log.SetFolder(folder);
  log.ChooseFile();
  EXPECT_EQ(*log.Path(), folder / "error1.dat");
  // A link planted after the choice is refused when the file is opened.
  WriteFileBytes(target, "keep");
  fs::create_symlink(target, folder / "error1.dat");
  log.AddLine("Init: ReadOption");
  log.WriteToFile();
  EXPECT_EQ(ReadFileBytes(target), "keep");
}

}  // namespace
