// bench_overlay_cache [heals]: records `heals` libraries (default 200) in a fresh overlay
// cache folder whose manifest first holds 0, then 20,000 records, and prints the time per
// commit (the rename and the manifest record, synced) for each, then the time per trust check
// of the warm load (the library's digest against its manifest record) over the same
// libraries. Each pair of figures should be about the same: a commit appends its record and a
// check finds its record whatever the manifest holds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "recompiler/overlay_cache.h"

namespace {

namespace fs = std::filesystem;

struct Figures {
  double commit = 0;  // seconds per commit
  double check = 0;   // seconds per warm-load trust check
};

Figures seconds_per_library(const fs::path& root, size_t existing, int heals) {
  const std::string base = (root / ("cache_" + std::to_string(existing))).string();
  const std::string folder = base + "/rom/tcc";
  std::string why;
  if (!armv4t::overlay_cache_prepare(base, folder, &why)) {
    std::fprintf(stderr, "bench_overlay_cache: %s\n", why.c_str());
    std::exit(1);
  }
  {
    std::ofstream manifest(folder + "/" + armv4t::kOverlayManifestName);
    for (size_t i = 0; i < existing; ++i) {
      char line[128];
      std::snprintf(line, sizeof line, "%064zx  %08zX_00000000_a.so\n", i, 0x08000000 + 4 * i);
      manifest << line;
    }
  }
  fs::permissions(folder + "/" + armv4t::kOverlayManifestName, fs::perms::owner_read | fs::perms::owner_write);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < heals; ++i) {
    const std::string temporary = folder + "/build.tmp";
    std::ofstream(temporary, std::ios::binary) << "library " << i << std::string(4096, 'x');
    char name[64];
    std::snprintf(name, sizeof name, "0A%06X_12345678_a.so", i);
    if (!armv4t::overlay_cache_commit(folder, temporary, folder + "/" + name, &why)) {
      std::fprintf(stderr, "bench_overlay_cache: %s\n", why.c_str());
      std::exit(1);
    }
  }
  Figures f;
  const auto t1 = std::chrono::steady_clock::now();
  f.commit = std::chrono::duration<double>(t1 - t0).count() / heals;
  for (int i = 0; i < heals; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "0A%06X_12345678_a.so", i);
    if (!armv4t::overlay_cache_trusted(folder, name, &why)) {
      std::fprintf(stderr, "bench_overlay_cache: %s\n", why.c_str());
      std::exit(1);
    }
  }
  f.check = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count() / heals;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int heals = argc > 1 ? std::atoi(argv[1]) : 200;
  if (heals < 1 || heals > 100000) {
    std::fprintf(stderr, "usage: bench_overlay_cache [heals 1-100000]\n");
    return 2;
  }
  const fs::path root = fs::temp_directory_path() / ("velmora_bench_cache_" + std::to_string(::getpid()));
  fs::create_directories(root);
  fs::permissions(root, fs::perms::owner_all);
  std::printf("bench_overlay_cache: %d commits and warm-load checks each\n", heals);
  for (const size_t existing : {size_t(0), size_t(20000)}) {
    const Figures f = seconds_per_library(root, existing, heals);
    std::printf("  manifest with %5zu records: %8.3f ms per commit  %8.3f ms per check\n", existing, 1e3 * f.commit,
                1e3 * f.check);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
