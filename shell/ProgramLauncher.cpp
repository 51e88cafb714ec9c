/*
 * Starts other programs as separate processes and lets a caller replace the launcher that does so.
 * GetProgramLauncher gives the installed launcher, or the system one when none is installed. The
 * system one checks a web address before handing it on, and starts an executable directly with its
 * argument list.
 */
#include "shell/ProgramLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AssociatedProgram.h"
#include "platform/Utf8.h"

extern char** environ;

namespace vellamora {
namespace {

// The first argument is the path of the program and must be present; posix_spawn does not search
// PATH for it.
bool Spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow the strings' own buffers, so the arguments must stay unchanged until the
  // spawn returns.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The child is reaped when it ends, so it leaves no zombie behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

class SystemLauncher : public ProgramLauncher {
 public:
  bool OpenWebAddress(const std::wstring& address) override {
    if (!IsWebAddress(address)) return false;
    return OpenWithAssociatedProgram(WideToUtf8(address));
  }
  bool StartProgramAgain(const std::wstring& executable, const std::wstring& project) override {
    if (executable.empty()) return false;
    std::vector<std::string> arguments{WideToUtf8(executable)};
    if (!project.empty()) arguments.push_back(WideToUtf8(project));
    return Spawn(arguments);
  }
};

std::atomic<ProgramLauncher*> g_launcher{nullptr};

}  // namespace

// The launcher is not owned, so it must outlive its use or be replaced with null first.
void InstallProgramLauncher(ProgramLauncher* launcher) { g_launcher.store(launcher); }

ProgramLauncher& GetProgramLauncher() {
  static SystemLauncher system;
  ProgramLauncher* installed = g_launcher.load();
  return installed ? *installed : system;
}

bool IsWebAddress(const std::wstring& text) {
  std::size_t hostStart = 0;
  if (text.rfind(L"https://", 0) == 0)
    hostStart = 8;
  else if (text.rfind(L"http://", 0) == 0)
    hostStart = 7;
  else
    return false;
  if (hostStart >= text.size() || text[hostStart] == L'/' || text[hostStart] == L'-') return false;
  for (wchar_t c : text)
    if (c <= L' ' || c == 0x7F || c == L'"' || c == L'\\') return false;
  return true;
}

}  // namespace vellamora
