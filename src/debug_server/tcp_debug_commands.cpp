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

// Upper bound of one run_frames request, itself allowed: 1000000 is accepted and 1000001 is
// refused.
constexpr uint64_t kRunFramesMax = 1000000;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

bool has(std::string_view line, std::string_view quoted) { return tcp_debug_line_contains(line, quoted); }
bool is(const TcpDebugCommand& command, std::string_view word) { return tcp_debug_command_is(command, word); }

// Runs `body` through the gate; false after writing the gate's refusal as the reply.
bool guarded(DebugServerCallbacks& cb, DebugGuestAccess access, std::string& reply, const std::function<void()>& body) {
  // With no gate wired the body runs directly, which suits only a caller that has no guest running
  // on another thread.
  if (!cb.guest_access) {
    body();
    return true;
  }
  std::string error;
  // When the gate refuses, the body has not run and its captured results are unset, so callers
  // return at once and leave the error as the reply.
  if (cb.guest_access(access, body, error)) return true;
  tcp_debug_error_reply(reply, tcp_debug_escape(error));
  return false;
}

// The session's own frame counter wins over the picture unit's count when it is wired, as headless
// mode does. The observe mode leaves it unset and so reports the picture unit's count. With
// neither source the frame is 0.
uint64_t frame_value(const DebugServerCallbacks& cb) {
  if (cb.sync_frames) return *cb.sync_frames;
  return cb.ppu ? cb.ppu->frame_count : 0;
}

// A copy of the registers, so a reply can be formatted from one set of values whichever CPU they
// came from.
struct Registers {
  bool present = false;
  uint32_t r[16] = {};
  uint32_t cpsr = 0;
};

// The runtime's CPU is preferred when both sources are set. The interpreter's status register is
// obtained through a function instead of a plain field. With no source, `present` stays false and
// the registers read as 0.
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

// A counter nobody wired reads as 0, so a client cannot tell it from one that has not advanced.
template <typename T>
uint64_t counter(const T* p) {
  return p ? uint64_t(*p) : 0;
}

// Checks the callback, the count and the bus before anything changes, then sets the keys once and
// steps frame by frame. A request without "keyinput" leaves the keys as they are, and n = 0 runs
// nothing and succeeds with zero frames.
void cmd_run_frames(DebugServerCallbacks& cb, std::string_view line, std::string& reply) {
  if (!cb.step) return tcp_debug_error_reply(reply, "step callback not wired");
  uint64_t n = 0;
  if (!tcp_debug_request_int(line, "\"n\"", n)) return tcp_debug_error_reply(reply, "missing n");
  if (n > kRunFramesMax) return tcp_debug_error_reply(reply, "n too large");
  uint64_t keys = 0;
  if (tcp_debug_request_int(line, "\"keyinput\"", keys)) {
    if (!cb.bus) return tcp_debug_error_reply(reply, "bus unavailable");
    gba::GbaBus* bus = cb.bus;
    // Setting the keys needs the guest stopped; a refusal ends the command before a single frame
    // has run. The mask keeps the ten key bits, so 0xFFFF becomes 0x3FF.
    if (!guarded(cb, DebugGuestAccess::kExclusive, reply, [&] { gba::io_set_keys(bus->io, uint16_t(keys & 0x3FF)); }))
      return;
  }
  // Counts completed steps only. The client is checked before each step, so a long run ends soon
  // after it disconnects. With n = 5 and a third step that fails, `done` stays 2 and the reply has
  // ok false with 2 frames. The steps run outside the gate because the step callback steers the
  // core itself.
  uint64_t done = 0;
  while (done < n && !(cb.client_gone && cb.client_gone()) && cb.step()) ++done;
  uint64_t frame = 0;
  if (!guarded(cb, DebugGuestAccess::kRead, reply, [&] { frame = frame_value(cb); })) return;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":%s,\"frames\":%llu,\"frame\":%llu}", done == n ? "true" : "false", ull(done),
                    ull(frame));
}

