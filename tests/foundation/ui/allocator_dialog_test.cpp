// The dialog base whose objects live on the C heap: made from a template of
// the program's resources on a thread whose kind is not the C heap's, shown
// through the real event loop, typed into and closed with its OK button.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/valtext.h>

#include <filesystem>

#include "foundation/ApplicationThreads.h"
#include "foundation/MemoryManager.h"
#include "foundation/ThreadAllocationModes.h"
#include "foundation/ui/CXAllocatorDialog.h"
#include "platform/CurrentThread.h"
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
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started()) << "no display";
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

  wxString shownFirst;
  dialog->CallAfter([&] {
    Pump(20);
    shownFirst = text->GetValue();
    text->SetFocus();
    text->SetInsertionPointEnd();
    Pump(5);
    wxUIActionSimulator simulator;
    simulator.Text(" ok");
    Pump(10);
    const wxRect area = dialog->GetScreenRect();
    vellamora::test::SaveScreenArea("CXAllocatorDialog.png", area.x, area.y, area.width, area.height);
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    simulator.MouseMove(ok->GetScreenRect().GetPosition() + ok->GetSize() / 2);
    Pump(5);
    simulator.MouseClick();
    Pump(10);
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
