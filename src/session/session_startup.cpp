#include "session/session_startup.h"

#include <cstdio>
#include <filesystem>
#include <future>
#include <system_error>
#include <vector>

#include "common/env.h"
#include "common/file_io.h"
#include "common/text.h"
#include "diagnostics/wram_trace.h"
#include "diagnostics/widescreen_probe.h"
#include "diagnostics/widescreen_sidecar.h"
#include "gba/bios_image_load.h"
#include "gba/cartridge_save.h"
#include "gba/gpio_port.h"
#include "gba/mp2k.h"
#include "gba/rom_mapper.h"
#include "gba/widescreen.h"
#include "runtime/bios_hle.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/generated_code.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/yield.h"
#include "session/config/bios_rom_resolve.h"
#include "session/config/cli.h"
#include "session/config/save_type.h"
#include "session/deferred_features.h"
#include "session/gyro_calibration.h"
#include "session/session_flush.h"
#include "session/session_host_handoff.h"
#include "session/session_toolkit.h"
#include "session/session_touch.h"
#include "session/session_view.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The switches self-heal starts from (it may still stay off for want of a compiler or a safe
// cache, which its own line says).
bool self_heal_switched_on() {
  return common::env_on("VELMORA_SELFHEAL_RECOMPILE") && !common::env_on("VELMORA_STRICT_STATIC");
}

constexpr uint64_t kRomMinBytes = 192;
constexpr uint64_t kRomMaxBytes = 64ull << 20;

int fail(const std::string& text) {
  std::fprintf(stderr, "[velmora:runtime] %s\n", text.c_str());
  return 1;
}

bool switch_on(const char* name) { return common::env_on(name); }

std::string replace_extension(const std::string& path, const char* ext) {
  fs::path p(path);
  p.replace_extension(ext);
  return p.string();
}

void clear_runtime_hooks() {
  gba::g_rom_read16_hook = nullptr;
  gba::g_rom_read32_hook = nullptr;
  g_runtime_fn_entry_hook = nullptr;
  g_runtime_mem_read_hook = nullptr;
  gba::widescreen_reset();
  // The probe and the sidecar arm at most once per session (their hooks were just cleared).
  ws_probe_reset();
  ws_sidecar_reset();
}

const char* chip_kind(uint32_t type) {
  switch (type) {
    case gba::kSaveTypeEeprom: return "EEPROM";
    case gba::kSaveTypeFlash64:
    case gba::kSaveTypeFlash128: return "flash";
    default: return "SRAM";
  }
}

}  // namespace

bool session_generated_code_present() { return !runtime_dispatch_tables_empty(); }

const char* session_cpu_backend_name(bool force_interp, bool generated_code, bool self_heal) {
  if (force_interp) return "interpreter (VELMORA_FORCE_INTERP)";
  if (generated_code) return "static-recompiled";
  // Without generated code every dispatch misses and the interpreter runs the guest.
  return self_heal ? "interpreter until self-heal compiles what runs (no generated code in this build)"
                   : "interpreter (no generated code in this build)";
}

const char* session_bios_backend_name(int mode, bool generated_code, bool generated_bios_code, bool self_heal) {
  if (mode != kBiosBackendLle || (generated_code && generated_bios_code)) return bios_backend_name(mode);
  if (!generated_code)
    return self_heal ? "LLE (BIOS code interpreted until self-heal compiles it: no generated code in this build)"
                     : "LLE (BIOS code interpreted: no generated code in this build)";
  return self_heal ? "LLE (BIOS code interpreted until self-heal compiles it: no generated code for this BIOS)"
                   : "LLE (BIOS code interpreted: no generated code for this BIOS)";
}

void session_reset_cpu() {
  g_cpu = GuestCpuState{};
  g_cpu.R[13] = 0x03007FE0;
  g_cpu.cpsr = 0xD3;
  g_cpu.r13_bank[0] = 0x03007F00;  // User and System
  g_cpu.r13_bank[2] = 0x03007FA0;  // IRQ
  g_cpu.r13_bank[3] = 0x03007FE0;  // Supervisor
  g_cpu.R[15] = 0;
}

