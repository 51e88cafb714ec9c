// Every place the core leaves for the interface to fill is filled in the
// program as it starts: the core's headers are read for their Install…
// declarations, so that a new one without a check here fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>

#include "support/ui/RunningProgram.h"
#include "datasource/DataSourceFailureReports.h"
#include "datasource/ui/DataSourceFailureBoxes.h"
#include "datasource/ui/DbDialogSeams.h"
#include "formula/FormulaFailureReports.h"
#include "formula/ui/FormulaFailureBox.h"
#include "foundation/ApplicationThreads.h"
#include "foundation/Clipboard.h"
#include "foundation/FailureReports.h"
#include "foundation/FileDialogs.h"
#include "foundation/InterfaceLanguages.h"
#include "foundation/MemoryManager.h"
#include "foundation/Services.h"
#include "foundation/SoundPlayer.h"
#include "foundation/ui/FailureBoxes.h"
#include "foundation/ui/ModalWindows.h"
#include "foundation/ui/WxClipboard.h"
#include "foundation/ui/QuotaRefusalBox.h"
#include "foundation/ui/WxFileDialogs.h"
#include "foundation/ui/WxSoundPlayer.h"
#include "message/HtmlPageIntake.h"
#include "platform/RegistryStore.h"
#include "message/ui/YourOptions.h"
#include "editors/ui/RuleDialogInstaller.h"
#include "project/ProjectHost.h"
#include "project/ProjectFailureReports.h"
#include "project/ProjectHtmlPages.h"
#include "project/ui/ProjectFailureBox.h"
#include "shell/ApplicationState.h"
#include "shell/ProgramLauncher.h"
#include "shell/ui/WxJobNoticeWindow.h"
#include "shell/ui/WxNotifier.h"
#include "transport/JobNoticeWindow.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// The seams declared at namespace level in the program's headers, by name.
std::map<std::string, std::string> DeclaredSeams() {
  const std::regex declaration(R"(^[A-Za-z][\w:<>*& ]*\b(Install[A-Z]\w*)\()");
  std::map<std::string, std::string> seams;
  const fs::path root(VELLAMORA_SOURCE_DIR);
  for (const char* folder : {"platform", "foundation", "project", "message", "transport", "datasource", "formula",
                             "rules", "editors", "shell", "app"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (entry.path().extension() != ".h") continue;
      std::ifstream in(entry.path());
      std::string line;
      std::smatch match;
      while (std::getline(in, line))
        if (std::regex_search(line, match, declaration)) seams[match[1]] = fs::relative(entry.path(), root).string();
    }
  }
  return seams;
}

template <typename Real, typename Seam>
bool Is(Seam* installed) {
  return dynamic_cast<Real*>(installed) != nullptr;
}

// The mail message's own functions, which only the core's start-up puts there.
bool HtmlPagesFilled() {
  const ProjectHtmlPages& pages = GetProjectHtmlPages();
  const ProjectHtmlPages& message = MessageHtmlPages();
  return pages.takeIn == message.takeIn && pages.load == message.load && pages.pageBytes == message.pageBytes &&
         pages.takeIn != nullptr;
}

class StartupSeamsTest : public RunningProgramTest {};

}  // namespace

