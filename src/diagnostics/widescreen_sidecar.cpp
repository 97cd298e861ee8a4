/*
 * Supplies map entries for tiles beyond the console's 32-column map from a cache of 32 rows by 64
 * columns for three layers. The entry hook records which world tile each map slot holds, and the
 * capture step copies those slots into the cache. The refresh step works out the view's position,
 * then runs the guest's own draw routine for margin blocks into scratch maps and stores the result
 * with position tags. The renderer's tile hook answers from cells whose tag matches. Arming must
 * come first, and nothing is supplied until a refresh has set the state as valid.
 */
#include "diagnostics/widescreen_sidecar.h"

#include <cstdio>
#include <cstring>

#include "common/env.h"
#include "diagnostics/widescreen_guest_memory.h"
#include "gba/bus.h"
#include "gba/widescreen.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/flags.h"
#include "runtime/generated_code.h"
#include "runtime/scheduler.h"

namespace velmora {

namespace {

WsSidecar g_sidecar;

void clear_grids(WsSidecar& s) {
  for (WsOwnerSlot& slot : s.owner) slot = WsOwnerSlot{};
  std::memset(s.cache, 0, sizeof s.cache);
  std::memset(s.cache_valid, 0, sizeof s.cache_valid);
  for (auto& row : s.cache_tag)
    for (uint32_t& tag : row) tag = kWsEmptyTag;
}

// Rounds down for negative values as well: -1 gives -1 and -9 gives -2. Plain division would put
// pixels -7 to -1 into tile 0 along with 0 to 7.
int32_t floor_div8(int32_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }

// The centre and offset settings pass the struct's own defaults as fallbacks, while the addresses
// fall back to 0, which the later code treats as not configured.
WsSidecarSettings read_settings() {
  WsSidecarSettings st;
  st.paint_block = common::env_u32_base0_or("VELMORA_WS_SC_PAINTBLOCK", 0) & ~1u;
  st.tilemap_ptrs = common::env_u32_base0_or("VELMORA_WS_SC_TILEMAP_PTRS", 0);
  st.map_header = common::env_u32_base0_or("VELMORA_WS_SC_MAPHEADER", 0);
  st.state_rec = common::env_u32_base0_or("VELMORA_WS_SC_STATEREC", 0);
  st.roam_loop = common::env_u32_base0_or("VELMORA_WS_SC_ROAMLOOP", 0) & ~1u;
  st.cur_coords = common::env_u32_base0_or("VELMORA_WS_SC_CURCOORDS", 0);
  st.center_x = int32_t(common::env_nonzero_number_or("VELMORA_WS_SC_CENTERX", st.center_x));
  st.center_y = int32_t(common::env_nonzero_number_or("VELMORA_WS_SC_CENTERY", st.center_y));
  st.c2x = int32_t(common::env_nonzero_number_or("VELMORA_WS_SC_C2X", st.c2x));
  st.c2y = int32_t(common::env_nonzero_number_or("VELMORA_WS_SC_C2Y", st.c2y));
  return st;
}

// Everything the active update changes in the guest, put back when it ends, whichever way:
// the CPU state, the call-return stack, the clock's divert switch, the tile-map pointers it
// redirected and the scratch video memory the draws wrote.
class RefreshRestore {
 public:
  // The CPU state and call depth are copied on construction, so the object must exist before a
  // draw call loads its arguments into the registers.
  RefreshRestore(gba::GbaBus& bus, WsSidecar& s)
      : bus_(bus), s_(s), cpu_(g_cpu), call_depth_(g_runtime_call_depth) {}
  RefreshRestore(const RefreshRestore&) = delete;
  RefreshRestore& operator=(const RefreshRestore&) = delete;

