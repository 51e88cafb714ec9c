#pragma once
// What one send or receive job did: the addresses (or senders) that went well
// and those that failed, the last error, and how the end-of-job notice shows
// it. The job's log files are written from the same record.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "transport/PackedTexts.h"

class JobReport {
 public:
  JobReport();
  ~JobReport();

  // Send job: the address cell of every message sent; receive job: the From of
  // every message retrieved. Texts in the ANSI code page, packed: a job of
  // many rows keeps one entry per row.
  vellamora::PackedTextList doneList;
  // One entry per failure, so an address can stand more than once.
  std::vector<std::string> failedList;
  // Why each entry of the failed list failed, at the same position; an entry
  // without a known reason has an empty one (or none, past the end).
  std::vector<std::wstring> failureReasons;
  // Headings of the HTML page: done count, failed count, done list, failed list.
  std::array<std::wstring, 4> labels;
  std::wstring caption;
  std::wstring text;
  // The title of the HTML page's window.
  std::wstring pageTitle;
  // 0 message box, 1 balloon, anything else the HTML page.
  std::int32_t mode = 0;
  // The line of the last error the send job handled.
  std::optional<std::wstring> lastError;

  // Puts an entry on the failed list with the reason it failed.
  void AddFailure(std::string entry, std::wstring reason);
  // Takes failed-list entry i off the list, with its reason.
  void RemoveFailure(std::size_t i);
  // The reason of failed-list entry i; empty when none is known.
  std::wstring FailureReason(std::size_t i) const;

  // The numbers of the log files this job has written (0: none yet), so that
  // later writings of the same job replace them instead of adding new ones.
  int doneLogNumber = 0;
  int failedLogNumber = 0;
};

// Text 124 of the main window: the title of the report page's window.
inline constexpr int kJobReportPageTitleText = 124;

// Shows the report as its mode says; returns 1. Without an installed notice
// window every mode shows the message box.
int ShowJobReport(const JobReport& report);

// Writes the report's HTML page to a new file in the temporary folder and
// returns its path; an empty path when it could not be written (the writer
// has shown why). Every text from outside is escaped.
std::filesystem::path BuildHtmlJobReport(const JobReport& report);
