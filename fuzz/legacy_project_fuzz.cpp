// A legacy project file (.qlp) and the lines of its sections.
#include "FuzzHome.h"
#include "message/HtmlPageIntake.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/LegacyProjectFile.h"
#include "project/ProjectHtmlPages.h"

// The project files read message.htm as the mail message loads a page, as in the program.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vellamora::InstallProjectHtmlPages(&vellamora::MessageHtmlPages());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  const std::string_view bytes = fuzz::Bytes(data, size);
  LooksLikeLegacyProject(bytes);
  const auto file = fuzz::Home().Write("project.qlp", bytes);
  CProject project;
  ReadLegacyProjectFile(project, Utf8ToWide(file.string()));
  return 0;
}
