#include "transport/JobLogs.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "foundation/CodePages.h"
#include "foundation/FailureReports.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "platform/CodePageConversion.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "foundation/AnsiText.h"
#include "foundation/OptionsData.h"
#include "transport/JobLogUpkeep.h"
#include "transport/JobReport.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 4> kSeries = {"send", "unsend", "check", "uncheck"};

fs::path LogFile(const fs::path& folder, const char* series, int number) {
  return folder / (std::string(series) + std::to_string(number) + ".log");
}

int FirstFreeNumber(const fs::path& folder, const char* series) {
  int number = 1;
  std::error_code ignored;
  while (fs::exists(LogFile(folder, series, number), ignored)) ++number;
  return number;
}

// The whole text, replacing the file; a file that cannot be written is told
// in a box with its path and the system's reason. The logs
// are in the ANSI code page as they always were, unless a text holds a
// character that page lacks (a file's path, a server's words): then the
// file is UTF-8, marked as such, so that nothing shows as "?".
void WriteLog(const fs::path& file, const std::wstring& text) {
  std::string bytes;
  std::vector<std::size_t> missing;
  if (!vellamora::CharactersNotInCodePage(text, GetAnsiCodePage(), missing) || !missing.empty()) {
    bytes = "\xEF\xBB\xBF" + vellamora::WideToUtf8(text);
  } else {
    vellamora::WideToCodePage(text, GetAnsiCodePage(), bytes);
  }
  if (vellamora::ReplaceFileContent(file, bytes.data(), bytes.size()) != vellamora::ReplaceResult::Written)
    vellamora::ReportFailure(vellamora::FileNotWrittenFailure(vellamora::ProgramText::kFileNotWritten, file, errno));
}

std::string UtcTimeText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(vellamora::GetClock().Now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%02i.%02i.%04i %02i:%02i:%02i", parts.tm_mday, parts.tm_mon + 1,
                parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

template <class Entries>
void AppendEntries(std::wstring& text, const Entries& entries) {
  for (const auto& entry : entries) text += vellamora::AnsiToWideText(entry) + L"\r\n";
}

struct SeriesFiles {
  std::vector<std::uintmax_t> sizes;  // file 1 first
  std::size_t removed = 0;            // how many of the oldest go
  std::size_t Left() const { return sizes.size() - removed; }
};

}  // namespace

fs::path JobLogsFolder(const OptionsData& options) {
  const fs::path folder =
      vellamora::OsPathFromWide((options.LogsFolder.empty() ? DefaultLogsFolder() : options.LogsFolder).c_str());
  std::error_code error;
  // The logs name every recipient: only the user may read them.
  if (fs::create_directories(folder, error)) fs::permissions(folder, fs::perms::owner_all, error);
  return folder;
}

void WriteJobLogs(bool sendSeries, JobReport& report, const OptionsData& options) {
  const fs::path folder = JobLogsFolder(options);
  const char* doneSeries = sendSeries ? kSeries[0] : kSeries[2];
  const char* failedSeries = sendSeries ? kSeries[1] : kSeries[3];

  if (report.doneLogNumber == 0) report.doneLogNumber = FirstFreeNumber(folder, doneSeries);
  // Each series has its own heading; the receive logs list senders, not sent mail.
  std::wstring done = sendSeries ? L"send list: \r\n" : L"check list: \r\n";
  AppendEntries(done, report.doneList);
  WriteLog(LogFile(folder, doneSeries, report.doneLogNumber), done);

  if (report.failedList.empty() && !report.lastError) return;
  if (report.failedLogNumber == 0) report.failedLogNumber = FirstFreeNumber(folder, failedSeries);
  std::wstring failed;
  if (sendSeries)
    failed = L"System time: " + vellamora::AnsiToWideText(UtcTimeText()) + L"\r\nerror send list: \r\n";
  else
    failed = L"error check list: \r\n";
  AppendEntries(failed, report.failedList);
  // Then why each entry failed, each in its own words, and the last error
  // when it is not the last of those (a connection that could not be made again).
  std::wstring lastReason;
  for (std::size_t i = 0; i < report.failedList.size(); ++i) {
    const std::wstring reason = report.FailureReason(i);
    if (reason.empty()) continue;
    failed += reason + L"\r\n";
    lastReason = reason;
  }
  if (report.lastError && *report.lastError != lastReason) failed += *report.lastError + L"\r\n";
  WriteLog(LogFile(folder, failedSeries, report.failedLogNumber), failed);
}

void MaintainJobLogs(const OptionsData& options) { JobLogUpkeep::Shared().Run(options); }

void TrimJobLogs(const fs::path& folder, std::int32_t maxMegs, std::int32_t maxFiles) {
  std::array<SeriesFiles, kSeries.size()> series;
  std::uintmax_t totalSize = 0;
  std::size_t totalFiles = 0;
  for (std::size_t s = 0; s < kSeries.size(); ++s) {
    for (int number = 1;; ++number) {
      std::error_code error;
      const std::uintmax_t size = fs::file_size(LogFile(folder, kSeries[s], number), error);
      if (error) break;
      series[s].sizes.push_back(size);
      totalSize += size;
      ++totalFiles;
    }
  }
  const std::uintmax_t sizeLimit = maxMegs > 0 ? static_cast<std::uintmax_t>(maxMegs) * 1048576u : 0;
  auto overLimit = [&] {
    return (sizeLimit > 0 && totalSize > sizeLimit) ||
           (maxFiles > 0 && totalFiles > static_cast<std::size_t>(maxFiles));
  };
  if (!overLimit()) return;

  // The oldest file of the series that has the largest part of its files left goes next.
  while (overLimit()) {
    SeriesFiles* next = nullptr;
    for (auto& candidate : series) {
      if (candidate.Left() == 0) continue;
      if (!next || candidate.Left() * next->sizes.size() > next->Left() * candidate.sizes.size() ||
          (candidate.Left() * next->sizes.size() == next->Left() * candidate.sizes.size() &&
           candidate.Left() > next->Left())) {
        next = &candidate;
      }
    }
    totalSize -= next->sizes[next->removed];
    --totalFiles;
    ++next->removed;
  }

  for (std::size_t s = 0; s < kSeries.size(); ++s) {
    const SeriesFiles& files = series[s];
    if (files.removed == 0) continue;
    std::error_code ignored;
    for (std::size_t i = 0; i < files.removed; ++i)
      fs::remove(LogFile(folder, kSeries[s], static_cast<int>(i + 1)), ignored);
    for (std::size_t i = files.removed; i < files.sizes.size(); ++i) {
      fs::rename(LogFile(folder, kSeries[s], static_cast<int>(i + 1)),
                 LogFile(folder, kSeries[s], static_cast<int>(i + 1 - files.removed)), ignored);
    }
  }
}

std::int32_t SaveSentMessageCopy(std::int32_t row, const std::wstring& text) {
  const fs::path folder = vellamora::GetPaths().DataRoot() / "Mail" / "Send";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const std::string bytes = vellamora::WideToAnsiText(text);
  const std::wstring path = vellamora::Utf8ToWide((folder / (std::to_string(row) + ".txt")).string());
  return WriteWholeFileW(path.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

char* RandomAlnumName(std::int32_t n) {
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> draw(0, 35);
  const std::int32_t length = std::max(n, 0);
  char* name = AllocText(length);
  std::lock_guard lock(mutex);
  for (std::int32_t i = 0; i < length; ++i) {
    const int v = draw(generator);
    name[i] = static_cast<char>(v < 10 ? '0' + v : v + 87);
  }
  return name;
}
