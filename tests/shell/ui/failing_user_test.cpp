// A window test whose user fails ends within its own bounds, in its own
// words: a modal run the user leaves open (the toolkit's file chooser among
// them, which is in no list of the program's windows) is cancelled, a dialog
// that a click opened above the one it should have closed ends first, and a
// check the user gave up waiting for never runs later on a frame that is gone.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/EndsWithin.h"
#include "support/ui/MenuAndToolbarUser.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UserDriver.h"
#include "foundation/FileDialogs.h"
#include "foundation/ui/WxFileDialogs.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using FailingUser = RunningProgramTest;

TEST_F(FailingUser, AFileChooserTheUserLeavesOpenIsCancelled) {
  // Without the cancel, the chooser's run would hold the test until the runner's time-out.
  const Deadline deadline(std::chrono::minutes(4), "the chooser left open");
  Start(L"english.xml");
  ASSERT_NE(dynamic_cast<WxFileDialogs*>(GetFileDialogs()), nullptr) << "the program installed no file dialogs";
  const std::wstring before = App().project->ProjectPath;
  bool shown = false;
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      {
        UserThread user([&](XKeyboard& keyboard) {
          ASSERT_TRUE(WaitForShownWindow(keyboard, Window()));
          KeyChords chords;
          chords.Press(XK_o, KeyChords::kControl);
          shown = WaitForToolkitWindow(keyboard, "Open project") != 0;
          // The user goes away with the chooser open.
        });
        user.Join();
      },
      "a dialog stayed open after the user had finished");
  EXPECT_TRUE(shown) << "no file chooser showed";
  EXPECT_TRUE(ModalRuns().empty());
  EXPECT_EQ(App().project->ProjectPath, before);
}

// A dialog whose OK opens another modal dialog above it.
class DialogWithQuestion : public wxDialog {
 public:
  explicit DialogWithQuestion(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Outer") {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 20);
    SetSizerAndFit(sizer);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
          wxDialog question(this, wxID_ANY, "Question", wxDefaultPosition, wxSize(200, 100));
          questionShown = true;
          questionAnswer = question.ShowModal();
        },
        wxID_OK);
  }
  bool questionShown = false;
  int questionAnswer = 0;
};

TEST_F(FailingUser, ADialogTheClosingClickOpenedEndsBeforeTheOneItShouldHaveClosed) {
  const Deadline deadline(std::chrono::minutes(4), "the dialog with a question above it");
  Start(L"english.xml");
  DialogWithQuestion dialog(Window());
  int answer = 0;
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      {
        UserThread user([&](XKeyboard& keyboard) {
          if (!WaitForShownWindow(keyboard, &dialog)) {
            GiveUp(&dialog);
            return;
          }
          ClickToClose(keyboard, &dialog, wxID_OK);
        });
        answer = dialog.ShowModal();
        user.Join();
      },
      "the dialog stayed open after a click on");
  EXPECT_TRUE(dialog.questionShown);
  EXPECT_EQ(dialog.questionAnswer, wxID_CANCEL);
  EXPECT_EQ(answer, wxID_CANCEL);
  EXPECT_TRUE(ModalRuns().empty());
}

// A check on the interface thread that the user stopped waiting for refers to
// the user's frame, gone by the time the interface thread gets to it.
TEST_F(FailingUser, ACheckGivenUpBeforeItBeganNeverRuns) {
  std::atomic<bool> ran{false};
  std::atomic<bool> givenUp{false};
  int result = -1;
  std::thread user([&] {
    result = OnInterfaceThread<int>(
        [&] {
          ran = true;
          return 1;
        },
        std::chrono::milliseconds(1));
    givenUp = true;
  });
  // The interface thread serves nothing until the user has given up.
  ASSERT_TRUE(WaitWithoutServingEvents([&] { return givenUp.load(); }));
  user.join();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ran);
}

}  // namespace
