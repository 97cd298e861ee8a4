/*
 * Watches the guest's block-drawing routine and reports which map block each slot of the 32x32
 * background map holds. Once armed, the function-entry hook reads the draw's arguments from the
 * CPU registers and marks four slots in the owner grid. The report combines that grid with the
 * scroll registers and walks one row of tiles across the widened view, comparing each slot's owner
 * with the block expected there. Arming, hook and report share a single static state.
 */
#include "diagnostics/widescreen_probe.h"

#include <cstdio>

#include "common/env.h"
#include "common/text.h"
#include "diagnostics/exit_reports.h"
#include "diagnostics/widescreen_guest_memory.h"
#include "gba/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/generated_code.h"

namespace velmora {

namespace {

WsProbe g_probe;

// Rounds towards minus infinity, where plain division would round towards zero: -3 gives -2, and
// -1 gives -1 rather than 0. Without it the blocks left of map column 0 would be off by one.
int floor_div2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Map columns (over all rows) whose valid slots disagree on x, and map rows on y.
void count_incoherence(const WsProbe& p, int* valid, int* columns, int* rows) {
  *valid = *columns = *rows = 0;
  for (int i = 0; i < 1024; ++i) *valid += p.owner[i].valid ? 1 : 0;
  // One pass checks both directions: line is the column for in_column and the row for in_row,
  // while k runs along it.
  for (int line = 0; line < 32; ++line) {
    bool column_seen = false, column_bad = false, row_seen = false, row_bad = false;
    int16_t column_x = 0, row_y = 0;
    for (int k = 0; k < 32; ++k) {
      const WsProbeSlot& in_column = p.owner[k * 32 + line];
      if (in_column.valid) {
        // Comparing with the previous valid slot is enough: if two slots of the line differ, some
        // neighbouring pair of valid slots differs too. Slots not yet drawn are stepped over.
        if (column_seen && in_column.x != column_x) column_bad = true;
        column_seen = true;
        column_x = in_column.x;
      }
      const WsProbeSlot& in_row = p.owner[line * 32 + k];
      if (in_row.valid) {
        if (row_seen && in_row.y != row_y) row_bad = true;
        row_seen = true;
        row_y = in_row.y;
      }
    }
    *columns += column_bad ? 1 : 0;
    *rows += row_bad ? 1 : 0;
  }
}

}  // namespace

const WsProbe& ws_probe_state() { return g_probe; }

void ws_probe_reset() {
  // Clears the hook only if it is still this probe's, so another tool's hook survives the reset.
  if (g_runtime_fn_entry_hook == ws_probe_on_fn_entry) g_runtime_fn_entry_hook = nullptr;
  g_probe = WsProbe{};
}

void ws_probe_arm_from_env() {
  WsProbe& p = g_probe;
  if (p.armed) return;
  const uint32_t paint_block = common::env_u32_base0_or("VELMORA_WS_PROBE_PAINTBLOCK", 0);
  if (paint_block == 0) return;
  // Bit 0 marks Thumb code in an address and isn't part of the location. It is dropped here and
  // again from pc in the hook, so both forms compare equal.
  p.paint_block = paint_block & ~1u;
  p.panview = common::env_u32_base0_or("VELMORA_WS_PROBE_PANVIEW", 0);
  p.state_rec = common::env_u32_base0_or("VELMORA_WS_PROBE_STATEREC", 0);
  p.roam_loop = common::env_u32_base0_or("VELMORA_WS_PROBE_ROAMLOOP", 0) & ~1u;
  for (WsProbeSlot& slot : p.owner) slot = WsProbeSlot{};
  g_runtime_fn_entry_hook = ws_probe_on_fn_entry;
  p.armed = true;
  std::fprintf(stderr, "[ws-probe] armed: PaintBlockAt=0x%08X panview=0x%08X staterec=0x%08X roamloop=0x%08X\n",
               p.paint_block, p.panview, p.state_rec, p.roam_loop);
  std::fflush(stderr);
}

bool ws_probe_armed() { return g_probe.armed; }

void ws_probe_on_fn_entry(uint32_t pc) noexcept {
  WsProbe& p = g_probe;
  // The hook runs for other guest functions too, so they leave at this first comparison.
  if ((pc & ~1u) != p.paint_block) return;
  const uint32_t r1 = g_cpu.R[1];
  const WsProbeSlot block{int16_t(g_cpu.R[2]), int16_t(g_cpu.R[3]), true};
  // A block covers 2x2 slots: +1 is the slot to the right and +32 the row below. The mask keeps
  // the index inside the grid: from 0x3FF the four slots are 1023, 0, 31 and 32.
  for (uint32_t d : {0u, 1u, 32u, 33u}) p.owner[(r1 + d) & 0x3FFu] = block;
  ++p.draws;
}

bool ws_probe_dump_report(const std::string& path, int extra_pixels) {
  const WsProbe& p = g_probe;
  if (!p.armed || path.empty()) return false;
  const gba::GbaBus* const bus = runtime_active_bus();
  if (!bus) return false;
  const uint8_t* io = bus->io.regs;

  std::string out = "# widescreen tilemap-provenance report\n";
  common::appendf(out, "PaintBlockAt=0x%08X  draws_recorded=%llu  extra_px=%d\n", p.paint_block,
      static_cast<unsigned long long>(p.draws), extra_pixels);
  const uint16_t dispcnt = ws_io16(io, 0);
  common::appendf(out, "DISPCNT=0x%04X  mode=%u\n", dispcnt, unsigned(dispcnt & 7));
  for (uint32_t n = 0; n < 4; ++n) {
    const unsigned h = ws_io16(io, 0x10 + 4 * n), v = ws_io16(io, 0x12 + 4 * n);
    common::appendf(out, "BG%u HOFS=%u VOFS=%u (tilecol=%u tilerow=%u)\n", n, h, v, (h >> 3) & 31, (v >> 3) & 31);
  }
  if (p.state_rec != 0) {
    const uint32_t hook = ws_iwram_read32(*bus, p.state_rec + 4);
    // YES needs a configured callback that matches the one read, ignoring bit 0; without that
    // setting the answer stays "no/unknown".
    common::appendf(out, "gStateRec.stepHook=0x%08X  roaming=%s\n", hook,
        p.roam_loop != 0 && p.roam_loop == (hook & ~1u) ? "YES" : "no/unknown");
  }
  if (p.panview != 0) {
    common::appendf(out, "gPanView @0x%08X:", p.panview);
    for (uint32_t w = 0; w < 12; ++w) common::appendf(out, " %04X", ws_iwram_read16(*bus, p.panview + 2 * w));
    out += "\n";
  }

  int valid = 0, bad_columns = 0, bad_rows = 0;
  count_incoherence(p, &valid, &bad_columns, &bad_rows);
  out += "\n# owner-grid coherence (valid slots only)\n";
  common::appendf(out, "valid_slots=%d/1024  incoherent_cols=%d  incoherent_rows=%d\n", valid, bad_columns, bad_rows);

  // 0x14 and 0x16 are the scroll registers of BG1, the layer this part examines. Scroll is in
  // pixels and the map repeats after 32 tiles, so a scroll of 300 gives 300 >> 3 = 37, which wraps
  // to column 5.
  const unsigned tilecol = (ws_io16(io, 0x14) >> 3) & 31;
  const unsigned tilerow = (ws_io16(io, 0x16) >> 3) & 31;
  const WsProbeSlot& reference = p.owner[tilerow * 32 + tilecol];
  // The block in the view's top-left slot anchors the expected values; if that slot was never
  // drawn, they count from 0.
  const int ref_x = reference.valid ? reference.x : 0;
  // Rounds up to whole tiles, so 36 extra pixels give 43 / 8 = 5 tiles on each side.
  const int e = (extra_pixels + 7) / 8;
  common::appendf(out, "\n# expanded-span alias map: BG%d, base_col=%u base_row=%u ref_world_x=%d extra_tiles=%d\n", 1, tilecol,
      tilerow, ref_x, e);
  out += "# o  tmap_col  owner(wx,wy)  expected_wx  status\n";

  bool listed[32] = {};
  int green = 0, alias = 0, wrong = 0, untracked = 0;
  int central_green = 0, central_other = 0, margins = 0, margin_seam = 0;
  for (int o = -e; o <= 29 + e; ++o) {
    const int a = int(tilecol) + o;
    // Masking the unsigned value wraps negative columns as the map does: -3 becomes 29.
    const unsigned column = unsigned(a) & 31;
    const WsProbeSlot& slot = p.owner[tilerow * 32 + column];
    // Two tile columns make one block, so the expected x moves by one for every two tiles. With
    // tilecol = 5 and o = -7, a is -2, and the result is ref_x + (-1) - 2 = ref_x - 3.
    const int expected = ref_x + floor_div2(a) - floor_div2(int(tilecol));
    const char* status;
    // The branches exclude one another, so a tile enters exactly one of the four counts and
    // together they add up to the printed span. Validity comes first because an undrawn slot's x
    // means nothing.
    if (!slot.valid) {
      status = "MAGENTA(untracked)";
      ++untracked;
    } else if (listed[column]) {
      status = "YELLOW(alias)";
      ++alias;
    } else if (slot.x == expected) {
      status = "green(ok)";
      ++green;
    } else {
      status = "RED(wrong-owner)";
      ++wrong;
    }
    listed[column] = true;
    // Relies on the status text: of the four strings only "green(ok)" starts with a lower-case g,
    // so renaming one can change the totals.
    const bool is_green = slot.valid && status[0] == 'g';
    const bool margin = o < 0 || o > 29;
    if (margin) {
      ++margins;
      margin_seam += is_green ? 0 : 1;
    } else {
      (is_green ? central_green : central_other) += 1;
    }
    common::appendf(out, "%4d  %7u   (%d,%d)  %d  %s%s\n", o, column, slot.valid ? slot.x : 0, slot.valid ? slot.y : 0, expected,
        status, margin ? "  <margin>" : "");
  }
  common::appendf(out, "\nSUMMARY: span=%d tiles  green=%d  alias=%d  wrong=%d  untracked=%d\n", 2 * e + 30, green, alias, wrong,
      untracked);
  common::appendf(out, "  central(30 tiles): correct=%d incorrect=%d   margins(%d tiles): seam(alias|wrong|untracked)=%d\n",
      central_green, central_other, margins, margin_seam);
  // The conclusion holds only when the counts show it: a faithful centre and a seam at every
  // margin tile.
  if (central_other == 0 && margins > 0 && margin_seam == margins) {
    out += "  central correct + margin seam confirms: the central 240px view is\n";
    out += "  faithful, but every margin tile is alias/wrong/untracked \xE2\x80\x94 the 256px\n";
    common::appendf(out, "  ring cannot supply a %d-px span. Step C extended-tilemap injection is\n", 240 + 2 * extra_pixels);
    out += "  required (camera panning alone cannot fix it: text BGs wrap mod 256).\n";
  } else {
    out += "  no conclusion: the counts do not show a faithful centre with a seam at every margin tile.\n";
  }

  if (!diag_write_report_file(path, reinterpret_cast<const uint8_t*>(out.data()), out.size())) return false;
  std::fprintf(stderr, "[ws-probe] wrote %s (draws=%llu alias=%d)\n", path.c_str(),
               static_cast<unsigned long long>(p.draws), alias);
  std::fflush(stderr);
  return true;
}

}  // namespace velmora
