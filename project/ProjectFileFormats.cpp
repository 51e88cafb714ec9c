#include "project/ProjectFileFormats.h"

#include <map>
#include <mutex>

#include "project/CProject.h"

namespace vellamora {
namespace {

std::mutex formatsMutex;
std::map<std::wstring, ProjectFileFormat> installedFormats;

int NotAvailable(CProject& project, const std::wstring& extension) {
  project.ErrorText = L"Project files of the kind \"" + extension + L"\" cannot be read or written yet.";
  return 0;
}

ProjectFileFormat FailingFormat(const std::wstring& extension) {
  auto fail = [extension](CProject& project, const std::wstring&) { return NotAvailable(project, extension); };
  return {fail, fail};
}

}  // namespace

void SetProjectFileFormat(const std::wstring& extension, ProjectFileFormat format) {
  std::lock_guard lock(formatsMutex);
  if (format.read && format.write)
    installedFormats[extension] = std::move(format);
  else
    installedFormats.erase(extension);
}

ProjectFileFormat GetProjectFileFormat(const std::wstring& extension) {
  std::lock_guard lock(formatsMutex);
  auto found = installedFormats.find(extension);
  return found != installedFormats.end() ? found->second : FailingFormat(extension);
}

}  // namespace vellamora
