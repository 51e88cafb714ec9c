#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Clipboard.h"
#include "foundation/FileDialogs.h"
#include "foundation/Services.h"
#include "foundation/SoundPlayer.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;
using vellamora::test::ReadFileBytes;
using vellamora::test::WriteFileBytes;

namespace {

// Answers every dialog as the test says and keeps the last request.
class ScriptedDialogs : public FileDialogs {
 public:
  FileDialogAnswer answer;
  std::optional<std::wstring> folder;
  FileDialogRequest lastRequest;
  FileDialogAnswer ChooseFile(const FileDialogRequest& request) override {
    lastRequest = request;
    return answer;
  }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return folder; }
  // The replace questions asked, as path and title, each answered from the front of replies.
  std::vector<std::pair<std::wstring, std::wstring>> asked;
  std::vector<bool> replies;
  bool MayReplaceFile(OwnerWindow, const std::wstring& path, const std::wstring& title) override {
    asked.emplace_back(path, title);
    const bool reply = !replies.empty() && replies.front();
    if (!replies.empty()) replies.erase(replies.begin());
    return reply;
  }
};

// Dialogs that choose but leave the replace question to the seam's own answer.
class DialogsThatNeverAsk : public FileDialogs {
 public:
  FileDialogAnswer answer;
  FileDialogAnswer ChooseFile(const FileDialogRequest&) override { return answer; }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return std::nullopt; }
};

struct InstalledDialogs {
  ScriptedDialogs dialogs;
  InstalledDialogs() { InstallFileDialogs(&dialogs); }
  ~InstalledDialogs() { InstallFileDialogs(nullptr); }
};

// "Microsoft Excel (*.xls)", *.xls, "Microsoft Excel Open XML (*.xlsx)", *.xlsx, "All files", *.*
const wchar_t kExcelFilters[] =
    L"Microsoft Excel (*.xls)\0*.xls\0Microsoft Excel Open XML (*.xlsx)\0*.xlsx\0All files\0*.*\0";

}  // namespace

TEST(FileDialogs, TheFilterListIsTakenApart) {
  const auto filters = ParseFilterList(kExcelFilters);
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[1].description, L"Microsoft Excel Open XML (*.xlsx)");
  EXPECT_EQ(filters[1].pattern, L"*.xlsx");
  EXPECT_TRUE(ParseFilterList(nullptr).empty());
  EXPECT_EQ(ParseFilterList(L"Lonely description\0").size(), 0u);
}

TEST(FileDialogs, OpenHandsTheRequestOverAndGivesThePath) {
  TestHome home;
  InstalledDialogs installed;
  const std::wstring data = Utf8ToWide((home.Root() / "data").string());
  installed.dialogs.answer = {true, data + L"/list.xls", 0};
  EXPECT_EQ(BrowseOpenFile(data.c_str(), kExcelFilters, nullptr, L"Open table"), data + L"/list.xls");
  const auto& request = installed.dialogs.lastRequest;
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.initialFolder, data);
  EXPECT_EQ(request.title, L"Open table");
  EXPECT_EQ(request.filters.size(), 3u);

  installed.dialogs.answer = {};
  EXPECT_EQ(BrowseOpenFile(nullptr, kExcelFilters, nullptr, nullptr), L"");
  InstallFileDialogs(nullptr);
  EXPECT_EQ(BrowseOpenFile(nullptr, kExcelFilters, nullptr, nullptr), L"");  // no interface: cancelled
}

