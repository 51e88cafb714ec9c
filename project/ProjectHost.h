#pragma once
// What the project object needs of the application object: the recent-project
// list and the backup options.
//
// SEAM: the application shell implements this and installs it at start-up;
// until then a default host keeps the list in memory with backups off.
#include <string>
#include <vector>

namespace vellamora {

class ProjectHost {
 public:
  virtual ~ProjectHost() = default;
  // The recent-project list, one path per entry, in the order they were added.
  virtual std::vector<std::wstring>& RecentProjects() = 0;
  // The options "UseBackup" and "BackupFolder".
  virtual bool UseBackup() const = 0;
  virtual std::wstring BackupFolder() const = 0;
};

// A host of plain values, the default until the application installs its own.
class SimpleProjectHost : public ProjectHost {
 public:
  std::vector<std::wstring>& RecentProjects() override { return recentProjects; }
  bool UseBackup() const override { return useBackup; }
  std::wstring BackupFolder() const override { return backupFolder; }

  std::vector<std::wstring> recentProjects;
  bool useBackup = false;
  std::wstring backupFolder;
};

// The installed host; null restores the default one.
void InstallProjectHost(ProjectHost* host);
ProjectHost& GetProjectHost();

}  // namespace vellamora