int session_load_battery_save(SessionState& s) {
  gba::CartridgeSave& chips = s.bus->save_chips;
  const uint32_t type = s.header.save_type;
  uint64_t size = s.cfg.save_size;
  switch (type) {
    case gba::kSaveTypeSram: gba::save_configure_sram(chips, size ? size : 32768); break;
    case gba::kSaveTypeEeprom: gba::save_configure_eeprom(chips, size ? size : 8192); break;
    case gba::kSaveTypeFlash64: gba::save_configure_flash(chips, size ? size : 65536); break;
    case gba::kSaveTypeFlash128: gba::save_configure_flash(chips, size ? size : 131072); break;
    default: return kSessionContinue;
  }
  if (s.cfg.save_path.empty()) s.cfg.save_path = replace_extension(s.cfg.rom_path, ".sav");
  const std::string& path = s.cfg.save_path;
  std::string unusable;
  if (!save_path_usable(path, &unusable)) return fail(unusable);

  std::error_code ec;
  if (!fs::exists(path, ec)) return kSessionContinue;
  const uint64_t chip_size = type == gba::kSaveTypeSram     ? chips.sram.size()
                             : type == gba::kSaveTypeEeprom ? chips.eeprom_size
                                                            : chips.flash.size();
  std::vector<uint8_t> bytes;
  std::string error;
  // Reading at most one byte more than the chip tells "too large" without reading a huge file.
  if (!common::read_file(path, bytes, size_t(chip_size) + 1, &error)) {
    const auto file_size = fs::file_size(path, ec);
    if (!ec && file_size > chip_size) {
      char line[512];
      std::snprintf(line, sizeof line, "save file too large: %s (%llu bytes, %s is %llu bytes)",
                    path.c_str(), static_cast<unsigned long long>(file_size), chip_kind(type),
                    static_cast<unsigned long long>(chip_size));
      return fail(line);
    }
    return fail(error);
  }
  if (bytes.size() > chip_size) {
    char line[512];
    std::snprintf(line, sizeof line, "save file too large: %s (%zu bytes, %s is %llu bytes)",
                  path.c_str(), bytes.size(), chip_kind(type), static_cast<unsigned long long>(chip_size));
    return fail(line);
  }
  bool ok = false;
  if (type == gba::kSaveTypeSram) ok = gba::save_sram_import(chips, bytes.data(), bytes.size());
  else if (type == gba::kSaveTypeEeprom) ok = gba::save_eeprom_import(chips, bytes.data(), bytes.size());
  else ok = gba::save_flash_import(chips, bytes.data(), bytes.size());
  if (!ok) return fail(std::string("failed to load ") + chip_kind(type) + " save " + path);
  if (!s.cfg.quiet)
    std::printf("save_loaded path=\"%s\" size=%zu/%llu\n", path.c_str(), bytes.size(),
                static_cast<unsigned long long>(chip_size));
  return kSessionContinue;
}