// A dialog given no folder (or the program's own) starts where a file of its
// kind, an extension of its first filter, was last chosen, in this run or an
// earlier one; else in the home folder, never where the program was started from.
TEST(FileDialogs, ADialogStartsWhereAFileOfItsKindWasLastChosenElseAtHome) {
  TestHome home;
  InstalledDialogs installed;
  const auto wide = [](const std::filesystem::path& path) { return Utf8ToWide(path.string()); };
  const std::filesystem::path projects = home.Root() / "home" / "projects", tables = home.Root() / "tables",
                              gone = home.Root() / "gone";
  for (const auto& folder : {projects, tables, gone}) std::filesystem::create_directories(folder);
  constexpr wchar_t kOpenProject[] = L"Projects (*.vdx;*.qlp)\0*.vdx;*.qlp\0All files\0*.*\0";
  constexpr wchar_t kSaveProject[] = L"Projects (*.vdx)\0*.vdx\0";
  constexpr wchar_t kAnyFile[] = L"All files\0*.*\0";
  constexpr wchar_t kTable[] = L"Tables (*.TXT)\0*.TXT\0Excel\0*.xls\0";
  const std::wstring homeFolder = wide(home.Root() / "home");
  const std::wstring program = wide(home.TestPaths().ProgramFolder());
  struct Step {
    const char* what;
    const wchar_t* filters;
    std::wstring initialFolder;  // given by the caller; empty for none
    std::wstring startsIn;
    std::wstring chosen;  // empty: cancelled
  } steps[] = {
      {"nothing chosen yet", kOpenProject, L"", homeFolder, wide(projects / "autumn.vdx")},
      {"a project is saved where one was opened", kSaveProject, L"", wide(projects), wide(tables / "copy.vdx")},
      {"and opened where one was saved", kOpenProject, L"", wide(tables), L""},
      {"a cancelled dialog changes nothing", kOpenProject, L"", wide(tables), L""},
      {"other kinds of file start at home", kAnyFile, L"", homeFolder, wide(gone / "data.bin")},
      {"the program's folder is no start", kTable, program, homeFolder, wide(tables / "built.txt")},
      {"a folder the caller names", kTable, wide(projects), wide(projects), L""},
      {"a kind in another letter case", L"Text\0*.txt\0", L"", wide(tables), L""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    installed.dialogs.answer = {!step.chosen.empty(), step.chosen, 0};
    BrowseOpenFile(step.initialFolder.empty() ? nullptr : step.initialFolder.c_str(), step.filters, nullptr, L"");
    EXPECT_EQ(installed.dialogs.lastRequest.initialFolder, step.startsIn);
  }
  // A folder that has gone since is no start either.
  std::filesystem::remove_all(gone);
  BrowseSaveFile(nullptr, kAnyFile, nullptr, L"");
  EXPECT_EQ(installed.dialogs.lastRequest.initialFolder, homeFolder);
  // The folders are the user's settings: the next run starts there too.
  const auto kept = GetConfigStore().ReadValue(Hive::CurrentUser, L"Software\\Vellamora\\FileDialogs", L"vdx");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->text, wide(tables));
}

