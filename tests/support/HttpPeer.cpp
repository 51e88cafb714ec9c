/*
 * Runs the outside helpers of HTTP tests: a bash script that makes certificates, and a Python web
 * server that lives as long as its HttpPeer. Both start through Spawn and are watched by WaitFor
 * with a time limit. The server announces its port on standard output, which the constructor reads
 * through a pipe before a URL can be built. RefusingPort needs no process, just a socket.
 */
#include "support/HttpPeer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace vellamora::test {

namespace {

constexpr int kStartTimeoutMilliseconds = 20000;
constexpr int kStopTimeoutMilliseconds = 5000;

std::filesystem::path PeerScript(const char* name) {
  return std::filesystem::path(VELLAMORA_SOURCE_DIR) / "tests" / "peers" / name;
}

// A non-negative outputFd becomes the child's standard output; with -1 the child shares the
// parent's. The copy dup2 makes does not carry the close-on-exec flag, so it stays open in the
// child while the O_CLOEXEC pipe ends close.
pid_t Spawn(const std::vector<std::string>& arguments, int outputFd) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + arguments[0]);
  return pid;
}

// Waits for the child up to the bound; true when it ended (its status in *status).
bool WaitFor(pid_t pid, int milliseconds, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    // With WNOHANG the call returns 0 while the child still runs, which lets the loop check its
    // deadline. A child found ended here is also reaped, so its pid must not be waited for or
    // signalled again.
    pid_t done = ::waitpid(pid, status, WNOHANG);
    if (done == pid || done < 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

HttpCertificates MakeHttpCertificates(const std::filesystem::path& folder) {
  pid_t pid = Spawn({"bash", PeerScript("make_http_ca.sh").string(), folder.string()}, -1);
  int status = 0;
  if (!WaitFor(pid, kStartTimeoutMilliseconds, &status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    throw std::runtime_error("making the test certificates took too long");
  }
  // A child ended by a signal has no exit code, so WIFEXITED is tested before WEXITSTATUS is read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cannot make the test certificates");
  return {folder / "ca.pem", folder / "server.pem", folder / "server.key", folder / "other.pem", folder / "other.key"};
}

HttpPeer::HttpPeer(const std::filesystem::path& root, const std::filesystem::path& certificate,
                   const std::filesystem::path& key)
    : secure_(!certificate.empty()) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  std::vector<std::string> arguments = {"python3", PeerScript("http_server.py").string(), "--root", root.string()};
  if (secure_) arguments.insert(arguments.end(), {"--cert", certificate.string(), "--key", key.string()});
  try {
    pid_ = Spawn(arguments, pipeFds[1]);
  } catch (...) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    throw;
  }
  ::close(pipeFds[1]);

  // The server prints its port once it listens.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMilliseconds);
  // The line can arrive in pieces, so chunks are gathered until a newline shows up. The time left
  // is worked out afresh on each round, which keeps the whole wait within one deadline.
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd poller{pipeFds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[64];
    ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
    // The parent has closed its own write end by now, so a server that dies early gives end of
    // file here instead of using up the timeout.
    if (n <= 0) break;
    line.append(chunk, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  // For "PORT 8080" the number starts at offset 5 and port_ becomes 8080.
  if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
  if (port_ <= 0) {
    // The destructor does not run for an object whose constructor throws, so the child must be
    // ended here.
    Stop();
    throw std::runtime_error("the web server did not start: " + line);
  }
}

HttpPeer::~HttpPeer() { Stop(); }

// Asks with SIGTERM first and kills only when the time limit passes. Resetting pid_ makes a second
// call do nothing.
void HttpPeer::Stop() {
  if (pid_ <= 0) return;
  int status = 0;
  ::kill(pid_, SIGTERM);
  if (!WaitFor(pid_, kStopTimeoutMilliseconds, &status)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

// Widens byte by byte, so the path must be ASCII, with other characters percent-encoded, and begin
// with a slash.
std::wstring HttpPeer::Url(const std::string& path) const {
  std::string url = std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  return std::wstring(url.begin(), url.end());
}

// Binding to port 0 lets the system choose a free port, and getsockname tells which. The socket
// stays bound but never listens, so TCP connections to the port are refused while no other program
// is given it.
RefusingPort::RefusingPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (socket_ >= 0) ::close(socket_);
    throw std::runtime_error("cannot reserve a port");
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { ::close(socket_); }

}  // namespace vellamora::test
