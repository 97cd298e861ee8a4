/*
 * Wraps IPv4 TCP sockets that bind and connect only on the loopback address. A server opens,
 * binds, listens and accepts, while a client gets a ready socket from socket_connect_loopback;
 * both then use the same receive, send and close calls. Calls interrupted by a signal are repeated
 * in accept, receive and send, so callers do not see EINTR from them.
 */
#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

bool socket_library_start() { return true; }
void socket_library_stop() {}

SocketHandle socket_open_tcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

// Has to come before the bind to help: it lets a restarted server take a port whose old
// connections are still in TIME_WAIT.
bool socket_set_reuse_address(SocketHandle s) {
  const int one = 1;
  return ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

bool socket_bind_loopback(SocketHandle s, uint16_t port) {
  const sockaddr_in a = loopback_address(port);
  return ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool socket_listen(SocketHandle s, int backlog) { return ::listen(s, backlog) == 0; }

// After binding to port 0 this gives the port the kernel picked; 0 means the query failed.
uint16_t socket_local_port(SocketHandle s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

SocketHandle socket_accept(SocketHandle listener) {
  for (;;) {
    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0 || errno != EINTR) return c < 0 ? kInvalidSocket : c;
  }
}

// May return fewer bytes than asked for; 0 is the end of the stream.
long socket_recv(SocketHandle s, void* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::recv(s, buffer, size, 0);
    if (n >= 0 || errno != EINTR) return n < 0 ? -1 : long(n);
  }
}

bool socket_peer_closed(SocketHandle s) {
  pollfd p{};
  p.fd = s;
  p.events = POLLIN | POLLRDHUP;
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) return true;
  // Readable: bytes of a next request, or the end of the stream.
  char byte;
  // Peeking leaves the byte queued for the next socket_recv, and the call does not block.
  const ssize_t n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool socket_send_all(SocketHandle s, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which ends the process by default. A
    // send may also be partial: 600 of 1000 bytes taken leaves 400 for the next round.
    const ssize_t n = ::send(s, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Ends both directions but keeps the descriptor, so socket_close is still needed afterwards.
void socket_shutdown(SocketHandle s) {
  if (s != kInvalidSocket) ::shutdown(s, SHUT_RDWR);
}

void socket_close(SocketHandle s) {
  if (s != kInvalidSocket) ::close(s);
}

SocketHandle socket_connect_loopback(uint16_t port) {
  const SocketHandle s = socket_open_tcp();
  if (s == kInvalidSocket) return s;
  const sockaddr_in a = loopback_address(port);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return s;
  ::close(s);
  return kInvalidSocket;
}

}  // namespace platform
