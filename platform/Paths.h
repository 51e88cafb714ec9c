#pragma once
// Where the program finds its own files and keeps its data.
#include <filesystem>

namespace vellamora {

class Paths {
 public:
  virtual ~Paths() = default;
  // The program's own files: Settings/ and resources/ lie in it.
  virtual std::filesystem::path ProgramFolder() const = 0;
  // The running program, started again after a change of language.
  virtual std::filesystem::path ExecutablePath() const { return ProgramFolder() / "vellamora"; }
  // Shared data: $XDG_DATA_HOME/Vellamora (made 0700 when missing).
  virtual std::filesystem::path DataRoot() const = 0;
  // User configuration: $XDG_CONFIG_HOME/vellamora.
  virtual std::filesystem::path ConfigRoot() const = 0;
  // Machine-wide configuration written by the installer ($VELLAMORA_MACHINE_CONFIG,
  // else the one of the program's own installation).
  virtual std::filesystem::path MachineConfigRoot() const = 0;
  // $TMPDIR, else /tmp.
  virtual std::filesystem::path TempRoot() const = 0;
  // The user's home folder: $HOME, else the account's own.
  virtual std::filesystem::path HomeFolder() const;
};

// Paths from the environment, as the running program sees them.
class EnvironmentPaths : public Paths {
 public:
  std::filesystem::path ProgramFolder() const override;
  std::filesystem::path ExecutablePath() const override;
  std::filesystem::path DataRoot() const override;
  std::filesystem::path ConfigRoot() const override;
  std::filesystem::path MachineConfigRoot() const override;
  std::filesystem::path TempRoot() const override;
};

// The folder that holds the running executable.
std::filesystem::path ExecutableFolder();

}  // namespace vellamora