// The step and the register copy share one exclusive pass through the gate, so the reply shows the
// guest exactly as this step left it. How far it goes is up to the callback; the headless session
// runs one dispatch slice.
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
      // Stops at r14 because r15 has already been written as "pc".
      for (int i = 0; i < 15; ++i) tcp_debug_appendf(reply, ",\"r%d\":%u", i, regs.r[i]);
      tcp_debug_appendf(reply, ",\"cpsr\":%u", regs.cpsr);
    }
    reply += '}';
  });
}

// Serves both "step" and "step_to_vblank". A failed step still answers with the current frame, and
// only "ok" tells the difference. The frame is read through the gate, since after a timeout the
// core may still be running.
void cmd_step(DebugServerCallbacks& cb, std::string& reply) {
  if (!cb.step) return tcp_debug_error_reply(reply, "step callback not wired");
  const bool ok = cb.step();
  uint64_t frame = 0;
  if (!guarded(cb, DebugGuestAccess::kRead, reply, [&] { frame = frame_value(cb); })) return;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":%s,\"frame\":%llu}", ok ? "true" : "false", ull(frame));
}

// The reply's keys differ from the mapper's field names: "physical" is `source`, "virtual" is
// `window`, "size" is `length` and "commands" is `apply_count`. Keep the keys stable for clients
// when a field is renamed.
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

// Describes ROM, EWRAM and IWRAM with their sizes and passes on the returned JSON unchanged, so
// the form of this reply is decided in mp2k_status_json.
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

// Searches the ROM only and uses no guest RAM. When nothing is found the reply is still ok, with
// an empty "sigs" list.
void cmd_m4a_detect(const gba::GbaBus& bus, std::string& reply) {
  const std::vector<gba::DriverCandidate> found = gba::mp2k_locate_driver(bus.rom, size_t(bus.rom_size));
  reply.assign("{\"ok\":true,\"sigs\":[");
  for (size_t i = 0; i < found.size(); ++i)
    tcp_debug_appendf(reply, "%s{\"sound_main_off\":%llu,\"sound_main_ram\":%u}", i ? "," : "",
                      ull(found[i].rom_offset), found[i].work_area);
  reply += "]}";
}

// Works without the gate because it only asks the symbol lookups about an address. They get the
// low 32 bits, while the reply repeats the number as parsed. Code and data names are looked up
// independently, so either, both or neither may be null, and a null name has offset 0.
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

// Collects the display registers as raw values; scroll and affine fields are not sign-extended
// here. Offsets count from the start of the I/O area at 0x04000000.
void cmd_ppu_state(gba::GbaBus& bus, const gba::GbaPpu& ppu, std::string& reply) {
  gba::GbaIo& io = bus.io;
  const auto r16 = [&io](uint32_t offset) { return uint64_t(gba::io_read16(io, offset)); };
  // Joins two halfword reads with the low half first: 0x5678 at the offset and 0x1234 two bytes on
  // give 0x12345678.
  const auto r32 = [&r16](uint32_t offset) { return r16(offset) | (r16(offset + 2) << 16); };
  reply.assign("{\"ok\":true");
  tcp_debug_append_u64_field(reply, "frame", ppu.frame_count);
  tcp_debug_append_u64_field(reply, "dispcnt", r16(0x00));
  tcp_debug_append_u64_field(reply, "dispstat", r16(0x04));
  tcp_debug_append_u64_field(reply, "vcount", r16(0x06));
  char key[16];
  // Control registers lie 2 bytes apart and scroll pairs 4 bytes apart: background 3 is read at
  // 0x0E, 0x1C and 0x1E. The longest key has seven characters and fits the buffer.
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
    // True for the four reference points, which span two halfwords and go through r32.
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

// Sends the finished front frame when there is one and otherwise draws the picture now from the
// current registers and video memory. The row takes the exclusive gate, so neither source changes
// while it is being encoded.
void cmd_screenshot(gba::GbaBus& bus, const gba::GbaPpu& ppu, std::string& reply) {
  const uint32_t w = gba::ppu_frame_width(ppu);
  const uint32_t h = gba::ppu_frame_height(ppu);
  // Three bytes a pixel: a 240 by 160 frame needs 115200. The size is widened first so that the
  // product is not computed in 32 bits.
  const size_t bytes = size_t(w) * h * 3;
  std::vector<uint8_t> rendered;
  const uint8_t* data = ppu.front_frame;
  if (!ppu.frame_ready || !data) {
    rendered.resize(bytes);
    gba::ppu_render_frame(ppu, rendered.data(), gba::io_read16(bus.io, gba::kIoDispcnt), bus.io.regs, bus.vram,
                          bus.oam, bus.palette);
    // `data` now points into `rendered`, which must stay alive and unresized until the hex text
    // has been appended.
    data = rendered.data();
  }
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"w\":%u,\"h\":%u,\"data\":", w, h);
  tcp_debug_append_hex(reply, data, bytes);
  reply += '}';
}

