#pragma once
// A main window for jobs under test: records every call, from any thread.
// The Save command and queue posts can be given an action of the test's own
// (to mark the project saved, or to answer a queue message).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transport/WindowPort.h"

namespace vellamora::test {

struct RecordedReceivedRow {
  std::int32_t position = 0;
  std::vector<std::wstring> cells;
  std::wstring filePath;
};

struct RecordedQueuePost {
  std::int32_t number = 0;
  void* payload = nullptr;
};

class RecordingWindowPort : public WindowPort {
 public:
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

  // Run by RunSaveCommand and PostQueueMessage after recording, on the caller's thread.
  void OnSave(std::function<void()> action);
  void OnPost(std::function<void(std::int32_t number, void* payload)> action);

  std::vector<std::wstring> ReportLines() const;
  // Each call's place as a whole percentage of its total (0 for no total).
  std::vector<std::int32_t> ProgressValues() const;
  // Each call's done and total.
  std::vector<std::pair<std::int32_t, std::int32_t>> ProgressSteps() const;
  std::vector<JobProgressState> ProgressStates() const;
  std::vector<RecordedReceivedRow> ReceivedRows() const;
  int SaveCount() const;
  std::vector<RecordedQueuePost> QueuePosts() const;
  std::vector<RecordedReceivedRow> FilteredRows() const;
  std::vector<std::int32_t> FilterProgressValues() const;
  int FilteringEndCount() const;
  int ReceivedRefillCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::wstring> reportLines_;
  std::vector<std::pair<std::int32_t, std::int32_t>> progressSteps_;
  std::vector<JobProgressState> progressStates_;
  std::vector<RecordedReceivedRow> receivedRows_;
  int saveCount_ = 0;
  std::vector<RecordedReceivedRow> filteredRows_;
  std::vector<std::int32_t> filterProgress_;
  int filteringEnds_ = 0;
  int receivedRefills_ = 0;
  std::vector<RecordedQueuePost> queuePosts_;
  std::function<void()> onSave_;
  std::function<void(std::int32_t, void*)> onPost_;
};

}  // namespace vellamora::test
