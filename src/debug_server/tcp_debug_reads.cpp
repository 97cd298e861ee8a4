/*
 * Answers debug requests by turning emulator state into JSON text in the caller's reply string. A
 * command that takes parameters pulls them out of the request line, limits them, fills a temporary
 * buffer of at most that many entries, and then prints a head followed by hex data or a list of
 * entries. The small helpers at the top do the parsing and limiting, so the buffer sizes derived
 * from a request stay bounded. Nothing is kept here between calls: the state comes from the bus,
 * the callbacks and the runtime's global trace rings.
 */
#include "debug_server/tcp_debug_reads.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "debug_server/debug_callbacks.h"
#include "debug_server/tcp_debug_request.h"
#include "gba/bus.h"
#include "gba/io.h"
#include "runtime/interrupts.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"

namespace velmora {

namespace {

constexpr uint32_t kIoBase = 0x04000000;
// Numerator for the sample rate: 512 cycles per sample gives 16777216 / 512 = 32768 Hz.
constexpr uint32_t kApuClockHz = 16777216;
constexpr uint64_t kAudioSamplesDefault = 4096;
constexpr uint64_t kAudioSamplesMax = 16384;  // the whole output ring
constexpr uint64_t kAudioCapDefault = 8192;
constexpr uint64_t kAudioCapMax = gba::kApuHistoryEntries;
constexpr uint64_t kAudioTraceDefault = 128;
constexpr uint64_t kRuntimeTraceDefault = 128;
constexpr uint64_t kCycAnchorDefault = 256;
constexpr uint64_t kIrqCapDefault = 256;
constexpr uint64_t kMmioCapDefault = 4096;
// Bounds the buffer a single request can make the fingerprint, interrupt and MMIO commands
// allocate.
constexpr uint64_t kRingReadMax = 65536;

// The %llu format needs exactly unsigned long long, while uint64_t is unsigned long on some
// platforms, so 64-bit values pass through here before going into a variadic call.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// The first of the keys that the line holds.
bool request_any(std::string_view line, std::initializer_list<std::string_view> keys, uint64_t& out) {
  // The order of the list is the priority, not the order in the line. With both "max" and "count"
  // present, audio_samples takes "max" and audio_cap takes "count".
  for (const std::string_view key : keys)
    if (tcp_debug_request_int(line, key, out)) return true;
  return false;
}

// A count parameter: the default when absent, never above the limit.
uint64_t request_count(std::string_view line, std::initializer_list<std::string_view> keys, uint64_t fallback,
                       uint64_t limit) {
  uint64_t n = fallback;
  // The result is ignored on purpose: with no key found, n has to keep the fallback, so the parser
  // must leave its output alone on a miss.
  request_any(line, keys, n);
  // The limit applies to the fallback too. There is no lower bound, so a request may ask for 0 and
  // callers must cope with an empty buffer.
  return std::min(n, limit);
}

// A divider of 0 yields rate 0 instead of a division by zero.
uint32_t sample_rate(const gba::GbaApu& apu) { return apu.cycles_per_sample ? kApuClockHz / apu.cycles_per_sample : 0; }

// addr (absolute or an offset) and len inside a region of `size` bytes at `base`.
bool request_range(std::string_view line, uint32_t size, uint32_t base, std::string& reply, uint64_t& offset,
                   uint64_t& len) {
  // On failure the reply already holds the error and the caller must return without touching it.
  // Both parameters are required; there is no default length.
  uint64_t addr = 0;
  if (!tcp_debug_request_int(line, "\"addr\"", addr) || !tcp_debug_request_int(line, "\"len\"", len)) {
    tcp_debug_error_reply(reply, "missing addr/len");
    return false;
  }
  // Values below the base count as offsets, the rest as absolute addresses. With base 0x04000000,
  // both 0x130 and 0x04000130 give offset 0x130.
  offset = addr < base ? addr : addr - base;
  // Each value is checked alone first, so the 64-bit sum cannot wrap around and pass. An offset
  // equal to size is accepted with len 0, which reads nothing.
  if (offset > size || len > size || offset + len > size) {
    tcp_debug_error_reply(reply, "out of range");
    return false;
  }
  return true;
}

// Reports the absolute address even if the request gave an offset: 0x130 in the I/O region comes
// back as 67109168. The text stops after the "data" key, so the caller must append the value and
// the closing brace.
void range_reply_head(std::string& reply, uint32_t base, uint64_t offset, uint64_t len) {
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"base\":%u,\"len\":%llu,\"data\":", uint32_t(base + offset), ull(len));
}

}  // namespace