// Lists r0 to r15 by number, so the program counter appears as "r15" here, while step_inst names
// it "pc".
void cmd_registers(const DebugServerCallbacks& cb, std::string& reply) {
  const Registers regs = register_source(cb);
  if (!regs.present) return tcp_debug_error_reply(reply, "cpu unavailable");
  reply.assign("{\"ok\":true");
  for (int i = 0; i < 16; ++i) tcp_debug_appendf(reply, ",\"r%d\":%u", i, regs.r[i]);
  tcp_debug_appendf(reply, ",\"cpsr\":%u}", regs.cpsr);
}

// Every key is written whether or not its counter is wired. The observe mode wires none of them,
// so its reply is all zeros. The cycles of the last step are cut to 32 bits.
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
  // A missing path and an empty one get the same answer, and both are settled before any callback
  // runs.
  if (!tcp_debug_request_string(line, "\"path\"", path) || path.empty()) {
    tcp_debug_error_reply(reply, "missing path");
    return false;
  }
  std::string error;
  // The refusal text is escaped because it goes inside a JSON string.
  if (!debug_client_path_ok(path, &error)) {
    tcp_debug_error_reply(reply, tcp_debug_escape(error));
    return false;
  }
  return true;
}

// Calls the callback without the gate, because each mode's callback reaches the guest by itself:
// headless parks the core and leaves it paused, observe posts to the mailbox. Inside the observe
// gate the callback would post from the session's thread while that thread holds the mailbox lock,
// and would block on it.
void cmd_savestate_save(DebugServerCallbacks& cb, std::string_view line, std::string& reply) {
  if (!cb.savestate_save) return tcp_debug_error_reply(reply, "savestate_save callback not wired");
  std::string path, error;
  if (!request_client_path(line, path, reply)) return;
  if (!cb.savestate_save(path, error))
    return tcp_debug_error_reply(reply, error.empty() ? "savestate_save failed" : tcp_debug_escape(error));
  reply = "{\"ok\":true,\"saved\":\"" + tcp_debug_escape(path) + "\"}";
}

// Unlike the savestate commands this one takes the gate here, since the headless callback saves
// directly and does not park the core.
void cmd_fp_save(DebugServerCallbacks& cb, std::string_view line, std::string& reply) {
  if (!cb.fp_save) return tcp_debug_error_reply(reply, "fp_save callback not wired (insn fingerprinting unavailable)");
  std::string path;
  if (!request_client_path(line, path, reply)) return;
  uint32_t count = 0;
  if (!guarded(cb, DebugGuestAccess::kExclusive, reply, [&] { count = cb.fp_save(path); })) return;
  reply.clear();
  tcp_debug_appendf(reply, "{\"ok\":true,\"count\":%u}", count);
}

// Loads outside the gate for the same reason as saving. The program counter and frame are read
// afterwards: headless the core is still parked, so they are those of the loaded state, while a
// windowed game runs on and may already have moved past it.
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

// One request being served: what a command's handler reads and writes.
struct CommandCall {
  // The references belong to the caller of the line handler. A gate may run the handler on another
  // thread, which works because the gate returns only once the body is done.
  DebugServerCallbacks& cb;
  std::string_view line;
  std::string& reply;
  bool& quit;
};

// What a command needs before it runs: the bus ("bus unavailable" before any parameter is
// looked at), the bus and the picture unit ("ppu unavailable"), or nothing.
enum class CommandNeeds : uint8_t { kNothing, kBus, kPpu };

