// Port texts and the UDP port search (see net_ports.h).
#include "launcher/online/net_ports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/udp_port_probe.h"

// Reads a port out of an address text, puts a new port into one, and finds a UDP port that can be
// bound. The search tries one port after another through net_udp_port_free, and
// net_free_udp_bind_address turns its result into a ready bind text. An unusable port text falls
// back to the default, while the functions that write text answer -1.
int32_t net_parse_port(const char* text) {
  if (!text || !*text) return kDefaultNetPort;
  const char* colon = std::strrchr(text, ':');
  if (!colon || !colon[1]) return kDefaultNetPort;
  // Leading digits only, bounded so a long run of digits cannot overflow.
  long value = 0;
  const char* p = colon + 1;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Tested after each digit: "host:99999" reaches 9999, then 99999, and gives 7777.
    if (value > 65535) return kDefaultNetPort;
  }
  if (negative || value < 1) return kDefaultNetPort;
  return int32_t(value);
}

int32_t net_format_address(char* buffer, size_t capacity, int32_t port) {
  if (!buffer || capacity < 4 || port < 1 || port > 65535) return -1;
  // The host is copied out first because snprintf may not read from the buffer it is writing.
  char host[64];
  const char* colon = std::strrchr(buffer, ':');
  const size_t host_len = colon ? size_t(colon - buffer) : std::strlen(buffer);
  const size_t keep = host_len < sizeof host - 1 ? host_len : sizeof host - 1;
  std::memcpy(host, buffer, keep);
  host[keep] = '\0';
  const int n = std::snprintf(buffer, capacity, "%s:%d", host[0] ? host : "0.0.0.0", int(port));
  return (n > 0 && size_t(n) < capacity) ? 0 : -1;
}

bool net_udp_port_free(int32_t port) {
  if (port < 1 || port > 65535) return false;
  return platform::udp_port_bindable(uint16_t(port));
}

int32_t net_find_free_udp_port(int32_t start, int32_t count) {
  if (start < 1 || start > 65535) start = kDefaultNetPort;
  if (count <= 0) count = 32;
  // The second test stops at the top of the port range: start 65530 with count 32 tries six ports.
  for (int32_t i = 0; i < count && start + i <= 65535; ++i)
    if (net_udp_port_free(start + i)) return start + i;
  return -1;
}

int32_t net_free_udp_bind_address(char* buffer, size_t capacity) {
  const int32_t port = net_find_free_udp_port(kJoinPortFirst, kJoinPortCount);
  if (port < 0 || !buffer || capacity < 16) return -1;
  const int n = std::snprintf(buffer, capacity, "0.0.0.0:%d", int(port));
  return (n > 0 && size_t(n) < capacity) ? 0 : -1;
}
