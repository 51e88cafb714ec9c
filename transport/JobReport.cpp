/*
 * Turns a job's record into the notice shown at its end, and keeps the failed list in step with
 * its reasons. ShowJobReport chooses the form by the report's mode; for the page form
 * BuildHtmlJobReport has PageText compose the HTML, writes it to the temporary folder, and the
 * installed notice window displays it. Without such a window the notifier's message box takes
 * over, so a report can be shown before the interface has installed anything.
 */
#include "transport/JobReport.h"

#include <memory>
#include <string_view>

#include "foundation/DateTimeText.h"
#include "foundation/Files.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/TextConversions.h"
#include "platform/Utf8.h"
#include "foundation/AnsiText.h"
#include "transport/JobNoticeWindow.h"

namespace {

// Addresses and senders come from recipient tables and received mail; a
// From header must not become markup or script in the viewer: every entry
// and label goes through EscapeHtmlText.
std::wstring EntryText(std::string_view ansi) { return EscapeHtmlText(vellamora::AnsiToWideText(ansi)); }

// The total is the sum of both lists: 3 done and 2 failed entries give 5. Since the failed list
// has one entry per failure, an address that failed twice counts twice.
std::wstring PageText(const JobReport& report) {
  const auto done = std::to_wstring(report.doneList.size());
  const auto failed = std::to_wstring(report.failedList.size());
  const auto total = std::to_wstring(report.doneList.size() + report.failedList.size());
  std::wstring page = L"<html>\r\n<head>\r\n";
  // The page is written in UTF-8 so that every entry and label keeps its
  // characters whatever the ANSI code page is.
  page += L"<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\">\r\n";
  page += L"<style type=\"text/css\">\r\n<!--";
  page += L".unsend { font:Tahoma, Arial, Times New Roman, sans-serif; font-size: 28px; color: red }\r\n";
  page += L".custom { font:Tahoma, Arial, Times New Roman, sans-serif; font-size: 28px; color: black }\r\n";
  page += L".send { font:Tahoma, Arial, Times New Roman, sans-serif; font-size: 28px; color: blue }\r\n";
  page += L".report { font:Tahoma, Arial, Times New Roman, sans-serif; font-size: 22px; color: black }\r\n";
  page += L"--></style>\r\n</head><body>\r\n";
  page += L"Всего адресатов: " + total + L"\r\n";
  page += L"<br><span class='send'>" + EscapeHtmlText(report.labels[0]) + L": </span>" + done + L"\r\n";
  page += L"<br><span class='unsend'>" + EscapeHtmlText(report.labels[1]) + L": </span> " + failed + L"\r\n";
  page += L"<br><span class='send'>" + EscapeHtmlText(report.labels[2]) + L"</span>: ";
  for (const auto& entry : report.doneList) page += L"<br>" + EntryText(entry);
  page += L"<br>\r\n";
  // A job without failures gets no heading for the failed list, though its count above still reads
  // 0.
  if (!report.failedList.empty()) {
    page += L"<span class='unsend'>" + EscapeHtmlText(report.labels[3]) + L": </span>";
    for (const auto& entry : report.failedList) page += L"<br>" + EntryText(entry);
  }
  page += L"</body></html>\r\n";
  return page;
}

int ShowReportBox(const JobReport& report) {
  vellamora::GetNotifier().ShowMessage(report.text, report.caption, vellamora::kIconInformation);
  return 1;
}

}  // namespace

JobReport::JobReport() = default;
JobReport::~JobReport() = default;

// The reasons may be fewer than the failed entries, so they are first brought to the list's
// length. With 2 entries and no reasons, two empty ones are added and the new reason lands at
// index 2, beside its entry.
void JobReport::AddFailure(std::string entry, std::wstring reason) {
  failureReasons.resize(failedList.size());
  failedList.push_back(std::move(entry));
  failureReasons.push_back(std::move(reason));
}

// An index past the end is ignored. The reasons need their own bounds check because entries
// without a known reason may have no element there.
void JobReport::RemoveFailure(std::size_t i) {
  if (i >= failedList.size()) return;
  failedList.erase(failedList.begin() + static_cast<std::ptrdiff_t>(i));
  if (i < failureReasons.size()) failureReasons.erase(failureReasons.begin() + static_cast<std::ptrdiff_t>(i));
}

std::wstring JobReport::FailureReason(std::size_t i) const {
  return i < failureReasons.size() ? failureReasons[i] : std::wstring();
}

std::filesystem::path BuildHtmlJobReport(const JobReport& report) {
  std::unique_ptr<wchar_t[]> stamp(MakeTimeStampText());
  const std::filesystem::path file =
      vellamora::GetPaths().TempRoot() / ("report_" + vellamora::WideToUtf8(stamp.get()) + ".htm");
  const std::string bytes = vellamora::WideToUtf8(PageText(report));
  const std::wstring widePath = vellamora::Utf8ToWide(file.string());
  if (!WriteWholeFileW(widePath.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return {};
  return file;
}

// Every path returns 1, even when the page could not be written; the result says nothing about
// success.
int ShowJobReport(const JobReport& report) {
  vellamora::JobNoticeWindow* window = vellamora::GetJobNoticeWindow();
  if (report.mode == 0 || !window) return ShowReportBox(report);
  if (report.mode == 1) {
    window->ShowBalloon(report.caption, report.text);
    return 1;
  }
  const std::filesystem::path page = BuildHtmlJobReport(report);
  if (page.empty()) return 1;
  // The page is deleted only once the window reports it may go, as another program may still be
  // reading it. A failed removal is ignored: it merely leaves a file in the temporary folder.
  if (window->ShowPage(page, report.pageTitle)) {
    std::error_code ignored;
    std::filesystem::remove(page, ignored);
  }
  return 1;
}