// The xor comes before the multiplication, which wraps modulo 2^64, so byte order matters. A count
// of 0 returns h unchanged, and passing an earlier result as h continues that hash over more
// bytes.
uint64_t tcp_debug_state_hash_bytes(const uint8_t* bytes, size_t count, uint64_t h) {
  for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

// The memory must hold at least size bytes, since size is the only bound the request is checked
// against.
void tcp_debug_cmd_read_memory(const uint8_t* memory, uint32_t size, std::string_view line, std::string& reply,
                               uint32_t base) {
  uint64_t offset = 0, len = 0;
  if (!request_range(line, size, base, reply, offset, len)) return;
  range_reply_head(reply, base, offset, len);
  tcp_debug_append_hex(reply, memory + offset, size_t(len));
  reply += '}';
}

void tcp_debug_cmd_read_io(gba::GbaBus& bus, std::string_view line, std::string& reply) {
  uint64_t offset = 0, len = 0;
  if (!request_range(line, gba::kIoSize, kIoBase, reply, offset, len)) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(len));
  // Registers are fetched one byte at a time through the I/O read function and gathered first,
  // because the hex writer takes one contiguous block.
  for (uint64_t i = 0; i < len; ++i) bytes[i] = gba::io_read8(bus.io, uint32_t(offset + i));
  range_reply_head(reply, kIoBase, offset, len);
  tcp_debug_append_hex(reply, bytes.data(), bytes.size());
  reply += '}';
}

void tcp_debug_cmd_audio_samples(gba::GbaBus& bus, std::string_view line, std::string& reply) {
  const uint64_t want = request_count(line, {"\"max\"", "\"count\"", "\"samples\""}, kAudioSamplesDefault,
                                      kAudioSamplesMax);
  std::vector<int16_t> samples(static_cast<size_t>(want));
  // May return fewer samples than asked for. Only got of them are encoded, so the unused tail of
  // the buffer never reaches the reply.
  const size_t got = gba::apu_drain_samples(bus.apu, samples.data(), samples.size());
  std::vector<uint8_t> bytes(got * 2);
  for (size_t i = 0; i < got; ++i) {
    // Low byte first, whatever the host's byte order. The cast to unsigned makes the shift below
    // fill with zeros: -2 is 0xFFFE and goes out as FE FF.
    bytes[2 * i] = uint8_t(uint16_t(samples[i]));
    bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
  }
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"rate\":%u,\"count\":%llu,\"samples_generated\":%llu,\"data\":",
                    sample_rate(bus.apu), ull(got), ull(bus.apu.total_samples));
  tcp_debug_append_hex(reply, bytes.data(), bytes.size());
  reply += '}';
}

// Picks one channel out of the interleaved records and writes it as 16-bit values, low byte first.
// The text begins with a comma, so it must follow another member of the object.
void tcp_debug_append_channel_hex(std::string& reply, const char* name, const gba::ChannelHistoryEntry* records,
                                  size_t count, int channel) {
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) {
    const gba::ChannelHistoryEntry& r = records[i];
    // The order here defines the channel numbers and must match kNames in the audio_cap command.
    // The index is not checked, so channel has to be 0 to 6.
    const int16_t values[7] = {r.mixed, r.ch1, r.ch2, r.ch3, r.ch4, r.fifo_a, r.fifo_b};
    const uint16_t v = uint16_t(values[channel]);
    bytes[2 * i] = uint8_t(v);
    bytes[2 * i + 1] = uint8_t(v >> 8);
  }
  tcp_debug_appendf(reply, ",\"%s\":", name);
  tcp_debug_append_hex(reply, bytes.data(), bytes.size());
}

