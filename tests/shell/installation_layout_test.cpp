// Where the program finds its own files and the installer's machine-wide
// values, for an executable in the build tree and in an installed prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/EnvironmentPaths.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Makes the listed files (folders when the name ends in "/") under root.
void MakeTree(const std::filesystem::path& root, std::initializer_list<const char*> entries) {
  for (std::string entry : entries) {
    if (entry.back() == '/')
      std::filesystem::create_directories(root / entry);
    else
      WriteFileBytes(root / entry, "<registry/>");
  }
}

}  // namespace

TEST(InstallationLayout, TheProgramFindsTheFilesOfItsOwnInstallation) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> tree;
    const char* executableFolder;
    const char* programFolder;  // relative to the tree
    const char* machineFolder;  // relative to the tree; absolute when outside it
  };
  const Case cases[] = {
      {"build tree", {"build/Settings/", "build/etc/vellamora/registry.xml"}, "build", "build", "build/etc/vellamora"},
      {"installed prefix",
       {"usr/local/bin/", "usr/local/share/vellamora/Settings/", "usr/local/etc/vellamora/registry.xml"},
       "usr/local/bin",
       "usr/local/share/vellamora",
       "usr/local/etc/vellamora"},
      {"a trailing slash on the executable's folder",
       {"opt/bin/", "opt/share/vellamora/Settings/", "opt/etc/vellamora/registry.xml"},
       "opt/bin/",
       "opt/share/vellamora",
       "opt/etc/vellamora"},
      // Values beside the executable come before those of the prefix.
      {"values beside a program in bin",
       {"p/bin/Settings/", "p/bin/etc/vellamora/registry.xml", "p/etc/vellamora/registry.xml"},
       "p/bin",
       "p/bin",
       "p/bin/etc/vellamora"},
      {"prefix without machine values",
       {"p/bin/", "p/share/vellamora/Settings/", "p/etc/vellamora/"},
       "p/bin",
       "p/share/vellamora",
       "/etc/vellamora"},
      // Only a folder named bin has a prefix.
      {"a folder not named bin",
       {"p/sbin/", "p/share/vellamora/Settings/", "p/etc/vellamora/registry.xml"},
       "p/sbin",
       "p/sbin",
       "/etc/vellamora"},
      {"nothing installed", {"lonely/"}, "lonely", "lonely", "/etc/vellamora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHome home;
    const auto root = home.Root() / "tree";
    MakeTree(root, c.tree);
    const auto executableFolder = root / c.executableFolder;
    EXPECT_EQ(ProgramFolderFor(executableFolder), root / c.programFolder);
    const std::filesystem::path machine = c.machineFolder;
    EXPECT_EQ(MachineConfigFolderFor(executableFolder), machine.is_absolute() ? machine : root / machine);
  }
}

TEST(InstallationLayout, TheMachineConfigurationNamedInTheEnvironmentComesFirst) {
  TestHome home;
  EnvironmentPaths paths;
  {
    ScopedEnvironment named("VELLAMORA_MACHINE_CONFIG", (home.Root() / "machine").string());
    EXPECT_EQ(paths.MachineConfigRoot(), home.Root() / "machine");
  }
  ScopedEnvironment unset("VELLAMORA_MACHINE_CONFIG", "");
  EXPECT_EQ(paths.MachineConfigRoot(), MachineConfigFolderFor(ExecutableFolder()));
}