// How a command reaches the guest: through the gate as a plain read, through the gate with
// the guest stopped, or on its own terms (commands that steer the run, or that check their
// parameters before they take the gate).
enum class CommandGate : uint8_t { kRead, kExclusive, kOwn };

// `run` is a plain function pointer, so the table's lambdas cannot capture anything; whatever a
// handler needs must come through the call.
struct CommandRow {
  const char* word;
  CommandNeeds needs;
  CommandGate gate;
  void (*run)(CommandCall& call);
};

// The bus and picture unit of a call whose row needs them (checked before the handler runs).
gba::GbaBus& bus_of(CommandCall& c) { return *c.cb.bus; }
gba::GbaPpu& ppu_of(CommandCall& c) { return *c.cb.ppu; }

// `base` is the guest address at which the region begins, such as 0x02000000 for EWRAM, and must
// match the memory and size passed with it.
void read_memory(CommandCall& c, const uint8_t* memory, uint32_t size, uint32_t base) {
  tcp_debug_cmd_read_memory(memory, size, c.line, c.reply, base);
}

using N = CommandNeeds;
using G = CommandGate;

// Every command after the frame pre-check, in the fixed order in which a line is matched.
const CommandRow kCommands[] = {
    {"step_inst", N::kNothing, G::kOwn, [](CommandCall& c) { cmd_step_inst(c.cb, c.reply); }},
    {"step", N::kNothing, G::kOwn, [](CommandCall& c) { cmd_step(c.cb, c.reply); }},
    {"step_to_vblank", N::kNothing, G::kOwn, [](CommandCall& c) { cmd_step(c.cb, c.reply); }},
    {"continue", N::kNothing, G::kOwn,
     [](CommandCall& c) {
       // Resuming only sets the state and wakes the core without waiting, so the reply may go out
       // before the guest has run.
       if (c.cb.resume) c.cb.resume();
       c.reply.assign("{\"ok\":true,\"run\":\"running\"}");
     }},
    {"resume", N::kNothing, G::kOwn,
     [](CommandCall& c) {
       if (c.cb.resume) c.cb.resume();
       c.reply.assign("{\"ok\":true,\"run\":\"running\"}");
     }},
    {"pause", N::kNothing, G::kOwn,
     [](CommandCall& c) {
       // The headless pause waits up to kDebugParkTimeoutMs for the core to park. The status is
       // built after that, so its "parked" field tells whether the core really stopped.
       if (c.cb.pause) c.cb.pause();
       c.reply = c.cb.run_status ? c.cb.run_status() : std::string("{\"ok\":true,\"run\":\"paused\"}");
     }},
    {"run_status", N::kNothing, G::kOwn,
     [](CommandCall& c) {
       c.reply = c.cb.run_status ? c.cb.run_status()
                                 : std::string("{\"ok\":false,\"error\":\"no run_status\"}");
     }},
    {"read_oam", N::kBus, G::kRead,
     [](CommandCall& c) { read_memory(c, bus_of(c).oam, gba::kOamSize, 0x07000000); }},
    {"read_pal", N::kBus, G::kRead,
     [](CommandCall& c) { read_memory(c, bus_of(c).palette, gba::kPaletteSize, 0x05000000); }},
    {"read_vram", N::kBus, G::kRead,
     [](CommandCall& c) { read_memory(c, bus_of(c).vram, gba::kVramSize, 0x06000000); }},
    {"read_iwram", N::kBus, G::kRead,
     [](CommandCall& c) { read_memory(c, bus_of(c).iwram, gba::kIwramSize, 0x03000000); }},
    {"read_ewram", N::kBus, G::kRead,
     [](CommandCall& c) { read_memory(c, bus_of(c).ewram, gba::kEwramSize, 0x02000000); }},
    {"read_io", N::kBus, G::kRead, [](CommandCall& c) { tcp_debug_cmd_read_io(bus_of(c), c.line, c.reply); }},
    {"matrix_state", N::kBus, G::kRead, [](CommandCall& c) { cmd_matrix_state(bus_of(c), c.reply); }},
    {"m4a_dump", N::kBus, G::kRead, [](CommandCall& c) { cmd_m4a_dump(bus_of(c), c.reply); }},
    {"m4a_detect", N::kBus, G::kRead, [](CommandCall& c) { cmd_m4a_detect(bus_of(c), c.reply); }},
    // The value is checked before the gate is taken.
    {"set_keyinput", N::kBus, G::kOwn,
     [](CommandCall& c) {
       uint64_t value = 0;
       if (!tcp_debug_request_int(c.line, "\"value\"", value)) return tcp_debug_error_reply(c.reply, "missing value");
       // Taken only once the value is known to be present, so a malformed request never stops the
       // guest.
       guarded(c.cb, DebugGuestAccess::kExclusive, c.reply, [&] {
         // The observe mode wires hold_keys because its window rewrites the keys at every host
         // step, and a direct write would soon be lost. Headless nothing competes, so the I/O
         // register is set directly.
         if (c.cb.hold_keys)
           c.cb.hold_keys(uint16_t(value & 0x3FF));
         else
           gba::io_set_keys(bus_of(c).io, uint16_t(value & 0x3FF));
         c.reply.assign("{\"ok\":true}");
       });
     }},
    {"set_break_pc", N::kNothing, G::kOwn,
     [](CommandCall& c) {
       uint64_t value = 0;
       if (!tcp_debug_request_int(c.line, "\"value\"", value)) return tcp_debug_error_reply(c.reply, "missing value");
       // The stop address is changed only while the guest stands still; the low 32 bits of the
       // value are used.
       guarded(c.cb, DebugGuestAccess::kExclusive, c.reply, [&] {
         runtime_set_stop_pc(uint32_t(value));
         c.reply.assign("{\"ok\":true}");
       });
     }},
    {"symbol", N::kNothing, G::kOwn, [](CommandCall& c) { cmd_symbol(c.line, c.reply); }},
    {"ppu_state", N::kPpu, G::kRead, [](CommandCall& c) { cmd_ppu_state(bus_of(c), ppu_of(c), c.reply); }},
    {"screenshot", N::kPpu, G::kExclusive, [](CommandCall& c) { cmd_screenshot(bus_of(c), ppu_of(c), c.reply); }},
    {"audio_samples", N::kBus, G::kExclusive,
     [](CommandCall& c) { tcp_debug_cmd_audio_samples(bus_of(c), c.line, c.reply); }},
    {"audio_cap", N::kBus, G::kRead, [](CommandCall& c) { tcp_debug_cmd_audio_cap(bus_of(c), c.line, c.reply); }},
    {"audio_state", N::kBus, G::kRead, [](CommandCall& c) { tcp_debug_cmd_audio_state(bus_of(c), c.reply); }},
    {"audio_trace", N::kBus, G::kRead, [](CommandCall& c) { tcp_debug_cmd_audio_trace(bus_of(c), c.line, c.reply); }},
    {"runtime_trace", N::kNothing, G::kRead, [](CommandCall& c) { tcp_debug_cmd_runtime_trace(c.cb, c.line, c.reply); }},
    {"cyc_anchor", N::kNothing, G::kRead, [](CommandCall& c) { tcp_debug_cmd_cyc_anchor(c.line, c.reply); }},
    {"irq_cap", N::kNothing, G::kRead, [](CommandCall& c) { tcp_debug_cmd_irq_cap(c.line, c.reply); }},
    {"mmio_cap", N::kNothing, G::kRead, [](CommandCall& c) { tcp_debug_cmd_mmio_cap(c.line, c.reply); }},
    {"state_hash", N::kBus, G::kRead, [](CommandCall& c) { tcp_debug_cmd_state_hash(c.cb, c.reply); }},
    {"registers", N::kNothing, G::kRead, [](CommandCall& c) { cmd_registers(c.cb, c.reply); }},
    {"counters", N::kNothing, G::kRead, [](CommandCall& c) { cmd_counters(c.cb, c.reply); }},
    {"misses", N::kNothing, G::kOwn,
     [](CommandCall& c) {
       // Checked outside the gate so that an unwired query is answered without parking the core.
       // The query itself is exclusive, so a core that does not park gives an error and not a torn
       // report.
       if (!c.cb.misses_query) return tcp_debug_error_reply(c.reply, "misses_query callback not wired");
       guarded(c.cb, DebugGuestAccess::kExclusive, c.reply, [&] { c.reply = c.cb.misses_query(); });
     }},
    {"savestate_save", N::kNothing, G::kOwn, [](CommandCall& c) { cmd_savestate_save(c.cb, c.line, c.reply); }},
    {"fp_save", N::kNothing, G::kOwn, [](CommandCall& c) { cmd_fp_save(c.cb, c.line, c.reply); }},
    {"savestate_load", N::kNothing, G::kOwn, [](CommandCall& c) { cmd_savestate_load(c.cb, c.line, c.reply); }},
    {"quit", N::kNothing, G::kOwn,
     [](CommandCall& c) {
       c.reply.assign("{\"ok\":true,\"bye\":true}");
       // Only raises the flag for the caller, after the farewell has been written, so the reply
       // can still be sent.
       c.quit = true;
     }},
};

