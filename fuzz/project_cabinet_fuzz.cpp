// A project file (.vdx cabinet) as it arrives: opened or refused, never a crash.
#include "FuzzHome.h"
#include "message/HtmlPageIntake.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/ProjectHtmlPages.h"

// The project files read message.htm as the mail message loads a page, as in the program.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vellamora::InstallProjectHtmlPages(&vellamora::MessageHtmlPages());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  const auto file = fuzz::Home().Write("project.vdx", fuzz::Bytes(data, size));
  CProject project;
  project.OpenProject(Utf8ToWide(file.string()));
  return 0;
}
