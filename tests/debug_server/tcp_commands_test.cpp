// The debug command handler over a real console bus and picture unit: the fixed match order,
// every error text, the reads and their bounds, the state hash, and which commands go through
// the guest-access gate as plain reads and which need the guest stopped.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "common/env.h"
#include "debug_server/debug_client_path.h"
#include "debug_server/tcp_debug_reads.h"
#include "debug_server/tcp_debug_server.h"
#include "gba/apu.h"
#include "gba/bus.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/interrupts.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/yield.h"
#include "support/scoped_env.h"
#include "test_support.h"

namespace {

using namespace velmora;

// Runs one command line through the handler and returns its reply. The reply starts as "stale" so
// that a path that writes nothing fails every comparison instead of passing with an empty string.
// The quit flag starts false, so a true value can only come from this line.
std::string handle(DebugServerCallbacks& cb, std::string_view line, bool* quit = nullptr) {
  std::string reply = "stale";
  bool q = false;
  tcp_debug_server_handle_line(cb, line, reply, q);
  if (quit) *quit = q;
  return reply;
}

// The text goes into the reply as it is, without escaping. A caller whose message holds quotes
// must pass them already escaped, as the tests with "room" and "parked" do.
std::string error_of(const std::string& text) { return "{\"ok\":false,\"error\":\"" + text + "\"}"; }

// The hex text of "data" in a reply.
std::string data_of(const std::string& reply) {
  const size_t at = reply.find("\"data\":\"");
  if (at == std::string::npos) return "<none>";
  const size_t start = at + 8;
  return reply.substr(start, reply.find('"', start) - start);
}

// A console built by hand for each test and wired into the callbacks as cpu, bus and picture unit.
// The other callbacks stay empty until a test sets them, so a command that needs one answers with
// its "not wired" or "unavailable" error.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The CPU, the clock and the trace switches are globals shared by the tests of this process,
    // so they are reset both before and after each test.
    runtime_reset_for_tests();
    bus = std::make_unique<gba::GbaBus>();
    ppu = std::make_unique<gba::GbaPpu>();
    // The register block needs its way back to the picture unit and the bus before a test writes
    // registers through it.
    bus->io.ppu = ppu.get();
    bus->io.bus = bus.get();
    // The ROM is 4096 zero bytes, which is the "size":4096 that matrix_state reports and why
    // m4a_detect finds nothing until a test writes a pool into it. The vector is a member so that
    // the bytes outlive this method.
    rom.assign(4096, 0);
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
    cb.cpu = &g_cpu;
    cb.bus = bus.get();
    cb.ppu = ppu.get();
  }
  void TearDown() override { runtime_reset_for_tests(); }

  std::unique_ptr<gba::GbaBus> bus;
  std::unique_ptr<gba::GbaPpu> ppu;
  std::vector<uint8_t> rom;
  DebugServerCallbacks cb;
};

