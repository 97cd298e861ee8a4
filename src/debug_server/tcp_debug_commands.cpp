// The debug command handler: one request line in, one JSON reply out. A line that is a JSON
// object with a "cmd" string names its command there, matched exactly; any other line names
// it as a word in double quotes anywhere in the line. Commands are tested in a fixed order;
// the first match decides.
// Everything that touches the guest's state goes through the callbacks' guest-access gate, so
// it runs only where no guest code runs at the same time (or, for plain reads, where a torn
// read is the accepted price of looking at a running game).
#include <cstdio>
#include <vector>

#include "armv4t/interpreter.h"
#include "debug_server/debug_client_path.h"
#include "debug_server/tcp_debug_reads.h"
#include "debug_server/tcp_debug_request.h"
#include "debug_server/tcp_debug_server.h"
#include "gba/bus.h"
#include "gba/io.h"
#include "gba/mp2k.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

namespace velmora {

namespace {

constexpr uint64_t kRunFramesMax = 1000000;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

bool has(std::string_view line, std::string_view quoted) { return tcp_debug_line_contains(line, quoted); }
bool is(const TcpDebugCommand& command, std::string_view word) { return tcp_debug_command_is(command, word); }

// Runs `body` through the gate; false after writing the gate's refusal as the reply.
bool guarded(DebugServerCallbacks& cb, DebugGuestAccess access, std::string& reply, const std::function<void()>& body) {
  if (!cb.guest_access) {
    body();
    return true;
  }
  std::string error;
  if (cb.guest_access(access, body, error)) return true;
  tcp_debug_error_reply(reply, tcp_debug_escape(error));
  return false;
}

uint64_t frame_value(const DebugServerCallbacks& cb) {
  if (cb.sync_frames) return *cb.sync_frames;
  return cb.ppu ? cb.ppu->frame_count : 0;
}

struct Registers {
  bool present = false;
  uint32_t r[16] = {};
  uint32_t cpsr = 0;
};

Registers register_source(const DebugServerCallbacks& cb) {
  Registers out;
  if (cb.cpu) {
    out.present = true;
    for (int i = 0; i < 16; ++i) out.r[i] = cb.cpu->R[i];
    out.cpsr = cb.cpu->cpsr;
  } else if (cb.interp_cpu) {
    out.present = true;
    for (int i = 0; i < 16; ++i) out.r[i] = cb.interp_cpu->R[i];
    out.cpsr = armv4t::armv4t_interp_cpsr(*cb.interp_cpu);
  }
  return out;
}

template <typename T>
uint64_t counter(const T* p) {
  return p ? uint64_t(*p) : 0;
}

void cmd_run_frames(DebugServerCallbacks& cb, std::string_view line, std::string& reply) {
  if (!cb.step) return tcp_debug_error_reply(reply, "step callback not wired");
  uint64_t n = 0;
  if (!tcp_debug_request_int(line, "\"n\"", n)) return tcp_debug_error_reply(reply, "missing n");
  if (n > kRunFramesMax) return tcp_debug_error_reply(reply, "n too large");
  uint64_t keys = 0;
  if (tcp_debug_request_int(line, "\"keyinput\"", keys)) {
    if (!cb.bus) return tcp_debug_error_reply(reply, "bus unavailable");
    gba::GbaBus* bus = cb.bus;
    if (!guarded(cb, DebugGuestAccess::kExclusive, reply, [&] { gba::io_set_keys(bus->io, uint16_t(keys & 0x3FF)); }))
      return;
  }
  uint64_t done = 0;
  while (done < n && !(cb.client_gone && cb.client_gone()) && cb.step()) ++done;
  uint64_t frame = 0;
  if (!guarded(cb, DebugGuestAccess::kRead, reply, [&] { frame = frame_value(cb); })) return;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":%s,\"frames\":%llu,\"frame\":%llu}", done == n ? "true" : "false", ull(done),
                    ull(frame));
}

void cmd_step_inst(DebugServerCallbacks& cb, std::string& reply) {
  if (!cb.step_inst) return tcp_debug_error_reply(reply, "step_inst callback not wired");
  guarded(cb, DebugGuestAccess::kExclusive, reply, [&] {
    const bool ok = cb.step_inst();
    const Registers regs = register_source(cb);
    reply.clear();
    tcp_debug_appendf(reply, "{\"ok\":%s,\"pc\":%u,\"frame\":%llu,\"cycles\":%u,\"cycles_elapsed\":%llu",
                      ok ? "true" : "false", regs.r[15], ull(frame_value(cb)), uint32_t(counter(cb.last_step_cycles)),
                      ull(counter(cb.cycles_elapsed)));
    if (regs.present) {
      for (int i = 0; i < 15; ++i) tcp_debug_appendf(reply, ",\"r%d\":%u", i, regs.r[i]);
      tcp_debug_appendf(reply, ",\"cpsr\":%u", regs.cpsr);
    }
    reply += '}';
  });
}

void cmd_step(DebugServerCallbacks& cb, std::string& reply) {
  if (!cb.step) return tcp_debug_error_reply(reply, "step callback not wired");
  const bool ok = cb.step();
  uint64_t frame = 0;
  if (!guarded(cb, DebugGuestAccess::kRead, reply, [&] { frame = frame_value(cb); })) return;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":%s,\"frame\":%llu}", ok ? "true" : "false", ull(frame));
}