// Runs one row: its needs first, then its handler through the gate the row names.
void run_row(const CommandRow& row, CommandCall& call) {
  // Every need above kNothing includes the bus, so handlers of picture-unit rows may use bus_of as
  // well. The message still names what the row asked for.
  if (row.needs != N::kNothing && !call.cb.bus)
    return tcp_debug_error_reply(call.reply, row.needs == N::kPpu ? "ppu unavailable" : "bus unavailable");
  if (row.needs == N::kPpu && !call.cb.ppu) return tcp_debug_error_reply(call.reply, "ppu unavailable");
  // These rows pass the gate themselves where they need it; wrapping them here would nest one pass
  // inside another.
  if (row.gate == G::kOwn) return row.run(call);
  const DebugGuestAccess access = row.gate == G::kRead ? DebugGuestAccess::kRead : DebugGuestAccess::kExclusive;
  guarded(call.cb, access, call.reply, [&] { row.run(call); });
}

// The first row whose word the command names decides. False: nothing matched.
bool dispatch(DebugServerCallbacks& cb, const TcpDebugCommand& command, std::string_view line, std::string& reply,
              bool& quit) {
  CommandCall call{cb, line, reply, quit};
  // Table order matters for loose lines that quote several commands: one holding both "pause" and
  // "quit" runs pause, because its row comes first. A "cmd" member is compared exactly, so there
  // the order has no effect.
  for (const CommandRow& row : kCommands) {
    if (!is(command, row.word)) continue;
    run_row(row, call);
    return true;
  }
  return false;
}

}  // namespace

