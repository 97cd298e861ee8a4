// The widescreen sidecar: fills the side margins of a widened view for one guest engine
// whose background maps are 32 tiles wide. It learns which world tile each map slot holds by
// watching the engine's metatile draw routine (through the runtime's function-entry hook),
// calls that routine itself once per frame for the blocks just outside the view, redirected
// into scratch video memory, and answers the picture unit's margin tile requests from a tile
// cache indexed by world tile. Every guest address comes from the environment; nothing here
// knows a particular game. It must never leave the guest changed: the CPU state, the
// engine's tile-map pointers, the scratch video memory and the clock's divert switch are put
// back after its own calls, on every way out.
#pragma once

#include <cstdint>
#include <string>

namespace gba {
class GbaBus;
}

namespace velmora {

inline constexpr uint32_t kWsScratchMaps[3] = {0x0600C000u, 0x0600C800u, 0x0600D000u};
inline constexpr uint32_t kWsReturnSentinel = 0xF0000001u;
inline constexpr int kWsCacheRows = 32;
inline constexpr int kWsCacheColumns = 64;
inline constexpr uint32_t kWsEmptyTag = 0xFFFFFFFFu;

// The cache tag of a world tile: (row << 16) | (column & 0xFFFF), as 32 bits.
inline uint32_t ws_cache_tag(int32_t world_row, int32_t world_column) {
  return uint32_t(world_row) << 16 | (uint32_t(world_column) & 0xFFFFu);
}

struct WsOwnerSlot {
  int16_t x = 0;  // world tile
  int16_t y = 0;
  bool valid = false;
};

struct WsSidecarSettings {
  uint32_t paint_block = 0;    // the metatile draw routine, bit 0 clear
  uint32_t tilemap_ptrs = 0;   // table of three 32-bit tile-map buffer pointers
  uint32_t map_header = 0;     // 32-bit pointer to the current map layout
  uint32_t state_rec = 0;      // main-state record; its word at +4 is the frame callback
  uint32_t roam_loop = 0;      // the roaming-mode frame callback, bit 0 clear
  uint32_t cur_coords = 0;     // camera: i16 x at +0, i16 y at +2, in metatiles
  int32_t center_x = 14;
  int32_t center_y = 9;
  int32_t c2x = 12;
  int32_t c2y = 14;
};

struct WsSidecar {
  bool arm_tried = false;  // arming is tried once: a "NOT armed" line is not repeated
  bool armed = false;
  bool active = false;
  bool log_draws = false;
  WsSidecarSettings settings;
  WsOwnerSlot owner[1024];  // slot = map row * 32 + map column
  uint16_t cache[3][kWsCacheRows][kWsCacheColumns] = {};
  bool cache_valid[kWsCacheRows][kWsCacheColumns] = {};
  uint32_t cache_tag[kWsCacheRows][kWsCacheColumns] = {};  // (world row << 16) | (world column & 0xFFFF)
  int32_t x0 = 0;  // camera origin in tiles
  int32_t y0 = 0;
  const uint8_t* io = nullptr;  // the console's I/O register bytes
  bool state_valid = false;
  bool calling = false;
  uint64_t draws = 0;
  uint64_t syncs = 0;
  uint64_t active_calls = 0;
  uint64_t provider_calls = 0;
  uint64_t provider_hits = 0;
};

// The one sidecar of the process (read-only view for reports and tests).
const WsSidecar& ws_sidecar_state();
// Back to unarmed with everything cleared (tests; a session arms at most once).
void ws_sidecar_reset();

// Arms from the environment (VELMORA_WS_SIDECAR and the VELMORA_WS_SC_* settings) on the
// first call with the switch on; later calls do nothing. Missing required addresses print
// the "NOT armed" line.
void ws_sidecar_arm_from_env();
bool ws_sidecar_armed();
bool ws_sidecar_active();

// Per frame: the active update (native draws into the cache, pillarbox outside roaming mode)
// and the passive one (the engine's own buffers copied by owner grid).
void ws_sidecar_refresh();
void ws_sidecar_capture_tilemaps();

// The runtime's function-entry hook.
void ws_sidecar_on_fn_entry(uint32_t pc) noexcept;
// The picture unit's margin tile provider: 1 with the entry in *out, else 0.
int ws_sidecar_tile_hook(int layer, int x, int y, uint16_t* out);
int ws_sidecar_provide_tile(int layer, int x, int y, uint16_t* out);

// One native call of the draw routine for metatile (mx, my) of the map layout; the entries
// it wrote at slot 0 of each scratch map, per layer: top-left, top-right, bottom-left,
// bottom-right. False when the routine did not return (it yielded first).
bool ws_sidecar_call_draw(gba::GbaBus& bus, uint32_t map_pointer, int32_t mx, int32_t my,
                          uint16_t entries[3][4]);

// The verify report; false, writing nothing, when unarmed, without a path or a console, or
// when the file cannot be written.
bool ws_sidecar_dump_report(const std::string& path, int extra_pixels);

}  // namespace velmora