TEST(FileDialogs, SaveAddsTheSelectedFiltersExtension) {
  TestHome home;
  InstalledDialogs installed;
  struct Case {
    const wchar_t* typed;
    std::size_t filter;
    const wchar_t* expected;
  };
  const Case cases[] = {
      // clang-format off
      {L"/d/book", 0, L"/d/book.xls"},       {L"/d/book.xls", 0, L"/d/book.xls"},
      {L"/d/Book.XLS", 0, L"/d/Book.XLS"},   // letter case aside
      {L"/d/book", 1, L"/d/book.xlsx"},      {L"/d/book.xls", 1, L"/d/book.xls.xlsx"},
      {L"/d/book", 2, L"/d/book"},           {L"/d/book", 9, L"/d/book"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    installed.dialogs.answer = {true, c.typed, c.filter};
    EXPECT_EQ(BrowseSaveFile(nullptr, kExcelFilters, nullptr, L"Save"), c.expected);
    EXPECT_TRUE(installed.dialogs.lastRequest.save);
  }
  installed.dialogs.answer = {};
  EXPECT_EQ(BrowseSaveFile(nullptr, kExcelFilters, nullptr, L"Save"), L"");
  EXPECT_TRUE(installed.dialogs.asked.empty());
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(FileDialogs, SaveAsksBeforeTheAddedExtensionMeetsAnExistingFile) {
  TestHome home;
  InstalledDialogs installed;
  WriteFileBytes(home.Root() / "book.xls", "old workbook");
  const std::wstring typed = home.Root().wstring() + L"/book";
  installed.dialogs.answer = {true, typed, 0};

  installed.dialogs.replies = {false, true};
  EXPECT_EQ(BrowseSaveFile(nullptr, kExcelFilters, nullptr, L"Save table"), L"");
  EXPECT_EQ(BrowseSaveFile(nullptr, kExcelFilters, nullptr, L"Save table"), typed + L".xls");
  const std::pair<std::wstring, std::wstring> question{typed + L".xls", L"Save table"};
  EXPECT_EQ(installed.dialogs.asked, (std::vector{question, question}));
  // The question is the dialogs' to show (the window test shows its box).
  EXPECT_EQ(home.Notifications().Count(), 0u);
  EXPECT_EQ(ReadFileBytes(home.Root() / "book.xls"), "old workbook");
}

TEST(FileDialogs, DialogsThatCannotAskNeverReplaceAFileUnasked) {
  TestHome home;
  WriteFileBytes(home.Root() / "book.xls", "old workbook");
  DialogsThatNeverAsk dialogs;
  InstallFileDialogs(&dialogs);
  dialogs.answer = {true, home.Root().wstring() + L"/book", 0};
  EXPECT_EQ(BrowseSaveFile(nullptr, kExcelFilters, nullptr, L"Save table"), L"");
  // A name that meets no file is taken all the same.
  dialogs.answer = {true, home.Root().wstring() + L"/other", 0};
  EXPECT_EQ(BrowseSaveFile(nullptr, kExcelFilters, nullptr, L"Save table"), home.Root().wstring() + L"/other.xls");
  InstallFileDialogs(nullptr);
}

TEST(FileDialogs, FolderBrowser) {
  TestHome home;
  InstalledDialogs installed;
  installed.dialogs.folder = L"/home/user/Mail";
  std::unique_ptr<wchar_t[]> folder(BrowseForFolderPath(nullptr, L"Folder", 0));
  ASSERT_TRUE(folder);
  EXPECT_STREQ(folder.get(), L"/home/user/Mail");
  installed.dialogs.folder.reset();
  EXPECT_EQ(BrowseForFolderPath(nullptr, L"Folder", 0), nullptr);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  // A dialog that gives no path gives no folder; saying so is the dialog's
  // (the window test shows its "Error" box).
  installed.dialogs.folder = L"";
  EXPECT_EQ(BrowseForFolderPath(nullptr, L"Folder", 0), nullptr);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

namespace {

class MemoryClipboard : public Clipboard {
 public:
  Content content{true, true, L""};
  bool SetText(const std::wstring& text) override {
    if (!content.opened) return false;
    content.text = text;
    content.hasText = true;
    return true;
  }
  Content GetText() override { return content; }
};

}  // namespace

TEST(Clipboard, TextKeepsEveryCharacter) {
  TestHome home;
  MemoryClipboard clipboard;
  InstallClipboard(&clipboard);
  // Cyrillic, Greek and a character beyond the basic plane: none is in windows-1251 all together.
  const std::wstring text = L"Привет, κόσμε \U0001F600";
  EXPECT_EQ(CopyTextToClipboard(text), 1);
  PastedText pasted = ReadClipboardText();
  EXPECT_EQ(pasted.text, text);
  EXPECT_FALSE(pasted.failure);

  // Something that is not text: the failure goes to the caller, and the core shows nothing.
  clipboard.content = {true, false, L""};
  pasted = ReadClipboardText();
  EXPECT_EQ(pasted.text, L"");
  ASSERT_TRUE(pasted.failure);
  EXPECT_EQ(pasted.failure->message, L"The data on the clipboard is not text");

  clipboard.content = {false, false, L""};
  EXPECT_EQ(CopyTextToClipboard(L"x"), 0);
  pasted = ReadClipboardText();
  EXPECT_EQ(pasted.text, L"");
  EXPECT_FALSE(pasted.failure);  // silently
  InstallClipboard(nullptr);
  EXPECT_EQ(CopyTextToClipboard(L"x"), 0);
  EXPECT_FALSE(ReadClipboardText().failure);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(PlaySoundFile, PlaysOnlyExistingFiles) {
  TestHome home;
  struct RecordingPlayer : SoundPlayer {
    std::vector<std::filesystem::path> played;
    bool PlayFile(const std::filesystem::path& file) override {
      played.push_back(file);
      return true;
    }
  } player;
  InstallSoundPlayer(&player);
  const auto sound = home.Root() / "end.wav";
  WriteFileBytes(sound, "RIFF");
  EXPECT_TRUE(PlaySoundFile(sound.wstring().c_str()));
  EXPECT_FALSE(PlaySoundFile((home.Root() / "missing.wav").wstring().c_str()));
  EXPECT_FALSE(PlaySoundFile(L""));
  EXPECT_FALSE(PlaySoundFile(nullptr));
  EXPECT_EQ(player.played, std::vector<std::filesystem::path>{sound});
  InstallSoundPlayer(nullptr);
  EXPECT_FALSE(PlaySoundFile(sound.wstring().c_str()));
}
