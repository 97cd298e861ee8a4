// A small line client of the debug server for the tests: connects on loopback, sends raw
// bytes, reads reply lines with a time limit, and tells a closed connection from a silent one.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/loopback_socket.h"

namespace debug_test {

// A port that was free a moment ago (bound with port 0, then released).
inline uint16_t free_port() {
  const platform::SocketHandle s = platform::socket_open_tcp();
  platform::socket_bind_loopback(s, 0);
  const uint16_t port = platform::socket_local_port(s);
  platform::socket_close(s);
  return port;
}

class DebugClient {
 public:
  static std::chrono::steady_clock::time_point deadline(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  }

  DebugClient() = default;
  explicit DebugClient(uint16_t port) { connect(port); }
  ~DebugClient() { close(); }
  DebugClient(const DebugClient&) = delete;
  DebugClient& operator=(const DebugClient&) = delete;

  bool connect(uint16_t port) {
    close();
    fd_ = platform::socket_connect_loopback(port);
    buffer_.clear();
    return fd_ != platform::kInvalidSocket;
  }
  // Keeps trying for up to `seconds` (a server that is still starting).
  bool connect_retry(uint16_t port, double seconds) {
    const auto end = deadline(seconds);
    while (!connect(port)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool connected() const { return fd_ != platform::kInvalidSocket; }
  void close() {
    platform::socket_close(fd_);
    fd_ = platform::kInvalidSocket;
  }
  bool send(const std::string& bytes) { return platform::socket_send_all(fd_, bytes.data(), bytes.size()); }

  // The next reply line without its line feed; nullopt when none came in time or the
  // connection closed first (closed() then says which).
  std::optional<std::string> read_line(double seconds = 10.0) {
    const auto end = deadline(seconds);
    for (;;) {
      const size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      if (!fill_until(end)) return std::nullopt;
    }
  }
  // One request line and its reply.
  std::string request(const std::string& line, double seconds = 30.0) {
    if (!send(line + "\n")) return "<send failed>";
    return read_line(seconds).value_or("<no reply>");
  }
  // True once the server closed the connection (waits up to `seconds` for that).
  bool closed(double seconds = 5.0) {
    const auto end = deadline(seconds);
    while (!peer_closed_) {
      if (!fill_until(end)) break;
    }
    return peer_closed_;
  }

 private:
  // Reads what arrives before `end`; false on timeout or when the peer closed.
  bool fill_until(std::chrono::steady_clock::time_point end) {
    if (peer_closed_ || fd_ == platform::kInvalidSocket) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) return false;
    char chunk[65536];
    const long n = platform::socket_recv(fd_, chunk, sizeof chunk);
    if (n <= 0) {
      peer_closed_ = true;
      return false;
    }
    buffer_.append(chunk, size_t(n));
    return true;
  }

  platform::SocketHandle fd_ = platform::kInvalidSocket;
  std::string buffer_;
  bool peer_closed_ = false;
};

}  // namespace debug_test
