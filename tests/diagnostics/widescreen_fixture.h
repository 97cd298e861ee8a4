// A stand-in for one guest engine, for the widescreen sidecar's and probe's tests: its
// records in work RAM and its metatile draw routine written in C++ in the form of generated
// code (it calls the function-entry hook on entry, reads its arguments from R0-R3, writes a
// 2x2 block through the engine's three tile-map pointers and returns to R14). The dispatch
// tables are empty, so the runtime reaches it through the dispatch-miss service.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "gba/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/generated_code.h"
#include "runtime/scheduler.h"

namespace ws_test {

constexpr uint32_t kPaint = 0x08000400;      // the draw routine (Thumb)
constexpr uint32_t kTable = 0x03000200;      // three pointers to the engine's tile-map buffers
constexpr uint32_t kMapHeader = 0x03000210;  // pointer to the map layout
constexpr uint32_t kMapLayout = 0x02000000;
constexpr uint32_t kStateRec = 0x03000220;   // frame callback at +4
constexpr uint32_t kRoam = 0x08000600;       // the roaming-mode callback
constexpr uint32_t kCamera = 0x03000230;     // i16 x, i16 y in metatiles
constexpr uint32_t kBuffers[3] = {0x02001000, 0x02001800, 0x02002000};

// The tile-map entry the engine draws for world tile (wx, wy) of layer k.
inline uint16_t engine_entry(int k, int32_t wx, int32_t wy) {
  return uint16_t((uint32_t(k) << 14) | ((uint32_t(wy) & 0x7F) << 7) | (uint32_t(wx) & 0x7F));
}

inline uint8_t* guest_bytes(gba::GbaBus& bus, uint32_t address) {
  if (address >= 0x02000000 && address < 0x02040000) return bus.ewram + (address - 0x02000000);
  if (address >= 0x03000000 && address < 0x03008000) return bus.iwram + (address - 0x03000000);
  if (address >= 0x06000000 && address < 0x06018000) return bus.vram + (address - 0x06000000);
  std::abort();
}
inline void put16(gba::GbaBus& bus, uint32_t address, uint16_t v) {
  uint8_t* p = guest_bytes(bus, address);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put32(gba::GbaBus& bus, uint32_t address, uint32_t v) {
  put16(bus, address, uint16_t(v));
  put16(bus, address + 2, uint16_t(v >> 16));
}
inline uint16_t get16(gba::GbaBus& bus, uint32_t address) {
  const uint8_t* p = guest_bytes(bus, address);
  return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get32(gba::GbaBus& bus, uint32_t address) {
  return uint32_t(get16(bus, address)) | uint32_t(get16(bus, address + 2)) << 16;
}

// How the routine ends: returns, stops part-way (a yield), or unwinds (a deep yield).
enum class Ending { kReturn, kYield, kThrow };

struct Engine {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::set<std::pair<int32_t, int32_t>> calls;  // (mx, my) of every call
  uint32_t divert_seen = 0;
  Ending ending = Ending::kReturn;
};
inline Engine*& engine() {
  static Engine* e = nullptr;
  return e;
}

// The draw routine, entered as a dispatch miss.
inline void paint_block(uint32_t target) {
  using velmora::g_cpu;
  Engine& e = *engine();
  if ((target & ~1u) != kPaint) std::abort();
  if (velmora::g_runtime_fn_entry_hook) velmora::g_runtime_fn_entry_hook(kPaint);
  const uint32_t slot = g_cpu.R[1] & 0x3FF;
  const int32_t mx = int32_t(g_cpu.R[2]), my = int32_t(g_cpu.R[3]);
  e.calls.insert({mx, my});
  e.divert_seen = velmora::g_runtime_divert_cycles;
  if (e.ending == Ending::kThrow) throw velmora::RuntimeDispatchYield{};
  if (e.ending == Ending::kYield) {
    g_cpu.R[15] = kPaint + 6;
    return;
  }
  const uint32_t corner[4] = {0, 1, 32, 33};
  for (int k = 0; k < 3; ++k) {
    const uint32_t buffer = get32(*e.bus, kTable + 4 * uint32_t(k));
    for (int c = 0; c < 4; ++c)
      put16(*e.bus, buffer + 2 * ((slot + corner[c]) & 0x3FF), engine_entry(k, 2 * mx + (c & 1), 2 * my + (c >> 1)));
  }
  g_cpu.R[15] = g_cpu.R[14] & ~1u;
}

// The engine's records as a roaming map with the camera at (x, y).
inline void set_camera(Engine& e, int16_t x, int16_t y) {
  put16(*e.bus, kCamera, uint16_t(x));
  put16(*e.bus, kCamera + 2, uint16_t(y));
}
inline void lay_out_records(Engine& e) {
  for (int k = 0; k < 3; ++k) put32(*e.bus, kTable + 4 * uint32_t(k), kBuffers[k]);
  put32(*e.bus, kMapHeader, kMapLayout);
  put32(*e.bus, kStateRec + 4, kRoam | 1);
  set_camera(e, 15, 15);
}

// BG n scroll registers as the guest wrote them.
inline void set_scroll(gba::GbaBus& bus, int n, uint16_t hofs, uint16_t vofs) {
  bus.io.regs[0x10 + 4 * n] = uint8_t(hofs);
  bus.io.regs[0x11 + 4 * n] = uint8_t(hofs >> 8);
  bus.io.regs[0x12 + 4 * n] = uint8_t(vofs);
  bus.io.regs[0x13 + 4 * n] = uint8_t(vofs >> 8);
}

// One draw as the engine itself would make it: entry hook with R1-R3 set.
inline void observed_draw(uint32_t slot, int32_t mx, int32_t my) {
  velmora::g_cpu.R[1] = slot;
  velmora::g_cpu.R[2] = uint32_t(mx);
  velmora::g_cpu.R[3] = uint32_t(my);
  if (velmora::g_runtime_fn_entry_hook) velmora::g_runtime_fn_entry_hook(kPaint | 1);
}

}  // namespace ws_test
