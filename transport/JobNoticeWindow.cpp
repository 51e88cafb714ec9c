/*
 * Holds one process-wide pointer to the notice window, atomic because job worker threads read what
 * the interface installs.
 */
#include "transport/JobNoticeWindow.h"

#include <atomic>

namespace vellamora {
namespace {
std::atomic<JobNoticeWindow*> g_noticeWindow{nullptr};
}  // namespace

void InstallJobNoticeWindow(JobNoticeWindow* window) { g_noticeWindow.store(window); }
JobNoticeWindow* GetJobNoticeWindow() { return g_noticeWindow.load(); }

}  // namespace vellamora
