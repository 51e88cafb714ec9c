/*
 * Keeps what jobs tell their window in lists and counters that a test reads back later. One mutex
 * guards all of this state, and the readers return copies, so jobs may go on recording while a
 * test looks at an earlier result. Saving and queue posts can also run an action set by the test,
 * which is called outside the lock.
 */
#include "support/RecordingWindowPort.h"

namespace vellamora::test {

void RecordingWindowPort::AddReportLine(const std::wstring& line) {
  std::lock_guard lock(mutex_);
  reportLines_.push_back(line);
}

void RecordingWindowPort::SetProgress(std::int32_t done, std::int32_t total) {
  std::lock_guard lock(mutex_);
  progressSteps_.emplace_back(done, total);
}

void RecordingWindowPort::SetProgressState(JobProgressState state) {
  std::lock_guard lock(mutex_);
  progressStates_.push_back(state);
}

void RecordingWindowPort::InsertReceivedMailRow(std::int32_t position, const std::vector<std::wstring>& cells,
                                                const std::wstring& filePath) {
  std::lock_guard lock(mutex_);
  receivedRows_.push_back({position, cells, filePath});
}

// The action is copied under the lock and called after the lock is released. The mutex is not
// recursive, so an action that called SaveCount or another method of this port with the lock held
// would deadlock. The count has already gone up when the action runs.
void RecordingWindowPort::RunSaveCommand() {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    ++saveCount_;
    action = onSave_;
  }
  if (action) action();
}

// Works like RunSaveCommand: the post is recorded first, then the action runs without the lock.
// The payload pointer is stored as it came and never freed here, so a recorded post may point at
// something that its receiver has since deleted.
void RecordingWindowPort::PostQueueMessage(std::int32_t number, void* payload) {
  std::function<void(std::int32_t, void*)> action;
  {
    std::lock_guard lock(mutex_);
    queuePosts_.push_back({number, payload});
    action = onPost_;
  }
  if (action) action(number, payload);
}

// Replaces any earlier action; an empty function turns it off. A call that has already copied the
// old action still runs it.
void RecordingWindowPort::OnSave(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  onSave_ = std::move(action);
}

void RecordingWindowPort::OnPost(std::function<void(std::int32_t, void*)> action) {
  std::lock_guard lock(mutex_);
  onPost_ = std::move(action);
}

std::vector<std::wstring> RecordingWindowPort::ReportLines() const {
  std::lock_guard lock(mutex_);
  return reportLines_;
}

std::vector<std::int32_t> RecordingWindowPort::ProgressValues() const {
  std::lock_guard lock(mutex_);
  std::vector<std::int32_t> percents;
  // The product is taken in 64 bits because done * 100 passes the 32-bit range from about 21.5
  // million on. The division drops the fraction, so 2 of 3 gives 66.
  for (const auto& [done, total] : progressSteps_)
    percents.push_back(total > 0 ? static_cast<std::int32_t>(static_cast<std::int64_t>(done) * 100 / total) : 0);
  return percents;
}

std::vector<std::pair<std::int32_t, std::int32_t>> RecordingWindowPort::ProgressSteps() const {
  std::lock_guard lock(mutex_);
  return progressSteps_;
}

std::vector<JobProgressState> RecordingWindowPort::ProgressStates() const {
  std::lock_guard lock(mutex_);
  return progressStates_;
}

std::vector<RecordedReceivedRow> RecordingWindowPort::ReceivedRows() const {
  std::lock_guard lock(mutex_);
  return receivedRows_;
}

int RecordingWindowPort::SaveCount() const {
  std::lock_guard lock(mutex_);
  return saveCount_;
}

std::vector<RecordedQueuePost> RecordingWindowPort::QueuePosts() const {
  std::lock_guard lock(mutex_);
  return queuePosts_;
}

// No position comes with the call, so the row gets the number of rows before it: 0 for the first,
// 1 for the second.
void RecordingWindowPort::AppendFilteredMailRow(const std::vector<std::wstring>& cells, const std::wstring& filePath) {
  std::lock_guard lock(mutex_);
  filteredRows_.push_back({static_cast<std::int32_t>(filteredRows_.size()), cells, filePath});
}

void RecordingWindowPort::SetFilterProgress(std::int32_t percent) {
  std::lock_guard lock(mutex_);
  filterProgress_.push_back(percent);
}

void RecordingWindowPort::FilteringEnded() {
  std::lock_guard lock(mutex_);
  ++filteringEnds_;
}

void RecordingWindowPort::RefillReceivedMailRows() {
  std::lock_guard lock(mutex_);
  ++receivedRefills_;
}

std::vector<RecordedReceivedRow> RecordingWindowPort::FilteredRows() const {
  std::lock_guard lock(mutex_);
  return filteredRows_;
}

std::vector<std::int32_t> RecordingWindowPort::FilterProgressValues() const {
  std::lock_guard lock(mutex_);
  return filterProgress_;
}

int RecordingWindowPort::FilteringEndCount() const {
  std::lock_guard lock(mutex_);
  return filteringEnds_;
}

int RecordingWindowPort::ReceivedRefillCount() const {
  std::lock_guard lock(mutex_);
  return receivedRefills_;
}

}  // namespace vellamora::test
