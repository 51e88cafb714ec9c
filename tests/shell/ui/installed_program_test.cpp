// The program started as a user starts it: installed with `cmake --install`
// into a fresh prefix, and straight from the build tree, each from an empty
// home. It must find the values of its own installation, show its main window
// and end cleanly when that window is closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ui/UiTestMain.h"
#include "platform/RegistryStore.h"
#include "platform/Utf8.h"
#include "support/ChildProcess.h"
#include "support/TestHome.h"

// Last: the display library's macros (None, True, Status...) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace vellamora;
using namespace vellamora::test;

namespace {

constexpr int kStartBoundMs = 60000;
constexpr int kExitBoundMs = 30000;

// A connection of the test's own to the display the program uses.
class DisplayConnection {
 public:
  DisplayConnection() : display_(XOpenDisplay(nullptr)) {}
  ~DisplayConnection() {
    if (display_) XCloseDisplay(display_);
  }
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;
  Display* Get() const { return display_; }

 private:
  Display* display_;
};

struct TopWindow {
  Window id = 0;
  std::string title;
};

std::optional<unsigned long> CardinalProperty(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && count == 1 && format == 32)
    value = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return value;
}

std::string Title(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

// The mapped top-level windows of one process. Other tests share the display,
// so windows are told apart by the process that made them.
std::vector<TopWindow> WindowsOf(Display* display, pid_t pid) {
  std::vector<TopWindow> found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (CardinalProperty(display, children[i], "_NET_WM_PID") != static_cast<unsigned long>(pid)) continue;
    found.push_back({children[i], Title(display, children[i])});
  }
  if (children) XFree(children);
  return found;
}

// Asks the window to close, as a window manager does for its close box.
void SendClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The program with an environment of its own: an empty home and no
// configuration folders named, as on a user's first start.
struct RunningProgram {
  pid_t pid = -1;
  std::filesystem::path output;
  bool ended = false;
  int status = 0;

  RunningProgram(const std::filesystem::path& executable, const std::filesystem::path& folder)
      : output(folder / "output.txt") {
    const auto home = folder / "home";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(folder / "tmp");
    std::vector<std::string> arguments{"env", "-i", "HOME=" + home.string(), "TMPDIR=" + (folder / "tmp").string()};
    for (const char* name : {"PATH", "DISPLAY", "XAUTHORITY", "LANG"})
      if (const char* value = std::getenv(name)) arguments.push_back(std::string(name) + "=" + value);
    arguments.push_back(executable.string());
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid = Spawn(arguments, fd);
    ::close(fd);
  }
  ~RunningProgram() {
    if (!ended) EndProcess(pid, 5000);
  }
  bool Exited() {
    if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return ended;
  }
  std::string Output() const { return ReadFileBytes(output); }
};

std::string Titles(const std::vector<TopWindow>& windows) {
  std::string text;
  for (const auto& window : windows) text += "\"" + window.title + "\" ";
  return text.empty() ? "none" : text;
}

// Waits for the program's main window, woken by the display's events and
// looking again at least every tenth of a second in case the program ended.
std::optional<TopWindow> WaitForMainWindow(Display* display, RunningProgram& program, std::string* seen) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
  while (std::chrono::steady_clock::now() < deadline && !program.Exited()) {
    const auto windows = WindowsOf(display, program.pid);
    *seen = Titles(windows);
    for (const auto& window : windows)
      if (window.title.find("Vellamora") != std::string::npos) return window;
    pollfd poller{ConnectionNumber(display), POLLIN, 0};
    if (!XPending(display)) ::poll(&poller, 1, 100);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
  }
  return std::nullopt;
}

void SaveScreenshot(Window window, const std::string& name) {
  const auto folder = std::filesystem::path(VELLAMORA_BINARY_DIR) / "test-artifacts";
  std::filesystem::create_directories(folder);
  const std::string command =
      "import -window " + std::to_string(window) + " '" + (folder / name).string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::wstring UserValue(const std::filesystem::path& home, const wchar_t* name) {
  RegistryStore store({{Hive::CurrentUser, home / ".config" / "vellamora" / "registry.xml"}});
  auto value = store.ReadValue(Hive::CurrentUser, L"Software\\Vellamora", name);
  return value ? value->text : L"(missing)";
}

// Starts the program, waits for its main window, closes it and checks that the
// program ended by itself and kept the values of its own installation.
void StartAndClose(const std::filesystem::path& executable, const std::filesystem::path& programFolder,
                   const std::filesystem::path& folder, const std::string& screenshot) {
  DisplayConnection display;
  ASSERT_NE(display.Get(), nullptr);
  RunningProgram program(executable, folder);
  std::string seen;
  const auto window = WaitForMainWindow(display.Get(), program, &seen);
  ASSERT_TRUE(window) << "no main window; windows of the program: " << seen << "\n" << program.Output();
  SaveScreenshot(window->id, screenshot);

  SendClose(display.Get(), window->id);
  ASSERT_TRUE(WaitFor(program.pid, kExitBoundMs, &program.status)) << "the program did not end after its window closed";
  program.ended = true;
  ASSERT_TRUE(WIFEXITED(program.status)) << program.Output();
  EXPECT_EQ(WEXITSTATUS(program.status), 0) << program.Output();

  // The installation's values were copied into the user's settings on this first start.
  const auto home = folder / "home";
  EXPECT_EQ(UserValue(home, L""), Utf8ToWide(std::filesystem::weakly_canonical(programFolder).string()));
  EXPECT_EQ(UserValue(home, L"LanguageFile"), L"russian.xml");
  EXPECT_EQ(UserValue(home, L"DefLanguageFile"), L"russian.xml");
}

class InstalledProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh)";
  }
  TestHome home_;
};

}  // namespace

TEST_F(InstalledProgramTest, AnInstalledProgramStartsFromAnEmptyHomeAndClosesCleanly) {
  const auto prefix = home_.Root() / "prefix";
  const auto install = RunProcess({"cmake", "--install", VELLAMORA_BINARY_DIR, "--prefix", prefix.string()}, 120000);
  ASSERT_EQ(install.exitCode, 0) << install.output;

  const auto share = prefix / "share" / "vellamora";
  for (const auto& file :
       {prefix / "bin" / "vellamora", share / "Settings" / "Languages" / "russian.xml",
        share / "Settings" / "Languages" / "english.xml", share / "Settings" / "Images" / "MainIcon.gif",
        share / "resources" / "main_window.xrc", share / "resources" / "images" / "toolbar173.png",
        prefix / "etc" / "vellamora" / "registry.xml"})
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  EXPECT_FALSE(std::filesystem::exists(share / "resources" / "machine-registry.xml"));

  StartAndClose(prefix / "bin" / "vellamora", share, home_.Root() / "installed", "installed_program.png");
}

TEST_F(InstalledProgramTest, TheProgramStartsFromTheBuildTree) {
  const std::filesystem::path build = VELLAMORA_BINARY_DIR;
  StartAndClose(build / "vellamora", build, home_.Root() / "build-tree", "build_tree_program.png");
}
