#include "recompiler/self_heal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/digest.h"
#include "common/env.h"
#include "gba/bios_image.h"
#include "gba/bus.h"
#include "platform/child_process.h"
#include "platform/private_files.h"
#include "platform/program_lookup.h"
#include "recompiler/heal_failure.h"
#include "recompiler/overlay_build.h"
#include "recompiler/overlay_cache.h"
#include "recompiler/overlay_callbacks.h"
#include "recompiler/overlay_compiler.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/trace.h"

namespace armv4t {

namespace {

constexpr uint32_t kEwramBase = 0x02000000u;
constexpr uint32_t kIwramBase = 0x03000000u;
constexpr uint32_t kRomBase = 0x08000000u;

struct HealedEntry {
  uint32_t pc = 0;
  uint8_t thumb = 0;
  OverlayFunction function = nullptr;
  void* library = nullptr;
  uint32_t crc = 0;
  uint32_t end = 0;
  uint64_t calls = 0;       // entries through the miss path or a direct branch from an overlay
  uint64_t fast_calls = 0;  // entries through the dispatcher's healed rows
  bool ram = false;  // built from EWRAM or IWRAM: its bytes are checked before each call
};

struct HealCompletion {
  uint64_t key = 0;
  bool ok = false;
  bool ram = false;
  OverlayBuildResult result;
};

constexpr size_t kMemoSlots = 4096;

struct Manager {
  bool enabled = false;
  bool was_enabled = false;
  int backend = 1;
  std::string cache_base, cache_root, cache_folder;
  std::vector<uint8_t> bios;

  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;  // take requests from one queue
  std::mutex request_mutex;
  std::condition_variable request_signal;
  std::deque<HealRequest> requests;
  std::mutex completion_mutex;
  std::deque<HealCompletion> completions;
  std::atomic<uint32_t> pending{0};

