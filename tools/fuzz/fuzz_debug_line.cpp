// The debug server's command handler (tcp_debug_server_handle_line) on a real console: bus,
// picture unit and processor state, with the run-control callbacks wired to counters and the
// file callbacks left unwired, so no input writes a file. Whatever the line, the reply is one
// JSON object with an "ok" member, and only a quit request sets quit.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/json_reader.h"
#include "debug_server/tcp_debug_request.h"
#include "debug_server/tcp_debug_server.h"
#include "fuzz_support.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime_reset.h"

namespace {

struct Console {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x8000, 0x5A);
  velmora::DebugServerCallbacks cb;
  uint64_t steps = 0, frames = 0;
  Console() {
    velmora::runtime_reset_for_tests();
    bus->io.ppu = ppu.get();
    bus->io.bus = bus.get();
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
    cb.cpu = &velmora::g_cpu;
    cb.bus = bus.get();
    cb.ppu = ppu.get();
    cb.step = [this] { return ++ppu->frame_count, true; };
    cb.step_inst = [this] { return ++steps, true; };
    cb.steps = &steps;
    cb.sync_frames = &frames;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console console;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string reply;
  bool quit = false;
  velmora::tcp_debug_server_handle_line(console.cb, line, reply, quit);
  common::JsonValue parsed;
  std::string error;
  if (!common::json_parse_text(reply, parsed, &error)) {
    std::fprintf(stderr, "reply is not JSON (%s): %s\n", error.c_str(), reply.c_str());
    FUZZ_CHECK(false);
  }
  FUZZ_CHECK(parsed.kind == common::JsonValue::kObject);
  const common::JsonValue* ok = common::json_member(parsed, "ok");
  FUZZ_CHECK(ok && ok->kind == common::JsonValue::kBool);
  if (quit) FUZZ_CHECK(velmora::tcp_debug_command_is(velmora::tcp_debug_request_command(line), "quit"));
  return 0;
}
