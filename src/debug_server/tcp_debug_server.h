// The TCP debug server's transport: listens on 127.0.0.1 only, serves one client at a time,
// frames newline-delimited request lines and answers each with exactly one JSON line from the
// command handler. It knows nothing about commands. It never binds another address, never
// lets a request grow past 256 KiB, and drops a connection whose first line is an HTTP
// request, so a web page in a browser on this machine cannot drive the session.
#pragma once

#include <atomic>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "debug_server/debug_callbacks.h"
#include "platform/loopback_socket.h"

namespace velmora {

// The longest unfinished request remainder a connection may hold.
inline constexpr size_t kTcpDebugMaxPending = 262144;
inline constexpr size_t kTcpDebugRecvChunk = 4096;

struct TcpDebugServer {
  std::atomic<bool> stop{false};
  std::atomic<platform::SocketHandle> listen_socket{platform::kInvalidSocket};
  std::atomic<platform::SocketHandle> client_socket{platform::kInvalidSocket};
  // Serialises publishing, shutting down and closing the two sockets. A stopping thread only
  // ever shuts a published socket down (that wakes a blocked accept or receive); the server
  // thread alone closes its sockets, after taking them out of their fields under this lock.
  // So each socket is closed exactly once, and never while another thread could still shut
  // it down (a closed descriptor number may be reused at once by an unrelated file).
  std::mutex sockets;
};

void tcp_debug_server_init(TcpDebugServer& server);

// Serves 127.0.0.1:port until a client sends "quit" or tcp_debug_server_close is called.
// False when the server could not start (one line on standard error says why).
bool tcp_debug_server(TcpDebugServer& server, uint16_t port, DebugServerCallbacks& callbacks);

// From another thread: stops a running (or not yet started) server; returns at once.
void tcp_debug_server_close(TcpDebugServer& server);

// The command handler: clears and fills `reply` (without its line feed) and sets `quit`
// only for "quit".
void tcp_debug_server_handle_line(DebugServerCallbacks& callbacks, std::string_view line, std::string& reply,
                                  bool& quit);

// A first request line that a browser would send ("GET ", "POST ", "PUT ", "OPTIONS " at
// the start, or "HTTP/1." anywhere).
bool tcp_debug_line_looks_like_http(std::string_view line);

}  // namespace velmora
