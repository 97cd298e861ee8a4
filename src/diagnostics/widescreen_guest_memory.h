// Guest memory as the widescreen ("ws_") sidecar and probe see it: plain little-endian reads of work
// RAM and video RAM straight from the console's arrays (no bus access, no wait states, no
// side effects), and the sidecar's few direct stores. Addresses outside those memories read
// as 0; mirrors are not followed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gba {
class GbaBus;
}

namespace velmora {

// A 16-bit register from the console's I/O register bytes (as stored, little-endian).
inline uint16_t ws_io16(const uint8_t* io, uint32_t offset) { return uint16_t(io[offset] | (io[offset + 1] << 8)); }

// EWRAM (0x02000000, 256 KiB), IWRAM (0x03000000, 32 KiB) or VRAM (0x06000000, 96 KiB) when
// both bytes lie inside; 0 for any other address.
uint16_t ws_guest_read16(const gba::GbaBus& bus, uint32_t address);
// Two of those, low half first.
uint32_t ws_guest_read32(const gba::GbaBus& bus, uint32_t address);

// Internal work RAM only (the probe's reads): 0 unless every byte lies in 0x03000000 + 32 KiB.
bool ws_iwram_holds(uint32_t address, uint32_t length);
uint16_t ws_iwram_read16(const gba::GbaBus& bus, uint32_t address);
uint32_t ws_iwram_read32(const gba::GbaBus& bus, uint32_t address);

// Copies bytes out of / into IWRAM or VRAM at a guest address; false (nothing copied) unless
// the whole range lies inside one of them. The stores bypass the bus.
bool ws_guest_load(const gba::GbaBus& bus, uint32_t address, uint8_t* out, size_t length);
bool ws_guest_store(gba::GbaBus& bus, uint32_t address, const uint8_t* bytes, size_t length);

}  // namespace velmora