void cmd_matrix_state(const gba::GbaBus& bus, std::string& reply) {
  const gba::RomMapper& m = bus.mapper;
  reply.clear();
  tcp_debug_appendf(reply,
                    "{\"ok\":true,\"active\":%s,\"command\":%u,\"physical\":%u,\"virtual\":%u,\"size\":%u,"
                    "\"commands\":%u,\"mappings\":[",
                    m.enabled ? "true" : "false", m.command, m.source, m.window, m.length, m.apply_count);
  for (uint32_t i = 0; i < gba::kMapperPages; ++i) tcp_debug_appendf(reply, "%s%u", i ? "," : "", m.pages[i]);
  reply += "]}";
}

void cmd_m4a_dump(const gba::GbaBus& bus, std::string& reply) {
  gba::Mp2kMemoryView view;
  view.rom = bus.rom;
  view.rom_size = size_t(bus.rom_size);
  view.ewram = bus.ewram;
  view.ewram_size = gba::kEwramSize;
  view.iwram = bus.iwram;
  view.iwram_size = gba::kIwramSize;
  reply = gba::mp2k_status_json(view);
}

void cmd_m4a_detect(const gba::GbaBus& bus, std::string& reply) {
  const std::vector<gba::DriverCandidate> found = gba::mp2k_locate_driver(bus.rom, size_t(bus.rom_size));
  reply.assign("{\"ok\":true,\"sigs\":[");
  for (size_t i = 0; i < found.size(); ++i)
    tcp_debug_appendf(reply, "%s{\"sound_main_off\":%llu,\"sound_main_ram\":%u}", i ? "," : "",
                      ull(found[i].rom_offset), found[i].work_area);
  reply += "]}";
}

void cmd_symbol(std::string_view line, std::string& reply) {
  uint64_t addr = 0;
  if (!tcp_debug_request_int(line, "\"addr\"", addr)) return tcp_debug_error_reply(reply, "missing addr");
  uint32_t offset = 0, data_offset = 0;
  const char* name = runtime_code_symbol(uint32_t(addr), &offset);
  const char* data_name = runtime_data_symbol(uint32_t(addr), &data_offset);
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"addr\":%llu,\"name\":", ull(addr));
  if (name) tcp_debug_appendf(reply, "\"%s\",\"offset\":%u", name, offset);
  else reply += "null,\"offset\":0";
  reply += ",\"data_name\":";
  if (data_name) tcp_debug_appendf(reply, "\"%s\",\"data_offset\":%u", data_name, data_offset);
  else reply += "null,\"data_offset\":0";
  reply += '}';
}

