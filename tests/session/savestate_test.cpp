/*
 * Exercises saving and restoring a whole emulator session as a tagged binary container, in memory
 * and through files. The fixture wires a bus, a picture unit and the global CPU state to one
 * context, then fills them with values derived from a seed. Most tests save seed 1, switch to seed
 * 2 and restore: a good container must bring seed 1 back, and a refused one must leave seed 2 byte
 * for byte. Damaged inputs are made by parsing a good state, editing the parts and building it
 * again.
 */
#include "session/savestate.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include "common/file_io.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/rtc.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/irq_line.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "session/mod_state.h"
#include "support/file_size_limit.h"
#include "test_support.h"

namespace {

using namespace velmora;

constexpr const char kRomSha1[] = "0123456789abcdef0123456789abcdef01234567";

struct Section {
  std::string tag;
  std::vector<uint8_t> payload;
};

// A state taken apart for editing. On disk it is 4 bytes of magic, the version at 4, a 40-byte
// digest at 8, the section count at 48, and from 52 the sections, each a 4-byte tag, a 4-byte
// length and the payload.
struct Container {
  uint32_t version = 2;
  std::vector<uint8_t> digest = std::vector<uint8_t>(40, 0);
  std::vector<Section> sections;
};

// Does no bounds checks and drops the magic, so pass it only well-formed states such as those from
// save().
Container parse(const std::vector<uint8_t>& bytes) {
  Container c;
  std::memcpy(&c.version, &bytes[4], 4);
  c.digest.assign(bytes.begin() + 8, bytes.begin() + 48);
  uint32_t n;
  std::memcpy(&n, &bytes[48], 4);
  size_t pos = 52;
  for (uint32_t i = 0; i < n; ++i) {
    Section s;
    s.tag.assign(reinterpret_cast<const char*>(&bytes[pos]), 4);
    uint32_t len;
    std::memcpy(&len, &bytes[pos + 4], 4);
    s.payload.assign(bytes.begin() + long(pos + 8), bytes.begin() + long(pos + 8 + len));
    c.sections.push_back(s);
    pos += 8 + len;
  }
  return c;
}

// The count and lengths are computed afresh from the sections, so a container with an edited
// payload is still consistent and gets past the outer checks to the one under test. The digest
// must hold at least 40 bytes and each tag 4.
std::vector<uint8_t> build(const Container& c) {
  SnapshotBytes out;
  snapshot_put_bytes(out, "GBAS", 4);
  snapshot_put_u32(out, c.version);
  snapshot_put_bytes(out, c.digest.data(), 40);
  snapshot_put_u32(out, uint32_t(c.sections.size()));
  for (const Section& s : c.sections) {
    snapshot_put_bytes(out, s.tag.data(), 4);
    snapshot_put_u32(out, uint32_t(s.payload.size()));
    snapshot_put_bytes(out, s.payload.data(), s.payload.size());
  }
  return out;
}

// Gives null for an absent tag. The pointer goes stale once a section is added to or removed from
// the container.
Section* find(Container& c, const std::string& tag) {
  for (Section& s : c.sections)
    if (s.tag == tag) return &s;
  return nullptr;
}

class SaveStateTest : public ::testing::Test {
 protected:
  // A still clock, so the real-time clock's part of a state is the same at every save.
  test_support::ScopedEnv epoch_{"VANTREL_RTC_EPOCH", "1700000000"};
  void SetUp() override {
    gba::rtc_set_steady_clock([] { return int64_t(1000); });
    // The CPU registers and call stack are globals, so whatever an earlier test left there is
    // cleared before this one attaches its own objects.
    runtime_reset_for_tests();
    bus = std::make_unique<gba::GbaBus>();
    ppu = std::make_unique<gba::GbaPpu>();
    bus->io.ppu = ppu.get();
    rom.assign(4096, 0x5A);
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
    runtime_attach_bus(bus.get());
    runtime_attach_ppu(ppu.get());
    runtime_cpu_attach(bus.get());
    ctx.bus = bus.get();
    ctx.ppu = ppu.get();
    ctx.rom_sha1_hex = kRomSha1;
    // The context holds addresses, so a restore writes straight into the fixture's counters; the
    // tests read them back from there.
    ctx.steps = &steps;
    ctx.cycles = &cycles;
    ctx.last_seen_frame = &frame;
    ctx.mod_registry = &registry;
    make_distinctive_state(1);
  }
  // Runs before the fixture's members are destroyed, so the CPU is detached while the bus it
  // points to still exists.
  void TearDown() override {
    runtime_cpu_detach();
    runtime_reset_for_tests();
    gba::rtc_set_steady_clock(nullptr);
  }

