#pragma once
// A relay in front of a server that loses a session where a test says.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SocketWait.h"

namespace vellamora::test {

// A relay on a free loopback port in front of the server, one connection
// after another, so that the client reaches the server at the relay's port
// in every session. In its first connections it cuts where their cuts say,
// one cut a connection: before the server hears the client's n-th line that
// begins with the command, or after the first bytes of the server's answer
// to it. There it ends both sides, as a server killed there would, or, as a
// server stopped there would, passes nothing more either way and ends both
// sides only once the client has gone. Later connections pass untouched.
class CuttingRelay {
 public:
  struct Cut {
    std::string command;  // "DELE ", "RETR "
    int occurrence = 1;
    long long answerBytes = -1;  // -1: the server never hears the command
    bool silent = false;         // the server stopped rather than killed
  };

  CuttingRelay(int serverPort, std::vector<Cut> cuts)
      : serverPort_(serverPort), cuts_(std::move(cuts)), listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = Loopback(0);
    EXPECT_EQ(::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    EXPECT_EQ(::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(::listen(listener_.Get(), 4), 0);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~CuttingRelay() {
    ::shutdown(listener_.Get(), SHUT_RDWR);
    thread_.join();
  }
  int Port() const { return port_; }
  // Whether every cut has been made.
  bool HasCut() const { return cutsMade_ == cuts_.size(); }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
  }

  void Serve() {
    for (;;) {
      SocketHandle client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.IsOpen()) return;
      SocketHandle server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      const sockaddr_in address = Loopback(serverPort_);
      if (::connect(server.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) continue;
      const std::size_t connection = connections_++;
      Relay(client.Get(), server.Get(), connection < cuts_.size() ? &cuts_[connection] : nullptr);
    }
  }

  // Until either side closes, or the cut, if there is one.
  void Relay(int client, int server, const Cut* cut) {
    std::string line;       // the client's line so far
    int seen = 0;           // lines of the command so far
    long long answer = -1;  // bytes of the answer still to pass, once counting
    char buffer[16384];
    for (;;) {
      pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(both, 2, -1) < 0) return;
      if (both[0].revents) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        std::string pass;
        for (ssize_t i = 0; i < got; ++i) {
          line += buffer[i];
          if (buffer[i] != '\n') continue;
          if (cut && line.rfind(cut->command, 0) == 0 && ++seen == cut->occurrence) {
            if (cut->answerBytes < 0) {
              ::send(server, pass.data(), pass.size(), MSG_NOSIGNAL);
              EndAt(client, *cut);
              return;
            }
            answer = cut->answerBytes;
          }
          pass += line;
          line.clear();
        }
        if (::send(server, pass.data(), pass.size(), MSG_NOSIGNAL) < 0) return;
      }
      if (both[1].revents) {
        ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        if (answer >= 0) got = std::min<ssize_t>(got, static_cast<ssize_t>(answer));
        if (got > 0 && ::send(client, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) < 0) return;
        if (answer >= 0 && (answer -= got) == 0) {
          EndAt(client, *cut);
          return;
        }
      }
    }
  }

  // A stopped server keeps the connection and says nothing until the client leaves.
  void EndAt(int client, const Cut& cut) {
    ++cutsMade_;
    if (!cut.silent) return;
    char buffer[4096];
    for (;;) {
      pollfd side{client, POLLIN, 0};
      if (::poll(&side, 1, -1) < 0 || ::recv(client, buffer, sizeof buffer, 0) <= 0) return;
    }
  }

  int serverPort_;
  std::vector<Cut> cuts_;
  SocketHandle listener_;
  int port_ = 0;
  std::size_t connections_ = 0;
  std::atomic<std::size_t> cutsMade_{0};
  std::thread thread_;
};

}  // namespace vellamora::test
