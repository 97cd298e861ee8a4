// The finder's work list and the finishing passes: discovery depth first from the seeds,
// then drop, sort, clip, keep merge and labels.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <utility>

#include "recompiler/finder.h"
#include "recompiler/finder_image.h"
#include "recompiler/finder_seeds.h"

namespace armv4t {

namespace {

// Signed 64-bit arithmetic keeps the difference exact when code runs above its load address, where
// the result is negative.
int64_t displacement(const FoundFunction& f) {
  return static_cast<int64_t>(f.load_address) - static_cast<int64_t>(f.start);
}

// The remaining work list, front at the back of the vector: a batch inserted "at pos + 1"
// is pushed in reverse, so the next item taken is the batch's first.
struct Worklist {
  std::vector<FinderWorkItem> pending;
  size_t taken = 0;  // items already taken (pos)

  // Items already taken count too, so the brake measures the total ever queued, not the current
  // backlog. A list that stays short but never dries up still trips it.
  size_t size() const { return taken + pending.size(); }
  void insert_front(std::vector<FinderWorkItem>& batch) {
    // A batch A, B, C is pushed as C, B, A, so A is at the back and is taken next, ahead of older
    // items. This makes discovery depth first. The batch is left empty for reuse.
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) pending.push_back(std::move(*it));
    batch.clear();
  }
};

// Load address of a same-set target of f, following f's displacement when f was read from
// elsewhere than it runs.
uint32_t target_load_address(const EmitContext& ctx, const FoundFunction& f, uint32_t target) {
  if (f.load_address == f.start) return 0;
  // A function that runs at 0x03000000 and was read from 0x08010000 gives its target 0x03000020
  // the load address 0x08010020. A result of 0, here or above, leaves finder_scan to translate the
  // target through the copies.
  const uint32_t la = target - f.start + f.load_address;
  return finder_in_image(ctx, la) ? la : 0;
}

// New work items from the scan just made, in order: the record's targets, then the other-set
// and table targets, the literal-pool pointers and the pointer-table entries.
void collect_items(EmitContext& ctx, const FoundFunction* record, const FinderWorkItem& item, bool priority,
                   std::unordered_set<uint64_t>& seen, std::vector<FinderWorkItem>& out) {
  auto add = [&](const FinderSeed& s) {
    // A key is marked when it is queued, not when it is scanned, so an address reached from
    // several functions is queued once. ARM and Thumb code at one address have different keys and
    // can both be queued.
    if (!seen.insert(finder_key(s.pc, s.thumb)).second) return;
    out.push_back(FinderWorkItem{s, priority});
  };
  // The record is null when the scan appended nothing, but the pending lists are still drained
  // below so that nothing in them is credited to the next scan.
  if (record) {
    for (uint32_t t : record->targets) {
      FinderSeed s;
      s.pc = t;
      s.thumb = record->thumb;
      s.load_address = target_load_address(ctx, *record, t);
      s.strict = item.seed.strict;
      add(s);
    }
  }
  for (const FinderSeed& s : ctx.pending_targets) add(s);
  for (const FinderSeed& s : ctx.pending_literal_pointers) add(s);
  for (const FinderSeed& s : ctx.pending_pointer_entries) add(s);
  ctx.pending_targets.clear();
  ctx.pending_literal_pointers.clear();
  ctx.pending_pointer_entries.clear();
}

void discover(EmitContext& ctx, uint64_t max_functions) {
  // Counted before finder_scan_copy_prologues runs, so seeds appended by that call have an index
  // of g or more and start without priority.
  const size_t g = ctx.seeds.size();
  std::unordered_set<uint64_t> initial_keys;
  for (const FinderSeed& s : ctx.seeds) initial_keys.insert(finder_key(s.pc, s.thumb));
  finder_scan_copy_prologues(ctx);

  std::unordered_map<uint64_t, size_t> first_seed;
  std::unordered_set<uint64_t> seen;
  for (size_t i = 0; i < ctx.seeds.size(); ++i) {
    const uint64_t key = finder_key(ctx.seeds[i].pc, ctx.seeds[i].thumb);
    // emplace keeps the first seed of a key, so later duplicates take their details from it.
    // Marking seeds as seen also stops a scan from queueing them again as targets.
    first_seed.emplace(key, i);
    seen.insert(key);
  }

  Worklist work;
  std::vector<FinderWorkItem> batch;
  for (size_t i = 0; i < ctx.seeds.size(); ++i) batch.push_back(FinderWorkItem{ctx.seeds[i], i < g});
  work.insert_front(batch);
  // This must equal the number of priority items in the work list: it goes down as one is taken
  // and up for each one a batch adds. The loop would otherwise stop too early or run on past
  // max_functions.
  size_t pending_priority = g;

  // Reaching max_functions does not end the loop while priority items remain. Items without
  // priority that come up in between are taken and skipped by the test further down.
  while (!work.pending.empty() && (ctx.functions.size() < max_functions || pending_priority > 0)) {
    if (work.size() > ctx.worklist_brake) {
      char line[200];
      std::snprintf(line, sizeof line,
                    "[finder] WORKLIST BRAKE at %zu (pos=%zu functions=%zu) \xE2\x80\x94 halting; discovery is "
                    "not converging\n",
                    work.size(), work.taken, ctx.functions.size());
      finder_log(ctx, line);
      break;
    }
    FinderWorkItem item = std::move(work.pending.back());
    work.pending.pop_back();
    ++work.taken;
    if (item.priority && pending_priority > 0) --pending_priority;

    const uint64_t key = finder_key(item.seed.pc, item.seed.thumb);
    // An appended seed with the key of an initial seed is raised to priority here, and the targets
    // it leads to inherit that.
    const bool priority = item.priority || initial_keys.count(key) != 0;
    if (!priority && ctx.functions.size() >= max_functions) continue;

    const auto seed = first_seed.find(key);
    if (seed != first_seed.end()) {
      const FinderSeed& s = ctx.seeds[seed->second];
      // The first seed's name replaces the item's own, but its load address only fills a gap.
      if (!s.name.empty()) item.seed.name = s.name;
      if (item.seed.load_address == 0) item.seed.load_address = s.load_address;
    }

    const size_t before = ctx.functions.size();
    finder_scan(ctx, item.seed.pc, item.seed.thumb, item.seed.name, item.seed.load_address, item.seed.strict);
    // The pointer goes into the functions vector, so it may be used only until the next scan
    // appends a record. collect_items reads it before that can happen.
    const FoundFunction* record = ctx.functions.size() > before ? &ctx.functions.back() : nullptr;
    collect_items(ctx, record, item, priority, seen, batch);
    // Counting has to come before insert_front, which empties the batch.
    for (const FinderWorkItem& b : batch) {
      if (b.priority) ++pending_priority;
    }
    work.insert_front(batch);
  }
}

void drop_listed(EmitContext& ctx) {
  if (ctx.drop_set.empty()) return;
  // The match is on the start address alone, so ARM and Thumb functions there both go. Since this
  // runs before clip, a dropped function no longer cuts short the one before it.
  std::erase_if(ctx.functions, [&](const FoundFunction& f) { return ctx.drop_set.count(f.start) != 0; });
}

void sort_functions(EmitContext& ctx) {
  // clip, keep_merge and finder_covers all depend on this order of starts.
  std::stable_sort(ctx.functions.begin(), ctx.functions.end(), [](const FoundFunction& a, const FoundFunction& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.thumb < b.thumb;
  });
}

bool kept(const EmitContext& ctx, const FoundFunction& f) {
  return ctx.keep_set.count(finder_key(f.start, f.thumb)) != 0;
}

// Each function ends where the next function of its set and displacement begins (keep
// functions neither clip nor are clipped).
void clip(EmitContext& ctx) {
  const bool have_keep = !ctx.keep_set.empty();
  std::map<std::pair<uint8_t, int64_t>, uint32_t> next_start;
  // Going from the highest start down, next_start holds the nearest following start of each group.
  // If A spans 0x100 to 0x180 and B of the same group starts at 0x140, A ends at 0x140. The end is
  // only ever lowered, so a gap between functions stays a gap.
  for (size_t i = ctx.functions.size(); i-- > 0;) {
    FoundFunction& f = ctx.functions[i];
    const bool is_kept = kept(ctx, f);
    const std::pair<uint8_t, int64_t> group{f.thumb, displacement(f)};
    if (!is_kept) {
      const auto g = next_start.find(group);
      if (g != next_start.end() && f.start < g->second) f.end = std::min(f.end, g->second);
    }
    if (!have_keep || !is_kept) next_start[group] = f.start;
  }
}

// A keep function inside another becomes a label of the innermost container.
void keep_merge(EmitContext& ctx) {
  if (ctx.keep_set.empty()) return;
  std::vector<FoundFunction>& fs = ctx.functions;
  for (size_t k = 0; k < fs.size(); ++k) {
    if (!kept(ctx, fs[k])) continue;
    // Walking back from k meets the closest lower start first, which makes the first match the
    // innermost container. It can still span the keep function because clip did not cut it there.
    for (size_t c = k; c-- > 0;) {
      FoundFunction& container = fs[c];
      if (container.thumb != fs[k].thumb || displacement(container) != displacement(fs[k]) || kept(ctx, container))
        continue;
      if (container.start < fs[k].start && fs[k].start < container.end) {
        container.labels.push_back(fs[k].start);
        fs[k].merged = true;
        break;
      }
    }
  }
  for (FoundFunction& f : fs) std::sort(f.labels.begin(), f.labels.end());
  // Merged records are removed only after the loops, because erasing earlier would shift the
  // indices k and c.
  std::erase_if(fs, [](const FoundFunction& f) { return f.merged; });
}

void label_every_instruction(EmitContext& ctx) {
  if (!ctx.label_every_instruction) return;
  for (FoundFunction& f : ctx.functions) {
    const uint64_t size = f.thumb ? 2 : 4;
    // The start itself gets no label: an ARM function from 0x100 to 0x10C gets 0x104 and 0x108.
    // The 64-bit counter cannot wrap near the top of the address space, and labels already set by
    // keep_merge are made unique below.
    for (uint64_t a = static_cast<uint64_t>(f.start) + size; a < f.end; a += size)
      f.labels.push_back(static_cast<uint32_t>(a));
    std::sort(f.labels.begin(), f.labels.end());
    f.labels.erase(std::unique(f.labels.begin(), f.labels.end()), f.labels.end());
  }
}

void reindex(EmitContext& ctx) {
  // Dropping, sorting and merging have moved records, so the positions stored during the scans no
  // longer hold.
  ctx.function_index.clear();
  for (size_t i = 0; i < ctx.functions.size(); ++i)
    ctx.function_index[finder_key(ctx.functions[i].start, ctx.functions[i].thumb)] = i;
}

}  // namespace

bool finder_covers(const EmitContext& ctx, uint32_t pc, uint8_t thumb) {
  const auto& fs = ctx.functions;
  // The search finds the first function that starts after pc, then steps back. It can't stop at
  // the first miss, as a nearer function may belong to the other set or end before pc while an
  // earlier one with another displacement reaches over it. This needs the sorted list that
  // finder_run leaves.
  auto it = std::upper_bound(fs.begin(), fs.end(), pc, [](uint32_t a, const FoundFunction& f) { return a < f.start; });
  while (it != fs.begin()) {
    --it;
    if (it->thumb == (thumb ? 1 : 0) && pc < it->end) return true;
  }
  return false;
}

void finder_run(EmitContext& ctx, uint64_t max_functions) {
  // The order matters: clip needs sorted starts, keep_merge needs clipped ends, the instruction
  // labels need the final extents, and the index needs the final positions.
  discover(ctx, max_functions);
  drop_listed(ctx);
  sort_functions(ctx);
  clip(ctx);
  keep_merge(ctx);
  label_every_instruction(ctx);
  reindex(ctx);
}

}  // namespace armv4t
