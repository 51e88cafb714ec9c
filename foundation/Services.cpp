/*
 * Supplies the silent notifier, the system clock and the process-wide service pointers. Each
 * getter loads its atomic pointer and, when that is null, falls back to a default built on first
 * use, so the getters work before InstallServices has run.
 */
#include "foundation/Services.h"

#include <atomic>
#include <thread>

#include "platform/RegistryStore.h"

namespace vellamora {

// Answers at once from the button bits of the flags and ignores both texts; a button set without a
// case of its own gets OK.
int SilentNotifier::ShowMessage(const std::wstring&, const std::wstring&, unsigned flags) {
  switch (flags & kBoxButtonMask) {
    case kBoxAbortRetryIgnore: return kAnswerAbort;
    case kBoxYesNoCancel:
    case kBoxYesNo: return kAnswerYes;
    case kBoxRetryCancel: return kAnswerRetry;
    default: return kAnswerOk;
  }
}

std::uint64_t SystemClock::SteadyMilliseconds() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::chrono::system_clock::time_point SystemClock::Now() const { return std::chrono::system_clock::now(); }

void SystemClock::SleepMilliseconds(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

// The defaults live for the whole process; they are never destroyed so that
// helpers called during static tear-down still find them.
Notifier& DefaultNotifier() {
  // A function-local static is built by the first caller, and concurrent first callers wait for
  // that one construction.
  static auto* notifier = new SilentNotifier;
  return *notifier;
}
ConfigStore& DefaultConfigStore() {
  static auto* store = new RegistryStore;
  return *store;
}
const Paths& DefaultPaths() {
  static auto* paths = new EnvironmentPaths;
  return *paths;
}
Clock& DefaultClock() {
  static auto* clock = new SystemClock;
  return *clock;
}

std::atomic<Notifier*> g_notifier{nullptr};
std::atomic<ConfigStore*> g_config{nullptr};
std::atomic<const Paths*> g_paths{nullptr};
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

// The pointers are stored one by one, so a concurrent reader may see new and old services mixed.
// Nothing is owned here: the objects must outlive their installation.
void InstallServices(const Services& services) {
  g_notifier = services.notifier;
  g_config = services.config;
  g_paths = services.paths;
  g_clock = services.clock;
}

Notifier& GetNotifier() {
  Notifier* notifier = g_notifier.load();
  return notifier ? *notifier : DefaultNotifier();
}

ConfigStore& GetConfigStore() {
  ConfigStore* store = g_config.load();
  return store ? *store : DefaultConfigStore();
}

const Paths& GetPaths() {
  const Paths* paths = g_paths.load();
  return paths ? *paths : DefaultPaths();
}

Clock& GetClock() {
  Clock* clock = g_clock.load();
  return clock ? *clock : DefaultClock();
}

}  // namespace vellamora