TEST_F(StartupSeamsTest, EverySeamTheCoreDeclaresIsFilledInTheProgramAsStarted) {
  // What is filled, as the program has it after its start; the real one
  // where the seam takes null for the real one.
  const std::map<std::string, std::function<bool()>> filled{
      {"InstallServices", [] { return Is<WxNotifier>(&GetNotifier()) && Is<RegistryStore>(&GetConfigStore()); }},
      {"InstallCoreServices", [] { return HtmlPagesFilled(); }},
      {"InstallProjectHtmlPages", [] { return HtmlPagesFilled(); }},
      {"InstallApplicationState", [] { return &GetApplicationState() == &App(); }},
      {"InstallInterfaceLanguages", [] { return GetInterfaceLanguagesSource() == &App(); }},
      {"InstallProjectHost", [] { return &GetProjectHost() == &App(); }},
      {"InstallApplicationThreads", [] { return &GetApplicationThreads() == &App().threads; }},
      {"InstallFileDialogs", [] { return Is<WxFileDialogs>(GetFileDialogs()); }},
      {"InstallModalWindowTracking", [] { return ModalWindowTrackingInstalled(); }},
      // Every window's folder choice is the application object's.
      {"InstallFolderChoice", [] { return GetFolderChoice() == &CCorvantApp::BrowseForFolder; }},
      {"InstallFailureReporter", [] { return Is<FailureBoxes>(GetFailureReporter()); }},
      {"InstallClipboard", [] { return Is<WxClipboard>(GetClipboard()); }},
      {"InstallSoundPlayer", [] { return Is<WxSoundPlayer>(GetSoundPlayer()); }},
      {"InstallQuotaRefusalReporter", [] { return GetQuotaRefusalReporter() == &ShowQuotaRefusalBox; }},
      {"InstallJobNoticeWindow", [] { return Is<WxJobNoticeWindow>(GetJobNoticeWindow()); }},
      {"InstallProjectSettingsSubDialogs", [] { return Is<RuleDialogInstaller>(&GetProjectSettingsSubDialogs()); }},
      {"InstallFormulaFailureReporter", [] { return Is<FormulaFailureBox>(GetFormulaFailureReporter()); }},
      {"InstallProjectFailureReporter", [] { return Is<ProjectFailureBox>(GetProjectFailureReporter()); }},
      {"InstallDataSourceFailureReporter", [] { return Is<DataSourceFailureBoxes>(GetDataSourceFailureReporter()); }},
      {"InstallFailureBoxes",
       [] {
         return Is<FormulaFailureBox>(GetFormulaFailureReporter()) &&
                Is<ProjectFailureBox>(GetProjectFailureReporter()) &&
                Is<DataSourceFailureBoxes>(GetDataSourceFailureReporter());
       }},
      {"InstallDatabaseTableDialog", [] { return DatabaseTableViewerInstalled(); }},
      {"InstallDatabaseTableViewer", [] { return DatabaseTableViewerInstalled(); }},
      {"InstallDatabaseRuleDialogs",
       [] { return static_cast<bool>(InstalledRuleListDialog()) && static_cast<bool>(InstalledRuleDialog()); }},
      // Null stands for the system's launcher, which the program leaves in place.
      {"InstallProgramLauncher",
       [] { return std::string(typeid(GetProgramLauncher()).name()).find("SystemLauncher") != std::string::npos; }},
      // Null members stand for the real send and receive jobs, which the program leaves in place.
      {"InstallMailJobBodies", [] { return true; }},
  };

  const auto declared = DeclaredSeams();
  ASSERT_GE(declared.size(), 10u) << "the headers were not read";
  for (const auto& [name, header] : declared)
    EXPECT_TRUE(filled.count(name)) << name << " (" << header << ") is a seam this check does not know: "
                                    << "install it at start-up and add it here";

  // The start as the program makes it, with no stand-in installed: its
  // services (OnInit), then the start-up proper.
  Start(L"english.xml");
  // The tests' home fills what the core fills for itself; the program's own services must too.
  InstallProjectHtmlPages(nullptr);
  InstallQuotaRefusalReporter(nullptr);
  InstallFailureReporter(nullptr);
  InstallFormulaFailureReporter(nullptr);
  InstallProjectFailureReporter(nullptr);
  InstallDataSourceFailureReporter(nullptr);
  App().InstallProgramServices();
  for (const auto& [name, check] : filled) EXPECT_TRUE(check()) << name << " is empty in the program as started";
  // The home's services again, for the end of the test.
  InstallServices({&Home().Notifications(), &Home().Registry(), &Home().TestPaths(), &Home().TestClock()});
}
