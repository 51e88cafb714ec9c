#include "foundation/FailureReports.h"

#include <atomic>

namespace vellamora {
namespace {

std::atomic<FailureReporter*> g_reporter{nullptr};

}  // namespace

void InstallFailureReporter(FailureReporter* reporter) { g_reporter.store(reporter); }
FailureReporter* GetFailureReporter() { return g_reporter.load(); }

void ReportFailure(const FileFailure& failure) {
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
  return {kind, L"File not opened: invalid handle"};
}

}  // namespace vellamora
