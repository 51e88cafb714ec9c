/*
 * Holds the installed reporter in an atomic pointer that one thread may replace while another
 * reads it.
 */
#include "datasource/DataSourceFailureReports.h"

#include <atomic>

namespace vellamora {
namespace {
std::atomic<DataSourceFailureReporter*> g_reporter{nullptr};
}  // namespace

void InstallDataSourceFailureReporter(DataSourceFailureReporter* reporter) { g_reporter.store(reporter); }
DataSourceFailureReporter* GetDataSourceFailureReporter() { return g_reporter.load(); }

void ReportDataSourceFailure(DataSourceFailureKind kind, const std::wstring& text) {
  // A single load serves both the null test and the call.
  if (DataSourceFailureReporter* reporter = GetDataSourceFailureReporter()) reporter->Report({kind, text});
}

}  // namespace vellamora