// The read commands' whole replies from one known console state: a picture unit on frame 7
// with a few registers set, a mapper that ran one command, an empty ROM, a quiet sound unit,
// one runtime trace entry, and the capture rings empty.
TEST_F(Commands, ReadCommandsGiveTheirWholeReplies) {
  // Seven is set straight into the picture unit. No sync_frames counter is wired here, so it is
  // also the number a frame query would give.
  ppu->frame_count = 7;
  // The replies print registers in decimal: 0x0403 comes back as 1027, 0x1C08 as 7176, 0x3F1F as
  // 16159 and 0x0810 as 2064.
  gba::io_write16(bus->io, 0x00, 0x0403);  // DISPCNT: mode 3, BG2
  gba::io_write16(bus->io, 0x0C, 0x1C08);  // BG2CNT
  gba::io_write16(bus->io, 0x48, 0x3F1F);  // WININ
  gba::io_write16(bus->io, 0x52, 0x0810);  // BLDALPHA
  // The mapper's fields are set directly, with no command run. They come back as "command":2,
  // "commands":1 and a 5 in the second place of "mappings".
  bus->mapper.command = 2;
  bus->mapper.apply_count = 1;
  bus->mapper.pages[1] = 5;
  // Stands in for the runtime's trace ring and returns the number of entries written, never more
  // than max. The fields have distinct values, so two swapped fields in the reply would show. For
  // example, 0x03007F00 must appear as "r13":50364160 and 0x08000004 as "r14":134217732.
  cb.trace_window = [](RuntimeTraceEntry* out, uint32_t max) -> uint32_t {
    if (max == 0) return 0;
    out[0] = RuntimeTraceEntry{9, 1234, 2, 0x08000100, 0x1F, 0x04000000, 0x403, 1, 10, 11, 12, 13, 14, 15, 16, 0x03007F00,
                               0x08000004};
    return 1;
  };
  // The reply lists 16 pages: the 0 and the 5 given here, then fourteen zeros from the loop.
  std::string mappings = "0,5";
  for (int i = 2; i < 16; ++i) mappings += ",0";
  // One empty FIFO with its 16 sample slots. The audio_state reply holds this same text twice,
  // once for each FIFO.
  const std::string fifo =
      "{\"write\":0,\"read\":0,\"count\":0,\"shift_word\":0,\"bytes_remaining\":0,\"samples\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
      "0,0]}";
  // Whole replies are compared, so the order and spelling of the fields count as well as their
  // values. A field added to a command must be added here too.
  const struct {
    const char* request;
    std::string reply;
  } cases[] = {
      // Readable registers as written (DISPSTAT shows the VCOUNT match at line 0); write-only ones
      // (offsets, affine parameters, windows' edges) read 0.
      {"{\"cmd\":\"ppu_state\"}",
       "{\"ok\":true,\"frame\":7,\"dispcnt\":1027,\"dispstat\":4,\"vcount\":0,\"bg0cnt\":0,\"bg0hofs\":0,\"bg0vofs\":0,"
       "\"bg1cnt\":0,\"bg1hofs\":0,\"bg1vofs\":0,\"bg2cnt\":7176,\"bg2hofs\":0,\"bg2vofs\":0,\"bg3cnt\":0,\"bg3hofs\":0,"
       "\"bg3vofs\":0,\"bg2pa\":0,\"bg2pb\":0,\"bg2pc\":0,\"bg2pd\":0,\"bg2x\":0,\"bg2y\":0,\"bg3pa\":0,\"bg3pb\":0,"
       "\"bg3pc\":0,\"bg3pd\":0,\"bg3x\":0,\"bg3y\":0,\"win0h\":0,\"win1h\":0,\"win0v\":0,\"win1v\":0,\"winin\":16159,"
       "\"winout\":0,\"mosaic\":0,\"bldcnt\":0,\"bldalpha\":2064,\"bldy\":0}"},
      {"{\"cmd\":\"matrix_state\"}",
       "{\"ok\":true,\"active\":false,\"command\":2,\"physical\":0,\"virtual\":0,\"size\":4096,\"commands\":1,"
       "\"mappings\":[" + mappings + "]}"},
      {"{\"cmd\":\"m4a_detect\"}", "{\"ok\":true,\"sigs\":[]}"},
      {"{\"cmd\":\"audio_cap\",\"count\":4}",
       "{\"ok\":true,\"rate\":32768,\"count\":0,\"first\":0,\"head\":0,\"oldest\":0,\"mixed\":\"\",\"ch1\":\"\",\"ch2\":\"\","
       "\"ch3\":\"\",\"ch4\":\"\",\"direct_a\":\"\",\"direct_b\":\"\"}"},
      // SOUNDBIAS at reset (0x200): 32768 Hz, two samples a batch.
      {"{\"cmd\":\"audio_state\"}",
       "{\"ok\":true,\"rate\":32768,\"samples_generated\":0,\"soundbias\":512,\"cycles_per_sample\":512,"
       "\"samples_per_event\":2,\"cycle_accumulator\":1024,\"cycles_until_event\":1,\"fifo_a\":" + fifo +
           ",\"fifo_b\":" + fifo +
           ",\"dma1\":{\"next_source\":0,\"next_dest\":0,\"runs\":0,\"words\":0},\"dma2\":{\"next_source\":0,"
           "\"next_dest\":0,\"runs\":0,\"words\":0}}"},
      {"{\"cmd\":\"audio_trace\"}", "{\"ok\":true,\"enabled\":false,\"entries\":[]}"},
      {"{\"cmd\":\"runtime_trace\",\"max\":8}",
       "{\"ok\":true,\"enabled\":false,\"count\":1,\"entries\":[{\"seq\":9,\"cycles\":1234,\"kind\":2,\"pc\":134217984,"
       "\"cpsr\":31,\"addr\":67108864,\"value\":1027,\"aux\":1,\"r0\":10,\"r1\":11,\"r2\":12,\"r3\":13,\"r4\":14,"
       "\"r5\":15,\"r12\":16,\"r13\":50364160,\"r14\":134217732}]}"},
      {"{\"cmd\":\"irq_cap\"}", "{\"ok\":true,\"total\":0,\"count\":0,\"entries\":[]}"},
      {"{\"cmd\":\"mmio_cap\"}",
       "{\"ok\":true,\"enabled\":false,\"total\":0,\"oldest\":0,\"first\":0,\"count\":0,\"entries\":[]}"},
      {"{\"cmd\":\"cyc_anchor\",\"pc\":\"0x08000100\"}",
       "{\"ok\":true,\"pc\":134217984,\"armed\":0,\"fp_count\":0,\"count\":0,\"cyc\":[]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(handle(cb, c.request), c.reply);
  }
}

// The same read commands from a console whose rings hold entries: an interrupt taken, two
// register writes captured, three instruction fingerprints, two FIFO pops traced, three
// samples of channel history and two sound-driver signatures in the ROM. Each entry comes out
// whole, in order, with its fields where a client looks for them.
TEST_F(Commands, ReadCommandsListTheEntriesTheirRingsHold) {
  // Both switches must be in the environment before the two resets below, which make the program
  // read them again. The dump variable is removed for the test so that a value from the caller's
  // shell cannot take part. The scoped objects put the environment back when the test ends.
  test_support::ScopedEnv capture{"VELMORA_MMIO_CAP", "1"};
  test_support::ScopedEnv fifo_trace{"VELMORA_AUDIO_FIFO_TRACE", "1"};
  test_support::ScopedUnset no_dump{{"VELMORA_MMIO_DUMP"}};
  common::env_cache_reset();
  gba::io_reset_process_state_for_tests();
  // The interrupt and fingerprint calls below take no bus argument, so the runtime has to be given
  // this test's bus first.
  runtime_attach_bus(bus.get());
  runtime_cpu_attach(bus.get());

  // Two sound-driver literal pools (work areas in IWRAM and EWRAM).
  const auto put_pool = [&](size_t at, uint32_t work) {
    // Five words make one pool, and only the third differs between the two. The reply gives the
    // pool's offset in the ROM and that third word: 0x100 and 0x03000100 come back as 256 and
    // 50331904.
    const uint32_t words[5] = {0x03007FF0, 0x68736D53, work, 0x04000006, 0x00000350};
    // Each word is stored low byte first, as the console's CPU reads it. The work word 0x03000100
    // of the first pool lands at 0x108 as the bytes 00 01 00 03.
    for (int w = 0; w < 5; ++w)
      for (int b = 0; b < 4; ++b) rom[at + 4 * w + b] = uint8_t(words[w] >> (8 * b));
  };
  // A pool takes 20 bytes, so the first ends at 0x113 and does not reach the second at 0x140.
  put_pool(0x100, 0x03000100);
  put_pool(0x140, 0x02000200);
  // The ROM is attached a second time because its bytes have changed since SetUp attached it.
  gba::bus_attach_rom(*bus, rom.data(), rom.size());

  // Register writes at a known clock and PC: IE and IME, each one capture entry.
  g_cpu.cpsr = kModeSystem;
  // The capture notes the PC of each write, so it is set before the first one. 0x08000120 is the
  // 134218016 in the register entries, and the interrupt entry gives the same number as "ret".
  g_cpu.R[15] = 0x08000120;
  g_runtime_cycles = 70000;
  // A 16-bit write at offset 0x200 is listed with the full address 0x04000200, or 67109376, and
  // size 2. The 32-bit write below is one entry of size 4, not two halves.
  gba::io_write16(bus->io, 0x200, 0x0001);
  g_runtime_cycles = 70004;
  gba::io_write32(bus->io, 0x208, 0x00000001);

  // A VBlank taken while a handler runs: the entry alone, as the interpreter takes a nested one.
  gba::io_raise_irq(bus->io, 0x0001);
  // Depth 1 makes the runtime believe a handler is already running. Both depth counters go back to
  // 0 afterwards so that the steps that follow do not start inside an interrupt.
  g_runtime_irq_depth = 1;
  g_runtime_cycles = 80000;
  runtime_take_irq(true);
  g_runtime_irq_depth = 0;
  g_runtime_irq_inline_depth = 0;

  // Fingerprints: two at the anchor's PC, one elsewhere.
  g_runtime_insn_trace = 1;
  // The test moves the clock by hand, so each fingerprint has a known cycle. All three count in
  // "fp_count", but only the two at 0x08000100 belong to the anchor and give "cyc":[100,250]. The
  // one at 0x08000104 with cycle 180 must be left out.
  for (const auto& [pc, cycles] : {std::pair<uint32_t, uint64_t>{0x08000100, 100}, {0x08000104, 180},
                                   {0x08000100, 250}}) {
    g_cpu.R[15] = pc;
    g_runtime_cycles = cycles;
    runtime_insn_fp();
  }

  // Two FIFO pops on timer 1 (A holds the word 5, B is empty), the sound unit on.
  gba::GbaApu& apu = bus->apu;
  // The order matters. One cycle completes the first batch of two samples, and draining empties
  // the output. Then the sound unit is switched on, 0x44 ties both FIFOs to timer 1, and FIFO A
  // gets its word. Only then does the overflow pop both.
  gba::apu_advance(apu, 1);
  int16_t sink[4];
  gba::apu_drain_samples(apu, sink, 4);
  gba::apu_write8(apu, 0x84, 0x80);
  gba::apu_write8(apu, 0x83, 0x44);
  gba::apu_write32(apu, 0xA0, 0x00000005);
  // This places the pops inside a batch. With two samples of 512 cycles a batch lasts 1024 cycles,
  // and 1 + 600 of them have passed: 1024 - 601 is the "until" of 423, and 601 / 512 rounded down
  // is the "start" slot 1.
  gba::apu_advance(apu, 600);
  gba::apu_timer_overflow(apu, 1);

  // Channel history of three samples with a distinct value in every channel.
  apu.total_samples = 3;
  for (int i = 0; i < 3; ++i) {
    // With k running from 1 to 3, the mixed samples are -1, -2 and -3. As little-endian pairs they
    // read ffff, feff and fdff, which join to "fffffefffdff". The constant 0x1234 shows the byte
    // order most clearly, as 3412.
    const int16_t k = int16_t(i + 1);
    apu.history[size_t(i)] = gba::ChannelHistoryEntry{int16_t(-k), int16_t(0x100 * k), int16_t(0x10 + k),
                                                      int16_t(0x20 + k), int16_t(0x30 + k), int16_t(0x1234),
                                                      int16_t(-0x100)};
  }

  // A limit does not cut at the same end everywhere. cyc_anchor with one hit keeps the oldest,
  // while audio_trace with max 1 and audio_cap with no start keep the newest, so audio_cap's first
  // is 3 - 1 = 2. mmio_cap asked for five entries from 1 gives the single one that exists.
  const struct {
    const char* request;
    std::string reply;
  } cases[] = {
      {"{\"cmd\":\"m4a_detect\"}",
       "{\"ok\":true,\"sigs\":[{\"sound_main_off\":256,\"sound_main_ram\":50331904},"
       "{\"sound_main_off\":320,\"sound_main_ram\":33554944}]}"},
      {"{\"cmd\":\"irq_cap\"}",
       "{\"ok\":true,\"total\":1,\"count\":1,\"entries\":[{\"cycle\":80000,\"src\":1,\"ret\":134218016,"
       "\"cpsr\":31,\"from_halt\":0}]}"},
      {"{\"cmd\":\"mmio_cap\"}",
       "{\"ok\":true,\"enabled\":true,\"total\":2,\"oldest\":0,\"first\":0,\"count\":2,\"entries\":["
       "{\"cycle\":70000,\"addr\":67109376,\"value\":1,\"size\":2,\"pc\":134218016},"
       "{\"cycle\":70004,\"addr\":67109384,\"value\":1,\"size\":4,\"pc\":134218016}]}"},
      {"{\"cmd\":\"mmio_cap\",\"start\":1,\"count\":5}",
       "{\"ok\":true,\"enabled\":true,\"total\":2,\"oldest\":0,\"first\":1,\"count\":1,\"entries\":["
       "{\"cycle\":70004,\"addr\":67109384,\"value\":1,\"size\":4,\"pc\":134218016}]}"},
      {"{\"cmd\":\"cyc_anchor\",\"pc\":\"0x08000100\"}",
       "{\"ok\":true,\"pc\":134217984,\"armed\":1,\"fp_count\":3,\"count\":2,\"cyc\":[100,250]}"},
      {"{\"cmd\":\"cyc_anchor\",\"pc\":\"0x08000100\",\"hits\":1}",
       "{\"ok\":true,\"pc\":134217984,\"armed\":1,\"fp_count\":3,\"count\":1,\"cyc\":[100]}"},
      {"{\"cmd\":\"audio_trace\"}",
       "{\"ok\":true,\"enabled\":true,\"entries\":[{\"base\":2,\"fifo\":0,\"until\":423,\"start\":1,"
       "\"slots\":2,\"count\":0,\"remaining\":4,\"sample\":5},{\"base\":2,\"fifo\":1,\"until\":423,"
       "\"start\":1,\"slots\":2,\"count\":0,\"remaining\":0,\"sample\":0}]}"},
      {"{\"cmd\":\"audio_trace\",\"max\":1}",
       "{\"ok\":true,\"enabled\":true,\"entries\":[{\"base\":2,\"fifo\":1,\"until\":423,\"start\":1,"
       "\"slots\":2,\"count\":0,\"remaining\":0,\"sample\":0}]}"},
      // Each channel's samples as 16-bit little-endian pairs, oldest first.
      {"{\"cmd\":\"audio_cap\",\"start\":0,\"count\":3}",
       "{\"ok\":true,\"rate\":32768,\"count\":3,\"first\":0,\"head\":3,\"oldest\":0,"
       "\"mixed\":\"fffffefffdff\",\"ch1\":\"000100020003\",\"ch2\":\"110012001300\",\"ch3\":\"210022002300\","
       "\"ch4\":\"310032003300\",\"direct_a\":\"341234123412\",\"direct_b\":\"00ff00ff00ff\"}"},
      {"{\"cmd\":\"audio_cap\",\"count\":1}",
       "{\"ok\":true,\"rate\":32768,\"count\":1,\"first\":2,\"head\":3,\"oldest\":0,"
       "\"mixed\":\"fdff\",\"ch1\":\"0003\",\"ch2\":\"1300\",\"ch3\":\"2300\",\"ch4\":\"3300\","
       "\"direct_a\":\"3412\",\"direct_b\":\"00ff\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(handle(cb, c.request), c.reply);
  }
  // The register capture belongs to the process and not to this console, so its two entries would
  // otherwise still be there for the next test.
  gba::io_reset_process_state_for_tests();
}

// Shows which check comes first when several would fail. The callback or console is looked for
// before most parameters, so the client hears that a command cannot work at all before it hears
// about its arguments.
TEST_F(Commands, ErrorTextsOfUnwiredCallbacksAndMissingParameters) {
  DebugServerCallbacks none;  // nothing wired, no console
  struct Case {
    const char* line;
    std::string reply;
  };
  // The bare word quit is unknown here, though a bare ping is accepted in another test: quitting
  // needs the quoted word. continue, resume and pause answer ok even with no callback behind them.
  // set_break_pc, symbol and cyc_anchor ask for their parameter without needing a console.
  const Case cases[] = {
      {"", error_of("unknown command")},
      {"quit", error_of("unknown command")},
      {"{\"cmd\":\"step_instx\"}", error_of("unknown command")},
      {"{\"cmd\":\"run_frames\",\"n\":1}", error_of("step callback not wired")},
      {"{\"cmd\":\"step_inst\"}", error_of("step_inst callback not wired")},
      {"{\"cmd\":\"step\"}", error_of("step callback not wired")},
      {"{\"cmd\":\"step_to_vblank\"}", error_of("step callback not wired")},
      {"{\"cmd\":\"continue\"}", "{\"ok\":true,\"run\":\"running\"}"},
      {"{\"cmd\":\"resume\"}", "{\"ok\":true,\"run\":\"running\"}"},
      {"{\"cmd\":\"pause\"}", "{\"ok\":true,\"run\":\"paused\"}"},
      {"{\"cmd\":\"run_status\"}", error_of("no run_status")},
      {"{\"cmd\":\"read_iwram\"}", error_of("bus unavailable")},
      {"{\"cmd\":\"read_io\",\"addr\":0,\"len\":1}", error_of("bus unavailable")},
      {"{\"cmd\":\"matrix_state\"}", error_of("bus unavailable")},
      {"{\"cmd\":\"set_keyinput\"}", error_of("bus unavailable")},
      {"{\"cmd\":\"set_break_pc\"}", error_of("missing value")},
      {"{\"cmd\":\"symbol\"}", error_of("missing addr")},
      {"{\"cmd\":\"ppu_state\"}", error_of("ppu unavailable")},
      {"{\"cmd\":\"screenshot\"}", error_of("ppu unavailable")},
      {"{\"cmd\":\"audio_samples\"}", error_of("bus unavailable")},
      {"{\"cmd\":\"state_hash\"}", error_of("bus unavailable")},
      {"{\"cmd\":\"runtime_trace\"}", error_of("runtime trace unavailable")},
      {"{\"cmd\":\"cyc_anchor\"}", error_of("missing pc")},
      {"{\"cmd\":\"registers\"}", error_of("cpu unavailable")},
      {"{\"cmd\":\"misses\"}", error_of("misses_query callback not wired")},
      {"{\"cmd\":\"savestate_save\",\"path\":\"a\"}", error_of("savestate_save callback not wired")},
      {"{\"cmd\":\"savestate_load\",\"path\":\"a\"}", error_of("savestate_load callback not wired")},
      {"{\"cmd\":\"fp_save\",\"path\":\"a\"}", error_of("fp_save callback not wired (insn fingerprinting unavailable)")},
      {"{\"cmd\":\"counters\"}",
       "{\"ok\":true,\"steps\":0,\"irq_entries\":0,\"swi_entries\":0,\"halt_steps\":0,\"vblank_irqs_raised\":0,"
       "\"cycles_elapsed\":0,\"last_step_cycles\":0,\"sync_frames\":0}"},
      {"{\"cmd\":\"symbol\",\"addr\":\"0x08000000\"}",
       "{\"ok\":true,\"addr\":134217728,\"name\":null,\"offset\":0,\"data_name\":null,\"data_offset\":0}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(handle(none, c.line), c.reply);
  }

  // With the callbacks wired, the parameters are checked.
  none.step = [] { return true; };
  // The same object is filled step by step and still has no bus. That is why run_frames with keys
  // passes the step check and then fails with "bus unavailable".
  none.savestate_save = [](const std::string&, std::string&) { return true; };
  none.savestate_load = [](const std::string&, std::string&) { return true; };
  none.fp_save = [](const std::string&) { return 0u; };
  // An empty path and a path that is a number count as missing. An absolute path or one that
  // climbs out with ".." is refused before the callback runs, since these callbacks would report
  // success. A count of 0 from fp_save is a valid result, not a failure.
  const Case wired[] = {
      {"{\"cmd\":\"run_frames\"}", error_of("missing n")},
      {"{\"cmd\":\"run_frames\",\"n\":1000001}", error_of("n too large")},
      {"{\"cmd\":\"run_frames\",\"n\":1,\"keyinput\":1}", error_of("bus unavailable")},
      {"{\"cmd\":\"savestate_save\"}", error_of("missing path")},
      {"{\"cmd\":\"savestate_save\",\"path\":\"\"}", error_of("missing path")},
      {"{\"cmd\":\"savestate_load\",\"path\":7}", error_of("missing path")},
      {"{\"cmd\":\"fp_save\"}", error_of("missing path")},
      {"{\"cmd\":\"savestate_save\",\"path\":\"/tmp/x.state\"}", error_of(kDebugPathRefused)},
      {"{\"cmd\":\"savestate_load\",\"path\":\"../x.state\"}", error_of(kDebugPathRefused)},
      {"{\"cmd\":\"fp_save\",\"path\":\"/etc/x\"}", error_of(kDebugPathRefused)},
      {"{\"cmd\":\"fp_save\",\"path\":\"fp.gfp\"}", "{\"ok\":true,\"count\":0}"},
  };
  for (const Case& c : wired) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(handle(none, c.line), c.reply);
  }
}

TEST_F(Commands, MatchOrderFramePrecheckAndQuotedWords) {
  // The callbacks count their calls and report success: the comma expression adds one and then
  // yields true.
  int steps = 0, insts = 0;
  cb.step = [&] { return ++steps, true; };
  cb.step_inst = [&] { return ++insts, true; };
  // The counter says 41 and the picture unit 9, so the number in a reply shows which of the two it
  // was read from.
  uint64_t sync = 41;
  cb.sync_frames = &sync;
  ppu->frame_count = 9;

  // A line that is not a JSON object with a "cmd": any quoted frame is the frame query,
  // unless it also holds a quoted emu_ word.
  EXPECT_EQ(handle(cb, "\"read_vram\",\"addr\":0,\"len\":1,\"frame\":1"), "{\"ok\":true,\"frame\":41}");
  // The emu_ word switches off the frame shortcut, and the line goes on to match its quoted
  // read_vram. The base 100663296 is 0x06000000, the start of video memory.
  EXPECT_EQ(handle(cb, "\"read_vram\",\"addr\":0,\"len\":1,\"frame\":1,\"emu_x\":1"),
            "{\"ok\":true,\"base\":100663296,\"len\":1,\"data\":\"00\"}");
  // With a "cmd" member that member alone names the command.
  EXPECT_EQ(handle(cb, "{\"cmd\":\"read_vram\",\"addr\":0,\"len\":1,\"frame\":1}"),
            "{\"ok\":true,\"base\":100663296,\"len\":1,\"data\":\"00\"}");
  EXPECT_EQ(handle(cb, "{\"cmd\":\"frame\",\"emu_x\":1}"), "{\"ok\":true,\"frame\":41}");
  // A null counter is allowed and makes the frame query fall back to the picture unit. It stays
  // null for the rest of the test, which is why the step replies below say 9.
  cb.sync_frames = nullptr;
  EXPECT_EQ(handle(cb, "{\"frame\":0}"), "{\"ok\":true,\"frame\":9}") << "without the counter: the picture unit";
  // ... but "ping" and "run_frames" come before it.
  EXPECT_EQ(handle(cb, "{\"cmd\":\"ping\",\"frame\":1}"), "{\"ok\":true,\"who\":\"velmora_native\"}");

  // step and step_to_vblank share one callback, called once for each command. The fake moves
  // nothing, so the frame stays 9.
  EXPECT_EQ(handle(cb, "{\"cmd\":\"step\"}"), "{\"ok\":true,\"frame\":9}");
  EXPECT_EQ(handle(cb, "{\"cmd\":\"step_to_vblank\"}"), "{\"ok\":true,\"frame\":9}");
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(insts, 0);
  // Register 3 gets a value of its own so that a shifted register list would show. The PC
  // 0x08000010 is the 134217744 at the head of the reply.
  g_cpu.R[3] = 33;
  g_cpu.R[15] = 0x08000010;
  g_cpu.cpsr = 0x1F;
  const std::string inst = handle(cb, "{\"cmd\":\"step_inst\"}");
  EXPECT_EQ(insts, 1);
  EXPECT_EQ(steps, 2) << "\"step\" must not match \"step_inst\"";
  EXPECT_EQ(inst.rfind("{\"ok\":true,\"pc\":134217744,\"frame\":9,\"cycles\":0,\"cycles_elapsed\":0,\"r0\":0", 0), 0u)
      << inst;
  EXPECT_NE(inst.find(",\"r3\":33,"), std::string::npos);
  // The PC is given once, as "pc" at the front, so the register list must stop at r14.
  EXPECT_EQ(inst.find("\"r15\""), std::string::npos);
  EXPECT_NE(inst.find(",\"r14\":0,\"cpsr\":31}"), std::string::npos) << inst;

  // The extension gets every line first.
  cb.extension = [](std::string_view line, std::string& reply) {
    // Returning false hands the line on to the built-in commands. This extension claims only the
    // quoted word, so the bare ping below still gets the built-in answer.
    if (line.find("\"ping\"") == std::string_view::npos) return false;
    reply = "{\"ok\":true,\"mine\":true}";
    return true;
  };
  EXPECT_EQ(handle(cb, "{\"cmd\":\"ping\"}"), "{\"ok\":true,\"mine\":true}");
  EXPECT_EQ(handle(cb, "ping"), "{\"ok\":true,\"who\":\"velmora_native\"}");

  bool quit = false;
  EXPECT_EQ(handle(cb, "{\"cmd\":\"quit\"}", &quit), "{\"ok\":true,\"bye\":true}");
  EXPECT_TRUE(quit);
}

// A parameter's value is no command: the "cmd" member is matched exactly.
TEST_F(Commands, AParameterValueNeverChangesTheCommand) {
  // Both counters must still be 0 at the end: "step" and "pause" appear in the lines below only as
  // values, or under another key.
  int steps = 0, pauses = 0;
  cb.step = [&] { return ++steps, true; };
  cb.pause = [&] { ++pauses; };
  struct Case {
    const char* line;
    const char* reply_start;
    bool quit;
  };
  // The first line fails because no load callback is wired. What matters is that its path does not
  // run the pause command. In the last line "cmd" is a number and names nothing, so the search for
  // quoted words applies and finds quit.
  const Case cases[] = {
      {"{\"cmd\":\"savestate_load\",\"path\":\"pause\"}", "{\"ok\":false", false},
      {"{\"cmd\":\"quit\",\"why\":\"step\"}", "{\"ok\":true,\"bye\":true}", true},
      {"{\"why\":\"step\",\"cmd\":\"quit\"}", "{\"ok\":true,\"bye\":true}", true},
      {"{\"cmd\":\"registers\",\"note\":\"quit\"}", "{\"ok\":true,\"r0\"", false},
      {"{\"cmd\":\"steps\",\"x\":\"step\"}", "{\"ok\":false,\"error\":\"unknown command\"}", false},
      {"{\"cmd\":\"ping\",\"then\":\"quit\"}", "{\"ok\":true,\"who\":\"velmora_native\"}", false},
      // Not JSON, or JSON without a "cmd" string: the quoted word anywhere, as before.
      {"ping", "{\"ok\":true,\"who\":\"velmora_native\"}", false},
      {"\"quit\" {", "{\"ok\":true,\"bye\":true}", true},
      {"{\"cmd\":1,\"do\":\"quit\"}", "{\"ok\":true,\"bye\":true}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh flag for each line keeps an earlier quit from carrying over.
    bool quit = false;
    const std::string reply = handle(cb, c.line, &quit);
    EXPECT_EQ(reply.rfind(c.reply_start, 0), 0u) << reply;
    EXPECT_EQ(quit, c.quit);
  }
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(pauses, 0);
}

TEST_F(Commands, RunFramesBoundsKeysAndAFailingStep) {
  uint64_t calls = 0;
  cb.step = [&] { return ++calls, true; };
  // The limit itself is allowed and really calls the step a million times. One more is refused
  // before any step, which the unchanged call count proves. Zero frames is a success that runs
  // nothing.
  EXPECT_EQ(handle(cb, "{\"cmd\":\"run_frames\",\"n\":1000000}"), "{\"ok\":true,\"frames\":1000000,\"frame\":0}");
  EXPECT_EQ(calls, 1000000u);
  EXPECT_EQ(handle(cb, "{\"cmd\":\"run_frames\",\"n\":1000001}"), error_of("n too large"));
  EXPECT_EQ(calls, 1000000u);
  EXPECT_EQ(handle(cb, "{\"cmd\":\"run_frames\",\"n\":0}"), "{\"ok\":true,\"frames\":0,\"frame\":0}");

  calls = 0;
  // True for the first two calls and false for the third. The reply counts only the steps that
  // succeeded, so it says 2 frames while the callback ran 3 times.
  cb.step = [&] { return ++calls < 3; };
  EXPECT_EQ(handle(cb, "{\"cmd\":\"run_frames\",\"n\":10,\"keyinput\":\"0xFFFE\"}"),
            "{\"ok\":false,\"frames\":2,\"frame\":0}");
  EXPECT_EQ(calls, 3u) << "stops at the first failed step";
  EXPECT_EQ(gba::io_read16(bus->io, gba::kIoKeyinput), 0x3FE) << "keys set before the steps, bits above 9 dropped";
}

TEST_F(Commands, KeysAndBreakAddress) {
  EXPECT_EQ(handle(cb, "{\"cmd\":\"set_keyinput\"}"), error_of("missing value"));
  EXPECT_EQ(handle(cb, "{\"cmd\":\"set_keyinput\",\"value\":\"0x3FE\"}"), "{\"ok\":true}");
  EXPECT_EQ(gba::io_read16(bus->io, gba::kIoKeyinput), 0x3FE);  // only A pressed
  // The register has ten key bits and a pressed key reads 0. 0xFC00 has only bits above those ten,
  // so what remains is 0, every key pressed.
  EXPECT_EQ(handle(cb, "{\"cmd\":\"set_keyinput\",\"value\":\"0xFC00\"}"), "{\"ok\":true}");
  EXPECT_EQ(gba::io_read16(bus->io, gba::kIoKeyinput), 0);

  EXPECT_EQ(handle(cb, "{\"cmd\":\"set_break_pc\",\"value\":\"0x1080000C4\"}"), "{\"ok\":true}");
  EXPECT_EQ(g_runtime_stop_pc, 0x080000C4u) << "the low 32 bits";
  // Zero is accepted as a value and clears the break address. It is not the same as a missing
  // value, which is an error.
  EXPECT_EQ(handle(cb, "{\"cmd\":\"set_break_pc\",\"value\":0}"), "{\"ok\":true}");
  EXPECT_EQ(g_runtime_stop_pc, 0u);
}

TEST_F(Commands, MemoryAndIoReadsKeepToTheirRegions) {
  // The first and last bytes of video memory are marked so that the full read at the end proves
  // both edges are covered.
  bus->vram[0] = 0x12;
  bus->vram[gba::kVramSize - 1] = 0x34;
  bus->iwram[0x10] = 0xAB;
  gba::io_set_keys(bus->io, 0x3F0);
  struct Case {
    const char* line;
    std::string reply_head;  // the reply up to "data", or the whole error
    size_t data_bytes;
  };
  // An address may be an offset or a full bus address, and the reply's base is the full one: 16
  // and 0x03000010 both give 50331664. A read may end exactly at the region's end, so offset 1024
  // with length 0 passes in the 1024 register bytes, while 1023 with length 2 would end at 1025
  // and fails. A start past the end fails even with length 0.
  const Case cases[] = {
      {"{\"cmd\":\"read_vram\",\"addr\":0,\"len\":98304}", "{\"ok\":true,\"base\":100663296,\"len\":98304,", 98304},
      {"{\"cmd\":\"read_vram\",\"addr\":\"0x06017FFF\",\"len\":1}", "{\"ok\":true,\"base\":100761599,\"len\":1,", 1},
      {"{\"cmd\":\"read_vram\",\"addr\":\"0x06017FFF\",\"len\":2}", error_of("out of range"), 0},
      {"{\"cmd\":\"read_vram\",\"addr\":98305,\"len\":0}", error_of("out of range"), 0},
      {"{\"cmd\":\"read_vram\",\"len\":2}", error_of("missing addr/len"), 0},
      {"{\"cmd\":\"read_iwram\",\"addr\":\"0x03000010\",\"len\":1}", "{\"ok\":true,\"base\":50331664,\"len\":1,", 1},
      {"{\"cmd\":\"read_iwram\",\"addr\":16,\"len\":0}", "{\"ok\":true,\"base\":50331664,\"len\":0,", 0},
      {"{\"cmd\":\"read_ewram\",\"addr\":0,\"len\":262144}", "{\"ok\":true,\"base\":33554432,\"len\":262144,", 262144},
      {"{\"cmd\":\"read_ewram\",\"addr\":0,\"len\":262145}", error_of("out of range"), 0},
      {"{\"cmd\":\"read_oam\",\"addr\":\"0x070003FF\",\"len\":1}", "{\"ok\":true,\"base\":117441535,\"len\":1,", 1},
      {"{\"cmd\":\"read_pal\",\"addr\":1024,\"len\":1}", error_of("out of range"), 0},
      {"{\"cmd\":\"read_io\",\"addr\":\"0x04000130\",\"len\":2}", "{\"ok\":true,\"base\":67109168,\"len\":2,", 2},
      {"{\"cmd\":\"read_io\",\"addr\":1024,\"len\":0}", "{\"ok\":true,\"base\":67109888,\"len\":0,", 0},
      {"{\"cmd\":\"read_io\",\"addr\":1023,\"len\":2}", error_of("out of range"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string reply = handle(cb, c.line);
    EXPECT_EQ(reply.substr(0, c.reply_head.size()), c.reply_head);
    if (reply.rfind("{\"ok\":true", 0) == 0) {
      // Two hex digits for each byte, so a length of 0 gives an empty string.
      EXPECT_EQ(data_of(reply).size(), 2 * c.data_bytes);
    }
  }
  // The keys 0x3F0 read as bytes come low byte first, hence f003.
  EXPECT_EQ(data_of(handle(cb, "{\"cmd\":\"read_io\",\"addr\":\"0x04000130\",\"len\":2}")), "f003");
  EXPECT_EQ(data_of(handle(cb, "{\"cmd\":\"read_iwram\",\"addr\":16,\"len\":2}")), "ab00");
  const std::string vram = data_of(handle(cb, "{\"cmd\":\"read_vram\",\"addr\":0,\"len\":98304}"));
  EXPECT_EQ(vram.substr(0, 2), "12");
  EXPECT_EQ(vram.substr(vram.size() - 2), "34");
}

TEST_F(Commands, ScreenshotIsTheViewWithItsMargins) {
  // The first two margins widen the view and the last two make it taller: 16 and 24 give 280 by
  // 160, and 8 and 4 give 240 by 172.
  for (const auto& m : {std::array<uint32_t, 4>{0, 0, 0, 0}, std::array<uint32_t, 4>{16, 24, 0, 0},
                        std::array<uint32_t, 4>{0, 0, 8, 4}}) {
    gba::ppu_set_margins(*ppu, m[0], m[1], m[2], m[3]);
    const uint32_t w = 240 + m[0] + m[1], h = 160 + m[2] + m[3];
    const std::string reply = handle(cb, "{\"cmd\":\"screenshot\"}");
    SCOPED_TRACE(reply.substr(0, 60));
    EXPECT_EQ(reply.rfind("{\"ok\":true,\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) + ",\"data\":\"", 0),
              0u);
    // A pixel is three bytes, six hex digits. The plain 240 by 160 view is therefore 230400
    // characters.
    EXPECT_EQ(data_of(reply).size(), size_t(w) * h * 6);
  }
  // A finished frame is sent as it is.
  gba::ppu_set_margins(*ppu, 0, 0, 0, 0);
  // The margins are set back first so that the byte count matches the plain view. Setting
  // frame_ready then marks the filled buffer as a finished frame, and the command must send these
  // bytes and not draw its own.
  std::memset(ppu->front_frame, 0x5A, gba::ppu_frame_bytes(*ppu));
  ppu->frame_ready = 1;
  const std::string data = data_of(handle(cb, "{\"cmd\":\"screenshot\"}"));
  // This search only proves that no other character occurs. The next check adds the order of the
  // digits and fails on empty data.
  EXPECT_EQ(data.find_first_not_of("5a"), std::string::npos);
  EXPECT_EQ(data.substr(0, 4), "5a5a");
}

TEST_F(Commands, AudioSamplesAreConsumed) {
  gba::apu_write_soundbias(bus->apu, 0x0200);  // 32,768 Hz
  // Eight batches of 1024 cycles. The test does not assume a sample count but reads the real total
  // below and compares the rest against it.
  gba::apu_advance(bus->apu, 1024 * 8);
  const std::string first = handle(cb, "{\"cmd\":\"audio_samples\",\"max\":5}");
  EXPECT_NE(first.find("\"count\":5,"), std::string::npos) << first;
  // Each sample is one 16-bit value, four hex digits.
  EXPECT_EQ(data_of(first).size(), 5u * 4);
  const std::string rest = handle(cb, "{\"cmd\":\"audio_samples\"}");
  // The total counts every sample ever made. Reading samples does not lower it, so total - 5 is
  // what the second read must return.
  const uint64_t total = bus->apu.total_samples;
  EXPECT_NE(rest.find("\"count\":" + std::to_string(total - 5) + ","), std::string::npos) << rest.substr(0, 120);
  EXPECT_NE(handle(cb, "{\"cmd\":\"audio_samples\"}").find("\"count\":0,"), std::string::npos) << "nothing twice";
  EXPECT_NE(handle(cb, "{\"cmd\":\"audio_state\"}").find("\"samples_generated\":" + std::to_string(total)),
            std::string::npos);
  EXPECT_NE(handle(cb, "{\"cmd\":\"audio_trace\"}").find("\"entries\":[]}"), std::string::npos);
  // The channel history is separate from the output queue: the first three samples can still be
  // read after the queue is empty. A start beyond the newest sample gives an empty list, not an
  // error.
  const std::string cap = handle(cb, "{\"cmd\":\"audio_cap\",\"start\":0,\"count\":3}");
  EXPECT_NE(cap.find("\"count\":3,\"first\":0,"), std::string::npos) << cap.substr(0, 120);
  EXPECT_NE(handle(cb, "{\"cmd\":\"audio_cap\",\"start\":100000}").find("\"count\":0,"), std::string::npos);
}

TEST_F(Commands, StateHashFollowsEachMemoryAndTheClock) {
  const auto fields = [&] {
    const std::string r = handle(cb, "{\"cmd\":\"state_hash\"}");
    std::map<std::string, std::string> out;
    for (const char* k : {"iwram", "ewram", "vram", "pal", "oam", "hash"}) {
      const size_t at = r.find(std::string("\"") + k + "\":\"");
      // The added 4 is for the two quotes around the key, the colon and the opening quote of the
      // value. Sixteen hex digits are one 64-bit hash.
      out[k] = at == std::string::npos ? "" : r.substr(at + std::strlen(k) + 4, 16);
    }
    return out;
  };
  const auto base = fields();
  for (const auto& [k, v] : base) EXPECT_EQ(v.size(), 16u) << k;

  // A second console in the same state hashes the same.
  DebugServerCallbacks other = cb;
  // The copied callbacks share the CPU and picture unit, so only the bus differs. The new one has
  // no ROM attached and no picture unit wired to its registers, and the replies must still be
  // equal.
  auto bus2 = std::make_unique<gba::GbaBus>();
  other.bus = bus2.get();
  EXPECT_EQ(handle(other, "{\"cmd\":\"state_hash\"}"), handle(cb, "{\"cmd\":\"state_hash\"}"));

  struct Change {
    const char* memory;
    uint8_t* byte;
  };
  // The last bytes of EWRAM and palette memory are among those changed, so a hash that stops one
  // byte short would be caught.
  const Change changes[] = {{"iwram", &bus->iwram[100]}, {"ewram", &bus->ewram[262143]}, {"vram", &bus->vram[5]},
                            {"pal", &bus->palette[1023]}, {"oam", &bus->oam[0]}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.memory);
    *c.byte ^= 1;
    const auto now = fields();
    for (const auto& [k, v] : now) {
      // A changed byte must alter its own memory's hash and the combined one, and leave the other
      // four alone. The bit is flipped back after the check, so each round starts again from the
      // base state.
      const bool should_change = k == c.memory || k == "hash";
      EXPECT_EQ(v != base.at(k), should_change) << k;
    }
    *c.byte ^= 1;
  }
  // The clock belongs to no memory, so only the combined hash may move.
  g_runtime_cycles = 12345;
  const auto clocked = fields();
  for (const auto& [k, v] : clocked) EXPECT_EQ(v != base.at(k), k == "hash") << k;
  EXPECT_NE(handle(cb, "{\"cmd\":\"state_hash\"}").find("\"cycles\":12345,"), std::string::npos);
}

TEST_F(Commands, SaveAndLoadEchoPathsAndErrorsEscaped) {
  std::string seen;
  // Stores the path before returning true, so seen holds what the callback received after
  // unescaping, while the reply must carry it escaped again.
  cb.savestate_save = [&](const std::string& path, std::string&) { return seen = path, true; };
  EXPECT_EQ(handle(cb, "{\"cmd\":\"savestate_save\",\"path\":\"a\\\"b.state\"}"),
            "{\"ok\":true,\"saved\":\"a\\\"b.state\"}");
  EXPECT_EQ(seen, "a\"b.state");
  // A client whose JSON library escapes letters names the same file.
  EXPECT_EQ(handle(cb, "{\"cmd\":\"savestate_save\",\"path\":\"\\u0061b.state\"}"), "{\"ok\":true,\"saved\":\"ab.state\"}");
  EXPECT_EQ(seen, "ab.state");
  cb.savestate_save = [](const std::string&, std::string& error) { return error = "no \"room\"", false; };
  EXPECT_EQ(handle(cb, "{\"cmd\":\"savestate_save\",\"path\":\"a.state\"}"), error_of("no \\\"room\\\""));
  // Fails without setting an error text, so the handler has to supply its own general one.
  cb.savestate_load = [](const std::string&, std::string&) { return false; };
  EXPECT_EQ(handle(cb, "{\"cmd\":\"savestate_load\",\"path\":\"a.state\"}"), error_of("savestate_load failed"));
  // The load callback changes nothing, so the reply's PC is the 0x100 set here, printed as 256.
  g_cpu.R[15] = 0x100;
  cb.savestate_load = [](const std::string&, std::string&) { return true; };
  EXPECT_EQ(handle(cb, "{\"cmd\":\"savestate_load\",\"path\":\"a.state\"}"), "{\"ok\":true,\"pc\":256,\"frame\":0}");
}

// Which commands may run beside a running guest (plain reads) and which need it stopped; a
// gate that cannot stop the guest refuses the latter with its reason.
TEST_F(Commands, GuestAccessOfEveryStateCommand) {
  std::vector<DebugGuestAccess> seen;
  bool refuse_exclusive = false;
  // A gate that notes the kind of access, then either refuses without running the body or runs it
  // at once on the calling thread. The reason holds quotes to show that the handler escapes a
  // gate's error as well.
  cb.guest_access = [&](DebugGuestAccess access, const std::function<void()>& body, std::string& error) {
    seen.push_back(access);
    if (refuse_exclusive && access == DebugGuestAccess::kExclusive) return error = "not \"parked\"", false;
    body();
    return true;
  };
  // These commands check their callback, so each gets a small one that succeeds. Without them the
  // lines would fail for a reason that has nothing to do with access.
  cb.step_inst = [] { return true; };
  cb.misses_query = [] { return std::string("{\"ok\":true}"); };
  cb.trace_window = [](RuntimeTraceEntry*, uint32_t) { return 0u; };
  cb.fp_save = [](const std::string&) { return 0u; };
  using A = DebugGuestAccess;
  struct Case {
    const char* line;
    A access;
  };
  // Commands that only look at the guest are reads. Those that change it, such as step_inst and
  // set_keyinput, are exclusive, and so are some that sound like reads: audio_samples takes
  // samples out of the queue. A new command that touches the guest needs its line here.
  const Case cases[] = {
      {"{\"cmd\":\"step_inst\"}", A::kExclusive},
      {"{\"cmd\":\"set_keyinput\",\"value\":1}", A::kExclusive},
      {"{\"cmd\":\"set_break_pc\",\"value\":1}", A::kExclusive},
      {"{\"cmd\":\"screenshot\"}", A::kExclusive},
      {"{\"cmd\":\"audio_samples\"}", A::kExclusive},
      {"{\"cmd\":\"misses\"}", A::kExclusive},
      {"{\"cmd\":\"fp_save\",\"path\":\"f.gfp\"}", A::kExclusive},
      {"{\"frame\":1}", A::kRead},
      {"{\"cmd\":\"read_oam\",\"addr\":0,\"len\":1}", A::kRead},
      {"{\"cmd\":\"read_io\",\"addr\":0,\"len\":1}", A::kRead},
      {"{\"cmd\":\"matrix_state\"}", A::kRead},
      {"{\"cmd\":\"m4a_dump\"}", A::kRead},
      {"{\"cmd\":\"ppu_state\"}", A::kRead},
      {"{\"cmd\":\"audio_cap\"}", A::kRead},
      {"{\"cmd\":\"audio_state\"}", A::kRead},
      {"{\"cmd\":\"audio_trace\"}", A::kRead},
      {"{\"cmd\":\"runtime_trace\"}", A::kRead},
      {"{\"cmd\":\"cyc_anchor\",\"pc\":1}", A::kRead},
      {"{\"cmd\":\"irq_cap\"}", A::kRead},
      {"{\"cmd\":\"mmio_cap\"}", A::kRead},
      {"{\"cmd\":\"state_hash\"}", A::kRead},
      {"{\"cmd\":\"registers\"}", A::kRead},
      {"{\"cmd\":\"counters\"}", A::kRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    seen.clear();
    // Each line runs twice. The first run, with the gate open, must succeed and pass the gate
    // exactly once. The second, with exclusive access refused, must fail with the gate's reason
    // for an exclusive command and still succeed for a read.
    refuse_exclusive = false;
    EXPECT_EQ(handle(cb, c.line).rfind("{\"ok\":true", 0), 0u);
    // This check stops the test when it fails, because the next line reads the first element.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.access);
    refuse_exclusive = true;
    const std::string refused = handle(cb, c.line);
    if (c.access == A::kExclusive) {
      EXPECT_EQ(refused, error_of("not \\\"parked\\\""));
    } else {
      EXPECT_EQ(refused.rfind("{\"ok\":true", 0), 0u);
    }
  }
}

}  // namespace
