/*
 * Keeps one process-wide reporter pointer in an atomic and calls the reporter directly on the
 * thread that reports; with none installed, the failure is dropped.
 */
#include "project/ProjectFailureReports.h"

#include <atomic>

namespace vellamora {
namespace {
std::atomic<ProjectFailureReporter*> g_reporter{nullptr};
}  // namespace

void InstallProjectFailureReporter(ProjectFailureReporter* reporter) { g_reporter.store(reporter); }
ProjectFailureReporter* GetProjectFailureReporter() { return g_reporter.load(); }

void ReportProjectFailure(const ProjectError& failure) {
  if (ProjectFailureReporter* reporter = GetProjectFailureReporter()) reporter->Report(failure);
}

}  // namespace vellamora
