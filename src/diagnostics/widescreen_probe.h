// The widescreen tilemap-provenance probe: an observer only. It records, for every slot of
// the guest engine's 32x32 background map, which map block the engine's metatile draw
// routine last drew there (through the runtime's function-entry hook), and at the end of the
// session reports whether the margins of a widened view could come from the console's own
// wrapping map. Armed by VELMORA_WS_PROBE_PAINTBLOCK; costs nothing otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct WsProbeSlot {
  int16_t x = 0;  // map-block coordinates (R2, R3 of the draw call)
  int16_t y = 0;
  bool valid = false;
};

struct WsProbe {
  bool armed = false;
  uint32_t paint_block = 0;  // bit 0 clear
  uint32_t panview = 0;      // field-camera record: twelve 16-bit words reported
  uint32_t state_rec = 0;    // main-state record: the frame callback at +4 reported
  uint32_t roam_loop = 0;    // roaming-mode frame callback, bit 0 clear
  WsProbeSlot owner[1024];   // slot = map row * 32 + map column
  uint64_t draws = 0;
};

const WsProbe& ws_probe_state();
void ws_probe_reset();  // tests: back to unarmed

// Arms once when VELMORA_WS_PROBE_PAINTBLOCK holds a number other than 0, installing the
// function-entry hook (whatever was there).
void ws_probe_arm_from_env();
bool ws_probe_armed();
void ws_probe_on_fn_entry(uint32_t pc) noexcept;

// The report; false, writing nothing, when unarmed, without a path or a console, or when
// the file cannot be written.
bool ws_probe_dump_report(const std::string& path, int extra_pixels);

}  // namespace velmora
