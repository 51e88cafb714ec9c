#include "shell/ui/MainWindowPort.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/thread.h>

#include <algorithm>

#include "foundation/ThreadMessageQueue.h"
#include "foundation/ui/WxText.h"
#include "platform/CurrentThread.h"
#include "shell/ApplicationState.h"
#include "shell/MainWindowQueue.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "transport/MailerTextExchange.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/CorvantMainTab2.h"
#include "shell/ui/CorvantMainTab3.h"
#include "shell/ui/RecipientListCommands.h"

namespace vellamora {

// What the port and the calls it has handed over share: a queued call may
// run after the port is gone.
struct MainWindowPort::Shared {
  // Read and written on the interface thread only; null once detached.
  CCorvantDlg* window = nullptr;
  JobProgressState state = JobProgressState::kNone;
  // Guards `detached` and the waiting workers' done flags.
  std::mutex mutex;
  std::condition_variable changed;
  bool detached = false;
};

namespace {

bool OnInterfaceThreadNow() { return wxThread::IsMain(); }

void ApplyReportLine(CCorvantDlg& window, const std::wstring& line) {
  wxListBox* list = window.ReportList();
  if (!list) return;
  const int index = list->Append(ToWx(line));
  list->SetSelection(index);
  list->EnsureVisible(index);
}

// The bar counts the rows themselves, so a long job moves it from its first row on.
void ApplyProgress(CCorvantDlg& window, std::int32_t done, std::int32_t total) {
  if (wxGauge* gauge = window.ProgressBar()) {
    const int range = std::max(total, 1);
    if (gauge->GetRange() != range) gauge->SetRange(range);
    gauge->SetValue(std::clamp(done, 0, range));
  }
  window.ShowJobPlace(std::max(done, 0), std::max(total, 0));
}

// The desktop has no taskbar progress here: the state shows on the bar itself.
void ApplyProgressState(CCorvantDlg& window, JobProgressState state) {
  wxGauge* gauge = window.ProgressBar();
  if (!gauge) return;
  switch (state) {
    case JobProgressState::kNone: gauge->SetValue(0); break;
    case JobProgressState::kIndeterminate: gauge->Pulse(); break;
    case JobProgressState::kNormal:
      // Leaves the pulsing of a busy state for the value last set.
      gauge->SetValue(gauge->GetValue());
      break;
    case JobProgressState::kPaused: break;
  }
}

void ApplyReceivedRow(CCorvantDlg& window, std::int32_t position, const std::vector<std::wstring>& cells,
                      const std::wstring& filePath) {
  wxListCtrl* list = window.ReceivedList();
  if (!list) return;
  auto& paths = GetApplicationState().receivedMailPaths;
  // Row and path go in at the same place, so row k keeps naming path k.
  const long rows = std::min<long>(list->GetItemCount(), static_cast<long>(paths.size()));
  const long row = std::clamp<long>(position, 0, rows);
  list->InsertItem(row, cells.empty() ? wxString() : ToWx(cells[0]));
  const int columns = std::min<int>(list->GetColumnCount(), static_cast<int>(cells.size()));
  for (int column = 1; column < columns; ++column) list->SetItem(row, column, ToWx(cells[column]));
  list->EnsureVisible(row);
  paths.insert(paths.begin() + row, filePath);
}

}  // namespace

MainWindowPort::MainWindowPort(CCorvantDlg& window) : shared_(std::make_shared<Shared>()) { shared_->window = &window; }

MainWindowPort::~MainWindowPort() { Detach(); }

void MainWindowPort::Detach() {
  shared_->window = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->detached = true;
    shared_->changed.notify_all();
  }
  // A send job asking for its mailer text gets it here: no timer answers any more.
  ServeMailerTextRequest();
}

JobProgressState MainWindowPort::ProgressState() const { return shared_->state; }

template <typename Action>
void MainWindowPort::OnInterfaceThread(Action action) {
  auto apply = [shared = shared_, action = std::move(action)] {
    CCorvantDlg* window = shared->window;
    if (window && !window->IsBeingDeleted()) action(*shared, *window);
  };
  if (OnInterfaceThreadNow()) {
    apply();
  } else if (wxTheApp) {
    wxTheApp->CallAfter(std::move(apply));
  }
}