  // Gives each seed its own registers, memory bytes, counters and stack depth, so two seeds never
  // save alike in these tests. Seed 1 sets steps, cycles and frame to 100, 200 and 300; seed 2
  // doubles them.
  void make_distinctive_state(uint32_t seed) {
    for (int i = 0; i < 15; ++i) g_cpu.R[i] = seed * 0x01010101u + uint32_t(i);
    g_cpu.R[15] = 0x08000100 + seed * 4;
    g_cpu.cpsr = kModeSystem;
    g_cpu.spsr_bank[2] = 0x1F + seed;
    const uint32_t entries[3] = {0x08000010 * seed, 0x08000020, 0x08000030};
    // The depth stays between 1 and 3, within the array: seed 1 gives 2 entries and seed 2 gives
    // 3.
    runtime_call_stack_restore(entries, 1 + seed % 3);
    bus->ewram[7] = uint8_t(seed);
    bus->iwram[9] = uint8_t(seed * 3);
    bus->vram[100] = uint8_t(seed * 5);
    steps = 100 * seed;
    cycles = 200 * seed;
    frame = 300 * seed;
  }

  // Uses EXPECT because a fatal gtest assertion cannot appear in a function that returns a value;
  // after a failure the bytes so far are still returned.
  std::vector<uint8_t> save() {
    SnapshotBytes bytes;
    std::string err;
    EXPECT_TRUE(snapshot_serialize(&bytes, ctx, &err)) << err;
    return bytes;
  }

