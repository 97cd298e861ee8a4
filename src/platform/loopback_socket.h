// Stream sockets on the loopback address, for the local debug server and its clients. Nothing
// here ever binds or connects to another address. Sends never raise SIGPIPE (a peer that goes
// away mid-reply is an ordinary failed send), and every descriptor is close-on-exec so child
// processes (the overlay compiler) never inherit a connection.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// Socket library start and stop: nothing to do on this platform; true always.
bool socket_library_start();
void socket_library_stop();

// An IPv4 TCP stream socket; kInvalidSocket on failure.
SocketHandle socket_open_tcp();
// SO_REUSEADDR, so back-to-back runs can take the same port; false when it could not be set.
bool socket_set_reuse_address(SocketHandle s);
// Binds to 127.0.0.1:port.
bool socket_bind_loopback(SocketHandle s, uint16_t port);
bool socket_listen(SocketHandle s, int backlog);
// The port a bound socket holds (0 when unknown).
uint16_t socket_local_port(SocketHandle s);

// Blocks for the next connection; kInvalidSocket on failure (also once the listening
// socket was shut down or closed from another thread).
SocketHandle socket_accept(SocketHandle listener);
// Up to `size` bytes; 0 when the peer closed, -1 on failure. Retries on EINTR.
long socket_recv(SocketHandle s, void* buffer, size_t size);
// Whether the peer has closed its side (or the connection failed), without waiting and
// without taking any byte it sent: a long command can stop once nobody waits for its reply.
bool socket_peer_closed(SocketHandle s);
// Sends everything, continuing after short sends; false when a send fails.
bool socket_send_all(SocketHandle s, const void* data, size_t size);
// Ends both directions: a thread blocked in accept or recv on this socket returns.
void socket_shutdown(SocketHandle s);
void socket_close(SocketHandle s);

// Client side: a connection to 127.0.0.1:port, or kInvalidSocket.
SocketHandle socket_connect_loopback(uint16_t port);

}  // namespace platform
