// The larger read commands of the debug server: memory and I/O reads, the sound unit's
// output, history, state and FIFO trace, the runtime's trace, fingerprint and interrupt
// rings, the MMIO write capture, and a hash of the whole memory state. Each function reads its
// parameters from the request line and writes the whole reply. They only read, except
// "audio_samples", which consumes the samples it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gba/apu.h"

namespace gba {
class GbaBus;
}

namespace velmora {

struct DebugServerCallbacks;

// The five memory reads: "addr" absolute or an offset into the region, "len" bytes.
void tcp_debug_cmd_read_memory(const uint8_t* memory, uint32_t size, std::string_view line, std::string& reply,
                               uint32_t base);
void tcp_debug_cmd_read_io(gba::GbaBus& bus, std::string_view line, std::string& reply);

void tcp_debug_cmd_audio_samples(gba::GbaBus& bus, std::string_view line, std::string& reply);
void tcp_debug_cmd_audio_cap(gba::GbaBus& bus, std::string_view line, std::string& reply);
void tcp_debug_cmd_audio_state(gba::GbaBus& bus, std::string& reply);
void tcp_debug_cmd_audio_trace(gba::GbaBus& bus, std::string_view line, std::string& reply);

void tcp_debug_cmd_runtime_trace(DebugServerCallbacks& callbacks, std::string_view line, std::string& reply);
void tcp_debug_cmd_cyc_anchor(std::string_view line, std::string& reply);
void tcp_debug_cmd_irq_cap(std::string_view line, std::string& reply);
void tcp_debug_cmd_mmio_cap(std::string_view line, std::string& reply);
void tcp_debug_cmd_state_hash(DebugServerCallbacks& callbacks, std::string& reply);

// Channel 0 mixed, 1-4 the tone channels, 5 and 6 Direct Sound A and B.
void tcp_debug_append_channel_hex(std::string& reply, const char* name, const gba::ChannelHistoryEntry* records,
                                  size_t count, int channel);
void tcp_debug_append_fifo_state(std::string& reply, const char* name, const gba::FifoState& state);

// The state hash: 64-bit FNV-1a steps (prime 0x100000001B3) from the start value
// 0x14650FB0739D0383, over one memory, or over the five memory hashes and the guest clock.
inline constexpr uint64_t kStateHashStart = 0x14650FB0739D0383ull;
uint64_t tcp_debug_state_hash_bytes(const uint8_t* bytes, size_t count, uint64_t h = kStateHashStart);

}  // namespace velmora
