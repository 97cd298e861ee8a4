// Port and address texts of the online pages, and the UDP port search over the platform's
// bind probe (see platform/udp_port_probe.h: a wildcard bind, closed at once).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kDefaultNetPort = 7777;
inline constexpr int32_t kJoinPortFirst = 7778;
inline constexpr int32_t kJoinPortCount = 32;
inline constexpr const char* kNoFreeJoinPort = "No free UDP port near 7778. Try again.";

// The port after the last ':' (leading digits), 7777 when missing or outside 1..65535.
int32_t net_parse_port(const char* text);
// Rewrites "host:port" in place with a new port (an empty host becomes 0.0.0.0); 0 when the
// text fitted, -1 otherwise.
int32_t net_format_address(char* buffer, size_t capacity, int32_t port);
// The first free port of start, start + 1, ... (count of them, none above 65535), or -1.
// Start outside 1..65535 means 7777, a count of 0 or less means 32.
int32_t net_find_free_udp_port(int32_t start, int32_t count);
bool net_udp_port_free(int32_t port);
// "0.0.0.0:<port>" for the first free port of 7778..7809; 0 when written, -1 when none is
// free or the text does not fit.
int32_t net_free_udp_bind_address(char* buffer, size_t capacity);
