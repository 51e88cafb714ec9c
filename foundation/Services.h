#pragma once
// The process-wide seams the helper library and the jobs reach the outside
// through. Start-up installs the real ones; tests install their own.
#include "foundation/Clock.h"
#include "platform/ConfigStore.h"
#include "foundation/Notifier.h"
#include "platform/Paths.h"

namespace vellamora {

struct Services {
  Notifier* notifier = nullptr;
  ConfigStore* config = nullptr;
  const Paths* paths = nullptr;
  Clock* clock = nullptr;
};

// Replaces the installed services; a null member falls back to a default
// (a silent notifier, an empty in-memory store, the environment's paths, the system clock).
void InstallServices(const Services& services);
Notifier& GetNotifier();
ConfigStore& GetConfigStore();
const Paths& GetPaths();
Clock& GetClock();

}  // namespace vellamora
