/*
 * Runs the toolkit's own file dialogs, folder dialog and clipboard behind the program's Browse,
 * Copy and Paste functions. Each test starts the toolkit, installs a local wx object as the
 * provider and installs nullptr at its end, before that object goes away. A Browse call blocks
 * while its dialog is open, so a modal hook made beforehand closes the dialog from inside its
 * event loop. Message boxes go to the notifier of TestHome, which records them and gives the
 * answers queued in advance.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/Clipboard.h"
#include "foundation/FileDialogs.h"
#include "foundation/Notifier.h"
#include "foundation/ProgramTexts.h"
#include "foundation/ui/WxClipboard.h"
#include "foundation/ui/WxFileDialogs.h"
#include "support/PrivateDisplay.h"
#include "support/TestHome.h"
#include "support/ui/WindowToolkitScope.h"

using namespace vellamora;
using vellamora::test::PrivateDisplay;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

// Sees every modal dialog as it opens and ends it from the dialog's own event
// loop, as a user's click would.
class EndDialogWhenShown : public wxModalDialogHook {
 public:
  // Registered for the object's lifetime, so it has to be constructed before the call that opens a
  // dialog.
  explicit EndDialogWhenShown(std::function<void(wxDialog*)> action) : action_(std::move(action)) { Register(); }
  ~EndDialogWhenShown() override { Unregister(); }
  int shown = 0;

 protected:
  // Returning wxID_NONE lets the dialog open normally. Another value would be taken as its result,
  // and the dialog would not be shown at all.
  int Enter(wxDialog* dialog) override {
    // A file dialog passes here once for itself and once for its base.
    if (dialog == current_) return wxID_NONE;
    current_ = dialog;
    ++shown;
    ActWhenModal(dialog);
    return wxID_NONE;
  }
  // Forgets the dialog so that the next one is counted even if it is allocated at the same
  // address.
  void Exit(wxDialog*) override { current_ = nullptr; }

 private:
  void ActWhenModal(wxDialog* dialog) {
    // Enter runs before the modal loop has started, when there is nothing for EndModal to end. The
    // action is therefore posted as an event, and posted again for as long as the dialog is not
    // yet modal.
    dialog->CallAfter([this, dialog] {
      if (dialog->IsModal())
        action_(dialog);
      else
        ActWhenModal(dialog);
    });
  }
  wxDialog* current_ = nullptr;
  std::function<void(wxDialog*)> action_;
};

// Pairs of a description and a pattern, each ended by a NUL. The literal's own terminator adds the
// empty string that ends the list.
const wchar_t kFilters[] = L"Text (*.txt)\0*.txt\0All files\0*.*\0";

}  // namespace

TEST(WxFileDialogs, AnOpenDialogClosedWithCancelGivesNothing) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  TestHome home;
  WxFileDialogs dialogs;
  InstallFileDialogs(&dialogs);
  EndDialogWhenShown closer([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
  // Cancel comes back as an empty string.
  EXPECT_EQ(BrowseOpenFile(home.Root().wstring().c_str(), kFilters, nullptr, L"Open"), L"");
  EXPECT_EQ(closer.shown, 1);
  InstallFileDialogs(nullptr);
}

TEST(WxFileDialogs, ASaveDialogGivesTheChosenNameWithTheFiltersExtension) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  TestHome home;
  WxFileDialogs dialogs;
  InstallFileDialogs(&dialogs);
  const std::wstring folder = home.Root().wstring();
  EndDialogWhenShown closer([&](wxDialog* dialog) {
    auto* fileDialog = dynamic_cast<wxFileDialog*>(dialog);
    ASSERT_NE(fileDialog, nullptr);
    // The name is given without an extension; the .txt in the result comes from the first filter's
    // pattern.
    fileDialog->SetPath(wxString(folder + L"/notes"));
    dialog->EndModal(wxID_OK);
  });
  EXPECT_EQ(BrowseSaveFile(folder.c_str(), kFilters, nullptr, L"Save"), folder + L"/notes.txt");
  EXPECT_EQ(closer.shown, 1);
  InstallFileDialogs(nullptr);
}

TEST(WxFileDialogs, ASaveDialogAsksBeforeTheAddedExtensionMeetsAnExistingFile) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  TestHome home;
  WxFileDialogs dialogs;
  InstallFileDialogs(&dialogs);
  // The typed name "notes" meets no file. Only the completed name "notes.txt" does, so the
  // question has to be asked after the extension is added.
  WriteFileBytes(home.Root() / "notes.txt", "old notes");
  const std::wstring typed = home.Root().wstring() + L"/notes";
  EndDialogWhenShown closer([&](wxDialog* dialog) {
    auto* fileDialog = dynamic_cast<wxFileDialog*>(dialog);
    ASSERT_NE(fileDialog, nullptr);
    fileDialog->SetPath(wxString(typed));
    dialog->EndModal(wxID_OK);
  });

  // Answers are queued before the call because the question comes up while the call is still
  // running. No gives an empty string, as Cancel does, and Yes gives the completed path.
  home.Notifications().QueueAnswer(kAnswerNo);
  EXPECT_EQ(BrowseSaveFile(home.Root().wstring().c_str(), kFilters, nullptr, L"Save table"), L"");
  home.Notifications().QueueAnswer(kAnswerYes);
  EXPECT_EQ(BrowseSaveFile(home.Root().wstring().c_str(), kFilters, nullptr, L"Save table"), typed + L".txt");
  const auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, typed + L".txt already exists.\nDo you want to replace it?");
  EXPECT_EQ(messages[0].caption, L"Save table");
  EXPECT_EQ(messages[0].flags, kBoxYesNo | kIconWarning);

  // In the interface's language once the program's texts are given.
  std::vector<std::wstring> texts(static_cast<std::size_t>(ProgramText::kCount));
  // %1 marks where the full path goes. The other entries stay empty, as only this text is used
  // here.
  texts[static_cast<std::size_t>(ProgramText::kFileReplaceQuestion)] = L"Файл %1 уже существует.\nЗаменить его?";
  SetProgramTexts(texts);
  home.Notifications().QueueAnswer(kAnswerNo);
  EXPECT_EQ(BrowseSaveFile(home.Root().wstring().c_str(), kFilters, nullptr, L"Save table"), L"");
  // Taken back before the assertions that follow, since a failing ASSERT leaves the test at once.
  SetProgramTexts({});
  ASSERT_EQ(home.Notifications().Count(), 3u);
  EXPECT_EQ(home.Notifications().Messages()[2].text, L"Файл " + typed + L".txt уже существует.\nЗаменить его?");
  // One dialog for each of the three calls: a No does not open the save dialog again, and the
  // question itself goes through the notifier.
  EXPECT_EQ(closer.shown, 3);
  // Agreeing to replace only yields the path; the file's contents are left alone by the dialog.
  EXPECT_EQ(vellamora::test::ReadFileBytes(home.Root() / "notes.txt"), "old notes");
  InstallFileDialogs(nullptr);
}

TEST(WxFileDialogs, AFolderDialogClosedWithOkButNoFolderSaysError) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  TestHome home;
  WxFileDialogs dialogs;
  InstallFileDialogs(&dialogs);
  // OK before any folder is taken: the dialog has no path to give.
  EndDialogWhenShown closer([](wxDialog* dialog) { dialog->EndModal(wxID_OK); });
  // The result is null just as for Cancel, so it is the recorded error box that shows the
  // difference.
  EXPECT_EQ(BrowseForFolderPath(nullptr, L"Folder", 0), nullptr);
  EXPECT_EQ(closer.shown, 1);
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_EQ(home.Notifications().Messages()[0].text, L"Error");
  EXPECT_EQ(home.Notifications().Messages()[0].caption, L"Vellamora");
  EXPECT_EQ(home.Notifications().Messages()[0].flags, kBoxOk | kIconError);
  InstallFileDialogs(nullptr);
}

TEST(WxFileDialogs, AFolderDialogClosedWithCancelGivesNull) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  TestHome home;
  WxFileDialogs dialogs;
  InstallFileDialogs(&dialogs);
  EndDialogWhenShown closer([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
  EXPECT_EQ(BrowseForFolderPath(nullptr, L"Folder", 0), nullptr);
  EXPECT_EQ(closer.shown, 1);
  InstallFileDialogs(nullptr);
}

TEST(WxClipboard, UnicodeTextGoesThroughTheSystemClipboard) {
  // The system clipboard belongs to the display: other tests running beside
  // this one would put their own text on a shared one.
  PrivateDisplay display;
  ASSERT_TRUE(display.Ready()) << "no virtual display (Xvfb)";
  // Started after the private display, so that the toolkit connects to that one.
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  TestHome home;
  WxClipboard clipboard;
  InstallClipboard(&clipboard);
  // Windows-1251 has no Greek letters and windows-1253 no Cyrillic ones, so this text survives
  // only if it travels as Unicode.
  const std::wstring text = L"Привет, κόσμε";
  ASSERT_EQ(CopyTextToClipboard(text), 1);
  EXPECT_EQ(PasteTextFromClipboard(), text);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  InstallClipboard(nullptr);
}

TEST(WxClipboard, PastingWhatIsNotTextTellsTheUser) {
  // The system clipboard belongs to the display: other tests running beside
  // this one would put their own text on a shared one.
  PrivateDisplay display;
  ASSERT_TRUE(display.Ready()) << "no virtual display (Xvfb)";
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  TestHome home;
  WxClipboard clipboard;
  InstallClipboard(&clipboard);
  // Puts text there first, so that the paste below fails because of the Clear and not because
  // nothing was ever copied.
  ASSERT_EQ(CopyTextToClipboard(L"старый текст"), 1);
  {
    // Holds the clipboard open until the block ends; it has to be closed again before the paste
    // opens it.
    wxClipboardLocker locker;
    // The locker reports failure through operator! alone, hence the double negation.
    ASSERT_FALSE(!locker);
    wxTheClipboard->Clear();
  }
  EXPECT_EQ(PasteTextFromClipboard(), L"");
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_EQ(home.Notifications().Messages()[0].text, L"The data on the clipboard is not text");
  EXPECT_EQ(home.Notifications().Messages()[0].caption, L"Vellamora");
  EXPECT_EQ(home.Notifications().Messages()[0].flags, static_cast<unsigned>(kBoxOk));

  // Text again: pasted, and no box.
  ASSERT_EQ(CopyTextToClipboard(L"снова текст"), 1);
  EXPECT_EQ(PasteTextFromClipboard(), L"снова текст");
  // Still the one box from the failed paste.
  EXPECT_EQ(home.Notifications().Count(), 1u);
  InstallClipboard(nullptr);
}
