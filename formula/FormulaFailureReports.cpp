/*
 * Keeps the process-wide reporter pointer in an atomic, so threads can install and read it without
 * a lock.
 */
#include "formula/FormulaFailureReports.h"

#include <atomic>

namespace vellamora {
namespace {
std::atomic<FormulaFailureReporter*> g_reporter{nullptr};
}  // namespace

void InstallFormulaFailureReporter(FormulaFailureReporter* reporter) { g_reporter.store(reporter); }
FormulaFailureReporter* GetFormulaFailureReporter() { return g_reporter.load(); }

}  // namespace vellamora