void cmd_ppu_state(gba::GbaBus& bus, const gba::GbaPpu& ppu, std::string& reply) {
  gba::GbaIo& io = bus.io;
  const auto r16 = [&io](uint32_t offset) { return uint64_t(gba::io_read16(io, offset)); };
  const auto r32 = [&r16](uint32_t offset) { return r16(offset) | (r16(offset + 2) << 16); };
  reply.assign("{\"ok\":true");
  tcp_debug_append_u64_field(reply, "frame", ppu.frame_count);
  tcp_debug_append_u64_field(reply, "dispcnt", r16(0x00));
  tcp_debug_append_u64_field(reply, "dispstat", r16(0x04));
  tcp_debug_append_u64_field(reply, "vcount", r16(0x06));
  char key[16];
  for (uint32_t n = 0; n < 4; ++n) {
    std::snprintf(key, sizeof key, "bg%ucnt", n);
    tcp_debug_append_u64_field(reply, key, r16(0x08 + 2 * n));
    std::snprintf(key, sizeof key, "bg%uhofs", n);
    tcp_debug_append_u64_field(reply, key, r16(0x10 + 4 * n));
    std::snprintf(key, sizeof key, "bg%uvofs", n);
    tcp_debug_append_u64_field(reply, key, r16(0x12 + 4 * n));
  }
  static const struct {
    const char* key;
    uint32_t offset;
    bool wide;
  } kFields[] = {{"bg2pa", 0x20, false}, {"bg2pb", 0x22, false}, {"bg2pc", 0x24, false}, {"bg2pd", 0x26, false},
                 {"bg2x", 0x28, true},   {"bg2y", 0x2C, true},   {"bg3pa", 0x30, false}, {"bg3pb", 0x32, false},
                 {"bg3pc", 0x34, false}, {"bg3pd", 0x36, false}, {"bg3x", 0x38, true},   {"bg3y", 0x3C, true},
                 {"win0h", 0x40, false}, {"win1h", 0x42, false}, {"win0v", 0x44, false}, {"win1v", 0x46, false},
                 {"winin", 0x48, false}, {"winout", 0x4A, false}, {"mosaic", 0x4C, false}, {"bldcnt", 0x50, false},
                 {"bldalpha", 0x52, false}, {"bldy", 0x54, false}};
  for (const auto& f : kFields) tcp_debug_append_u64_field(reply, f.key, f.wide ? r32(f.offset) : r16(f.offset));
  reply += '}';
}

void cmd_screenshot(gba::GbaBus& bus, const gba::GbaPpu& ppu, std::string& reply) {
  const uint32_t w = gba::ppu_frame_width(ppu);
  const uint32_t h = gba::ppu_frame_height(ppu);
  const size_t bytes = size_t(w) * h * 3;
  std::vector<uint8_t> rendered;
  const uint8_t* data = ppu.front_frame;
  if (!ppu.frame_ready || !data) {
    rendered.resize(bytes);
    gba::ppu_render_frame(ppu, rendered.data(), gba::io_read16(bus.io, gba::kIoDispcnt), bus.io.regs, bus.vram,
                          bus.oam, bus.palette);
    data = rendered.data();
  }
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"w\":%u,\"h\":%u,\"data\":", w, h);
  tcp_debug_append_hex(reply, data, bytes);
  reply += '}';
}

void cmd_registers(const DebugServerCallbacks& cb, std::string& reply) {
  const Registers regs = register_source(cb);
  if (!regs.present) return tcp_debug_error_reply(reply, "cpu unavailable");
  reply.assign("{\"ok\":true");
  for (int i = 0; i < 16; ++i) tcp_debug_appendf(reply, ",\"r%d\":%u", i, regs.r[i]);
  tcp_debug_appendf(reply, ",\"cpsr\":%u}", regs.cpsr);
}

