#pragma once
// The system colour dialog, opened full; it starts at the colour chosen last
// in this run and keeps sixteen custom colours for the whole run.
#include <wx/window.h>

#include "foundation/AssociatedProgram.h"

namespace vellamora {

// 1 and the chosen colour in *colour when the user confirms; else 0 and
// *colour unchanged.
int PickColor(wxWindow* owner, ColorRef* colour);

}  // namespace vellamora