void tcp_debug_cmd_audio_cap(gba::GbaBus& bus, std::string_view line, std::string& reply) {
  const gba::GbaApu& apu = bus.apu;
  const uint64_t count = request_count(line, {"\"count\"", "\"max\""}, kAudioCapDefault, kAudioCapMax);
  const uint64_t head = apu.total_samples;
  // Samples are numbered from 0 since the start, and the history keeps only the last
  // kApuHistoryEntries of them. The comparison avoids wrapping below zero while the history is
  // still filling.
  const uint64_t oldest = head > gba::kApuHistoryEntries ? head - gba::kApuHistoryEntries : 0;
  // Defaults to the newest count samples: head 1000 and count 100 start at 900. When count reaches
  // head, the subtraction is skipped and the start is the oldest sample, here 0.
  uint64_t start = count < head ? head - count : oldest;
  // An explicit "start" replaces the default, which lets a client page through the history.
  tcp_debug_request_int(line, "\"start\"", start);
  std::vector<gba::ChannelHistoryEntry> records(static_cast<size_t>(count));
  uint64_t first = 0;
  // The reply reports first and got as this call returns them, not the start and count requested,
  // so a client should place the data by "first".
  const uint64_t got = gba::apu_channel_history(apu, start, count, records.data(), &first);
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"rate\":%u,\"count\":%llu,\"first\":%llu,\"head\":%llu,\"oldest\":%llu",
                    sample_rate(apu), ull(got), ull(first), ull(head), ull(oldest));
  static const char* const kNames[7] = {"mixed", "ch1", "ch2", "ch3", "ch4", "direct_a", "direct_b"};
  // All seven channels come from the same records, so equal positions in their hex strings belong
  // to the same sample.
  for (int c = 0; c < 7; ++c) tcp_debug_append_channel_hex(reply, kNames[c], records.data(), size_t(got), c);
  reply += '}';
}

void tcp_debug_append_fifo_state(std::string& reply, const char* name, const gba::FifoState& s) {
  tcp_debug_appendf(reply,
                    ",\"%s\":{\"write\":%u,\"read\":%u,\"count\":%u,\"shift_word\":%u,\"bytes_remaining\":%u,"
                    "\"samples\":[",
                    name, unsigned(s.write_index), unsigned(s.read_index), unsigned(s.count), s.current,
                    unsigned(s.bytes_left));
  // Slots go out in array order, not queue order; a client needs "read" and "count" to find the
  // queued part.
  for (int i = 0; i < 16; ++i) tcp_debug_appendf(reply, "%s%d", i ? "," : "", int(s.slots[i]));
  reply += "]}";
}

void tcp_debug_cmd_audio_state(gba::GbaBus& bus, std::string& reply) {
  const gba::GbaApu& apu = bus.apu;
  const uint32_t rate = sample_rate(apu);
  reply.clear();
  // The divider is worked back from the rate, 16777216 / 32768 = 512, with a guard for rate 0.
  tcp_debug_appendf(reply,
                    "{\"ok\":true,\"rate\":%u,\"samples_generated\":%llu,\"soundbias\":%u,\"cycles_per_sample\":%u,"
                    "\"samples_per_event\":%u,\"cycle_accumulator\":%u,\"cycles_until_event\":%u",
                    rate, ull(apu.total_samples), unsigned(apu.soundbias), rate ? kApuClockHz / rate : 0u,
                    gba::apu_samples_per_batch(apu), apu.batch_cycles, gba::apu_cycles_until_batch(apu));
  tcp_debug_append_fifo_state(reply, "fifo_a", gba::apu_fifo_state(apu, 0));
  tcp_debug_append_fifo_state(reply, "fifo_b", gba::apu_fifo_state(apu, 1));
  const gba::GbaIo& io = bus.io;
  // Relaxed loads give a whole value for each counter but no ordering between them, so "runs" and
  // "words" need not stem from the same moment.
  for (int n = 1; n <= 2; ++n)
    tcp_debug_appendf(reply, ",\"dma%d\":{\"next_source\":%u,\"next_dest\":%u,\"runs\":%llu,\"words\":%llu}", n,
                      io.dma_src[n], io.dma_dst[n], ull(io.dma_runs[n].load(std::memory_order_relaxed)),
                      ull(io.dma_units[n].load(std::memory_order_relaxed)));
  reply += '}';
}

