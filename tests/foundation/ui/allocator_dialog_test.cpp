// The dialog base whose objects live on the C heap: made from a template of
// the program's resources on a thread whose kind is not the C heap's, shown
// through the real event loop, typed into and closed with its OK button.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/valtext.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "foundation/ApplicationThreads.h"
#include "foundation/MemoryManager.h"
#include "foundation/ThreadAllocationModes.h"
#include "foundation/ui/CXAllocatorDialog.h"
#include "platform/CurrentThread.h"
#include "support/PrivateDisplay.h"
#include "support/ScopedEnvironment.h"
#include "support/ScreenCapture.h"
#include "support/TestHome.h"
#include "support/ui/WindowToolkitScope.h"

namespace {

constexpr int kTextControl = 1110;  // the text of the one-text prompt, template 188

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
}

// Serves events, waiting for the next one each round, until the condition
// holds; false when it still does not once the bound has passed.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxTheApp->Yield(true);
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(10);
  }
  return true;
}

TEST(CXAllocatorDialogTest, NamesAndNumbersOfTemplates) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started()) << "no display";
  vellamora::test::TestHome home;
  struct Case {
    CXAllocatorDialog* dialog;
    const char* name;
    unsigned helpId;
    bool made;
  };
  const Case cases[] = {
      {new CXAllocatorDialog(188u, nullptr), "188", 188, true},
      {new CXAllocatorDialog("193", nullptr), "193", 193, true},
      // Only a number below 65536 is a help id.
      {new CXAllocatorDialog("70000", nullptr), "70000", 0, false},
      {new CXAllocatorDialog("NoSuchTemplate", nullptr), "NoSuchTemplate", 0, false},
      {new CXAllocatorDialog(nullptr, nullptr), "", 0, false},
      {new CXAllocatorDialog, "", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dialog->TemplateName(), c.name);
    EXPECT_EQ(c.dialog->HelpId(), c.helpId) << c.name;
    EXPECT_EQ(c.dialog->CreateFromTemplate(), c.made) << c.name;
    if (c.made)
      c.dialog->Destroy();
    else
      delete c.dialog;
  }
  Pump(3);
}

TEST(CXAllocatorDialogTest, LivesOnTheCHeapAndRunsAsADialog) {
  // The program's start-up: the interface thread on kind 0, the others on 4;
  // then a list filler's scope of kind 1 on the interface thread.
  vellamora::ApplicationThreads threads;
  vellamora::InstallApplicationThreads(&threads);
  vellamora::StartFoundationRuntime();
  // A display of its own: no other test's window lies over the OK button.
  vellamora::test::PrivateDisplay display;
  ASSERT_TRUE(display.Ready()) << "no virtual display (Xvfb)";
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started()) << "no display";
  // The toolkit keeps the display it first opened in the process: when an
  // earlier test started it, the dialog shows there, and the user works there.
  const char* shownOn = gdk_display_get_name(gdk_display_get_default());
  std::optional<vellamora::test::ScopedEnvironment> userDisplay;
  if (shownOn && display.Name() != shownOn) userDisplay.emplace("DISPLAY", shownOn);
  vellamora::test::TestHome home;
  ASSERT_TRUE(PushThreadAllocationMode(ProcessAllocationModes(), vellamora::CurrentThreadId(), 1, nullptr));

  auto* dialog = new CXAllocatorDialog(188u, nullptr);
  EXPECT_EQ(AllocationKindOf(dialog), 0);
  auto* plain = new int(0);
  EXPECT_EQ(AllocationKindOf(plain), 1) << "everything else still takes the thread's kind";
  delete plain;
  ASSERT_TRUE(dialog->CreateFromTemplate());
  auto* text = wxDynamicCast(dialog->FindWindow(kTextControl), wxTextCtrl);
  ASSERT_NE(text, nullptr);
  // Filled when the dialog is first shown, read back on OK.
  wxString value = wxString::FromUTF8("Начало");
  text->SetValidator(wxTextValidator(wxFILTER_NONE, &value));

  // The user's part runs inside the dialog's own loop. Each step waits for
  // the effect it needs, and the loop is ended whatever happens: a lost click
  // is given once more, and a dialog that still stays is cancelled as a failure.
  wxString shownFirst;
  dialog->CallAfter([&] {
    if (!PumpUntil([&] { return dialog->IsShownOnScreen(); })) {
      ADD_FAILURE() << "the dialog never showed";
      dialog->EndModal(wxID_CANCEL);
      return;
    }
    shownFirst = text->GetValue();
    // A click into the text: the keys go to the window under the pointer.
    wxUIActionSimulator simulator;
    simulator.MouseMove(text->GetScreenRect().GetPosition() + text->GetSize() / 2);
    simulator.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == text; })) << "the text never had the keyboard";
    text->SetInsertionPointEnd();
    simulator.Text(" ok");
    EXPECT_TRUE(PumpUntil([&] { return text->GetValue() == wxString::FromUTF8("Начало ok"); }))
        << text->GetValue().utf8_string();
    const wxRect area = dialog->GetScreenRect();
    vellamora::test::SaveScreenArea("CXAllocatorDialog.png", area.x, area.y, area.width, area.height);
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    for (int attempt = 0; attempt < 2 && dialog->IsModal(); ++attempt) {
      simulator.MouseMove(ok->GetScreenRect().GetPosition() + ok->GetSize() / 2);
      simulator.MouseClick();
      PumpUntil([&] { return !dialog->IsModal(); });
    }
    if (dialog->IsModal()) {
      ADD_FAILURE() << "the dialog stayed open after a click on OK";
      dialog->EndModal(wxID_CANCEL);
    }
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_OK);
  EXPECT_EQ(shownFirst, wxString::FromUTF8("Начало"));
  EXPECT_EQ(value, wxString::FromUTF8("Начало ok"));
  dialog->Destroy();
  Pump(5);

  PopThreadAllocationMode(ProcessAllocationModes(), vellamora::CurrentThreadId());
  vellamora::InstallApplicationThreads(nullptr);
}

}  // namespace