void MainWindowPort::AddReportLine(const std::wstring& line) {
  OnInterfaceThread([line](Shared&, CCorvantDlg& window) { ApplyReportLine(window, line); });
}

void MainWindowPort::SetProgress(std::int32_t done, std::int32_t total) {
  OnInterfaceThread([done, total](Shared&, CCorvantDlg& window) { ApplyProgress(window, done, total); });
}

void MainWindowPort::SetProgressState(JobProgressState state) {
  OnInterfaceThread([state](Shared& shared, CCorvantDlg& window) {
    shared.state = state;
    ApplyProgressState(window, state);
  });
}

void MainWindowPort::InsertReceivedMailRow(std::int32_t position, const std::vector<std::wstring>& cells,
                                           const std::wstring& filePath) {
  OnInterfaceThread([position, cells, filePath](Shared&, CCorvantDlg& window) {
    ApplyReceivedRow(window, position, cells, filePath);
  });
}

void MainWindowPort::AppendFilteredMailRow(const std::vector<std::wstring>& cells, const std::wstring& filePath) {
  OnInterfaceThread([cells, filePath](Shared&, CCorvantDlg& window) {
    if (CorvantMainTab3* tab = window.FilteringTab(); tab && tab->FilteredList()) {
      tab->AppendRow(cells);
      GetApplicationState().filteredMailPaths.push_back(filePath);
    }
  });
}

void MainWindowPort::SetFilterProgress(std::int32_t percent) {
  OnInterfaceThread([percent](Shared&, CCorvantDlg& window) {
    if (CorvantMainTab3* tab = window.FilteringTab(); tab && tab->Progress())
      tab->Progress()->SetValue(std::clamp(percent, 0, 100));
  });
}

void MainWindowPort::FilteringEnded() {
  OnInterfaceThread([](Shared&, CCorvantDlg& window) {
    if (CorvantMainTab3* tab = window.FilteringTab(); tab && tab->StartButton()) tab->StartButton()->Enable();
  });
}

void MainWindowPort::RefillReceivedMailRows() {
  OnInterfaceThread([](Shared&, CCorvantDlg& window) {
    CProject* project = GetApplicationState().project.get();
    if (!project || !window.ListCommands()) return;
    project->SettingsRecord->ReceiveFolderChanged = 1;
    window.ListCommands()->LoadStoredMailList();
  });
}

void MainWindowPort::RunSaveCommand() {
  if (OnInterfaceThreadNow()) {
    if (CCorvantDlg* window = shared_->window; window && !window->IsBeingDeleted()) window->OnFileSave();
    return;
  }
  // The shared part is kept here: the port may go while this worker waits.
  const std::shared_ptr<Shared> shared = shared_;
  const auto done = std::make_shared<bool>(false);
  {
    std::lock_guard lock(shared->mutex);
    if (shared->detached || !wxTheApp) return;
  }
  wxTheApp->CallAfter([shared, done] {
    // A save that the closing window no longer runs also lets the worker go.
    if (CCorvantDlg* window = shared->window; window && !window->IsBeingDeleted()) window->OnFileSave();
    std::lock_guard lock(shared->mutex);
    *done = true;
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  shared->changed.wait(lock, [&] { return *done || shared->detached; });
}

void MainWindowPort::PostQueueMessage(std::int32_t number, void* payload) {
  // Handed over like the other calls, so the entry is taken only after what
  // the job did to the window before it has been applied.
  auto post = [shared = shared_, number, payload] {
    PostThreadMessageEntry(CurrentThreadPseudoHandle(), number, payload);
    // Once the window has gone, its timer answers nobody: the request is answered here.
    std::lock_guard lock(shared->mutex);
    if (shared->detached && number == kMailerTextRequest) ServeMailerTextRequest();
  };
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->detached) {
      // Nothing may serve the interface thread's queue of calls any more.
      PostThreadMessageEntry(CurrentThreadPseudoHandle(), number, payload);
      if (number == kMailerTextRequest) ServeMailerTextRequest();
      return;
    }
  }
  if (OnInterfaceThreadNow() || !wxTheApp)
    post();
  else
    wxTheApp->CallAfter(std::move(post));
}

}  // namespace vellamora
