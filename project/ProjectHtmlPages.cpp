#include "project/ProjectHtmlPages.h"

#include <atomic>

namespace vellamora {
namespace {

// Constant-initialised, so an installation made while the program starts finds it ready.
constinit std::atomic<const ProjectHtmlPages*> installedPages{nullptr};
constinit const ProjectHtmlPages kNone{};

}  // namespace

void InstallProjectHtmlPages(const ProjectHtmlPages* pages) { installedPages.store(pages); }

const ProjectHtmlPages& GetProjectHtmlPages() {
  const ProjectHtmlPages* pages = installedPages.load();
  return pages != nullptr ? *pages : kNone;
}

}  // namespace vellamora
