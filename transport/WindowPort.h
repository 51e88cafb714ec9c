#pragma once
// What a mail job may do to the main window. Jobs run on worker threads and
// never touch a window themselves: the program's main window implements this
// by handing each call to the interface thread (and waiting where a call
// returns something); tests record the calls.
//
// Message boxes do not go through here but through the Notifier, which
// already serves every thread.
#include <cstdint>
#include <string>
#include <vector>

namespace vellamora {

// The state of the job's progress shown beside the progress bar (the taskbar
// button on desktops that have one, else the window title).
enum class JobProgressState : std::int32_t {
  kNone = 0,           // no progress shown
  kIndeterminate = 1,  // busy, no value yet
  kNormal = 2,
  kPaused = 3,
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Appends a line to the sending tab's report list, selects it and scrolls
  // it into view.
  virtual void AddReportLine(const std::wstring& line) = 0;

  // The main window's progress bar and caption: done rows or messages of
  // the total (the bar shows each one, however many there are).
  virtual void SetProgress(std::int32_t done, std::int32_t total) = 0;
  virtual void SetProgressState(JobProgressState state) = 0;

  // Inserts a row (cells in column order) into the receiving tab's list at
  // the position and brings it into view, and the path of the row's stored
  // message file into the application's received-mail paths at the same
  // position. Both change together on the interface thread, so row k and
  // path k always name the same file.
  virtual void InsertReceivedMailRow(std::int32_t position, const std::vector<std::wstring>& cells,
                                     const std::wstring& filePath) = 0;

  // Runs the main window's Save command on the interface thread and returns
  // when it has finished; the caller reads the project's saved flag after.
  virtual void RunSaveCommand() = 0;

  // Posts an entry of the inter-thread queue for the interface thread, which
  // takes it by number at its next timer tick.
  virtual void PostQueueMessage(std::int32_t number, void* payload) = 0;

  // The filtering tab: appends a row to the filtered list and the path of
  // the row's message file to the application's filtered-mail paths.
  virtual void AppendFilteredMailRow(const std::vector<std::wstring>& cells, const std::wstring& filePath) = 0;
  // The filtering tab's progress bar, 0 to 100.
  virtual void SetFilterProgress(std::int32_t percent) = 0;
  // The filtering job has ended: its start button works again.
  virtual void FilteringEnded() = 0;
  // Lists the receiving tab's list and the received-mail paths again from
  // the receive folder, as the disk has it now.
  virtual void RefillReceivedMailRows() = 0;
};

}  // namespace vellamora
