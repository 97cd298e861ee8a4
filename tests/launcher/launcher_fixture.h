// Shared pieces of the launcher tests: a temporary working folder and executable folder
// (so no remembered-path file lands beside the test binary), a synthetic 8 MiB ROM whose
// SHA-1 the descriptor expects, the descriptor as the game shell builds it, and a fake
// BIOS check that accepts any 16 KiB file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/digest.h"
#include "launcher/console_profiles.h"
#include "launcher/launcher_model.h"
#include "launcher/model_init.h"
#include "launcher/pickers.h"
#include "launcher/shell_records.h"
#include "launcher/synthetic_media.h"
#include "platform/platform.h"
#include "test_support.h"

namespace launcher_test {

namespace fs = std::filesystem;

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_text(const std::string& path) {
  const std::vector<uint8_t> bytes = test_support::read_binary(path);
  return std::string(bytes.begin(), bytes.end());
}

// The fake BIOS check: the game shell's wording, any 16 KiB file accepted. Counts calls.
inline int g_bios_checks = 0;
inline int32_t fake_bios_verify(const char* path, BiosStatus* status) {
  if (!status) return 0;
  ++g_bios_checks;
  std::memset(status, 0, sizeof *status);
  auto say = [&](const std::string& text) {
    std::snprintf(status->message, sizeof status->message, "%s", text.c_str());
  };
  if (!path || !*path) {
    say("Retail Game Boy Advance BIOS required (16 KB).");
    return 1;
  }
  struct stat st {};
  if (::stat(path, &st) != 0) {
    say(std::string("open failed: ") + path);
    return 1;
  }
  if (st.st_size != 16384) {
    say("BIOS size mismatch: expected 16384 bytes, got " + std::to_string(st.st_size));
    return 1;
  }
  status->ok = 1;
  say("Retail Game Boy Advance BIOS verified (16 KB).");
  return 1;
}

// One press of a cycling operation: the stored value before and after.
struct CycleCase {
  const char* what;
  int32_t* field;
  void (*cycle)(LauncherModel*);
  int32_t from;
  int32_t to;
};
inline void expect_cycles(LauncherModel* model, const std::vector<CycleCase>& cases) {
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.what);
    *c.field = c.from;
    c.cycle(model);
    EXPECT_EQ(*c.field, c.to);
  }
}

// Each test runs in its own working folder, with the executable's folder pointed at a
// second temporary folder; both are removed afterwards. The picker service's state is
// process-wide: each test starts and ends with no open request and no desktop failure.
class LauncherFixture : public ::testing::Test {
 public:
  test_support::ScratchDir scratch{"launcher"};
  fs::path work;
  fs::path exe;
  fs::path previous_cwd;
  std::vector<uint8_t> rom;
  std::string rom_sha1;
  const char* sha1_list[1] = {nullptr};
  std::string cache_dir;
  std::string save_path;
  LauncherDescriptor descriptor{};
  LauncherSettings settings{};

  void SetUp() override {
    work = scratch.path / "work";
    exe = scratch.path / "exe";
    fs::create_directories(work);
    fs::create_directories(exe);
    previous_cwd = fs::current_path();
    fs::current_path(work);
    platform::set_executable_folder(exe.string());
    g_bios_checks = 0;
    rom = synthetic_rom();
    rom_sha1 = sha1_hex(rom);
    cache_dir = (exe / "mods" / "rom-patches").string();
    fs::create_directories(cache_dir);
    save_path = (work / "lmt.sav").string();
    build_shell_descriptor();
    build_shell_settings();
    reset_pickers();
  }

  void TearDown() override {
    reset_pickers();
    platform::reset_executable_folder();
    fs::current_path(previous_cwd);
  }

  // As the game shell fills it before opening the launcher.
  void build_shell_descriptor() {
    sha1_list[0] = rom_sha1.c_str();
    fill_shell_descriptor(descriptor, "gba", sha1_list, &fake_bios_verify);
    descriptor.save_path = save_path.c_str();
    descriptor.rom_patch_option = 1;
    descriptor.rom_patch_text = "Apply a translation or fan patch.";
    descriptor.rom_patch_cache_dir = cache_dir.c_str();
  }

  void build_shell_settings() { fill_shell_settings(settings); }

  static void reset_pickers() {
    picker_drop_pending();
    picker_native_failed = false;
  }

  std::string path_in_work(const std::string& name) const { return (work / name).string(); }

  std::string write_rom(const std::string& name = "game.gba") {
    const std::string path = path_in_work(name);
    write_bytes(path, rom);
    return path;
  }

  std::string write_bios(const std::string& name = "gba_bios.bin", size_t size = 16384) {
    const std::string path = path_in_work(name);
    write_bytes(path, std::vector<uint8_t>(size, 0x5A));
    return path;
  }

  std::unique_ptr<LauncherModel> make_model(const char* initial_media = nullptr,
                                            bool with_descriptor = true) {
    auto model = std::make_unique<LauncherModel>();
    model_init(model.get(), &settings, with_descriptor ? &descriptor : nullptr, initial_media);
    return model;
  }
};

}  // namespace launcher_test