// Offers the line to the extension first, then tries ping, run_frames and frame, and last the
// table. The first that accepts it writes the whole reply, and `quit` is left alone unless the
// quit row runs.
void tcp_debug_server_handle_line(DebugServerCallbacks& cb, std::string_view line, std::string& reply, bool& quit) {
  reply.clear();
  if (cb.extension && cb.extension(line, reply)) return;
  // An extension that declined may have left text behind, which must not end up in front of the
  // server's own reply.
  reply.clear();
  const TcpDebugCommand command = tcp_debug_request_command(line);
  // Ping is also accepted as the bare word without quotes, and it touches neither the gate nor the
  // guest, so it answers even when the core is stuck.
  if (is(command, "ping") || line == "ping") {
    reply.assign("{\"ok\":true,\"who\":\"velmora_native\"}");
    return;
  }
  if (is(command, "run_frames")) return cmd_run_frames(cb, line, reply);
  // A loose line that also contains a quoted word starting with emu_ is not taken as a frame
  // request and goes on to the table. When the name came from the "cmd" member there is no doubt,
  // and that test is skipped.
  if (is(command, "frame") && (command.from_member || !has(line, "\"emu_"))) {
    uint64_t frame = 0;
    if (!guarded(cb, DebugGuestAccess::kRead, reply, [&] { frame = frame_value(cb); })) return;
    tcp_debug_appendf(reply, "{\"ok\":true,\"%s\":%llu}", "frame", ull(frame));
    return;
  }
  if (!dispatch(cb, command, line, reply, quit)) tcp_debug_error_reply(reply, "unknown command");
}

}  // namespace velmora