  uint64_t native_calls = 0;  // through the miss path and direct branches (see fast_calls)
  bool entered = false;       // a healed row was entered
  int warm_refused = 0;       // cached libraries or folders the last warm load refused
  // Steady-clock times of the first miss and the first native call, for the benchmark.
  std::chrono::steady_clock::time_point first_miss, first_native;
  bool missed = false;
  uint64_t sync_build_ns = 0;  // time the emulation thread spent building heals
  std::unordered_map<uint64_t, HealedEntry> healed;
  std::unordered_set<uint64_t> inflight, failed;
  // Direct-mapped memo in front of the healed map for the dispatch path (map nodes never
  // move; the memo is cleared whenever an entry is replaced or removed).
  struct Memo {
    uint64_t key = ~uint64_t(0);
    HealedEntry* entry = nullptr;
  };
  std::vector<Memo> memo = std::vector<Memo>(kMemoSlots);
};

// Lives for the process: the workers may still be winding down while statics are destroyed.
Manager& manager() {
  static Manager* m = new Manager();
  return *m;
}
// The same record for the dispatch path, without the guard of a function-local static.
Manager& g_manager = manager();

bool env_on(const char* name) { return common::env_on(name); }

uint64_t heal_key(uint32_t pc, bool thumb) { return (uint64_t(pc & ~1u) << 1) | (thumb ? 1u : 0u); }

const char* mode_name(bool thumb) { return thumb ? "thumb" : "arm"; }

void clear_memo(Manager& m) {
  for (auto& slot : m.memo) slot = Manager::Memo{};
}

size_t memo_slot(uint64_t key) { return size_t((key ^ (key >> 13)) & (kMemoSlots - 1)); }

void insert_healed(Manager& m, uint64_t key, const OverlayBuildResult& r, bool ram) {
  clear_memo(m);
  HealedEntry& e = m.healed[key];
  e = HealedEntry{r.pc, r.thumb, r.function, r.library, r.crc, r.end, 0, 0, ram};
  // ROM and BIOS heals join the dispatcher's own rows (map nodes never move, so the counter's
  // address holds); RAM heals keep the miss path, which checks their bytes.
  if (!ram) velmora::runtime_healed_insert(r.pc, r.thumb != 0, r.function, &e.fast_calls);
}

uint64_t fast_calls_total(const Manager& m) {
  uint64_t n = 0;
  for (const auto& [key, e] : m.healed) n += e.fast_calls;
  return n;
}

// The code image of a ROM or BIOS PC (RAM PCs have none: they are healed from a snapshot).
bool fixed_image(const Manager& m, uint32_t pc, const uint8_t** image, uint64_t* length, uint32_t* base) {
  if (pc < 0x4000u) {
    if (m.bios.empty()) return false;
    *image = m.bios.data();
    *length = m.bios.size();
    *base = 0;
    return true;
  }
  const gba::GbaBus* bus = velmora::runtime_active_bus();
  if (!bus || !bus->rom || bus->rom_size == 0 || pc < kRomBase || uint64_t(pc - kRomBase) >= bus->rom_size)
    return false;
  *image = bus->rom;
  *length = bus->rom_size;
  *base = kRomBase;
  return true;
}

// The RAM that holds pc on the bus now, or null (the mirrors are not healed).
const uint8_t* ram_of(const gba::GbaBus& bus, uint32_t pc, uint32_t* base, size_t* size) {
  if (pc - kEwramBase < gba::kEwramSize) {
    *base = kEwramBase;
    *size = gba::kEwramSize;
    return bus.ewram;
  }
  if (pc - kIwramBase < gba::kIwramSize) {
    *base = kIwramBase;
    *size = gba::kIwramSize;
    return bus.iwram;
  }
  return nullptr;
}

// Why pc has no code image (said in its failed-heal line).
std::string no_image_reason(const Manager& m, uint32_t pc) {
  const gba::GbaBus* bus = velmora::runtime_active_bus();
  HealImageFacts facts;
  facts.bus = bus != nullptr;
  facts.rom_size = bus && bus->rom ? bus->rom_size : 0;
  facts.bios = !m.bios.empty();
  facts.ram_heal = env_on("VELMORA_RAM_OVERLAY_HEAL");
  const std::string why = heal_failure_no_image_reason(pc, facts);
  return why.empty() ? "no code image for the overlay function" : why;
}

// A RAM heal runs only while the guest's bytes are still the ones it was built from.
bool ram_entry_current(const HealedEntry& e) {
  const gba::GbaBus* bus = velmora::runtime_active_bus();
  uint32_t base = 0;
  size_t size = 0;
  const uint8_t* ram = bus ? ram_of(*bus, e.pc, &base, &size) : nullptr;
  if (!ram || e.end <= e.pc || uint64_t(e.end - base) > size) return false;
  return common::crc32(ram + (e.pc - base), e.end - e.pc) == e.crc;
}

void worker_main() {
  Manager& m = manager();
  for (;;) {
    HealRequest request;
    {
      std::unique_lock<std::mutex> lock(m.request_mutex);
      m.request_signal.wait(lock, [&] { return m.stop.load() || !m.requests.empty(); });
      if (m.requests.empty()) return;  // stop asked and nothing left to build
      request = std::move(m.requests.front());
      m.requests.pop_front();
    }
    HealCompletion done;
    done.key = heal_key(request.pc, request.thumb != 0);
    std::string error;
    done.ok = self_heal_build_overlay(request, m.cache_folder, &g_overlay_callbacks, true, m.backend, &done.result,
                                      &error);
    if (done.ok && env_on("VELMORA_SELFHEAL_VERBOSE"))
      std::fprintf(stderr,
                   "self_heal: HEALED 0x%08X (%s) -> native via %s (crc=%08X, [0x%08X,0x%08X)); the interpreter "
                   "bridge stops for this PC.\n",
                   request.pc, mode_name(request.thumb != 0), self_heal_backend_name(m.backend), done.result.crc,
                   request.pc, done.result.end);
    if (!done.ok) heal_failure_report(stderr, "compile", request.pc, request.thumb != 0, error);
    std::lock_guard<std::mutex> lock(m.completion_mutex);
    m.completions.push_back(std::move(done));
    m.pending.fetch_add(1, std::memory_order_release);
  }
}

int choose_backend() {
  const std::string wanted = common::env_get("VELMORA_HEAL_BACKEND").value_or("");
  if (wanted == "gcc") return 0;
  if (wanted == "tcc" || wanted == "auto-no-gcc") return 1;
  // Automatic: the program's own tcc (overlay_toolchain/tcc beside it) goes first; else a
  // gcc-style compiler on PATH, and tcc from PATH only when there is none.
  if (self_heal_tcc_available()) return 1;
  return self_heal_path_has_compiler() ? 0 : 1;
}

bool stays_off(const char* why) {
  std::printf("self_heal_recompile=DISABLED (%s - pure Stage-1 interpreter bridge this session)\n", why);
  std::fflush(stdout);
  return true;
}

int load_cache_folder(Manager& m, int backend, std::unordered_set<uint64_t>& seen, int* refused) {
  const std::string folder = overlay_cache_folder(m.cache_root, backend);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return 0;  // nothing built with this backend yet
  // A folder another user could fill (or reach) is never read from.
  std::string why;
  if (!platform::cache_path_is_private(m.cache_base, folder, &why)) {
    std::fprintf(stderr, "self_heal: warm load skips %s: %s\n", folder.c_str(), why.c_str());
    ++*refused;
    return 0;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  // Which libraries to try, in the folder's order: every name of one function leads to the
  // library of its current bytes, so each function is tried once.
  struct Candidate {
    uint64_t key = 0;
    HealRequest request;
    OverlayBuildResult result;
    std::string error;
    bool ok = false;
  };
  std::vector<Candidate> candidates;
  std::unordered_set<uint64_t> tried;
  for (const std::string& name : names) {
    uint32_t pc = 0;
    bool thumb = false;
    if (!overlay_cache_file_name_matches(name, &pc, &thumb)) continue;
    const uint64_t key = heal_key(pc, thumb);
    if (seen.count(key) || !tried.insert(key).second) continue;
    Candidate c;
    c.key = key;
    c.request.pc = pc & ~1u;
    c.request.thumb = thumb ? 1 : 0;
    if (!fixed_image(m, c.request.pc, &c.request.image, &c.request.length, &c.request.base)) continue;  // never RAM
    candidates.push_back(std::move(c));
  }
  // Checking a library (finding its function's end for the CRC, its digest against the
  // manifest) and loading it depend on nothing but that library: the start-up waits for the
  // slowest share of a few threads instead of the sum.
  std::atomic<size_t> next{0};
  const auto check = [&] {
    for (size_t i; (i = next.fetch_add(1)) < candidates.size();) {
      Candidate& c = candidates[i];
      c.ok = self_heal_build_overlay(c.request, folder, &g_overlay_callbacks, false, backend, &c.result, &c.error);
    }
  };
  const size_t helpers = std::min<size_t>(candidates.size() / 4, std::max(1u, std::min(8u, std::thread::hardware_concurrency())) - 1);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < helpers; ++t) threads.emplace_back(check);
  check();
  for (std::thread& t : threads) t.join();

  int loaded = 0;
  for (Candidate& c : candidates) {
    if (!c.ok) {
      // Built for other bytes (a BIOS changed since): nothing to refuse, it is only stale.
      if (c.error == kNoCachedLibrary) continue;
      std::fprintf(stderr, "self_heal: warm load refused 0x%08X (%s) in %s: %s\n", c.request.pc,
                   mode_name(c.request.thumb != 0), folder.c_str(), c.error.c_str());
      ++*refused;
      continue;
    }
    seen.insert(c.key);
    insert_healed(m, c.key, c.result, false);
    ++loaded;
  }
  return loaded;
}

}  // namespace

void self_heal_init(const char* default_cache_root, const std::string& rom_sha1, const gba::BiosImage* bios) {
  Manager& m = manager();
  if (env_on("VELMORA_STRICT_STATIC")) {
    m.enabled = false;
    std::printf("strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED interpreter_bridge=ABORT\n");
    std::fflush(stdout);
    return;
  }
  if (!common::env_on("VELMORA_SELFHEAL_RECOMPILE")) {
    m.enabled = false;
    stays_off("VELMORA_SELFHEAL_RECOMPILE=0");
    return;
  }

  const std::string chosen_root = common::env_get("VELMORA_HEAL_CACHE").value_or("");
  m.cache_base = !chosen_root.empty()                              ? chosen_root
                 : (default_cache_root && *default_cache_root) ? default_cache_root
                                                                   : "vantrel_cache";
  m.cache_root = m.cache_base + "/" + (rom_sha1.empty() ? std::string("unknown-rom") : rom_sha1);
  m.backend = choose_backend();
  m.cache_folder = overlay_cache_folder(m.cache_root, m.backend);

  // Without a compiler nothing can be healed: off in one line, before anything is written.
  const std::string compiler = self_heal_compiler(m.backend);
  if (compiler.empty() || ::access(compiler.c_str(), X_OK) != 0) {
    m.enabled = false;
    stays_off((std::string("no ") + self_heal_backend_name(m.backend) +
               " compiler found: install tcc or set VELMORA_HEAL_TCC or VELMORA_HEAL_CXX")
                  .c_str());
    return;
  }
  std::string why;
  if (!overlay_cache_prepare(m.cache_base, m.cache_folder, &why)) {
    m.enabled = false;
    stays_off(("the overlay cache is not safe to use: " + why).c_str());
    return;
  }

  m.bios.clear();
  if (bios && bios->loaded) {
    m.bios.resize(gba::kBiosSize);
    for (uint32_t i = 0; i < gba::kBiosSize; ++i) m.bios[i] = gba::bios_image_read8(bios, i);
  }
  overlay_callbacks_fill(g_overlay_callbacks);
  m.enabled = true;
  m.was_enabled = true;
  const int warm = self_heal_warm_load();
  m.stop = false;
  // Each build waits mostly on a compiler process: a few at once land heals sooner, and the
  // session's exit, which lets every queued build finish, waits less.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  for (unsigned i = 0; i < workers; ++i) m.workers.emplace_back(worker_main);
  std::printf("self_heal_recompile=ENABLED backend=%s cache=\"%s\" warm_loaded=%d warm_refused=%d\n",
              self_heal_backend_name(m.backend), m.cache_folder.c_str(), warm, m.warm_refused);
  std::fflush(stdout);
}

int self_heal_warm_load() {
  Manager& m = manager();
  std::unordered_set<uint64_t> seen;
  m.warm_refused = 0;
  return load_cache_folder(m, 0, seen, &m.warm_refused) + load_cache_folder(m, 1, seen, &m.warm_refused);
}

bool self_heal_on_miss(uint32_t pc, bool thumb) {
  Manager& m = manager();
  if (!m.enabled) return false;
  if (!m.missed) {
    m.missed = true;
    m.first_miss = std::chrono::steady_clock::now();
  }
  pc &= ~1u;
  const uint64_t key = heal_key(pc, thumb);
  if (m.healed.count(key)) return true;
  if (m.inflight.count(key) || m.failed.count(key)) return false;

  HealRequest request;
  request.pc = pc;
  request.thumb = thumb ? 1 : 0;
  bool ram = false;
  if (!fixed_image(m, pc, &request.image, &request.length, &request.base)) {
    const gba::GbaBus* bus = velmora::runtime_active_bus();
    uint32_t base = 0;
    size_t size = 0;
    const uint8_t* bytes = bus && pc >= 0x4000u && env_on("VELMORA_RAM_OVERLAY_HEAL") ? ram_of(*bus, pc, &base, &size)
                                                                                       : nullptr;
    if (!bytes) {
      m.failed.insert(key);
      heal_failure_report(stderr, "heal", pc, thumb, no_image_reason(m, pc));
      return false;
    }
    request.snapshot.assign(bytes, bytes + size);
    request.base = base;
    ram = true;
  }

  if (ram || env_on("VELMORA_SYNC_OVERLAY_HEAL")) {
    OverlayBuildResult result;
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    const bool built =
        self_heal_build_overlay(request, m.cache_folder, &g_overlay_callbacks, true, m.backend, &result, &error);
    m.sync_build_ns += uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    if (!built) {
      m.failed.insert(key);
      heal_failure_report(stderr, "sync compile", pc, thumb, error);
      return false;
    }
    insert_healed(m, key, result, ram);
    if (env_on("VELMORA_SELFHEAL_VERBOSE"))
      std::fprintf(stderr,
                   "self_heal: HEALED %s0x%08X (%s) -> native via %s (crc=%08X, [0x%08X,0x%08X)); dispatching "
                   "immediately.\n",
                   ram ? "RAM " : "", pc, mode_name(thumb), self_heal_backend_name(m.backend), result.crc, pc,
                   result.end);
    return true;
  }

  m.inflight.insert(key);
  {
    std::lock_guard<std::mutex> lock(m.request_mutex);
    m.requests.push_back(std::move(request));
  }
  m.request_signal.notify_one();
  return false;
}

void self_heal_enter(void (*function)()) {
  Manager& m = g_manager;
  if (!m.entered) {
    m.entered = true;
    if (m.native_calls == 0) m.first_native = std::chrono::steady_clock::now();
  }
  overlay_call(function);
}

int self_heal_call_healed(uint32_t pc, bool thumb) {
  Manager& m = manager();
  // Multiplayer lockstep leaves generated code by throwing, which must never cross an
  // overlay frame: there the interpreter runs what has no generated code.
  if (!m.enabled || velmora::g_runtime_lockstep) return 0;
  const uint64_t key = heal_key(pc, thumb);
  Manager::Memo& slot = m.memo[memo_slot(key)];
  HealedEntry* found = slot.key == key ? slot.entry : nullptr;
  if (!found) {
    const auto it = m.healed.find(key);
    if (it == m.healed.end()) return 0;
    found = &it->second;
    slot = Manager::Memo{key, found};
  }
  HealedEntry& e = *found;
  if (!e.function) return 0;
  if (e.ram && !ram_entry_current(e)) {
    // Other code now stands where this one was built from: heal again from the new bytes.
    clear_memo(m);
    m.healed.erase(key);
    return 0;
  }
  if (m.native_calls == 0 && !m.entered) m.first_native = std::chrono::steady_clock::now();
  ++e.calls;
  ++m.native_calls;
  if (e.ram)
    overlay_call_ram(e.function, e.pc, e.end);
  else
    overlay_call(e.function);
  return 1;
}

void self_heal_drain_completions() {
  Manager& m = manager();
  if (m.pending.load(std::memory_order_acquire) == 0) return;
  std::deque<HealCompletion> taken;
  {
    std::lock_guard<std::mutex> lock(m.completion_mutex);
    taken.swap(m.completions);
    m.pending.store(0, std::memory_order_release);
  }
  for (const HealCompletion& c : taken) {
    m.inflight.erase(c.key);
    if (c.ok)
      insert_healed(m, c.key, c.result, c.ram);
    else
      m.failed.insert(c.key);
  }
}

void self_heal_shutdown() {
  Manager& m = manager();
  if (!m.workers.empty()) {
    {
      std::lock_guard<std::mutex> lock(m.request_mutex);
      m.stop = true;
    }
    m.request_signal.notify_all();
    for (std::thread& t : m.workers) t.join();
    m.workers.clear();
  }
  self_heal_drain_completions();
  m.enabled = false;
  velmora::runtime_healed_clear();
}

void self_heal_stats(uint64_t* healed, uint64_t* native_calls, uint64_t* inflight, uint64_t* failed) {
  const Manager& m = manager();
  if (healed) *healed = m.healed.size();
  if (native_calls) *native_calls = m.native_calls + fast_calls_total(m);
  if (inflight) *inflight = m.inflight.size();
  if (failed) *failed = m.failed.size();
}

bool self_heal_native_call_count(uint32_t pc, bool thumb, uint64_t* calls) {
  const Manager& m = manager();
  const auto it = m.healed.find(heal_key(pc, thumb));
  if (it == m.healed.end()) return false;
  if (calls) *calls = it->second.calls + it->second.fast_calls;
  return true;
}

bool self_heal_enabled() { return manager().was_enabled; }

uint64_t self_heal_sync_build_ns() { return manager().sync_build_ns; }

double self_heal_first_native_seconds() {
  const Manager& m = manager();
  if (!m.missed || (m.native_calls == 0 && !m.entered)) return -1.0;
  return std::chrono::duration<double>(m.first_native - m.first_miss).count();
}

void self_heal_reset_for_tests() {
  self_heal_shutdown();
  Manager& m = manager();
  m.was_enabled = false;
  clear_memo(m);
  velmora::runtime_healed_clear();
  m.healed.clear();
  m.inflight.clear();
  m.failed.clear();
  m.native_calls = 0;
  m.entered = false;
  m.missed = false;
  m.stop = false;
  heal_failure_reset_for_tests();
}

}  // namespace armv4t
