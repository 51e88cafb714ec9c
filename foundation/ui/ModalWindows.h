#pragma once
// The modal windows the program has open, innermost last, and the owner a box
// or a dialog takes from them. A window that opens while a modal one runs
// belongs to the innermost: the window manager keeps a window above its owner,
// and under a modal dialog it would be out of sight while that dialog takes
// no click or key. The window the keyboard is in says nothing then: for a
// moment after a chooser has closed it is none, or the chooser itself.
class wxWindow;

namespace vellamora {

// Begins following the modal runs of every dialog, the toolkit's own boxes
// and choosers among them; once, at start-up.
void InstallModalWindowTracking();
bool ModalWindowTrackingInstalled();

// The innermost modal window that is on the screen; null when none runs.
wxWindow* InnermostModalWindow();

// The owner of a box or dialog about to open from the opener (null when it
// has none): while a modal window runs, the innermost one, or the opener
// when it is a shown window inside that one; else the opener; else the
// window the keyboard is in, or the main window.
wxWindow* OwnerOfNewWindow(wxWindow* opener);

}  // namespace vellamora
