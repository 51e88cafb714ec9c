#pragma once
// The main window as the mail jobs reach it. Every call is handed to the
// interface thread (wxApp::CallAfter) and applied there in the order the
// job made it; a call made on the interface thread is applied at once.
// Only RunSaveCommand waits for its result.
//
// Closing: the window detaches its port before it goes (Detach, also run by
// the destructor). From then on the calls still queued change nothing, and a
// worker waiting in RunSaveCommand (or arriving later) returns without a
// save: the project stays unsaved and the job ends as it does when the user
// declines to save. A window that waits for its job to end must detach first,
// or the job could wait for a save that the blocked interface thread never
// runs.
//
// The port must outlive the job that holds it; queue posts need no window
// and are made even after the port is detached.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "transport/WindowPort.h"

class CCorvantDlg;

namespace vellamora {

class MainWindowPort : public WindowPort {
 public:
  explicit MainWindowPort(CCorvantDlg& window);
  ~MainWindowPort() override;
  MainWindowPort(const MainWindowPort&) = delete;
  MainWindowPort& operator=(const MainWindowPort&) = delete;

  void AddReportLine(const std::wstring& line) override;
  void SetProgress(std::int32_t done, std::int32_t total) override;
  void SetProgressState(JobProgressState state) override;
  void InsertReceivedMailRow(std::int32_t position, const std::vector<std::wstring>& cells,
                             const std::wstring& filePath) override;
  void RunSaveCommand() override;
  void PostQueueMessage(std::int32_t number, void* payload) override;
  void AppendFilteredMailRow(const std::vector<std::wstring>& cells, const std::wstring& filePath) override;
  void SetFilterProgress(std::int32_t percent) override;
  void FilteringEnded() override;
  void RefillReceivedMailRows() override;

  // Interface thread only: ends the port's reach into the window and lets
  // every waiting worker go on.
  void Detach();
  // Interface thread only: the state last applied.
  JobProgressState ProgressState() const;

 private:
  struct Shared;
  // Applies the action to the window on the interface thread; nothing when
  // the window has gone or is going.
  template <typename Action>
  void OnInterfaceThread(Action action);

  std::shared_ptr<Shared> shared_;
};

}  // namespace vellamora