namespace {

// The run's configuration: launch identity, TOML, command line, environment; then the BIOS
// and ROM files that pass their checks, and how far the run goes.
bool configure_run(GameConfig& cfg, int argc, char** argv, const std::string& program_path,
                   const RunOptions& options, GameFileCheck& rom_file, GameFileCheck& bios_file,
                   std::string* error) {
  LaunchIdentity identity;
  if (options.title) identity.title = options.title;
  if (options.expected_rom_sha1) identity.expected_rom_sha1 = options.expected_rom_sha1;
  identity.expected_rom_crc32 = options.expected_rom_crc32;
  // The session reads "game.toml" (or --config); the launch options' game_toml_path is the
  // launcher pass's own default-path source.
  if (!game_config_setup(argc, argv, identity, cfg, error)) return false;
  session_report_gyro_calibration(cfg, options);
  // A session host draws the picture itself: no smoothing of affine layers here.
  const bool takeover = session_takeover_mode(options);
  gba::g_widescreen.affine_smoothing = cfg.affine_filter && !takeover ? 1 : 0;
  if (!session_resolve_game_files(cfg, program_path, error, &rom_file, &bios_file)) return false;

  // A plain run is an interactive windowed run; --no-window alone runs one frame. A headless
  // debug session (--tcp) is neither: its client decides how far the guest runs; nor is a
  // session a host takes over, whose frame limit is the host's.
  if (!takeover && !cfg.steps_set && !cfg.frames_set && cfg.tcp_port < 1) {
    if (!cfg.window_set) {
      cfg.quiet = true;
      cfg.window = true;
    } else if (!cfg.window) {
      cfg.frames = 1;
      cfg.frames_set = true;
    }
  }
  return true;
}

// The BIOS image and the ROM bytes (taken from the ROM file's check, which read and hashed
// them), the ROM checked against its expected digest and its header parsed.
bool load_bios_and_rom(SessionState& s, GameFileCheck& rom_file, std::string* error) {
  const GameConfig& cfg = s.cfg;
  s.bios = std::make_unique<gba::BiosImage>();
  if (!gba::bios_image_load(s.bios.get(), cfg.bios_path, std::string(), error)) return false;

  // The resolution read and hashed the accepted ROM already: one read, one digest pass.
  s.rom = std::move(rom_file.data);
  s.rom_sha1 = std::move(rom_file.sha1);
  // A ROM of its header alone has no program for the entry branch to reach.
  if (s.rom.size() <= kRomMinBytes || s.rom.size() > kRomMaxBytes) {
    const std::string size = "invalid ROM size: " + std::to_string(s.rom.size()) + " bytes";
    *error = s.rom.size() == kRomMinBytes
                 ? size + " (the cartridge header alone, no program): " + cfg.rom_path
                 : size + " (a cartridge image holds more than its 192-byte header, at most 64 MiB): " + cfg.rom_path;
    return false;
  }
  if (s.rom_sha1 != common::lower_ascii(cfg.rom_sha1)) {
    *error = "ROM SHA-1 mismatch: got " + s.rom_sha1 + " expected " + cfg.rom_sha1;
    return false;
  }
  s.header = gba::rom_header_parse(s.rom.data(), s.rom.size());
  if (!s.header.ok) {
    *error = "invalid ROM header: " + s.header.error;
    return false;
  }
  return true;
}

// The "bios_loaded" and "rom_loaded" lines (unless quiet).
void report_loaded_files(const SessionState& s) {
  if (!s.cfg.quiet) {
    std::printf("bios_loaded sha1=%s size=%zu\n", s.bios->sha1.c_str(), size_t(gba::kBiosSize));
    std::printf("rom_loaded sha1=%s size=%zu title=\"%s\" code=%s entry=0x%08x save=%s signature=%s\n",
                s.rom_sha1.c_str(), s.rom.size(), s.header.title.c_str(), s.header.game_code.c_str(),
                s.header.entry_address, gba::save_type_name(s.header.save_type), s.header.save_id.c_str());
  }
}

// The console's bus and picture unit, wired to each other and to the BIOS image.
void build_console(SessionState& s) {
  s.bus = std::make_unique<gba::GbaBus>();
  s.ppu = std::make_unique<gba::GbaPpu>();
  s.bus->bios = s.bios.get();
  s.bus->io.ppu = s.ppu.get();
  s.bus->io.bus = s.bus.get();
}

// The BIOS back-end (the tri-state variables were applied with the configuration) and the
// CPU back-end; false when strict static mode refuses forced interpretation.
bool choose_backends(const GameConfig& cfg) {
  bios_set_backend_mode(cfg.bios_hle ? kBiosBackendHle : kBiosBackendLle);
  if (!cfg.quiet)
    std::printf("bios_backend=%s\n", session_bios_backend_name(bios_backend_mode(), session_generated_code_present(),
                                                              runtime_dispatch_tables().bios_count != 0,
                                                              self_heal_switched_on()));

  g_runtime_force_interp = switch_on("VELMORA_FORCE_INTERP");
  std::fprintf(stderr, "cpu_backend=%s\n",
               session_cpu_backend_name(g_runtime_force_interp, session_generated_code_present(),
                                        self_heal_switched_on()));
  if (g_runtime_force_interp && switch_on("VELMORA_STRICT_STATIC")) {
    std::fprintf(stderr, "force_interp=REJECTED strict static mode requires the generated native backend\n");
    return false;
  }
  if (!cfg.quiet) {
    std::printf("force_interp=%s\n", g_runtime_force_interp ? "ENABLED" : "DISABLED");
    if (g_runtime_force_interp)
      std::printf("force-interp: main-thread instructions interpreted (vantrel backend disabled)\n");
  }
  return true;
}

// The sound-driver search reads the whole cartridge: it runs beside the console's
// construction and the view's set-up (or where it is asked for, where no thread can be had).
std::future<std::vector<gba::DriverCandidate>> start_driver_search(const SessionState& s) {
  return std::async(std::launch::async | std::launch::deferred,
                    [rom = s.rom.data(), size = s.rom.size()] { return gba::mp2k_locate_driver(rom, size); });
}

// The cartridge on the bus with its devices: clock, gyro and light sensor on the GPIO port,
// the sound driver's shadow mixer (armed with the drivers found), the ROM mapper.
void attach_cartridge(SessionState& s, const RunOptions& options,
                      const std::vector<gba::DriverCandidate>& drivers) {
  const bool solar_wanted = options.has_solar_sensor || switch_on("VELMORA_SOLAR");
  gba::GbaBus& bus = *s.bus;
  bus_attach_rom(bus, s.rom.data(), s.rom.size());
  bus.rtc.configure(s.rom.data(), s.rom.size());
  gba::gpio_attach(bus.gpio, &bus.rtc);
  bus.gyro.configure(s.rom.data(), s.rom.size());
  gba::gpio_attach(bus.gpio, &bus.gyro);
  bus.solar_sensor.configure(solar_wanted);
  gba::gpio_attach(bus.gpio, &bus.solar_sensor);
  if (options.solar_level_hook) bus.solar_sensor.level_provider = options.solar_level_hook;
  gba::mp2k_shadow_arm(bus.apu, drivers, s.rom.data(), s.rom.size(), bus.ewram, sizeof bus.ewram,
                       bus.iwram, sizeof bus.iwram, s.cfg.audio_shadow);
  if (!s.cfg.quiet && bus.mapper.enabled)
    std::printf("matrix_mapper=active physical_size=%zu aperture=%u page_size=%u\n", s.rom.size(),
                unsigned(gba::kMapperAperture), unsigned(gba::kMapperPageSize));
}

// The save chip (environment, configuration or the ROM's signature) and the battery save
// loaded into it; kSessionContinue or the exit code after a one-line message.
int setup_battery_save(SessionState& s, const RunOptions& options) {
  GameConfig& cfg = s.cfg;
  SaveConfig save;
  std::string error;
  if (!resolve_save_config(s.header.save_type, cfg.save_type, cfg.save_size,
                           common::env_get("VELMORA_SAVE_TYPE"), &save, &error))
    return fail(error);
  if (save.source != kSaveSourceRomSignature)
    std::printf("save_config source=%s type=%s size=%llu (detected=%s signature=\"%s\" @ 0x%06X)\n",
                save_config_source_name(save.source), gba::save_type_name(save.type),
                static_cast<unsigned long long>(save.size), gba::save_type_name(s.header.save_type),
                s.header.save_id.c_str(), s.header.save_id_offset);
  s.header.save_type = save.type;
  cfg.save_size = save.size;
  const int loaded = session_load_battery_save(s);
  if (loaded != kSessionContinue) return loaded;
  // Writes a killed run left half done: never read, so they go before this run writes.
  remove_stale_session_temporaries(cfg.rom_path, cfg.save_path,
                                   {cfg.load_state_path, options.exit_state_path ? options.exit_state_path : ""});
  s.flush.chips = &s.bus->save_chips;
  s.flush.save_path = cfg.save_path;
  s.flush.quiet = cfg.quiet;
  return kSessionContinue;
}

// The runtime attached to the console, the CPU in its reset state and, unless a state is
// loaded or the intro is kept, past the BIOS intro.
void attach_runtime_and_boot(SessionState& s, const RunOptions& options) {
  const GameConfig& cfg = s.cfg;
  session_toolkit_install();
  runtime_attach_bus(s.bus.get());
  runtime_attach_ppu(s.ppu.get());
  runtime_cpu_attach(s.bus.get());
  s.runtime_attached = true;
  runtime_trace_reset();
  runtime_reschedule(s.bus.get(), s.ppu.get());
  session_reset_cpu();
  session_miss_clear();
  runtime_set_stop_pc(options.stop_at_pc);

  const bool skip_intro = cfg.load_state_path.empty() &&
                          (cfg.bios_skip_intro == 1 ||
                           (cfg.bios_skip_intro == -1 && cfg.bios_hle && !cfg.bios_hle_keep_intro));
  if (skip_intro) bios_hle_boot_reset(0x08000000);
  if (!cfg.quiet && cfg.load_state_path.empty())
    std::printf("bios_boot=%s (%s)\n", cfg.bios_hle ? "HLE" : "LLE", skip_intro ? "intro skipped" : "real intro");
}

// Reports of switches this build ignores, the dispatch-miss registry's identity, self-heal,
// the widescreen probe and sidecar, the session's counters and slice, the memory write
// trace, and the game's view hook (every frame end) and touch-to-keypad mapper (every
// VBlank).
void start_session_services(SessionState& s, const RunOptions& options) {
  session_report_deferred_features();
  session_miss_set_identity(s.header.title, s.header.game_code, s.rom_sha1);
  session_self_heal_init("vantrel_cache", s.rom_sha1, *s.bios);
  s.self_heal_started = true;
  // The probe first: an armed sidecar replaces its entry hook and says so.
  ws_probe_arm_from_env();
  if (switch_on("VELMORA_WS_WIP")) ws_sidecar_arm_from_env();

  s.counters = SessionCounters{};
  s.slice.bus = s.bus.get();
  s.slice.ppu = s.ppu.get();
  s.slice.counters = &s.counters;
  wram_trace_start_from_env(s.wram_trace, *s.bus);
  s.last_traced_frame = s.ppu->frame_count;

  session_install_view_hook(s);
  session_install_touch_mapper(s, options);
}

// Files nobody named on this start say where they came from; the paths are remembered for
// the next start only now that the run accepted both files.
void settle_game_files(const SessionState& s, const GameFileCheck& bios_file, const GameFileCheck& rom_file) {
  const std::string rom_name = s.cfg.short_name.empty() ? std::string("game ROM") : s.cfg.short_name;
  for (const std::string& line : {game_file_origin_line(bios_file, "GBA BIOS", "--bios"),
                                  game_file_origin_line(rom_file, rom_name, "--rom")})
    if (!line.empty()) std::fprintf(stderr, "[velmora:runtime] %s\n", line.c_str());
  game_file_remember(bios_file);
  game_file_remember(rom_file);
}

}  // namespace

