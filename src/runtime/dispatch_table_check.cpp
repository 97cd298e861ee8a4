/*
 * Checks a table in three passes and returns at the first fault. The first pass judges rows on
 * their own and records the plain row of each function; the second uses that record to check
 * resume rows and ordering; the third groups resume rows by function and looks for gaps. The order
 * matters, because the later passes look up plain rows without testing for a missing one again.
 * The pointer overload converts its rows and calls the same check, and the set check runs it on
 * both tables before comparing their functions.
 */
#include "runtime/dispatch_table_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace velmora {

namespace {

bool is_thumb_row(uint32_t flags) { return (flags & DISPATCH_FLAG_THUMB) != 0; }
bool is_resume_row(uint32_t flags) { return (flags & DISPATCH_FLAG_RESUME) != 0; }

std::string fault(const char* rule, size_t index, uint32_t pc) {
  char text[200];
  std::snprintf(text, sizeof text, "dispatch table row %zu (guest 0x%08X): %s", index, pc, rule);
  return text;
}

// Where a function begins and in which instruction set, keyed by its host identity; resume rows
// are measured against it.
struct PlainRow {
  uint32_t entry;
  bool thumb;
};

}  // namespace

std::string dispatch_table_check(const std::vector<DispatchRowView>& rows, DispatchTableKind kind) {
  const bool bios = kind == DispatchTableKind::kBios;
  // Row format and region, and each function's one plain row.
  std::unordered_map<uint64_t, PlainRow> plain;
  for (size_t i = 0; i < rows.size(); ++i) {
    const DispatchRowView& r = rows[i];
    if (r.flags != 0x000 && r.flags != 0x001 && r.flags != 0x100 && r.flags != 0x101)
      return fault("flags other than 0x000, 0x001, 0x100 and 0x101", i, r.guest_pc);
    // Thumb needs bit 0 clear, ARM bits 0 and 1: 0x08000102 is accepted for a Thumb row but
    // refused for an ARM row.
    if (r.guest_pc & (is_thumb_row(r.flags) ? 1u : 3u))
      return fault("guest address not aligned to its instruction set", i, r.guest_pc);
    if (bios ? r.guest_pc >= 0x4000u : r.guest_pc < 0x4000u)
      return fault(bios ? "BIOS row at or above 0x4000" : "game row below 0x4000", i, r.guest_pc);
    if (is_resume_row(r.flags) && !bios) return fault("resume row in the game table", i, r.guest_pc);
    if (is_resume_row(r.flags) && r.guest_pc == 0) return fault("resume row at address 0", i, r.guest_pc);
    // emplace keeps the existing entry and reports false for a known function, which is how a
    // second plain row shows up. Resume rows short-circuit before it and never enter the map.
    if (!is_resume_row(r.flags) && !plain.emplace(r.fn, PlainRow{r.guest_pc, is_thumb_row(r.flags)}).second)
      return fault("second plain row of one function", i, r.guest_pc);
  }
  // Order: address, then flags, then the guest entry of the row's function.
  std::set<uint32_t> addresses;
  for (size_t i = 0; i < rows.size(); ++i) {
    const DispatchRowView& r = rows[i];
    const auto own = plain.find(r.fn);
    // Also protects the dereferences below: the sort key looks up both this row's function and the
    // previous row's, which passed here one iteration earlier.
    if (own == plain.end()) return fault("resume row of a function without a plain row", i, r.guest_pc);
    if (is_resume_row(r.flags)) {
      if (own->second.thumb != is_thumb_row(r.flags))
        return fault("resume row in the other instruction set than its function", i, r.guest_pc);
      if (r.guest_pc <= own->second.entry) return fault("resume row at or before its function's entry", i, r.guest_pc);
    }
    // The set catches a repeat even when the two rows are not neighbours. BIOS tables may repeat
    // an address, for instance as the entry of one function and a resume point inside another.
    if (!bios && !addresses.insert(r.guest_pc).second) return fault("game table holds an address twice", i, r.guest_pc);
    if (i == 0) continue;
    const DispatchRowView& q = rows[i - 1];
    const auto key = [&](const DispatchRowView& x) {
      return std::make_tuple(x.guest_pc, x.flags, plain.find(x.fn)->second.entry);
    };
    // Strictly ascending, so equal keys fail too. At one address a plain ARM row (flags 0x000)
    // must precede an ARM resume row (0x100).
    if (!(key(q) < key(r))) return fault("rows out of order (address, flags, function entry)", i, r.guest_pc);
  }
  // Resume rows: each function's run every instruction from its entry to its extent end.
  std::map<uint64_t, std::vector<uint32_t>> resumes;
  for (const DispatchRowView& r : rows)
    if (is_resume_row(r.flags)) resumes[r.fn].push_back(r.guest_pc);
  for (auto& [fn, pcs] : resumes) {
    // at() cannot throw here, since the second pass has already refused resume rows whose function
    // has no plain row.
    const PlainRow& own = plain.at(fn);
    const uint32_t step = own.thumb ? 2u : 4u;
    std::sort(pcs.begin(), pcs.end());
    for (size_t k = 0; k < pcs.size(); ++k) {
      // For a Thumb function entered at 0x100, the sorted list must run 0x102, 0x104 and so on;
      // with 0x102, 0x106 the message names 0x104.
      if (pcs[k] != own.entry + step * uint32_t(k + 1)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "dispatch table: the resume rows of the function at 0x%08X skip 0x%08X (each instruction after "
                      "the entry needs one)",
                      own.entry, own.entry + step * uint32_t(k + 1));
        return text;
      }
    }
  }
  return {};
}

std::string dispatch_table_check(const DispatchEntry* rows, uint32_t count, DispatchTableKind kind) {
  std::vector<DispatchRowView> view;
  view.reserve(count);
  // The pointer becomes an integer that is only compared for equality and used as a map key; it is
  // never called.
  for (uint32_t i = 0; i < count; ++i)
    view.push_back({rows[i].guest_pc, rows[i].flags, reinterpret_cast<uint64_t>(rows[i].host_fn)});
  return dispatch_table_check(view, kind);
}

std::string dispatch_tables_check(const DispatchTableSet& set) {
  std::string fault_text = dispatch_table_check(set.game, set.game_count, DispatchTableKind::kGame);
  if (!fault_text.empty()) return "game " + fault_text;
  fault_text = dispatch_table_check(set.bios, set.bios_count, DispatchTableKind::kBios);
  if (!fault_text.empty()) return "BIOS " + fault_text;
  // Extends the one-plain-row rule across the set, as each table was checked alone above.
  std::set<GuestHostFn> game_fns;
  for (uint32_t i = 0; i < set.game_count; ++i) game_fns.insert(set.game[i].host_fn);
  for (uint32_t i = 0; i < set.bios_count; ++i) {
    if (game_fns.count(set.bios[i].host_fn)) {
      char text[120];
      std::snprintf(text, sizeof text, "dispatch tables: the host function of BIOS row %u is also in the game table", i);
      return text;
    }
  }
  return {};
}

}  // namespace velmora
