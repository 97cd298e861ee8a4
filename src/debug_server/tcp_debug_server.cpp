/*
 * Runs a blocking accept loop and answers newline-framed requests in the order they arrive.
 * tcp_debug_server opens and publishes the listener, then publishes each accepted socket and
 * passes it to serve_connection, which gives complete lines to tcp_debug_server_handle_line. The
 * stop flag and the two socket fields are shared with the stopping thread, and while the server
 * runs they change under one mutex.
 */
#include "debug_server/tcp_debug_server.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

using platform::kInvalidSocket;
using platform::SocketHandle;

constexpr char kLineTooLong[] = "{\"ok\":false,\"error\":\"line too long\"}\n";

// Publishes a socket into its field, unless a stop came first: then the socket is closed
// here and false returned.
bool publish(TcpDebugServer& server, std::atomic<SocketHandle>& field, SocketHandle s) {
  // Testing stop and storing the socket under one lock leaves no gap: an earlier close is seen
  // here, and a later one finds the socket in its field. Otherwise a socket published just after
  // the close could leave the server blocked.
  std::lock_guard<std::mutex> lock(server.sockets);
  if (server.stop.load()) {
    platform::socket_close(s);
    return false;
  }
  field.exchange(s);
  return true;
}

void take_out_and_close(TcpDebugServer& server, std::atomic<SocketHandle>& field) {
  std::lock_guard<std::mutex> lock(server.sockets);
  platform::socket_close(field.exchange(kInvalidSocket));
}

// Serves one connection; true when the client asked to quit.
bool serve_connection(SocketHandle c, DebugServerCallbacks& callbacks) {
  std::string pending;
  std::string reply;
  bool first_line = true;
  char chunk[kTcpDebugRecvChunk];
  for (;;) {
    const long got = platform::socket_recv(c, chunk, sizeof chunk);
    if (got <= 0) return false;
    pending.append(chunk, size_t(got));

    size_t start = 0;
    // One receive may bring several requests or part of one, so complete lines are answered first
    // and the rest waits in pending.
    for (;;) {
      const size_t lf = pending.find('\n', start);
      if (lf == std::string::npos) break;
      std::string_view line(pending.data() + start, lf - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Only the first line is tested, so a later request may contain HTTP/1. in a parameter.
      if (first_line) {
        first_line = false;
        if (tcp_debug_line_looks_like_http(line)) {
          std::fprintf(stderr, "tcp_debug_server: dropped a connection that spoke HTTP\n");
          return false;
        }
      }
      bool quit = false;
      tcp_debug_server_handle_line(callbacks, line, reply, quit);
      reply += '\n';
      if (!platform::socket_send_all(c, reply.data(), reply.size())) return false;
      if (quit) return true;
      start = lf + 1;
    }
    // The line views point into pending, so it is trimmed only after they are done with. With
    // "a\nb\npar" start is 4 and "par" stays.
    pending.erase(0, start);
    // Checked after the answered lines are gone, so many short requests in one chunk do not count
    // against the limit.
    if (pending.size() > kTcpDebugMaxPending) {
      platform::socket_send_all(c, kLineTooLong, sizeof kLineTooLong - 1);
      return false;
    }
  }
}

}  // namespace

// Clears the stop flag, so calling it after tcp_debug_server_close would undo that request.
void tcp_debug_server_init(TcpDebugServer& server) {
  server.stop.store(false);
  server.listen_socket.store(kInvalidSocket);
  server.client_socket.store(kInvalidSocket);
}

bool tcp_debug_line_looks_like_http(std::string_view line) {
  for (const std::string_view method : {"GET ", "POST ", "PUT ", "OPTIONS "})
    if (line.substr(0, method.size()) == method) return true;
  return line.find("HTTP/1.") != std::string_view::npos;
}

bool tcp_debug_server(TcpDebugServer& server, uint16_t port, DebugServerCallbacks& callbacks) {
  if (!platform::socket_library_start()) {
    std::fprintf(stderr, "tcp_debug_server: WSAStartup failed\n");
    return false;
  }
  const SocketHandle listener = platform::socket_open_tcp();
  if (listener == kInvalidSocket) {
    std::fprintf(stderr, "tcp_debug_server: socket() failed\n");
    platform::socket_library_stop();
    return false;
  }
  platform::socket_set_reuse_address(listener);
  if (!platform::socket_bind_loopback(listener, port)) {
    std::fprintf(stderr, "tcp_debug_server: bind 127.0.0.1:%d failed\n", int(port));
    platform::socket_close(listener);
    platform::socket_library_stop();
    return false;
  }
  if (!platform::socket_listen(listener, 1)) {
    std::fprintf(stderr, "tcp_debug_server: listen failed\n");
    platform::socket_close(listener);
    platform::socket_library_stop();
    return false;
  }
  std::printf("native: tcp_debug_server listening on 127.0.0.1:%d\n", int(port));
  std::fflush(stdout);

  // When publish returns false it has already closed the listener, so the close below belongs
  // inside this branch. A stop before serving still counts as a successful run.
  if (publish(server, server.listen_socket, listener)) {
    while (!server.stop.load()) {
      const SocketHandle c = platform::socket_accept(listener);
      if (c == kInvalidSocket) {
        if (server.stop.load()) break;
        // Out of descriptors or a similar lasting failure: do not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (!publish(server, server.client_socket, c)) break;
      // The callback holds the socket number itself, so it is removed before the socket is closed;
      // it could otherwise query a reused number.
      callbacks.client_gone = [c] { return platform::socket_peer_closed(c); };
      const bool quit = serve_connection(c, callbacks);
      callbacks.client_gone = nullptr;
      take_out_and_close(server, server.client_socket);
      if (quit) break;
    }
    take_out_and_close(server, server.listen_socket);
  }
  platform::socket_library_stop();
  return true;
}

void tcp_debug_server_close(TcpDebugServer& server) {
  std::lock_guard<std::mutex> lock(server.sockets);
  // Set before the shutdowns, so a woken accept loop finds the flag and leaves instead of
  // retrying.
  server.stop.exchange(true);
  platform::socket_shutdown(server.client_socket.load());
  platform::socket_shutdown(server.listen_socket.load());
}

}  // namespace velmora
