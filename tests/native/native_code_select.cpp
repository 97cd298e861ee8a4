// velmora_run_native: of the generated sets linked into this driver, installs the game set
// translated from the ROM file and the BIOS set translated from the BIOS file it runs, found
// by the files' SHA-1, and says which on one line ("native_sets game=NAME bios=NAME", "-" for
// none). Code generated from another image is never run.
#include <cstdio>
#include <vector>

#include "common/digest.h"
#include "common/file_io.h"
#include "native_code.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_table_check.h"

namespace {

const velmora::GeneratedSet* set_for_file(const std::string& path, bool bios) {
  if (path.empty()) return nullptr;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!common::read_file(path, bytes, 64u << 20, &error)) return nullptr;  // the session reports it
  uint8_t digest[20];
  common::sha1(bytes.data(), bytes.size(), digest);
  return velmora::runtime_generated_set_for(velmora::kLinkedGeneratedSets, common::to_hex(digest, 20).c_str(), bios);
}

}  // namespace

bool velmora_run_choose_native_code(const std::string& rom_path, const std::string& bios_path) {
  const velmora::GeneratedSet* game = set_for_file(rom_path, false);
  const velmora::GeneratedSet* bios = set_for_file(bios_path, true);
  velmora::DispatchTableSet tables{};
  if (game) {
    tables.game = game->rows;
    tables.game_count = game->row_count;
  }
  if (bios) {
    tables.bios = bios->rows;
    tables.bios_count = bios->row_count;
  }
  const std::string fault = velmora::dispatch_tables_check(tables);
  if (!fault.empty()) {
    std::fprintf(stderr, "velmora_run_native: %s\n", fault.c_str());
    return false;
  }
  velmora::runtime_install_dispatch_tables(tables);
  std::printf("native_sets game=%s bios=%s\n", game ? game->name : "-", bios ? bios->name : "-");
  std::fflush(stdout);
  return true;
}
