// The colour dialog as the picker opens it, ended from its own event loop as
// a user's click would, and the file-to-picture helpers beside it.
#include <gtest/gtest.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/modalhook.h>

#include <cerrno>
#include <functional>

#include "foundation/ui/ColourPicker.h"
#include "foundation/ui/PictureBitmap.h"
#include "support/TestHome.h"
#include "support/ui/WindowToolkitScope.h"

using namespace vellamora;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

// Answers a colour dialog without a user. While registered, the hook is called as a modal dialog
// is about to open; it records the dialog's settings and queues the answer for the dialog's own
// event loop. The queued call uses this object, so it must outlive the dialog.
class AnswerColourDialog : public wxModalDialogHook {
 public:
  explicit AnswerColourDialog(int answer) : answer_(answer) { Register(); }
  ~AnswerColourDialog() override { Unregister(); }
  int shown = 0;
  bool full = false;
  wxColour initial;

 protected:
  // Returning wxID_NONE lets the real dialog open; any other value would be taken as its result
  // and the dialog would never show. Dialogs of other types pass through unanswered.
  int Enter(wxDialog* dialog) override {
    auto* colours = dynamic_cast<wxColourDialog*>(dialog);
    if (colours == nullptr) return wxID_NONE;
    ++shown;
    full = colours->GetColourData().GetChooseFull();
    initial = colours->GetColourData().GetColour();
    EndWhenModal(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  // EndModal is valid only once the modal loop runs, and Enter is called before that. The queued
  // call therefore queues itself again until the dialog is modal.
  void EndWhenModal(wxDialog* dialog) {
    dialog->CallAfter([this, dialog] {
      if (dialog->IsModal())
        dialog->EndModal(answer_);
      else
        EndWhenModal(dialog);
    });
  }
  int answer_;
};

}  // namespace

TEST(PickColor, ConfirmedGivesTheColourAndCancelledLeavesItAlone) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  ColorRef colour = MakeColorRef(1, 2, 3);
  {
    AnswerColourDialog cancel(wxID_CANCEL);
    // A cancel returns 0 and must leave 1, 2, 3 in the caller's colour.
    EXPECT_EQ(PickColor(nullptr, &colour), 0);
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_TRUE(cancel.full);
    EXPECT_EQ(cancel.initial, *wxBLACK) << "the first dialog of a run starts black";
  }
  EXPECT_EQ(colour, MakeColorRef(1, 2, 3));
  {
    AnswerColourDialog ok(wxID_OK);
    EXPECT_EQ(PickColor(nullptr, &colour), 1);
    EXPECT_EQ(ok.shown, 1);
  }
  // The dialog starts from its own remembered colour, not from the caller's, so confirming it
  // unchanged turns 1, 2, 3 into black.
  EXPECT_EQ(colour, MakeColorRef(0, 0, 0));
}

TEST(PictureFiles, StreamsAndPicturesFromFiles) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  TestHome home;
  std::unique_ptr<wxMemoryInputStream> stream;
  // Failures come back as errno values: ENOENT for a missing file here, EINVAL below for a file
  // that exists but holds no picture.
  EXPECT_EQ(LoadFileToStream((home.Root() / "missing.png").string(), &stream), ENOENT);
  EXPECT_EQ(stream, nullptr);
  WriteFileBytes(home.Root() / "bytes.bin", "0123456789");
  ASSERT_EQ(LoadFileToStream((home.Root() / "bytes.bin").string(), &stream), 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetSize(), 10u);
  // One byte more than is read, zeroed, so the text is terminated for the comparison.
  char read[11] = {};
  stream->Read(read, 10);
  EXPECT_STREQ(read, "0123456789");

  wxImage picture;
  EXPECT_EQ(LoadPictureFromFile((home.Root() / "bytes.bin").string(), &picture), EINVAL);
  EXPECT_FALSE(picture.IsOk());
  wxImage red(4, 2);
  red.SetRGB(wxRect(0, 0, 4, 2), 255, 0, 0);
  const std::string path = (home.Root() / "red.png").string();
  ASSERT_TRUE(red.SaveFile(path, wxBITMAP_TYPE_PNG));
  ASSERT_EQ(LoadPictureFromFile(path, &picture), 0);
  EXPECT_EQ(picture.GetSize(), wxSize(4, 2));

  // Rendered stretched into a rectangle, the rest of the target untouched.
  wxBitmap target(40, 40, 24);
  wxMemoryDC dc(target);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  EXPECT_TRUE(RenderPicture(dc, wxRect(10, 10, 20, 20), picture));
  EXPECT_FALSE(RenderPicture(dc, wxRect(0, 0, 5, 5), wxImage()));
  // The bitmap must be released from the device context before its pixels are read.
  dc.SelectObject(wxNullBitmap);
  const wxImage shown = target.ConvertToImage();
  // The rectangle covers 10 to 29 both ways. Drawn unscaled, 4 by 2 would end at 13, 11, and with
  // its proportions kept it would be only 10 rows high, so red at 25, 28 proves the stretch.
  EXPECT_EQ(wxColour(shown.GetRed(25, 28), shown.GetGreen(25, 28), shown.GetBlue(25, 28)), *wxRED);
  EXPECT_EQ(wxColour(shown.GetRed(5, 5), shown.GetGreen(5, 5), shown.GetBlue(5, 5)), *wxWHITE);
}