void tcp_debug_cmd_audio_trace(gba::GbaBus& bus, std::string_view line, std::string& reply) {
  const gba::GbaApu& apu = bus.apu;
  // Without a trace buffer, held is 0, which forces count to 0 and keeps the loop from asking for
  // an entry.
  const uint32_t held = apu.trace ? apu.trace_held : 0;
  const uint64_t count =
      std::min<uint64_t>(request_count(line, {"\"max\"", "\"count\""}, kAudioTraceDefault, gba::kApuTraceEntries), held);
  reply.assign(gba::apu_fifo_trace_enabled() ? "{\"ok\":true,\"enabled\":true,\"entries\":["
                                             : "{\"ok\":true,\"enabled\":false,\"entries\":[");
  // Covers the last count entries: 200 held and 128 wanted gives indices 72 to 199. Since count
  // was limited to held, the subtraction cannot wrap.
  for (uint32_t i = uint32_t(held - count); i < held; ++i) {
    const gba::FifoTraceEntry e = gba::apu_fifo_trace_entry(apu, i);
    tcp_debug_appendf(reply,
                      "%s{\"base\":%llu,\"fifo\":%u,\"until\":%u,\"start\":%u,\"slots\":%u,\"count\":%u,"
                      "\"remaining\":%u,\"sample\":%d}",
                      i == held - count ? "" : ",", ull(e.total), unsigned(e.fifo), uint32_t(e.cycles_left),
                      uint32_t(e.first_slot), uint32_t(e.slots), unsigned(e.count), unsigned(e.bytes_left),
                      int(int8_t(e.sample)));
  }
  reply += "]}";
}

void tcp_debug_cmd_runtime_trace(DebugServerCallbacks& callbacks, std::string_view line, std::string& reply) {
  // The callback is optional and must be tested before it is called.
  if (!callbacks.trace_window) {
    tcp_debug_error_reply(reply, "runtime trace unavailable");
    return;
  }
  const uint64_t count = request_count(line, {"\"max\"", "\"count\""}, kRuntimeTraceDefault, kTraceRingSize);
  std::vector<RuntimeTraceEntry> entries(static_cast<size_t>(count));
  // A count of 0 skips the call and still produces a valid reply with an empty list. The callback
  // must not write more than count entries.
  const uint32_t got = count ? callbacks.trace_window(entries.data(), uint32_t(count)) : 0;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"enabled\":%s,\"count\":%u,\"entries\":[",
                    g_runtime_trace_enabled != 0 ? "true" : "false", got);
  for (uint32_t i = 0; i < got; ++i) {
    const RuntimeTraceEntry& e = entries[i];
    tcp_debug_appendf(reply,
                      "%s{\"seq\":%u,\"cycles\":%llu,\"kind\":%u,\"pc\":%u,\"cpsr\":%u,\"addr\":%u,\"value\":%u,"
                      "\"aux\":%u,\"r0\":%u,\"r1\":%u,\"r2\":%u,\"r3\":%u,\"r4\":%u,\"r5\":%u,\"r12\":%u,"
                      "\"r13\":%u,\"r14\":%u}",
                      i ? "," : "", uint32_t(e.seq), ull(e.cycles), e.kind, e.pc, e.cpsr, e.addr, e.value, e.aux,
                      e.r0, e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
  }
  reply += "]}";
}

void tcp_debug_cmd_cyc_anchor(std::string_view line, std::string& reply) {
  uint64_t pc = 0;
  if (!tcp_debug_request_int(line, "\"pc\"", pc)) {
    tcp_debug_error_reply(reply, "missing pc");
    return;
  }
  const uint64_t count = request_count(line, {"\"hits\"", "\"count\"", "\"max\""}, kCycAnchorDefault, kRingReadMax);
  std::vector<uint64_t> stamps(static_cast<size_t>(count));
  // With a count of 0 the lookup is skipped, yet the reply still carries "armed" and "fp_count",
  // so such a request works as a plain status query.
  const uint32_t got = count ? runtime_insn_fp_cycles_at(uint32_t(pc), uint32_t(count), stamps.data()) : 0;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"pc\":%llu,\"armed\":%u,\"fp_count\":%u,\"count\":%u,\"cyc\":[", ull(pc),
                    g_runtime_insn_trace != 0 ? 1u : 0u, runtime_insn_fp_count(), got);
  for (uint32_t i = 0; i < got; ++i) tcp_debug_appendf(reply, "%s%llu", i ? "," : "", ull(stamps[i]));
  reply += "]}";
}