void cmd_counters(const DebugServerCallbacks& cb, std::string& reply) {
  reply.clear();
  tcp_debug_appendf(reply,
                    "{\"ok\":true,\"steps\":%llu,\"irq_entries\":%llu,\"swi_entries\":%llu,\"halt_steps\":%llu,"
                    "\"vblank_irqs_raised\":%llu,\"cycles_elapsed\":%llu,\"last_step_cycles\":%u,\"sync_frames\":%llu}",
                    ull(counter(cb.steps)), ull(counter(cb.irq_entries)), ull(counter(cb.swi_entries)),
                    ull(counter(cb.halt_steps)), ull(counter(cb.vblank_irqs_raised)), ull(counter(cb.cycles_elapsed)),
                    uint32_t(counter(cb.last_step_cycles)), ull(counter(cb.sync_frames)));
}

// The "path" parameter of a file command: present, not empty, and inside the working folder.
bool request_client_path(std::string_view line, std::string& path, std::string& reply) {
  if (!tcp_debug_request_string(line, "\"path\"", path) || path.empty()) {
    tcp_debug_error_reply(reply, "missing path");
    return false;
  }
  std::string error;
  if (!debug_client_path_ok(path, &error)) {
    tcp_debug_error_reply(reply, tcp_debug_escape(error));
    return false;
  }
  return true;
}

void cmd_savestate_save(DebugServerCallbacks& cb, std::string_view line, std::string& reply) {
  if (!cb.savestate_save) return tcp_debug_error_reply(reply, "savestate_save callback not wired");
  std::string path, error;
  if (!request_client_path(line, path, reply)) return;
  if (!cb.savestate_save(path, error))
    return tcp_debug_error_reply(reply, error.empty() ? "savestate_save failed" : tcp_debug_escape(error));
  reply = "{\"ok\":true,\"saved\":\"" + tcp_debug_escape(path) + "\"}";
}

void cmd_fp_save(DebugServerCallbacks& cb, std::string_view line, std::string& reply) {
  if (!cb.fp_save) return tcp_debug_error_reply(reply, "fp_save callback not wired (insn fingerprinting unavailable)");
  std::string path;
  if (!request_client_path(line, path, reply)) return;
  uint32_t count = 0;
  if (!guarded(cb, DebugGuestAccess::kExclusive, reply, [&] { count = cb.fp_save(path); })) return;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"count\":%u}", count);
}

void cmd_savestate_load(DebugServerCallbacks& cb, std::string_view line, std::string& reply) {
  if (!cb.savestate_load) return tcp_debug_error_reply(reply, "savestate_load callback not wired");
  std::string path, error;
  if (!request_client_path(line, path, reply)) return;
  if (!cb.savestate_load(path, error))
    return tcp_debug_error_reply(reply, error.empty() ? "savestate_load failed" : tcp_debug_escape(error));
  uint32_t pc = 0;
  uint64_t frame = 0;
  if (!guarded(cb, DebugGuestAccess::kRead, reply, [&] {
        pc = register_source(cb).r[15];
        frame = frame_value(cb);
      }))
    return;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"pc\":%u,\"frame\":%llu}", pc, ull(frame));
}

// The commands that read or change console state need the bus: "bus unavailable" before any
// parameter is looked at. Each runs its body through the gate with its access kind.
bool bus_command(DebugServerCallbacks& cb, DebugGuestAccess access, std::string& reply,
                 const std::function<void(gba::GbaBus&)>& body) {
  if (!cb.bus) {
    tcp_debug_error_reply(reply, "bus unavailable");
    return true;
  }
  gba::GbaBus& bus = *cb.bus;
  guarded(cb, access, reply, [&] { body(bus); });
  return true;
}

