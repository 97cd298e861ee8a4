// The online pages' UDP port probe: an IPv4 UDP socket bound to 0.0.0.0:port and closed at
// once. Nothing is sent or received and SO_REUSEADDR is never set, so the answer is whether
// a peer-facing socket could take the port now. This is the one wildcard bind of the
// program: a port for peers on any interface is only known free from a wildcard bind.
#pragma once

#include <cstdint>

namespace platform {

// True when the bind succeeded (the socket is closed before returning); false when the
// socket could not be made or the port is taken. Port 0 is never probed.
bool udp_port_bindable(uint16_t port);

}  // namespace platform