  // Step by step, so the restore undoes only what was done.
  void redirect_pointers() {
    for (int k = 0; k < 3; ++k) {
      const uint32_t word = s_.settings.tilemap_ptrs + 4u * uint32_t(k);
      pointers_[k] = ws_guest_read32(bus_, word);
      // A pointer word that isn't wholly in IWRAM is left alone, and its redirected_ flag stays
      // false so that the destructor doesn't write it either.
      if (!ws_iwram_holds(word, 4)) continue;
      const uint32_t scratch = kWsScratchMaps[k];
      // Guest memory is little-endian, so the bytes are split low first: 0x06001234 is stored as
      // 34 12 00 06.
      const uint8_t bytes[4] = {uint8_t(scratch), uint8_t(scratch >> 8), uint8_t(scratch >> 16),
                                uint8_t(scratch >> 24)};
      redirected_[k] = ws_guest_store(bus_, word, bytes, 4);
    }
  }
  void divert_clock() {
    divert_ = g_runtime_divert_cycles;
    diverted_ = g_runtime_diverted_cycles;
    diverting_ = true;
    g_runtime_divert_cycles = 1;
    // Called after each change of the divert switch, here and in the destructor, so that the
    // runtime's tick gate follows the new value.
    runtime_tick_gate_refresh();
    // Makes the entry hook ignore the draws made by the refresh; otherwise they would be recorded
    // as owners of slots in the real map.
    s_.calling = true;
  }
  void save_scratch() {
    // 128 bytes are two map rows of 32 two-byte entries, which covers the 2x2 block drawn at the
    // scratch map's start.
    for (int k = 0; k < 3; ++k) scratch_saved_[k] = ws_guest_load(bus_, kWsScratchMaps[k], scratch_[k], 128);
  }

