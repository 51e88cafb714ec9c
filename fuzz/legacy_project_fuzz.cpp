// A legacy project file (.qlp) and the lines of its sections.
#include "FuzzHome.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/LegacyProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  const std::string_view bytes = fuzz::Bytes(data, size);
  LooksLikeLegacyProject(bytes);
  const auto file = fuzz::Home().Write("project.qlp", bytes);
  CProject project;
  ReadLegacyProjectFile(project, Utf8ToWide(file.string()));
  return 0;
}
