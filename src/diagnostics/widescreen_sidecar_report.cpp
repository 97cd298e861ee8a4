// The sidecar's verify report: counters, the background registers, where the world origin
// of BG1 lies by the owner grid, and for one screen row the world tiles a widened view
// would show and whether the cache holds them. A claim of "no alias" is written only when
// every tile of the span was found in the cache under the tag of exactly that world tile.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/env.h"
#include "common/text.h"
#include "diagnostics/exit_reports.h"
#include "diagnostics/widescreen_guest_memory.h"
#include "diagnostics/widescreen_sidecar.h"
#include "gba/bus.h"
#include "gba/widescreen.h"
#include "runtime/dispatch.h"

namespace velmora {

namespace {

void write_registers(std::string& out, const uint8_t* io) {
  const uint16_t dispcnt = ws_io16(io, 0);
  common::appendf(out, "DISPCNT=0x%04X mode=%d\n", dispcnt, dispcnt & 7);
  static const char* kSizes[4] = {"256x256", "512x256", "256x512", "512x512"};
  for (int n = 0; n < 4; ++n) {
    const uint16_t cnt = ws_io16(io, 0x08 + 2u * uint32_t(n));
    const int char_base = (cnt >> 2) & 3;
    const int screen_base = (cnt >> 8) & 31;
    common::appendf(out, "BG%dCNT=0x%04X prio=%d charBase=%d(0x%05X) scrBase=%d(0x%05X) size=%d(%s)\n", n, cnt, cnt & 3,
        char_base, char_base * 0x4000, screen_base, screen_base * 0x800, cnt >> 14, kSizes[cnt >> 14]);
  }
}

int cache_filled(const WsSidecar& s) {
  int n = 0;
  for (const auto& row : s.cache_valid)
    for (bool v : row) n += v ? 1 : 0;
  return n;
}

// The owner slot nearest BG1's scroll position, and the world origin it implies.
struct OriginScan {
  int owned = 0;      // valid owner slots
  bool found = false;
  int x = 0, y = 0;   // world tile at the view's top-left
};

OriginScan scan_origin(const WsSidecar& s, int hofs, int vofs) {
  OriginScan scan;
  int best_distance = 1 << 30;
  for (int j = 0; j < 32; ++j) {
    for (int i = 0; i < 32; ++i) {
      const WsOwnerSlot& o = s.owner[j * 32 + i];
      if (!o.valid) continue;
      ++scan.owned;
      const int m = (((hofs >> 3) - i + 16) & 31) - 16;
      const int k = (((vofs >> 3) - j + 16) & 31) - 16;
      const int distance = std::abs(m) + std::abs(k);
      if (distance < best_distance) {
        best_distance = distance;
        scan.found = true;
        scan.x = o.x + m;
        scan.y = o.y + k;
      }
    }
  }
  return scan;
}

void write_centre_sample(std::string& out, const WsSidecar& s, const OriginScan& scan, int hofs, int vofs) {
  const int rc = ((hofs >> 3) + 15) & 31;
  const int rr = ((vofs >> 3) + 10) & 31;
  const WsOwnerSlot& centre = s.owner[rr * 32 + rc];
  common::appendf(out, "owner_slots=%d/%d  center_slot(rc=%d,rr=%d) owned=%s ref_world=(%d,%d)\n", scan.owned, 1024,
                  rc, rr, centre.valid ? "YES" : "NO", centre.x, centre.y);
  if (!centre.valid) {
    out += "world_origin(center-sample)=FALLBACK-TO-ANCHOR\n";
    return;
  }
  const int cx = centre.x - 15, cy = centre.y - 10;
  common::appendf(out, "world_origin(center-sample)=(%d,%d)%s\n", cx, cy,
                  cx == scan.x && cy == scan.y ? "  == scan" : "  != scan (ORIGIN MISMATCH)");
}

struct SpanCounts {
  int span = 0;
  int resolved = 0;  // columns the cache holds an entry for
  int verified = 0;  // ... under the tag of exactly that world tile
  int aliased = 0;   // ... under the tag of another world tile
};

// One screen row of the widened view, tile by tile, and what the cache holds for it.
SpanCounts write_span(std::string& out, const WsSidecar& s, const OriginScan& scan, int extra_pixels) {
  common::appendf(out, "# expanded-span resolution at screen_y=%d (o = output tile col; central 0..29, margins "
                       "outside)\n", 80);
  out += "# o  world_tile(x,y)  cached  entry\n";
  const int e = (extra_pixels + 7) / 8;
  const int wy = scan.y + 10;
  SpanCounts n;
  n.span = 2 * e + 30;
  for (int o = -e; o <= 29 + e; ++o) {
    const int wx = scan.x + o;
    const int r = wy & 31, c = wx & 63;
    const bool cached = s.cache_valid[r][c];
    if (cached) {
      ++n.resolved;
      const uint32_t tag = s.cache_tag[r][c];
      if (tag == ws_cache_tag(wy, wx)) ++n.verified;
      else if (tag != kWsEmptyTag) ++n.aliased;
    }
    common::appendf(out, "%4d  (%d,%d)  %s  0x%04X%s\n", o, wx, wy, cached ? "YES" : "no",
                    cached ? s.cache[0][r][c] : 0, o < 0 || o > 29 ? "  <margin>" : "");
  }
  return n;
}

// The world columns of the span are consecutive by construction; what can show an alias is
// the tag each cache slot was filled under, so the claim rests on the tags.
void write_summary(std::string& out, const SpanCounts& n) {
  const bool all_verified = n.verified == n.span;
  const char* verdict = all_verified ? "YES" : n.aliased > 0 ? "NO" : "UNVERIFIED";
  common::appendf(out, "\nSUMMARY: span=%d  resolved_from_cache=%d  world_tiles_consecutive(no-alias)=%s", n.span,
                  n.resolved, verdict);
  if (!all_verified) common::appendf(out, "  (tag_verified=%d/%d)", n.verified, n.span);
  out += "\n";
  if (all_verified)
    out += "  resolved==span AND consecutive == sidecar supplies the TRUE extended world (Step B seam eliminated).\n";
}

bool write_file(const std::string& path, const std::string& text) {
  return diag_write_report_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

bool ws_sidecar_dump_report(const std::string& path, int extra_pixels) {
  if (!ws_sidecar_armed() || path.empty()) return false;
  gba::GbaBus* const bus = runtime_active_bus();
  if (!bus) return false;
  if (common::env_on("VELMORA_WS_SC_ACTIVE")) ws_sidecar_refresh();
  const WsSidecar& s = ws_sidecar_state();
  const uint8_t* io = bus->io.regs;
  const int filled = cache_filled(s);

  std::string out = "# widescreen sidecar verify report\n";
  common::appendf(out, "draws=%llu syncs=%llu active_calls=%llu cache_filled=%d/%d extra_px=%d\n",
                  static_cast<unsigned long long>(s.draws), static_cast<unsigned long long>(s.syncs),
                  static_cast<unsigned long long>(s.active_calls), filled, kWsCacheRows * kWsCacheColumns,
                  extra_pixels);
  common::appendf(out, "provider_calls=%llu provider_hits=%llu pillarbox=%d\n",
                  static_cast<unsigned long long>(s.provider_calls),
                  static_cast<unsigned long long>(s.provider_hits), gba::g_widescreen.pillarbox);
  write_registers(out, io);

  const int hofs = ws_io16(io, 0x14);
  const int vofs = ws_io16(io, 0x16);
  const OriginScan scan = scan_origin(s, hofs, vofs);
  if (!scan.found) {
    out += "central slot not owned yet (no field draw seen)\n";
    return write_file(path, out);
  }
  common::appendf(out, "BG1 hofs=%d vofs=%d  world_origin(scan)=(%d,%d)\n", hofs, vofs, scan.x, scan.y);
  write_centre_sample(out, s, scan, hofs, vofs);
  const SpanCounts n = write_span(out, s, scan, extra_pixels);
  write_summary(out, n);
  if (!write_file(path, out)) return false;
  std::fprintf(stderr, "[ws-sidecar] wrote %s (cache_filled=%d resolved=%d/%d)\n", path.c_str(), filled, n.resolved,
               n.span);
  std::fflush(stderr);
  return true;
}

}  // namespace velmora