  std::unique_ptr<gba::GbaBus> bus;
  std::unique_ptr<gba::GbaPpu> ppu;
  std::vector<uint8_t> rom;
  uint64_t steps = 0, cycles = 0, frame = 0;
  ModStateRegistry registry;
  SnapshotContext ctx;
};

TEST_F(SaveStateTest, RoundTripRestoresEverySection) {
  const std::vector<uint8_t> first = save();
  EXPECT_EQ(parse(first).sections.size(), 7u);
  make_distinctive_state(2);
  // Proves that the two seeds really differ; otherwise a restore that did nothing would pass.
  ASSERT_NE(save(), first);
  std::string err;
  ASSERT_TRUE(snapshot_restore(first.data(), first.size(), ctx, &err)) << err;
  const Container a = parse(first), b = parse(save());
  ASSERT_EQ(a.sections.size(), b.sections.size());
  // Compared section by section so that a failure names the tag that differs.
  for (size_t i = 0; i < a.sections.size(); ++i)
    EXPECT_TRUE(a.sections[i].payload == b.sections[i].payload) << a.sections[i].tag << " differs";
  EXPECT_EQ(bus->ewram[7], 1);
  EXPECT_EQ(runtime_call_stack_depth(), 2u);
  EXPECT_EQ(steps, 100u);
  EXPECT_EQ(frame, 300u);
}

// The interrupt line keeps nothing in a state: saved with a request waiting for the CPU, the
// state loads and saves again to the same bytes, and the request reaches the CPU a line
// delay after the load, however long it had waited before the save.
TEST_F(SaveStateTest, ARequestWaitingAtTheSaveCountsItsDelayFromTheLoad) {
  gba::GbaIo& io = bus->io;
  // A request needs all three: the timer bit enabled in IE, raised in IF, and the master switch
  // IME on.
  gba::io_set_reg16(io, gba::kIoIe, gba::kIrqTimer0);
  gba::io_set_reg16(io, gba::kIoIf, gba::kIrqTimer0);
  gba::io_set_reg16(io, gba::kIoIme, 1);
  irq_line_observe(io, 1000);
  // The full delay has already run before the save, so a restore that kept the old observation
  // would show the request at once below.
  ASSERT_TRUE(irq_line_seen(1000 + kIrqLineDelay));
  const std::vector<uint8_t> before = save();

  std::string err;
  ASSERT_TRUE(snapshot_restore(before.data(), before.size(), ctx, &err)) << err;
  EXPECT_EQ(save(), before);
  EXPECT_FALSE(irq_line_seen(1000 + kIrqLineDelay));
  irq_line_observe(io, 0);  // the clock starts again at the load
  EXPECT_FALSE(irq_line_seen(kIrqLineDelay - 1));
  EXPECT_TRUE(irq_line_seen(kIrqLineDelay));
  irq_line_restart();
}

TEST_F(SaveStateTest, BadContainersAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> good = save();
  make_distinctive_state(2);
  // The running session is seed 2 while every edited container derives from seed 1, so even a
  // partly applied restore shows up as a difference.
  const std::vector<uint8_t> live = save();

  using Edit = std::function<std::vector<uint8_t>()>;
  // Each edit parses the good state anew when its case runs, so changes do not build up. The state
  // is captured by reference and must outlive the cases.
  auto edit = [&](std::function<void(Container&)> f) {
    return [&good, f] {
      Container c = parse(good);
      f(c);
      return build(c);
    };
  };
  struct Case {
    const char* name;
    Edit make;
    std::string want;  // expected error prefix
  };
  // The order of checks shows in the errors: the four magic bytes alone report version 0, not a
  // short header, so the version is judged before the header's length. Positions used by the edits
  // follow the saved order, with CPU0 at 0 and PPU0 at 5.
  const std::vector<Case> cases = {
      {"magic only", [] { return std::vector<uint8_t>{'G', 'B', 'A', 'S'}; },
       "snapshot: version mismatch (file v0, runtime v2)"},
      {"not a state", [] { return std::vector<uint8_t>{'P', 'N', 'G', 0}; },
       "snapshot: bad magic (not a GBAS file)"},
      {"version 3", edit([](Container& c) { c.version = 3; }),
       "snapshot: version mismatch (file v3, runtime v2)"},
      {"version max", edit([](Container& c) { c.version = 0xFFFFFFFF; }),
       "snapshot: version mismatch (file v4294967295, runtime v2)"},
      {"other ROM", edit([](Container& c) { c.digest[0] ^= 1; }),
       "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"},
      {"impossible count",
       [&] {
         // Leaves 100 bytes after the header. A section takes at least 8, so at most 12 could fit,
         // and a count of 1000 can be refused before any is read.
         std::vector<uint8_t> b(good.begin(), good.begin() + 52);
         const uint32_t n = 1000;
         std::memcpy(&b[48], &n, 4);
         b.resize(152);
         return b;
       },
       "snapshot: impossible section count"},
      {"trailing byte", [&] { auto b = good; b.push_back(0); return b; },
       "snapshot: trailing container data"},
      {"duplicate CPU0", edit([](Container& c) { c.sections.push_back(c.sections[0]); }),
       "snapshot: duplicate section"},
      {"no sections", edit([](Container& c) { c.sections.clear(); }),
       "snapshot: missing required section"},
      {"no PPU0", edit([](Container& c) { c.sections.erase(c.sections.begin() + 5); }),
       "snapshot: missing required section"},
      {"v1 with eight", edit([](Container& c) {
         // Version 1 allows exactly its seven sections, so an extra tag that version 2 would
         // ignore is an error here.
         c.version = 1;
         c.sections.push_back(Section{"XTRA", {1, 2, 3}});
       }),
       "snapshot: unsupported legacy v1 section catalog"},
      {"v1 MODS for META", edit([](Container& c) {
         // The count is still seven, so this fails on which tags are present.
         c.version = 1;
         find(c, "META")->tag = "MODS";
       }),
       "snapshot: unsupported legacy v1 section catalog"},
      {"MODS naming a provider", edit([](Container& c) {
         // The fixture registers no providers, so a catalog that names one cannot match.
         SnapshotBytes mods;
         snapshot_put_u32(mods, 1);
         snapshot_put_u32(mods, 1);
         c.sections.push_back(Section{"MODS", mods});
       }),
       "mod state: catalog format or provider count mismatch"},
      {"CPU0 of 100 bytes", edit([](Container& c) { find(c, "CPU0")->payload.resize(100); }),
       "snapshot: bad CPU0 section"},
      {"CPU0 depth beyond its payload", edit([](Container& c) {
         // Overwrites the call stack depth stored at byte 180 of the payload, claiming more
         // entries than the payload holds.
         const uint32_t depth = 2000;
         std::memcpy(&find(c, "CPU0")->payload[180], &depth, 4);
       }),
       "snapshot: bad CPU0 section"},
      {"META short", edit([](Container& c) { find(c, "META")->payload.resize(20); }),
       "snapshot: bad META section"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = c.make();
    std::string err;
    EXPECT_FALSE(snapshot_restore(bytes.data(), bytes.size(), ctx, &err)) << c.name;
    // Only the start of the message is compared, so a case may leave out trailing detail.
    EXPECT_EQ(err.rfind(c.want, 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(save(), live) << c.name << " changed the running session";
  }
}

// Since the length field is rebuilt to match, each container is well formed and only the
// component's own size check can refuse it. Both directions matter: a long payload must not be
// accepted with its tail ignored.
TEST_F(SaveStateTest, EveryComponentSectionShortOrLongIsRefused) {
  const std::vector<uint8_t> good = save();
  make_distinctive_state(2);
  const std::vector<uint8_t> live = save();
  for (const char* tag : {"BUS0", "IO_0", "AUD0", "SAV0", "PPU0"}) {
    for (int delta : {-1, +1, -100}) {
      Container c = parse(good);
      std::vector<uint8_t>& p = find(c, tag)->payload;
      if (delta < 0) {
        p.resize(p.size() - size_t(-delta));
      } else {
        p.push_back(0xAB);
      }
      const std::vector<uint8_t> bytes = build(c);
      std::string err;
      EXPECT_FALSE(snapshot_restore(bytes.data(), bytes.size(), ctx, &err)) << tag << delta;
      // The message must name the section at fault.
      EXPECT_NE(err.find(tag), std::string::npos) << err;
      EXPECT_EQ(save(), live) << tag << " " << delta;
    }
  }
}

// Cuts the header at several places, then each section after its tag, after its length and one
// byte before its end. That makes 5 + 7 × 3 = 26 lengths, all shorter than the whole state.
TEST_F(SaveStateTest, TruncatedAtEverySectionBoundary) {
  const std::vector<uint8_t> good = save();
  make_distinctive_state(2);
  const std::vector<uint8_t> live = save();
  size_t pos = 52;
  std::vector<size_t> cuts = {0, 3, 30, 51, 52};
  for (int i = 0; i < 7; ++i) {
    uint32_t len;
    std::memcpy(&len, &good[pos + 4], 4);
    cuts.push_back(pos + 4);
    cuts.push_back(pos + 8);
    pos += 8 + len;
    cuts.push_back(pos - 1);
  }
  for (size_t cut : cuts) {
    std::string err;
    EXPECT_FALSE(snapshot_restore(good.data(), cut, ctx, &err)) << cut;
    EXPECT_FALSE(err.empty()) << cut;
    EXPECT_EQ(save(), live) << cut;
  }
}

TEST_F(SaveStateTest, OptionalAndUnknownSections) {
  const std::vector<uint8_t> good = save();
  std::string err;
  // Without META the counters keep their values; an unknown tag is ignored.
  Container c = parse(good);
  // Index 6 is META, the last section saved, which carries the step counter checked below.
  c.sections.erase(c.sections.begin() + 6);
  c.sections.push_back(Section{"XTRA", {9, 9}});
  const std::vector<uint8_t> bytes = build(c);
  make_distinctive_state(2);
  ASSERT_TRUE(snapshot_restore(bytes.data(), bytes.size(), ctx, &err)) << err;
  // 200 is the running seed 2 value, kept because no META replaced it, while the memory byte below
  // comes from the file's seed 1.
  EXPECT_EQ(steps, 200u);
  EXPECT_EQ(bus->ewram[7], 1);

  // A legacy version-1 container with exactly the seven sections restores.
  Container v1 = parse(good);
  v1.version = 1;
  const std::vector<uint8_t> legacy = build(v1);
  ASSERT_TRUE(snapshot_restore(legacy.data(), legacy.size(), ctx, &err)) << err;

  // Without ROM text in the context, a state of another ROM is accepted.
  ctx.rom_sha1_hex = "";
  Container other = parse(good);
  other.digest[3] ^= 0x20;
  const std::vector<uint8_t> foreign = build(other);
  EXPECT_TRUE(snapshot_restore(foreign.data(), foreign.size(), ctx, &err)) << err;
  ctx.rom_sha1_hex = nullptr;
  // Thirty bytes hold the magic and a valid version but end inside the digest, so the length check
  // is the one that answers. Having no ROM text does not excuse a short header.
  const std::vector<uint8_t> short_header(good.begin(), good.begin() + 30);
  EXPECT_FALSE(snapshot_restore(short_header.data(), short_header.size(), ctx, &err));
  EXPECT_EQ(err, "snapshot: truncated header");
}

// Also covers the ways a path can fail: a missing file, one that opens but holds nothing, and a
// target folder that does not exist, each with its own message.
TEST_F(SaveStateTest, FilesAreWrittenWholeAndReadBack) {
  test_support::ScratchDir dir("state");
  std::string err;
  const std::string path = dir.file("lmt.state1");
  ASSERT_TRUE(snapshot_save_file(path, ctx, &err)) << err;
  const std::vector<uint8_t> saved = save();
  make_distinctive_state(2);
  ASSERT_TRUE(snapshot_load_file(path, ctx, &err)) << err;
  EXPECT_EQ(save(), saved);

  EXPECT_FALSE(snapshot_load_file(dir.file("missing.state"), ctx, &err));
  EXPECT_EQ(err, "snapshot: cannot open for read: " + dir.file("missing.state"));
  ASSERT_TRUE(common::safe_write_file(dir.file("empty.state"), std::string(), nullptr));
  EXPECT_FALSE(snapshot_load_file(dir.file("empty.state"), ctx, &err));
  EXPECT_EQ(err, "snapshot: empty/unreadable: " + dir.file("empty.state"));
  EXPECT_FALSE(snapshot_save_file(dir.file("no/such/dir.state"), ctx, &err));
  EXPECT_EQ(err, "snapshot: cannot open for write: " + dir.file("no/such/dir.state") + ": No such file or directory");
}

// A read of something that is not a file names what it is, and a write that fails on the way
// (here a file size limit, as a full disk would) gives the system's cause and keeps the old state.
TEST_F(SaveStateTest, FailedFileOperationsSayWhy) {
  test_support::ScratchDir dir("state_why");
  std::string err;
  EXPECT_FALSE(snapshot_load_file(dir.path.string(), ctx, &err));
  EXPECT_EQ(err, "snapshot: cannot open for read: " + dir.path.string() + " (is a directory)");

  const std::string path = dir.file("old.state");
  ASSERT_TRUE(common::safe_write_file(path, std::string("old"), nullptr));
  // A state is larger than 4096 bytes, so the write starts and then fails partway with EFBIG.
  test_support::FileSizeLimit limit(4096);
  ASSERT_TRUE(limit.ok());
  const bool saved_ok = snapshot_save_file(path, ctx, &err);
  // The limit covers the whole process, so it is lifted before the checks, whose own output might
  // go to a file. That is why the result is kept in a variable first.
  limit.lift();
  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(err, "snapshot: write failed: " + path + ": " + std::strerror(EFBIG));
  // Still the three bytes of "old": the failed save must not have truncated or replaced the file.
  EXPECT_EQ(test_support::read_binary(path).size(), 3u);
}

// The field has a fixed width and no terminator: short text is followed by zeros, null clears it,
// and with 50 characters the last byte, index 39, holds text instead of a zero.
TEST(SnapshotSha1Field, CopiesAtMostFortyCharacters) {
  uint8_t field[40];
  snapshot_copy_sha1_field(field, "abc");
  EXPECT_EQ(field[2], 'c');
  EXPECT_EQ(field[3], 0);
  snapshot_copy_sha1_field(field, nullptr);
  EXPECT_EQ(field[0], 0);
  const std::string long_text(50, 'x');
  snapshot_copy_sha1_field(field, long_text.c_str());
  EXPECT_EQ(field[39], 'x');
}

}  // namespace
