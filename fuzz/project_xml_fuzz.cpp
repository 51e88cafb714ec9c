// The XML inside a project cabinet: the input is document.xml, and after a
// first NUL byte db.xml, packed into a sound cabinet and opened.
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "message/HtmlPageIntake.h"
#include "platform/CabinetArchive.h"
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
  const std::string_view input = fuzz::Bytes(data, size);
  const std::size_t nul = input.find('\0');
  std::vector<cabinet::Entry> entries;
  entries.push_back({"document.xml", std::string(input.substr(0, nul)), 0});
  if (nul != std::string_view::npos) entries.push_back({"db.xml", std::string(input.substr(nul + 1)), 0});
  std::string packed;
  if (cabinet::BuildCabinet(entries, packed)) return 0;
  const auto file = fuzz::Home().Write("project.vdx", packed);
  CProject project;
  project.OpenProject(Utf8ToWide(file.string()));
  return 0;
}
