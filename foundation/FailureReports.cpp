/*
 * Routes failures to one process-wide reporter and builds the file failures with their texts. Each
 * ReportFailure overload picks the matching method of the reporter and runs it on the calling
 * thread; with none installed the failure is dropped.
 */
#include "foundation/FailureReports.h"

#include <atomic>

#include "platform/SocketWait.h"
#include "platform/Utf8.h"

namespace vellamora {
namespace {

std::atomic<FailureReporter*> g_reporter{nullptr};

}  // namespace

void InstallFailureReporter(FailureReporter* reporter) { g_reporter.store(reporter); }
FailureReporter* GetFailureReporter() { return g_reporter.load(); }

void ReportFailure(const FileFailure& failure) {
  // The pointer is loaded once, so the null test and the call see the same reporter even if
  // another thread installs a new one in between.
  if (FailureReporter* reporter = GetFailureReporter()) reporter->ReportFileFailure(failure);
}

void ReportFailure(const SettingsFailure& failure) {
  if (FailureReporter* reporter = GetFailureReporter()) reporter->ReportSettingsFailure(failure);
}

void ReportFailure(const LanguageFileFailure& failure) {
  if (FailureReporter* reporter = GetFailureReporter()) reporter->ReportLanguageFileFailure(failure);
}

FileFailure MakeFileFailure(FileFailure::Kind kind) {
  switch (kind) {
    case FileFailure::Kind::kNotFound: return {kind, L"File not found"};
    case FileFailure::Kind::kNotOpened: return {kind, L"File not opened: invalid handle"};
    case FileFailure::Kind::kNotReadOrWritten: return {kind, L"File not opened: file no read"};
  }
  // Reached only by a value outside the enumerators; it keeps its kind and gets the text of
  // kNotOpened.
  return {kind, L"File not opened: invalid handle"};
}

FileFailure FileNotWrittenFailure(ProgramText text, const std::filesystem::path& path, int systemError) {
  return {FileFailure::Kind::kNotReadOrWritten,
          GetProgramText(text, {Utf8ToWide(path.native()), Utf8ToWide(SystemErrorText(systemError))})};
}

}  // namespace vellamora
