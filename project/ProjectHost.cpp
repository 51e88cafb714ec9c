/*
 * Hands out the host held in an atomic pointer, or else a default one built on first use and
 * shared by later callers.
 */
#include "project/ProjectHost.h"

#include <atomic>

namespace vellamora {
namespace {

std::atomic<ProjectHost*> installedHost{nullptr};

ProjectHost& DefaultHost() {
  static SimpleProjectHost host;
  return host;
}

}  // namespace

void InstallProjectHost(ProjectHost* host) { installedHost.store(host); }

ProjectHost& GetProjectHost() {
  ProjectHost* host = installedHost.load();
  return host != nullptr ? *host : DefaultHost();
}

}  // namespace vellamora