  // Runs on the normal end and on the early return after a draw that yielded. The flags decide
  // what is put back, so a step that wasn't reached or didn't succeed is left out.
  ~RefreshRestore() {
    s_.calling = false;
    if (diverting_) {
      g_runtime_divert_cycles = divert_;
      g_runtime_diverted_cycles = diverted_;
      runtime_tick_gate_refresh();
    }
    for (int k = 0; k < 3; ++k) {
      if (!redirected_[k]) continue;
      const uint32_t p = pointers_[k];
      const uint8_t bytes[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
      ws_guest_store(bus_, s_.settings.tilemap_ptrs + 4u * uint32_t(k), bytes, 4);
    }
    for (int k = 0; k < 3; ++k)
      if (scratch_saved_[k]) ws_guest_store(bus_, kWsScratchMaps[k], scratch_[k], 128);
    g_runtime_call_depth = call_depth_;
    g_cpu = cpu_;
  }

 private:
  gba::GbaBus& bus_;
  WsSidecar& s_;
  GuestCpuState cpu_;
  uint32_t call_depth_;
  uint32_t pointers_[3] = {};
  bool redirected_[3] = {};
  bool diverting_ = false;
  uint32_t divert_ = 0;
  uint64_t diverted_ = 0;
  bool scratch_saved_[3] = {};
  uint8_t scratch_[3][128] = {};
};

// entries holds top left, top right, bottom left and bottom right for each layer. The cell is the
// wrapped position and the tag the unwrapped one: block i = 17, j = 35 fills rows 2 and 3, columns
// 6 and 7, with tags for rows 34 and 35, columns 70 and 71. The tag thus tells apart blocks that
// share a cell.
void store_block(WsSidecar& s, int32_t i, int32_t j, const uint16_t entries[3][4]) {
  const int r = 2 * (i & 15);
  const int c = (2 * j) & 63;
  const int rows[4] = {r, r, r + 1, r + 1};
  const int columns[4] = {c, (c + 1) & 63, c, (c + 1) & 63};
  for (int e = 0; e < 4; ++e) {
    for (int k = 0; k < 3; ++k) s.cache[k][rows[e]][columns[e]] = entries[k][e];
    s.cache_valid[rows[e]][columns[e]] = true;
    s.cache_tag[rows[e]][columns[e]] = ws_cache_tag(2 * i + (e >> 1), 2 * j + (e & 1));
  }
}

}  // namespace

const WsSidecar& ws_sidecar_state() { return g_sidecar; }

void ws_sidecar_reset() {
  // Both hooks are removed only if they are still the sidecar's own, so one installed later by
  // another tool stays.
  if (g_runtime_fn_entry_hook == ws_sidecar_on_fn_entry) g_runtime_fn_entry_hook = nullptr;
  if (gba::g_widescreen.tile_provider == ws_sidecar_tile_hook) gba::g_widescreen.tile_provider = nullptr;
  g_sidecar = WsSidecar{};
  clear_grids(g_sidecar);
}

void ws_sidecar_arm_from_env() {
  WsSidecar& s = g_sidecar;
  if (s.arm_tried || !common::env_on("VELMORA_WS_SIDECAR")) return;
  // Set before the settings are checked, so a failed attempt prints its message once and isn't
  // repeated. While the switch is off the flag stays clear, and a later call can still arm.
  s.arm_tried = true;
  const WsSidecarSettings settings = read_settings();
  if (settings.paint_block == 0 || settings.tilemap_ptrs == 0) {
    std::fprintf(stderr, "[ws-sidecar] NOT armed: need VELMORA_WS_SC_PAINTBLOCK and _TILEMAP_PTRS\n");
    std::fflush(stderr);
    return;
  }
  s.settings = settings;
  s.active = common::env_on("VELMORA_WS_SC_ACTIVE");
  s.log_draws = common::env_on("VELMORA_WS_SC_LOGDM");
  clear_grids(s);
  if (g_runtime_fn_entry_hook && g_runtime_fn_entry_hook != ws_sidecar_on_fn_entry)
    std::fprintf(stderr, "[ws-sidecar] WARNING: fn-entry hook already installed by another probe; sidecar overriding\n");
  g_runtime_fn_entry_hook = ws_sidecar_on_fn_entry;
  gba::g_widescreen.tile_provider = ws_sidecar_tile_hook;
  s.armed = true;
  std::fprintf(stderr, "[ws-sidecar] armed: PaintBlockAt=0x%08X tilemap_ptrs=0x%08X cache=%dx%d\n",
               settings.paint_block, settings.tilemap_ptrs, kWsCacheColumns, kWsCacheRows);
  std::fflush(stderr);
}

bool ws_sidecar_armed() { return g_sidecar.armed; }
bool ws_sidecar_active() { return g_sidecar.active; }

void ws_sidecar_on_fn_entry(uint32_t pc) noexcept {
  WsSidecar& s = g_sidecar;
  if ((pc & ~1u) != s.settings.paint_block || s.calling) return;
  const uint32_t off = g_cpu.R[1] & 0x3FFu;
  const int32_t mx = int32_t(g_cpu.R[2]);
  const int32_t my = int32_t(g_cpu.R[3]);
  if (s.log_draws) {
    std::fprintf(stderr, "[ws-dm] off=%u col=%u row=%u mtx=%d mty=%d wtileTL=(%d,%d)\n", off, off & 31u, off >> 5,
                 mx, my, 2 * mx, 2 * my);
    std::fflush(stderr);
  }
  const struct {
    uint32_t d;
    int32_t dx, dy;
  } corners[4] = {{0, 0, 0}, {1, 1, 0}, {32, 0, 1}, {33, 1, 1}};
  // Owners are kept in tiles, two per block. With R1 = 0x21, R2 = 10 and R3 = 3, slots 33, 34, 65
  // and 66 get (20,6), (21,6), (20,7) and (21,7).
  for (const auto& c : corners)
    s.owner[(off + c.d) & 0x3FFu] = WsOwnerSlot{int16_t(2 * mx + c.dx), int16_t(2 * my + c.dy), true};
  ++s.draws;
}

// Runs the guest routine as a call from the host and returns false if it didn't finish. It
// overwrites registers without saving them and reads the scratch maps, so the caller must hold a
// RefreshRestore with the pointers already redirected.
bool ws_sidecar_call_draw(gba::GbaBus& bus, uint32_t map_pointer, int32_t mx, int32_t my, uint16_t entries[3][4]) {
  const WsSidecar& s = g_sidecar;
  g_cpu.cpsr |= kCpsrThumb;
  g_cpu.R[0] = map_pointer;
  // Map offset 0 places the block in the first slots of each scratch map, where the reads below
  // expect it.
  g_cpu.R[1] = 0;
  g_cpu.R[2] = uint32_t(mx);
  g_cpu.R[3] = uint32_t(my);
  g_cpu.R[14] = kWsReturnSentinel;
  runtime_call_push_return(kWsReturnSentinel);
  bool returned = true;
  try {
    runtime_dispatch(s.settings.paint_block | 1u);
  } catch (const RuntimeDispatchYield&) {
    returned = false;
  }
  // Pairs with the push above on both paths, so that a routine that yielded doesn't leave the
  // sentinel on the call stack.
  runtime_call_cancel_return(kWsReturnSentinel);
  // A routine that returned sits on the sentinel; anywhere else it yielded part-way.
  returned = returned && (g_cpu.R[15] & ~1u) == (kWsReturnSentinel & ~1u);
  for (int k = 0; k < 3; ++k) {
    const uint32_t base = kWsScratchMaps[k];
    // Byte offsets of the 2x2 block: 2 is the next entry and 0x40 the next row (32 entries of 2
    // bytes).
    const uint32_t offsets[4] = {0x00, 0x02, 0x40, 0x42};
    for (int e = 0; e < 4; ++e) entries[k][e] = ws_guest_read16(bus, base + offsets[e]);
  }
  return returned;
}

void ws_sidecar_refresh() {
  WsSidecar& s = g_sidecar;
  if (!s.armed || s.settings.map_header == 0) return;
  gba::GbaBus* const bus = runtime_active_bus();
  if (!bus) return;
  const WsSidecarSettings& st = s.settings;

  // Outside roaming mode the margins are pillarboxed; the state-valid flag keeps its value.
  if (st.state_rec != 0 && st.roam_loop != 0) {
    const uint32_t callback = ws_guest_read32(*bus, st.state_rec + 4);
    if ((callback & ~1u) != st.roam_loop) {
      gba::g_widescreen.pillarbox = 1;
      return;
    }
  }
  gba::g_widescreen.pillarbox = 0;
  if (st.cur_coords == 0) {
    s.state_valid = false;
    return;
  }
  // Coordinates are signed 16-bit values; without the cast, 0xFFFF would become 65535 instead of
  // -1.
  const int32_t x = int16_t(ws_guest_read16(*bus, st.cur_coords));
  const int32_t y = int16_t(ws_guest_read16(*bus, st.cur_coords + 2));
  const uint32_t map_pointer = ws_guest_read32(*bus, st.map_header);
  if (map_pointer == 0) {
    s.state_valid = false;
    return;
  }

  RefreshRestore restore(*bus, s);
  s.x0 = 2 * x - st.center_x;
  s.y0 = 2 * y - st.center_y;
  // A borrowed pointer, so the provider sees the scroll registers as they stand when a tile is
  // asked for; the bus has to outlive its use.
  s.io = bus->io.regs;
  s.state_valid = true;
  restore.redirect_pointers();
  restore.divert_clock();
  restore.save_scratch();

  // The shift turns tiles into blocks. With x0 = 13, mx0 is 6: the loop covers blocks 2 to 25 and
  // skips 6 to 20, leaving four on the left and five on the right. The 24 by 13 blocks fit in the
  // cache's 32 by 16, so blocks of one pass don't displace each other.
  const int32_t mx0 = s.x0 >> 1;
  const int32_t my0 = s.y0 >> 1;
  for (int32_t i = my0 - 1; i <= my0 + 11; ++i) {
    for (int32_t j = mx0 - 4; j <= mx0 + 19; ++j) {
      if (j >= mx0 && j < mx0 + 15) continue;  // the visible metatiles
      const int r = 2 * (i & 15);
      const int c = (2 * j) & 63;
      // A block already stored for this position needs no guest call, so a refresh with an unmoved
      // view costs little once the margins are filled.
      if (s.cache_valid[r][c] && s.cache_tag[r][c] == ws_cache_tag(2 * i, 2 * j)) continue;
      uint16_t entries[3][4];
      const bool returned = ws_sidecar_call_draw(*bus, map_pointer, j, i, entries);
      ++s.active_calls;
      if (!returned) return;  // what it left in the scratch maps is not a whole block
      store_block(s, i, j, entries);
    }
  }
}

void ws_sidecar_capture_tilemaps() {
  WsSidecar& s = g_sidecar;
  if (!s.armed) return;
  const gba::GbaBus* const bus = runtime_active_bus();
  if (!bus) return;
  uint32_t pointers[3];
  // Reads the same pointer words that the refresh redirects, so this must run while they hold the
  // game's own values, as they do again once ws_sidecar_refresh has returned.
  for (int k = 0; k < 3; ++k) pointers[k] = ws_guest_read32(*bus, s.settings.tilemap_ptrs + 4u * uint32_t(k));
  if (pointers[0] == 0) return;
  for (uint32_t slot = 0; slot < 1024; ++slot) {
    const WsOwnerSlot& o = s.owner[slot];
    if (!o.valid) continue;
    // World tile positions are wrapped to the cache size, so the 64 columns can hold twice the
    // width of the console's map.
    const int r = o.y & 31;
    const int c = o.x & 63;
    for (int k = 0; k < 3; ++k) s.cache[k][r][c] = ws_guest_read16(*bus, pointers[k] + 2 * slot);
    s.cache_valid[r][c] = true;
  }
  ++s.syncs;
}

int ws_sidecar_provide_tile(int layer, int x, int y, uint16_t* out) {
  WsSidecar& s = g_sidecar;
  ++s.provider_calls;
  // Layers 1 to 3 use cache planes 0 to 2; layer 0 has no plane and is refused.
  if (!s.armed || layer < 1 || layer > 3 || !out || !s.io || !s.state_valid) return 0;
  const int32_t hofs = ws_io16(s.io, 0x10 + 4u * uint32_t(layer));
  const int32_t vofs = ws_io16(s.io, 0x12 + 4u * uint32_t(layer));
  // The scroll register gives the column only modulo 32, so the loops shift it by 32 until it is
  // within 16 of x0. A start of 5 with x0 = 70 goes to 37, then 69.
  int32_t m = ((hofs >> 3) & 31) + s.settings.c2x;
  while (m - s.x0 > 16) m -= 32;
  while (s.x0 - m > 16) m += 32;
  int32_t o = ((vofs >> 3) & 31) + s.settings.c2y;
  while (o - s.y0 > 16) o -= 32;
  while (s.y0 - o > 16) o += 32;
  // x may be negative in the left margin. With hofs = 40, m = 69 and x = -8, the column is 4 - 5 +
  // 69 = 68, one tile left of the view's first.
  const int32_t column = floor_div8(x + hofs) - (hofs >> 3) + m;
  const int32_t row = floor_div8(y + vofs) - (vofs >> 3) + o;
  const int r = row & 31;
  const int c = column & 63;
  // The valid flag alone isn't enough: world columns 64 apart and rows 32 apart share a cell, and
  // the tag shows which one it holds.
  if (!s.cache_valid[r][c] || s.cache_tag[r][c] != ws_cache_tag(row, column)) return 0;
  *out = s.cache[layer - 1][r][c];
  ++s.provider_hits;
  return 1;
}

// Translates the provider's result for the renderer: a miss is reported as transparent, not as a
// request for some other source.
int ws_sidecar_tile_hook(int layer, int x, int y, uint16_t* out) {
  return ws_sidecar_provide_tile(layer, x, y, out) == 1 ? gba::kWidescreenTileSupplied
                                                         : gba::kWidescreenTileTransparent;
}

}  // namespace velmora