int session_start(SessionState& s, int argc, char** argv, const RunOptions& options) {
  clear_runtime_hooks();
  s.seams = options.seams;
  s.program_path = argc > 0 && argv && argv[0] ? argv[0] : "";
  std::string error;
  GameFileCheck rom_file, bios_file;
  if (!configure_run(s.cfg, argc, argv, s.program_path, options, rom_file, bios_file, &error)) return fail(error);
  // load_bios_and_rom takes the ROM's bytes: what settle_game_files needs is kept apart.
  GameFileCheck rom_outcome;
  rom_outcome.ok = rom_file.ok;
  rom_outcome.path = rom_file.path;
  rom_outcome.remember_file = rom_file.remember_file;
  rom_outcome.came_from = rom_file.came_from;
  if (!load_bios_and_rom(s, rom_file, &error)) return fail(error);
  if (session_takeover_mode(options)) {
    s.host_result = session_host_handoff(s, options);
    return *s.host_result;
  }
  report_loaded_files(s);
  settle_game_files(s, bios_file, rom_outcome);
  std::future<std::vector<gba::DriverCandidate>> driver_search = start_driver_search(s);
  build_console(s);
  if (!choose_backends(s.cfg)) return 1;
  s.view = session_view_setup(s, options);
  attach_cartridge(s, options, driver_search.get());
  const int saved = setup_battery_save(s, options);
  if (saved != kSessionContinue) return saved;
  attach_runtime_and_boot(s, options);
  start_session_services(s, options);
  std::fflush(stdout);
  return kSessionContinue;
}

}  // namespace velmora
