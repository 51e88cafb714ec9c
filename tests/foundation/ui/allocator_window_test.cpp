/*
 * Opens, fills and closes a real toolkit window while allocations go through the program's
 * allocator, then checks that the frame has the interface thread's kind and that both counters
 * rose.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "foundation/ApplicationThreads.h"
#include "foundation/MemoryManager.h"
#include "support/ui/WindowToolkitScope.h"

namespace {

// Dispatch would wait for an event if none were pending, hence the check first; 20 rounds bound a
// stream of events that never dries up. The idle pass then deletes closed windows.
void Pump() {
  for (int round = 0; round < 20 && wxTheApp->Pending(); ++round) wxTheApp->Dispatch();
  wxTheApp->ProcessIdle();
}

TEST(AllocatorWindowTest, AWindowOpensAndClosesOnTheProgramsAllocator) {
  // The program's own start-up: the interface thread on kind 0, all other
  // threads (the toolkit's among them) on kind 4.
  vellamora::ApplicationThreads threads;
  vellamora::InstallApplicationThreads(&threads);
  vellamora::StartFoundationRuntime();

  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started()) << "no display";
  // Taken after the toolkit has started, so its start-up allocations cannot satisfy the
  // comparisons at the end.
  const AllocationCounters before = GetAllocationStatistics();

  auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Проверка"));
  EXPECT_EQ(AllocationKindOf(frame), 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* text = new wxTextCtrl(frame, wxID_ANY, wxString::FromUTF8("текст"));
  sizer->Add(text, 1, wxEXPAND);
  sizer->Add(new wxButton(frame, wxID_OK, "OK"));
  frame->SetSizerAndFit(sizer);
  frame->Show();
  Pump();
  // A long text of 5000 non-ASCII characters makes the control allocate well beyond a short label.
  text->SetValue(wxString(L'ж', 5000));
  EXPECT_EQ(text->GetValue().length(), 5000u);
  frame->Close(true);
  Pump();  // the frame is destroyed on idle
  Pump();

  EXPECT_GT(GetAllocationStatistics().allocations, before.allocations);
  EXPECT_GT(GetAllocationStatistics().frees, before.frees);
  vellamora::InstallApplicationThreads(nullptr);
}

}  // namespace
