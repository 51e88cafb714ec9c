/*
 * Shows the toolkit's colour dialog and carries its state from call to call in two file-wide
 * variables. They are written only after the user confirms, so a cancelled dialog leaves them as
 * they were.
 */
#include "foundation/ui/ColourPicker.h"

#include <wx/colordlg.h>
#include <wx/colour.h>

#include <array>

#include "foundation/ui/ModalWindows.h"

namespace vellamora {

namespace {
// Both start black and live for the run.
ColorRef lastChosen = MakeColorRef(0, 0, 0);
std::array<ColorRef, 16> customColours{};

// Red is in the lowest byte, then green, then blue: 0x0000FF is pure red.
wxColour ToColour(ColorRef c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

int PickColor(wxWindow* owner, ColorRef* colour) {
  if (colour == nullptr) return 0;
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(ToColour(lastChosen));
  for (int i = 0; i < 16; ++i) data.SetCustomColour(i, ToColour(customColours[i]));
  wxColourDialog dialog(OwnerOfNewWindow(owner), &data);
  if (dialog.ShowModal() != wxID_OK) return 0;
  const wxColourData& chosen = dialog.GetColourData();
  for (int i = 0; i < 16; ++i) {
    const wxColour custom = chosen.GetCustomColour(i);
    // A slot that comes back without a valid colour keeps its former one.
    if (custom.IsOk()) customColours[i] = MakeColorRef(custom.Red(), custom.Green(), custom.Blue());
  }
  const wxColour c = chosen.GetColour();
  lastChosen = MakeColorRef(c.Red(), c.Green(), c.Blue());
  *colour = lastChosen;
  return 1;
}

}  // namespace vellamora
