#include "foundation/ui/ModalWindows.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <vector>

namespace vellamora {
namespace {

// Each run as the toolkit begins and ends it. A dialog another hook kept from
// showing is never told ended: a dialog gone or hidden is passed over.
class ModalRuns : public wxModalDialogHook {
 public:
  ~ModalRuns() override {
    if (installed) Unregister();
  }
  std::vector<wxWeakRef<wxDialog>> runs;
  bool installed = false;

 protected:
  int Enter(wxDialog* dialog) override {
    Forget(nullptr);
    runs.emplace_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override { Forget(dialog); }

 private:
  // The dialog's latest run (a file chooser is told twice, by its own class
  // and by the dialog's), and every dialog gone meanwhile.
  void Forget(wxDialog* dialog) {
    if (dialog) {
      const auto last = std::find_if(runs.rbegin(), runs.rend(), [dialog](const auto& run) { return run == dialog; });
      if (last != runs.rend()) runs.erase(std::next(last).base());
    }
    std::erase_if(runs, [](const auto& run) { return !run; });
  }
};

ModalRuns& Runs() {
  static ModalRuns runs;
  return runs;
}

// A window a box can stand above: on the screen and not on its way out.
bool CanOwn(const wxWindow* window) { return window && !window->IsBeingDeleted() && window->IsShownOnScreen(); }

bool IsInside(wxWindow* window, const wxWindow* outer) {
  for (; window; window = window->GetParent())
    if (window == outer) return true;
  return false;
}

}  // namespace

void InstallModalWindowTracking() {
  ModalRuns& runs = Runs();
  if (runs.installed) return;
  runs.Register();
  runs.installed = true;
}

bool ModalWindowTrackingInstalled() { return Runs().installed; }

wxWindow* InnermostModalWindow() {
  const std::vector<wxWeakRef<wxDialog>>& runs = Runs().runs;
  // The toolkit's own box runs without being shown as a window of the
  // toolkit's: the run around it owns.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    if (wxDialog* dialog = run->get(); CanOwn(dialog)) return dialog;
  return nullptr;
}

wxWindow* OwnerOfNewWindow(wxWindow* opener) {
  const auto shown = [](wxWindow* window) { return window && CanOwn(wxGetTopLevelParent(window)); };
  if (wxWindow* modal = InnermostModalWindow()) return shown(opener) && IsInside(opener, modal) ? opener : modal;
  if (shown(opener)) return opener;
  if (wxWindow* active = wxGetActiveWindow(); shown(active)) return active;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

}  // namespace vellamora
