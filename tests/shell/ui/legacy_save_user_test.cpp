// Save over a legacy project file the user opened: before anything is
// written, the question names the file's lines the project does not read
// whole and the characters the file cannot hold, in the interface's
// language; Cancel leaves the file as it was, No writes it, and the backup
// copy is the file as it was before the save.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>

#include "support/TestHome.h"
#include "support/shell/ShellTestSupport.h"
#include "support/ui/CommandTestSupport.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/LegacyProjectFile.h"
#include "shell/ApplicationState.h"
#include "shell/LegacySaveQuestion.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CorvantMainTab1.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {


// A version 4 file as the earlier program wrote it, in windows-1251: a tail
// after ";" in the sender's name, an attached file's path with "\", and an
// empty column of the built table.
const char kLegacyFile[] =
    "Harrowell Project\r\nVersion=4\r\n/Send\r\n/AddressMans\r\nSepparator=;\r\n\\AddressMans\r\n"
    "/Subject\r\n\xCD\xEE\xE2\xEE\xF1\xF2\xE8\r\n\\Subject\r\n/Message\r\nLoadFile=letter.txt\r\nType=0\r\n"
    "\\Message\r\n/FileList\r\nLoadFile=C:\\Docs\\price.pdf\r\n\\FileList\r\n/Options\r\nName=Ivan;kept apart\r\n"
    "\\Options\r\n\\Send\r\n/Check\r\nUser=\r\nServer=\r\nDelMail=0\r\nIsTitleSort=0\r\nBuildTable=0\r\n"
    "CheckEncode=0\r\nCreateFiles=0\r\nPatternItemFile=\r\nPatternFiles=\r\nIsCreateFilesTitle=0\r\n"
    "CreateFilesTitle=\r\n\\Check\r\n/TableBuildColumns\r\nFrom,,Date\r\n\\TableBuildColumns";

class LegacySaveUserTest : public WindowCommandsTest {};

}  // namespace

TEST_F(LegacySaveUserTest, SaveNamesWhatTheLegacyFileWouldChangeFirstAndTheBackupKeepsTheOriginal) {
  for (const wchar_t* language : {L"english.xml", L"russian.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    StopAndMoveHome();
    const fs::path legacy = home_->Root() / "mail.qlp";
    const fs::path backups = home_->Root() / "backups";
    fs::create_directories(backups);
    WriteBytes(legacy, kLegacyFile);
    fs::create_directories(home_->Root() / "mail.qlp.Files");
    WriteBytes(home_->Root() / "mail.qlp.Files" / "letter.txt", "Hello");
    WriteUserNumber(L"UseBackup", 1);
    WriteUserText(L"BackupFolder", WidePath(backups));
    Start(language);
    dialogs_.answers.push_back(WidePath(legacy));
    Command(kCmdFileOpen);
    ASSERT_EQ(App().project->ProjectPath, WidePath(legacy));
    // A character the file's code page lacks, typed into the subject.
    auto* tab = static_cast<CorvantMainTab1*>(window_->Page(0));
    tab->SubjectBox()->SetValue(L"Цены в ₽");
    ASSERT_TRUE(Settled());
    ASSERT_EQ(App().project->Saved, 0);

    // Cancel: nothing written, no copy made.
    home_->Notifications().QueueAnswer(kAnswerCancel);
    Command(kCmdFileSave);
    ASSERT_EQ(home_->Notifications().Count(), 1u);
    const RecordedMessage question = home_->Notifications().Messages()[0];
    const auto& state = GetApplicationState();
    LangWindow texts;
    EXPECT_EQ(question.caption,
              texts.LoadWindowTexts(kLegacySaveTextsSection, state.currentLanguage, state.defaultLanguage));
    for (const LegacyLoss loss : {LegacyLoss::kUnreadText, LegacyLoss::kCharacters}) {
      const std::wstring named = texts.GetLangText(1 + static_cast<int>(loss));
      EXPECT_NE(named, L"EMPTY");
      EXPECT_NE(question.text.find(L"- " + named + L": "), std::wstring::npos) << WideToUtf8(question.text);
    }
    for (const wchar_t* line : {L"\"LoadFile=C:\\Docs\\price.pdf\"", L"\"Name=Ivan;kept apart\"", L"\"From,,Date\""})
      EXPECT_NE(question.text.find(line), std::wstring::npos) << WideToUtf8(line) << "\n" << WideToUtf8(question.text);
    EXPECT_NE(question.text.find(L": ₽"), std::wstring::npos) << WideToUtf8(question.text);
    EXPECT_EQ(question.flags & kBoxButtonMask, static_cast<unsigned>(kBoxYesNoCancel));
    EXPECT_EQ(ReadBytes(legacy), kLegacyFile);
    EXPECT_TRUE(fs::is_empty(backups));

    // No: the legacy file is written, and the copy is the file as it was.
    home_->Notifications().QueueAnswer(kAnswerNo);
    Command(kCmdFileSave);
    EXPECT_EQ(home_->Notifications().Count(), 2u);
    EXPECT_NE(ReadBytes(legacy), kLegacyFile);
    EXPECT_EQ(ReadBytes(backups / "mail0.qlp"), kLegacyFile);
    EXPECT_EQ(App().project->Saved, 1);
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(WidePath(legacy)), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(reopened.SettingsRecord->Name, L"Ivan");
    EXPECT_EQ(reopened.Files, std::vector<std::wstring>{L"C:/Docs/price.pdf"});
    EXPECT_TRUE(reopened.UnkeptLegacyLines.empty());
  }
}
