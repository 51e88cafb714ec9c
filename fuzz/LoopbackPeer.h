#pragma once
// A server on loopback that answers one connection with the given bytes,
// whatever the client says, then ends its side; it reads everything the
// client sends until the client closes. The clients' reply parsers are fed
// through their own sockets, as a real server would feed them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace vellamora::fuzz {

class LoopbackPeer {
 public:
  LoopbackPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackPeer() { ::close(listener_); }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t Port() const { return port_; }

  // Serves the next connection on a thread of its own; Join waits for it.
  void Answer(std::string_view bytes) {
    thread_ = std::thread([this, bytes] { Serve(bytes); });
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Bounded waits: a client that never connects or never closes ends the
  // exchange after a few seconds instead of hanging the run.
  static constexpr int kWaitMilliseconds = 5000;

  void Serve(std::string_view bytes) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kWaitMilliseconds) <= 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    std::size_t sent = 0;
    bool writing = true;
    for (;;) {
      if (writing && sent == bytes.size()) {
        ::shutdown(connection, SHUT_WR);
        writing = false;
      }
      pollfd entry{connection, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
      if (::poll(&entry, 1, kWaitMilliseconds) <= 0) break;
      if (entry.revents & POLLIN) {
        char scratch[4096];
        const ssize_t count = ::recv(connection, scratch, sizeof scratch, 0);
        if (count <= 0) break;
      } else if (entry.revents & (POLLHUP | POLLERR)) {
        break;
      }
      if (writing && (entry.revents & POLLOUT)) {
        const ssize_t count = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
      }
    }
    ::close(connection);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace vellamora::fuzz
