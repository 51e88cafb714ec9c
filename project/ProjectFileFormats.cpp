#include "project/ProjectFileFormats.h"

#include <map>
#include <mutex>

#include "project/CProject.h"
#include "project/CabinetProjectFile.h"
#include "project/LegacyProjectFile.h"

namespace vellamora {
namespace {

std::mutex formatsMutex;
std::map<std::wstring, ProjectFileFormat> installedFormats;

int NotAvailable(CProject& project, const std::wstring& extension) {
  project.ErrorText = L"Project files of the kind \"" + extension + L"\" cannot be read or written yet.";
  return 0;
}

// The format used while none is installed: the cabinet format for "vdx", and
// one that fails with a text for a kind this program cannot handle yet.
ProjectFileFormat DefaultFormat(const std::wstring& extension) {
  if (extension == L"vdx") return {ReadCabinetProjectFile, WriteCabinetProjectFile};
  if (extension == L"qlp") return {ReadLegacyProjectFile, WriteLegacyProjectFile};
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
  return found != installedFormats.end() ? found->second : DefaultFormat(extension);
}

}  // namespace vellamora
