#pragma once
// Starting other programs: the browser for a web address, and this program
// again after a change of language, with the project that was open. Never
// through a shell. Tests install
// their own launcher and watch what would have been started.
#include <string>

namespace vellamora {

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // Hands a web address to the desktop's opener; true once it has started.
  virtual bool OpenWebAddress(const std::wstring& address) = 0;
  // Starts the executable anew with the project file as its one argument (none
  // for an empty path), which it opens; true once it has started.
  virtual bool StartProgramAgain(const std::wstring& executable, const std::wstring& project) = 0;
};

// Not owned; null puts back the real one (xdg-open, and the executable itself).
void InstallProgramLauncher(ProgramLauncher* launcher);
ProgramLauncher& GetProgramLauncher();

// True for an http or https address with a host and no blanks or control
// characters: only such a text, whatever a language file says, is opened.
bool IsWebAddress(const std::wstring& text);

}  // namespace vellamora