bool ppu_command(DebugServerCallbacks& cb, DebugGuestAccess access, std::string& reply,
                 const std::function<void(gba::GbaBus&, gba::GbaPpu&)>& body) {
  if (!cb.bus || !cb.ppu) {
    tcp_debug_error_reply(reply, "ppu unavailable");
    return true;
  }
  gba::GbaBus& bus = *cb.bus;
  gba::GbaPpu& ppu = *cb.ppu;
  guarded(cb, access, reply, [&] { body(bus, ppu); });
  return true;
}

// The commands after the frame pre-check, in their fixed order. False: nothing matched.
bool dispatch(DebugServerCallbacks& cb, const TcpDebugCommand& command, std::string_view line, std::string& reply,
              bool& quit) {
  using A = DebugGuestAccess;
  if (is(command, "step_inst")) return cmd_step_inst(cb, reply), true;
  if (is(command, "step") || is(command, "step_to_vblank")) return cmd_step(cb, reply), true;
  if (is(command, "continue") || is(command, "resume")) {
    if (cb.resume) cb.resume();
    reply.assign("{\"ok\":true,\"run\":\"running\"}");
    return true;
  }
  if (is(command, "pause")) {
    if (cb.pause) cb.pause();
    reply = cb.run_status ? cb.run_status() : std::string("{\"ok\":true,\"run\":\"paused\"}");
    return true;
  }
  if (is(command, "run_status")) {
    reply = cb.run_status ? cb.run_status() : std::string("{\"ok\":false,\"error\":\"no run_status\"}");
    return true;
  }
  static const struct {
    const char* word;
    uint32_t base;
    uint32_t size;
  } kMemories[] = {{"read_oam", 0x07000000, gba::kOamSize},
                   {"read_pal", 0x05000000, gba::kPaletteSize},
                   {"read_vram", 0x06000000, gba::kVramSize},
                   {"read_iwram", 0x03000000, gba::kIwramSize},
                   {"read_ewram", 0x02000000, gba::kEwramSize}};
  for (size_t k = 0; k < std::size(kMemories); ++k) {
    if (!is(command, kMemories[k].word)) continue;
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus& bus) {
      // In the order of the table above.
      const uint8_t* const memories[] = {bus.oam, bus.palette, bus.vram, bus.iwram, bus.ewram};
      tcp_debug_cmd_read_memory(memories[k], kMemories[k].size, line, reply, kMemories[k].base);
    });
  }
  if (is(command, "read_io"))
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus& bus) { tcp_debug_cmd_read_io(bus, line, reply); });
  if (is(command, "matrix_state"))
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus& bus) { cmd_matrix_state(bus, reply); });
  if (is(command, "m4a_dump"))
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus& bus) { cmd_m4a_dump(bus, reply); });
  if (is(command, "m4a_detect"))
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus& bus) { cmd_m4a_detect(bus, reply); });
  if (is(command, "set_keyinput")) {
    if (!cb.bus) return tcp_debug_error_reply(reply, "bus unavailable"), true;
    uint64_t value = 0;
    if (!tcp_debug_request_int(line, "\"value\"", value)) return tcp_debug_error_reply(reply, "missing value"), true;
    return bus_command(cb, A::kExclusive, reply, [&](gba::GbaBus& bus) {
      if (cb.hold_keys) cb.hold_keys(uint16_t(value & 0x3FF));
      else gba::io_set_keys(bus.io, uint16_t(value & 0x3FF));
      reply.assign("{\"ok\":true}");
    });
  }
  if (is(command, "set_break_pc")) {
    uint64_t value = 0;
    if (!tcp_debug_request_int(line, "\"value\"", value)) return tcp_debug_error_reply(reply, "missing value"), true;
    guarded(cb, A::kExclusive, reply, [&] {
      runtime_set_stop_pc(uint32_t(value));
      reply.assign("{\"ok\":true}");
    });
    return true;
  }
  if (is(command, "symbol")) return cmd_symbol(line, reply), true;
  if (is(command, "ppu_state"))
    return ppu_command(cb, A::kRead, reply, [&](gba::GbaBus& bus, gba::GbaPpu& ppu) { cmd_ppu_state(bus, ppu, reply); });
  if (is(command, "screenshot"))
    return ppu_command(cb, A::kExclusive, reply,
                       [&](gba::GbaBus& bus, gba::GbaPpu& ppu) { cmd_screenshot(bus, ppu, reply); });
  if (is(command, "audio_samples"))
    return bus_command(cb, A::kExclusive, reply,
                       [&](gba::GbaBus& bus) { tcp_debug_cmd_audio_samples(bus, line, reply); });
  if (is(command, "audio_cap"))
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus& bus) { tcp_debug_cmd_audio_cap(bus, line, reply); });
  if (is(command, "audio_state"))
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus& bus) { tcp_debug_cmd_audio_state(bus, reply); });
  if (is(command, "audio_trace"))
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus& bus) { tcp_debug_cmd_audio_trace(bus, line, reply); });
  if (is(command, "runtime_trace")) {
    guarded(cb, A::kRead, reply, [&] { tcp_debug_cmd_runtime_trace(cb, line, reply); });
    return true;
  }
  if (is(command, "cyc_anchor")) return guarded(cb, A::kRead, reply, [&] { tcp_debug_cmd_cyc_anchor(line, reply); }), true;
  if (is(command, "irq_cap")) return guarded(cb, A::kRead, reply, [&] { tcp_debug_cmd_irq_cap(line, reply); }), true;
  if (is(command, "mmio_cap")) return guarded(cb, A::kRead, reply, [&] { tcp_debug_cmd_mmio_cap(line, reply); }), true;
  if (is(command, "state_hash"))
    return bus_command(cb, A::kRead, reply, [&](gba::GbaBus&) { tcp_debug_cmd_state_hash(cb, reply); });
  if (is(command, "registers")) return guarded(cb, A::kRead, reply, [&] { cmd_registers(cb, reply); }), true;
  if (is(command, "counters")) return guarded(cb, A::kRead, reply, [&] { cmd_counters(cb, reply); }), true;
  if (is(command, "misses")) {
    if (!cb.misses_query) return tcp_debug_error_reply(reply, "misses_query callback not wired"), true;
    guarded(cb, A::kExclusive, reply, [&] { reply = cb.misses_query(); });
    return true;
  }
  if (is(command, "savestate_save")) return cmd_savestate_save(cb, line, reply), true;
  if (is(command, "fp_save")) return cmd_fp_save(cb, line, reply), true;
  if (is(command, "savestate_load")) return cmd_savestate_load(cb, line, reply), true;
  if (is(command, "quit")) {
    reply.assign("{\"ok\":true,\"bye\":true}");
    quit = true;
    return true;
  }
  return false;
}

}  // namespace

void tcp_debug_server_handle_line(DebugServerCallbacks& cb, std::string_view line, std::string& reply, bool& quit) {
  reply.clear();
  if (cb.extension && cb.extension(line, reply)) return;
  reply.clear();
  const TcpDebugCommand command = tcp_debug_request_command(line);
  if (is(command, "ping") || line == "ping") {
    reply.assign("{\"ok\":true,\"who\":\"velmora_native\"}");
    return;
  }
  if (is(command, "run_frames")) return cmd_run_frames(cb, line, reply);
  if (is(command, "frame") && (command.from_member || !has(line, "\"emu_"))) {
    uint64_t frame = 0;
    if (!guarded(cb, DebugGuestAccess::kRead, reply, [&] { frame = frame_value(cb); })) return;
    tcp_debug_appendf(reply, "{\"ok\":true,\"%s\":%llu}", "frame", ull(frame));
    return;
  }
  if (!dispatch(cb, command, line, reply, quit)) tcp_debug_error_reply(reply, "unknown command");
}

}  // namespace velmora