void tcp_debug_cmd_irq_cap(std::string_view line, std::string& reply) {
  const uint64_t count = request_count(line, {"\"count\"", "\"max\""}, kIrqCapDefault, kRingReadMax);
  std::vector<IrqLogEntry> entries(static_cast<size_t>(count));
  const uint32_t got = count ? runtime_irq_log_recent(entries.data(), uint32_t(count)) : 0;
  reply.clear();
  // "total" is the log's own counter and "count" the number of entries returned here, so the two
  // can differ.
  tcp_debug_appendf(reply, "{\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", runtime_irq_log_count(), got);
  for (uint32_t i = 0; i < got; ++i) {
    const IrqLogEntry& e = entries[i];
    tcp_debug_appendf(reply, "%s{\"cycle\":%llu,\"src\":%u,\"ret\":%u,\"cpsr\":%u,\"from_halt\":%u}", i ? "," : "",
                      ull(e.cycles), e.src, e.ret, e.cpsr, e.from_halt);
  }
  reply += "]}";
}

void tcp_debug_cmd_mmio_cap(std::string_view line, std::string& reply) {
  const uint64_t count = request_count(line, {"\"count\"", "\"max\""}, kMmioCapDefault, kRingReadMax);
  const uint64_t total = gba::mmio_capture_count();
  const uint64_t oldest = gba::mmio_capture_dropped();
  // Same default as in audio_cap: total 10000 and count 4096 start at 5904. If count covers the
  // total, it starts at the number of dropped entries, which is the index of the oldest one left.
  uint64_t start = count < total ? total - count : oldest;
  tcp_debug_request_int(line, "\"start\"", start);
  std::vector<gba::MmioCaptureEntry> entries(static_cast<size_t>(count));
  uint64_t first = 0;
  const uint64_t got = count ? gba::mmio_capture_window(start, count, entries.data(), &first) : 0;
  reply.clear();
  tcp_debug_appendf(reply,
                    "{\"ok\":true,\"enabled\":%s,\"total\":%llu,\"oldest\":%llu,\"first\":%llu,\"count\":%llu,"
                    "\"entries\":[",
                    gba::mmio_capture_enabled() ? "true" : "false", ull(total), ull(oldest), ull(first), ull(got));
  for (uint64_t i = 0; i < got; ++i) {
    const gba::MmioCaptureEntry& e = entries[i];
    tcp_debug_appendf(reply, "%s{\"cycle\":%llu,\"addr\":%llu,\"value\":%llu,\"size\":%u,\"pc\":%llu}", i ? "," : "",
                      ull(e.cycle), ull(e.address), ull(e.value), e.width, ull(e.pc));
  }
  reply += "]}";
}

void tcp_debug_cmd_state_hash(DebugServerCallbacks& callbacks, std::string& reply) {
  const gba::GbaBus& bus = *callbacks.bus;
  // sizeof gives the full memory size only while these bus members are real arrays; turning one
  // into a pointer would hash just a few bytes. The callbacks must have a bus set.
  const uint64_t h[5] = {
      tcp_debug_state_hash_bytes(bus.iwram, sizeof bus.iwram), tcp_debug_state_hash_bytes(bus.ewram, sizeof bus.ewram),
      tcp_debug_state_hash_bytes(bus.vram, sizeof bus.vram), tcp_debug_state_hash_bytes(bus.palette, sizeof bus.palette),
      tcp_debug_state_hash_bytes(bus.oam, sizeof bus.oam)};
  // Read once, so the clock printed in the reply is the same value that goes into the combined
  // hash.
  const uint64_t cycles = g_runtime_cycles;
  uint8_t combined[48];
  // Packs five hashes and the clock into 6 * 8 = 48 bytes, low byte first, so the result does not
  // depend on the host. The clock fills bytes 40 to 47: 0x1234 puts 0x34 at 40 and 0x12 at 41.
  // Equal memories at different clocks therefore still differ in "hash"; compare the single hashes
  // to ignore time.
  for (int k = 0; k < 6; ++k) {
    const uint64_t v = k < 5 ? h[k] : cycles;
    for (int b = 0; b < 8; ++b) combined[8 * k + b] = uint8_t(v >> (8 * b));
  }
  reply.clear();
  tcp_debug_appendf(reply,
                    "{\"ok\":true,\"cycles\":%llu,\"iwram\":\"%016llx\",\"ewram\":\"%016llx\",\"vram\":\"%016llx\","
                    "\"pal\":\"%016llx\",\"oam\":\"%016llx\",\"hash\":\"%016llx\"}",
                    ull(cycles), ull(h[0]), ull(h[1]), ull(h[2]), ull(h[3]), ull(h[4]),
                    ull(tcp_debug_state_hash_bytes(combined, sizeof combined)));
}

}  // namespace velmora
