// The MP2K shadow mixer's view of the driver: finding it in the ROM, reading its state from
// guest memory (and refusing forged or damaged blocks), sample fetch and the status JSON.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/digest.h"
#include "common/env.h"
#include "gba/mp2k.h"

namespace {

using gba::DriverCandidate;
using gba::Mp2kMemoryView;
using gba::Mp2kShadowMixer;

// Guest memory the tests lay out by address.
struct FakeGuest {
  // ROM size is chosen per test, because several checks depend on where the image ends. The two
  // RAM blocks keep fixed sizes that match the masks in at().
  std::vector<uint8_t> rom;
  std::vector<uint8_t> ewram = std::vector<uint8_t>(0x40000);
  std::vector<uint8_t> iwram = std::vector<uint8_t>(0x8000);
  explicit FakeGuest(size_t rom_size = 0x10000) : rom(rom_size) {}

  // RAM addresses wrap by mask, so mirrors reach the same byte. An address with any other top byte
  // lands in the ROM vector, where at() throws if the offset is past the end, so a misplaced test
  // write fails loudly.
  uint8_t* at(uint32_t address) {
    switch (address >> 24) {
      case 2: return &ewram.at(address & 0x3FFFF);
      case 3: return &iwram.at(address & 0x7FFF);
      default: return &rom.at(address & 0x1FFFFFF);
    }
  }
  void w8(uint32_t a, uint8_t v) { *at(a) = v; }
  void w16(uint32_t a, uint16_t v) { w8(a, uint8_t(v)); w8(a + 1, uint8_t(v >> 8)); }
  void w32(uint32_t a, uint32_t v) { w16(a, uint16_t(v)); w16(a + 2, uint16_t(v >> 16)); }
  // Holds pointers into the vectors, not copies. Later w8 to w32 calls are therefore seen through
  // an existing view, but resizing a vector or destroying the guest would leave the view dangling.
  Mp2kMemoryView view() const {
    return Mp2kMemoryView{rom.data(), rom.size(), ewram.data(), ewram.size(), iwram.data(),
                          iwram.size()};
  }
};

// Writes the five little-endian words the search looks for, 20 bytes in all. Only the third, the
// work area address, varies between tests.
void put_pool(std::vector<uint8_t>& rom, size_t off, uint32_t work) {
  const uint32_t words[5] = {0x03007FF0, 0x68736D53, work, 0x04000006, 0x00000350};
  for (int w = 0; w < 5; ++w)
    for (int b = 0; b < 4; ++b) rom.at(off + 4 * w + b) = uint8_t(words[w] >> (8 * b));
}

// A pool counts only if its work area lies in RAM and is either odd or a multiple of 4. Repeats of
// an address are dropped and the list stops at four.
TEST(Mp2kLocate, LiteralPoolsDeduplicatedAndCapped) {
  struct Case {
    const char* name;
    std::vector<uint32_t> works;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"two identical pools", {0x03000100, 0x03000100}, {0x03000100}},
      {"five different pools",
       {0x03000100, 0x02000200, 0x03000300, 0x03000400, 0x03000500},
       {0x03000100, 0x02000200, 0x03000300, 0x03000400}},
      {"work area outside RAM", {0x04000100}, {}},
      {"work area 2 modulo 4", {0x03000102}, {}},
      {"odd work area accepted", {0x03000101}, {0x03000101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> rom(0x2000);
    for (size_t i = 0; i < c.works.size(); ++i) put_pool(rom, 0x100 + 0x40 * i, c.works[i]);
    const auto found = gba::mp2k_locate_driver(rom.data(), rom.size());
    ASSERT_EQ(found.size(), c.expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].work_area, c.expected[i]);
      // Results keep ROM order and a repeated address keeps its first offset, so entry i always
      // matches pool i in these cases.
      EXPECT_EQ(found[i].rom_offset, 0x100 + 0x40 * i);
    }
  }
}

// The search passes over blocks of words at once: a pool is found at every word of a block
// and at the last offsets that hold it whole.
TEST(Mp2kLocate, PoolFoundAtEveryWordOfABlockAndAtTheEnd) {
  // The four sizes differ by one word each, so the words left over after the last whole block vary
  // in number.
  for (const size_t size : {size_t(0x800), size_t(0x804), size_t(0x808), size_t(0x80C)}) {
    std::vector<size_t> offsets;
    // Twenty consecutive word offsets, to move the pool across block boundaries.
    for (size_t off = 0x100; off < 0x100 + 4 * 20; off += 4) offsets.push_back(off);
    // Starts at the last word offset with room for 20 bytes and steps back. For size 0x800 that is
    // 2028 down to 1968, 16 offsets.
    for (size_t off = (size - 20) & ~size_t(3); off + 84 > size; off -= 4) offsets.push_back(off);
    for (const size_t off : offsets) {
      SCOPED_TRACE(testing::Message() << "size " << size << " offset " << off);
      std::vector<uint8_t> rom(size);
      put_pool(rom, off, 0x03000100);
      const auto found = gba::mp2k_locate_driver(rom.data(), rom.size());
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].rom_offset, off);
    }
  }
}

TEST(Mp2kLocate, ForgedPoolsAndShortRomsFindNothing) {
  std::vector<uint8_t> rom(0x400);
  put_pool(rom, 0x100, 0x03000100);
  // Changes the low byte of the fifth word from 0x50 to 0x51, so four matching words are not
  // enough.
  rom[0x100 + 16] = 0x51;  // last word wrong
  put_pool(rom, 0x202, 0x03000100);  // not word-aligned
  EXPECT_TRUE(gba::mp2k_locate_driver(rom.data(), rom.size()).empty());
  std::vector<uint8_t> tiny(24);
  put_pool(tiny, 0, 0x03000100);
  // The pool is 20 bytes long, so one byte less must find nothing, and the search must stop at the
  // size it is given even though the buffer goes on.
  EXPECT_EQ(gba::mp2k_locate_driver(tiny.data(), 19).size(), 0u);
  EXPECT_EQ(gba::mp2k_locate_driver(tiny.data(), 20).size(), 1u);
  EXPECT_TRUE(gba::mp2k_locate_driver(nullptr, 100).empty());
}

// Four bytes that bring the CRC-32 of prefix + bytes to `target`.
void forge_crc(std::vector<uint8_t>& block, uint32_t target) {
  const auto& table = common::kCrc32Table;
  // The top bytes of the 256 CRC-32 table entries are all different, so exactly one index matches.
  auto index_with_top = [&](uint32_t top) {
    for (uint32_t k = 0; k < 256; ++k)
      if ((table[k] >> 24) == top) return k;
    return 0u;
  };
  uint32_t ks[4];
  // Works backwards from the register value before the final inversion. Each CRC step shifts the
  // old register right by 8, so the top byte of the new one comes from the table entry alone and
  // identifies it.
  uint32_t s = ~target;
  for (int i = 3; i >= 0; --i) {
    ks[i] = index_with_top(s >> 24);
    // Undoes one step. The low byte of the older register is lost, but the unknown bits only reach
    // bit 23 by the last round, and each round needs just the top byte.
    s = (s ^ table[ks[i]]) << 8;
  }
  uint32_t r = ~common::crc32(block.data(), block.size());
  for (int i = 0; i < 4; ++i) {
    // The step uses the table index (register XOR byte) AND 0xFF, so this byte selects exactly the
    // entry found above. After four of them nothing of the starting register is left.
    block.push_back(uint8_t((r ^ ks[i]) & 0xFF));
    r = (r >> 8) ^ table[ks[i]];
  }
}

TEST(Mp2kLocate, BodyChecksumFallbackWhenNoPool) {
  std::vector<uint8_t> block;
  // 44 arbitrary bytes plus the 4 forged ones make the 48 bytes the checksum covers.
  for (int i = 0; i < 44; ++i) block.push_back(uint8_t(i * 7 + 3));
  forge_crc(block, 0x27EA7FCF);
  ASSERT_EQ(common::crc32(block.data(), 48), 0x27EA7FCFu);
  for (uint32_t work : {0x03001234u, 0x09001234u}) {
    std::vector<uint8_t> rom(0x400);
    // At 0x102 the block is aligned to a halfword but not to a word, and the fallback still has to
    // find it.
    std::copy(block.begin(), block.end(), rom.begin() + 0x102);
    // The work area address is read 116 bytes after the start of the block. The shortened ROM
    // below ends at 118 and cuts it in half.
    for (int b = 0; b < 4; ++b) rom[0x102 + 116 + b] = uint8_t(work >> (8 * b));
    const auto found = gba::mp2k_locate_driver(rom.data(), rom.size());
    if (work >> 24 == 3) {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].rom_offset, 0x102u);
      EXPECT_EQ(found[0].work_area, work);
    } else {
      EXPECT_TRUE(found.empty()) << "address outside RAM";
    }
    // The address must lie inside the ROM.
    EXPECT_TRUE(gba::mp2k_locate_driver(rom.data(), 0x102 + 118).empty());
  }
}

TEST(Mp2kMemory, GuestPointerMapsRamAndRomWithinBounds) {
  FakeGuest g(0x1000);
  const Mp2kMemoryView v = g.view();
  struct Case {
    uint32_t address, length;
    const uint8_t* expected;
  };
  const Case cases[] = {
      {0x02000010, 4, g.ewram.data() + 0x10},
      {0x02FC0010, 4, g.ewram.data() + 0x10},  // mirrors
      {0x0203FFFC, 4, g.ewram.data() + 0x3FFFC},
      {0x0203FFFE, 4, nullptr},
      {0x03007FF0, 4, g.iwram.data() + 0x7FF0},
      {0x03007FFD, 4, nullptr},
      {0x08000FFC, 4, g.rom.data() + 0xFFC},
      {0x0A000FFC, 4, g.rom.data() + 0xFFC},
      {0x08000FFE, 4, nullptr},
      {0x01FFFFFF, 1, nullptr},
      {0x04000000, 1, nullptr},
      {0x06000000, 1, nullptr},
      {0x0E000000, 1, nullptr},
  };
  // Compares the pointers themselves, so a mirror has to resolve to the very same byte. An access
  // that begins inside a region but ends past it gives null.
  for (const Case& c : cases) {
    EXPECT_EQ(gba::mp2k_guest_ptr(v, c.address, c.length), c.expected) << std::hex << c.address;
  }
  EXPECT_EQ(gba::mp2k_guest_ptr(Mp2kMemoryView{}, 0x02000000, 1), nullptr);
}

constexpr uint32_t kInfo = 0x03001000;
constexpr uint32_t kWave = 0x08000200;

// Channel records follow an 80-byte header and are 64 bytes each, so channel 3 is at kInfo + 272.
uint32_t channel(int i) { return kInfo + 80 + 64 * uint32_t(i); }

// A driver with one new note on channel 0: looping 10-sample wave 0, 10, ..., 90.
void lay_driver(FakeGuest& g) {
  // The state is reached through this pointer, which is why the tests can forge the pointer and
  // the block separately.
  g.w32(gba::kMp2kSoundInfoPointer, kInfo);
  g.w32(kInfo, gba::kMp2kIdent);
  g.w8(kInfo + 5, 0x80);  // reverb 0 (low 7 bits)
  // Twelve channels and master volume 15, which acts as 16/16, so volumes are not scaled down and
  // the expected values stay simple.
  g.w8(kInfo + 6, 12);
  g.w8(kInfo + 7, 15);
  g.w8(kInfo + 11, 3);
  g.w32(kInfo + 16, 224);
  g.w32(kInfo + 20, 13379);
  const uint32_t c = channel(0);
  // Status 0x80 marks a note that is just starting. Type 0 is an uncompressed forward sample, then
  // come the right and left volumes and the attack, decay, sustain and release bytes.
  g.w8(c + 0, 0x80);
  g.w8(c + 1, 0x00);
  g.w8(c + 2, 200);
  g.w8(c + 3, 100);
  g.w8(c + 4, 255);
  g.w8(c + 5, 200);
  g.w8(c + 6, 100);
  g.w8(c + 7, 50);
  // A count of 5 is set so that the two voice start modes give different positions.
  g.w32(c + 24, 5);
  g.w32(c + 32, 0x8000);
  g.w32(c + 36, kWave);
  // Wave header: loop flag at 2, loop start at 8, size at 12 and the samples from 16 on. The loop
  // covers samples 4 to 9, six in all.
  g.w16(kWave + 2, 0x4000);
  g.w32(kWave + 8, 4);
  g.w32(kWave + 12, 10);
  for (int i = 0; i < 10; ++i) g.w8(kWave + 16 + i, uint8_t(10 * i));
}

// The default address holds nothing in lay_driver. Reads still succeed because the state is found
// through kMp2kSoundInfoPointer, but a candidate must be present for a read to happen.
std::unique_ptr<Mp2kShadowMixer> armed_mixer(uint32_t work = 0x03000100) {
  auto m = std::make_unique<Mp2kShadowMixer>();
  gba::mp2k_set_candidates(*m, {DriverCandidate{0x100, work}});
  return m;
}

TEST(Mp2kState, NewNoteSetsUpVoiceFromTheWaveHeader) {
  FakeGuest g;
  lay_driver(g);
  auto m = armed_mixer();
  gba::mp2k_read_driver_state(*m, g.view(), 1000, m->candidates[0]);
  EXPECT_EQ(m->reads, 1u);
  EXPECT_EQ(m->failed_reads, 0u);
  ASSERT_TRUE(m->state_valid);
  EXPECT_EQ(m->reverb, 0);
  EXPECT_EQ(m->reverb_delay, 3);
  EXPECT_DOUBLE_EQ(m->hold_interval, 65536.0 / 13379.0);
  EXPECT_EQ(m->ramp_counter, 0u);
  // The ramp runs as long as the gap since the last restart, here 1000 samples from 0.
  EXPECT_EQ(m->ramp_length, 1000u);
  const gba::Mp2kVoice& v = m->voices[0];
  ASSERT_TRUE(v.active);
  EXPECT_EQ(v.sample_address, kWave + 16);
  EXPECT_EQ(v.length, 10u);
  EXPECT_EQ(v.loop_start, 4u);
  EXPECT_TRUE(v.loop);
  EXPECT_FALSE(v.compressed);
  // In the default start mode the driver's count of 5 is ignored and the note begins at its first
  // sample.
  EXPECT_EQ(v.position, 0.0);
  // The frequency over 65536: 0x8000 / 65536 = 0.5 sample per output step.
  EXPECT_DOUBLE_EQ(v.step, 0.5);
  // Attack 255 with master volume 16/16: now 255, next max(S, D x A >> 8) = 199.
  EXPECT_FLOAT_EQ(v.current_right, float((200 * 255) >> 8) / 256.0f);
  EXPECT_FLOAT_EQ(v.current_left, float((100 * 255) >> 8) / 256.0f);
  // 200 x 199 >> 8 is 155, so the shift drops the fraction before the division by 256.
  EXPECT_FLOAT_EQ(v.next_right, float((200 * 199) >> 8) / 256.0f);
  EXPECT_FLOAT_EQ(v.next_left, float((100 * 199) >> 8) / 256.0f);
  for (int i = 1; i < 12; ++i) EXPECT_FALSE(m->voices[i].active) << i;

  // In voice start mode 1 a new note starts at the driver's count.
  m->voice_start_mode = 1;
  gba::mp2k_read_driver_state(*m, g.view(), 1010, m->candidates[0]);
  EXPECT_EQ(m->voices[0].position, 5.0);
  EXPECT_EQ(m->ramp_length, 1000u) << "fewer than 64 samples since the last ramp restart";
  gba::mp2k_read_driver_state(*m, g.view(), 1100, m->candidates[0]);
  // 100 samples since the restart at 1000, because the read at 1010 did not restart the ramp. That
  // is enough for a new ramp but below the minimum length.
  EXPECT_EQ(m->ramp_length, 256u) << "clamped up to 256";
}

TEST(Mp2kState, EnvelopePhasesGiveCurrentAndNextVolumes) {
  struct Case {
    const char* name;
    // The low two status bits give the phase: 3 attack, 2 decay, 1 sustain. 0x40 releases, 0x04 is
    // echo and 0x80 starts the note. v is the envelope value before this frame, E the echo volume
    // and L the echo length.
    uint8_t status, v, A, D, S, R, E, L;
    int now, next;  // -1: voice inactive
  };
  // Attack adds A and stops at 255, while decay and release multiply and shift. For "attack
  // reaches top", 250 + 10 is held at 255, then 255 x 128 >> 8 = 127. For "release into echo", 20
  // x 128 >> 8 = 10 is below the echo volume, so 30 is used.
  const Case cases[] = {
      {"attack", 0x03, 100, 50, 0, 0, 0, 0, 0, 150, 200},
      {"attack reaches top", 0x03, 250, 10, 128, 10, 0, 0, 0, 255, 127},
      {"decay", 0x02, 200, 0, 128, 50, 0, 0, 0, 100, 50},
      {"decay to sustain", 0x02, 200, 0, 128, 150, 0, 0, 0, 150, 150},
      {"decay into echo", 0x02, 1, 0, 128, 0, 0, 30, 0, 30, 30},
      {"decay to nothing", 0x02, 1, 0, 128, 0, 0, 0, 0, -1, -1},
      {"sustain", 0x01, 77, 0, 0, 0, 0, 0, 0, 77, 77},
      {"release", 0x41, 200, 0, 0, 0, 128, 0, 0, 100, 50},
      {"release into echo", 0x41, 20, 0, 0, 0, 128, 30, 0, 30, 30},
      {"release to nothing", 0x41, 1, 0, 0, 0, 10, 0, 0, -1, -1},
      {"echo", 0x04, 40, 0, 0, 0, 0, 0, 5, 40, 40},
      {"echo too short", 0x04, 40, 0, 0, 0, 0, 0, 1, -1, -1},
      {"started and stopped", 0xC0, 40, 0, 0, 0, 0, 0, 0, -1, -1},
      {"idle", 0x00, 40, 0, 0, 0, 0, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGuest g;
    lay_driver(g);
    const uint32_t ch = channel(3);
    // Follows the channel record: envelope value at 9, echo volume at 12, echo length at 13. Both
    // volumes are 255, so that neither side hides an error.
    const uint8_t bytes[14] = {c.status, 0, 255, 255, c.A, c.D, c.S, c.R, 0, c.v, 0, 0, c.E, c.L};
    for (uint32_t i = 0; i < 14; ++i) g.w8(ch + i, bytes[i]);
    auto m = armed_mixer();
    gba::mp2k_read_driver_state(*m, g.view(), 0, m->candidates[0]);
    const gba::Mp2kVoice& v = m->voices[3];
    if (c.now < 0) {
      EXPECT_FALSE(v.active);
      continue;
    }
    ASSERT_TRUE(v.active);
    EXPECT_FLOAT_EQ(v.current_right, float((255 * c.now) >> 8) / 256.0f);
    EXPECT_FLOAT_EQ(v.next_left, float((255 * c.next) >> 8) / 256.0f);
    // Frequency and wave pointer stay zero on this channel. A note that is already running is
    // accepted without them, and its position does not move.
    EXPECT_DOUBLE_EQ(v.step, 0.0);
  }
}

TEST(Mp2kState, UnsupportedAndDamagedVoicesAreDropped) {
  struct Case {
    const char* name;
    void (*damage)(FakeGuest&);
    bool counted;  // as unsupported
  };
  // The wave has 10 samples, so a loop start of 11 lies past its end. 16777217 is 2^24 + 1, one
  // above a power of two, and 0x10000 samples starting at ROM offset 0x210 overrun the
  // 0x10000-byte image.
  const Case cases[] = {
      {"reverse playback", [](FakeGuest& g) { g.w8(channel(0) + 1, 0x10); }, true},
      {"PSG channel", [](FakeGuest& g) { g.w8(channel(0) + 1, 0x02); }, false},
      {"size zero", [](FakeGuest& g) { g.w32(kWave + 12, 0); }, true},
      {"loop past end", [](FakeGuest& g) { g.w32(kWave + 8, 11); }, true},
      {"size too large", [](FakeGuest& g) { g.w32(kWave + 12, 16777217); }, true},
      {"wave in I/O space", [](FakeGuest& g) { g.w32(channel(0) + 36, 0x04000000); }, true},
      {"data past ROM end", [](FakeGuest& g) { g.w32(kWave + 12, 0x10000); }, true},
      {"beyond channel count",
       [](FakeGuest& g) {
         // A second good voice on channel 1, outside the driver's one channel.
         for (uint32_t i = 0; i < 64; ++i) g.w8(channel(1) + i, *g.at(channel(0) + i));
         // A count of zero still reads one channel, so channel 0 stays active while the copy on
         // channel 1 is ignored.
         g.w8(kInfo + 6, 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGuest g;
    lay_driver(g);
    c.damage(g);
    auto m = armed_mixer();
    gba::mp2k_read_driver_state(*m, g.view(), 0, m->candidates[0]);
    // A damaged voice costs only that voice. The driver state as a whole stays valid.
    EXPECT_TRUE(m->state_valid);
    // Matches the case by its name, so renaming the entry in the table has to be done here as
    // well.
    const bool ch0_damaged = std::string(c.name) != "beyond channel count";
    EXPECT_EQ(m->voices[0].active, ch0_damaged ? 0 : 1);
    if (!ch0_damaged) {
      EXPECT_FALSE(m->voices[1].active);
    }
    EXPECT_EQ(m->unsupported, c.counted ? 1u : 0u);
  }
}

TEST(Mp2kState, ForgedSoundInfoCountsAFailedReadAndKeepsVoices) {
  struct Case {
    const char* name;
    void (*forge)(FakeGuest&);
  };
  // The first value is the one put_pool uses for the search in ROM, and it is refused as the ident
  // of a live block. The last pointer lies inside IWRAM, but only four bytes are left there.
  const Case cases[] = {
      {"ident Smsh", [](FakeGuest& g) { g.w32(kInfo, 0x68736D53); }},
      {"no samples per frame", [](FakeGuest& g) { g.w32(kInfo + 16, 0); }},
      {"no PCM rate", [](FakeGuest& g) { g.w32(kInfo + 20, 0); }},
      {"pointer into ROM", [](FakeGuest& g) { g.w32(gba::kMp2kSoundInfoPointer, 0x08000000); }},
      {"pointer at the end of IWRAM",
       [](FakeGuest& g) { g.w32(gba::kMp2kSoundInfoPointer, 0x03007FFC); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGuest g;
    lay_driver(g);
    auto m = armed_mixer();
    // A good read first, so there are voices that the failed one could lose.
    gba::mp2k_read_driver_state(*m, g.view(), 0, m->candidates[0]);
    ASSERT_TRUE(m->voices[0].active);
    c.forge(g);
    g.w8(channel(0), 0x00);  // would stop the voice if it were believed
    gba::mp2k_read_driver_state(*m, g.view(), 600, m->candidates[0]);
    // Failed reads are counted in both totals.
    EXPECT_EQ(m->reads, 2u);
    EXPECT_EQ(m->failed_reads, 1u);
    EXPECT_TRUE(m->voices[0].active);
  }
  // Never valid when the first read already fails.
  FakeGuest g;
  lay_driver(g);
  g.w32(kInfo, 0x12345678);
  auto m = armed_mixer();
  gba::mp2k_read_driver_state(*m, g.view(), 0, m->candidates[0]);
  EXPECT_FALSE(m->state_valid);
  // Without candidates nothing is read at all.
  Mp2kShadowMixer none;
  gba::mp2k_read_driver_state(none, g.view(), 0, 0);
  EXPECT_EQ(none.reads, 0u);
}

TEST(Mp2kState, CandidateAddressesAndSelection) {
  Mp2kShadowMixer m;
  // Five candidates go in and four are kept, the same cap as in the search.
  gba::mp2k_set_candidates(m, {{0, 0x03000107}, {4, 0x03000206}, {8, 0x03000300},
                               {12, 0x03000400}, {16, 0x03000500}});
  EXPECT_EQ(m.candidate_count, 4);
  EXPECT_EQ(m.candidates[0], 0x03000107u) << "odd stays";
  // 0x206 AND NOT 3 is 0x204. The search itself would reject such an address, but here it is
  // rounded down.
  EXPECT_EQ(m.candidates[1], 0x03000204u) << "even loses its low two bits";
  FakeGuest g;
  lay_driver(g);
  gba::mp2k_read_driver_state(m, g.view(), 0, 0x03000300);
  // A successful read settles the choice, and the other candidates are dropped.
  EXPECT_EQ(m.candidate_count, 1);
  EXPECT_EQ(m.candidates[0], 0x03000300u);
}

TEST(Mp2kMix, InterpolatesRampsAndLoops) {
  FakeGuest g;
  lay_driver(g);
  auto m = armed_mixer();
  const Mp2kMemoryView view = g.view();
  // Reading at time 1000 gives a ramp of 1000 samples, so it is still running after the 24 steps
  // below.
  gba::mp2k_read_driver_state(*m, view, 1000, m->candidates[0]);
  const gba::Mp2kVoice& v = m->voices[0];
  float left = 0, right = 0;
  // Non-empty at the start, so the check in the loop proves that the mixer clears it.
  std::string reason = "stale";
  std::vector<float> lefts, rights;
  // At half a sample per step, step n plays position n / 2. Positions from 10 on, reached at step
  // 20, lie past the end and wrap.
  for (int step = 0; step < 24; ++step) {
    gba::mp2k_mix(*m, view, 0, 0, &left, &right, &reason);
    EXPECT_TRUE(reason.empty());
    lefts.push_back(left);
    rights.push_back(right);
  }
  // Rebuilds the expected output: volumes move linearly over the 1000-sample ramp, the sample is
  // scaled by 1/128 and the mix has a gain of 0.25.
  auto expect_step = [&](int step, float x) {
    const float t = float(step) / 1000.0f;
    const float r = v.current_right + (v.next_right - v.current_right) * t;
    const float l = v.current_left + (v.next_left - v.current_left) * t;
    EXPECT_NEAR(rights[step], r * x * 0.25f, 1e-6f) << step;
    EXPECT_NEAR(lefts[step], l * x * 0.25f, 1e-6f) << step;
  };
  expect_step(0, 0.0f);
  expect_step(1, 5.0f / 128.0f);            // halfway between 0 and 10
  expect_step(19, (90.0f - 25.0f) / 128.0f);  // position 9.5: end blends into the loop start
  expect_step(20, 40.0f / 128.0f);          // position 10 wraps to 4
  expect_step(23, 55.0f / 128.0f);          // position 5.5
}

TEST(Mp2kMix, OneShotVoiceFallsSilentAtItsEnd) {
  FakeGuest g;
  lay_driver(g);
  g.w16(kWave + 2, 0);  // no loop
  auto m = armed_mixer();
  gba::mp2k_read_driver_state(*m, g.view(), 0, m->candidates[0]);
  float left = 0, right = 0;
  // Nineteen calls play positions 0 to 9. The next plays 9.5 and the one after that reaches 10,
  // the end, which is why two more calls come before the silence is checked.
  for (int step = 0; step < 19; ++step) gba::mp2k_mix(*m, g.view(), 0, 0, &left, &right, nullptr);
  EXPECT_GT(right, 0.0f);  // position 9: last sample blends with itself
  gba::mp2k_mix(*m, g.view(), 0, 0, &left, &right, nullptr);
  gba::mp2k_mix(*m, g.view(), 0, 0, &left, &right, nullptr);
  EXPECT_EQ(right, 0.0f);
  EXPECT_EQ(left, 0.0f);
}

TEST(Mp2kMix, ReverbReadsTheDelayedRingEntries) {
  FakeGuest g;
  Mp2kShadowMixer m;
  // No voice is active, so the output is the reverb alone.
  m.reverb = 64;
  m.reverb_delay = 1;
  // From 2000 the delayed entry is at 903. From 100 it lies before the start of the ring and has
  // to wrap.
  for (uint64_t pos : {uint64_t(2000), uint64_t(100)}) {
    m.reverb_position = pos;
    // The ring size is added before the subtraction because the values are unsigned and 100 - 1097
    // would otherwise wrap to a huge number.
    const uint64_t k = (pos + gba::kMp2kReverbRingSize - 1097) % gba::kMp2kReverbRingSize;
    // Both sides of two neighbouring entries are summed: 0.5 + 0.25 + 0.125 + 0.125 = 1.0. That
    // sum is scaled by 64 / 512, and both outputs get the same value.
    m.reverb_ring[k] = {0.5f, 0.25f};
    m.reverb_ring[(k + 1) % gba::kMp2kReverbRingSize] = {0.125f, 0.125f};
    float left = 0, right = 0;
    gba::mp2k_mix(m, g.view(), 0, 0, &left, &right, nullptr);
    EXPECT_FLOAT_EQ(right, 1.0f * 64 / 512 * 0.25f) << pos;
    EXPECT_FLOAT_EQ(left, right);
    EXPECT_EQ(m.reverb_position, pos + 1);
    // The model written back at the old position carries the reverb, clamped.
    EXPECT_FLOAT_EQ(m.reverb_ring[pos].right, 0.125f);
  }
}

TEST(Mp2kFetch, CompressedBlocksDecodeAndUnreadableBlocksPlayZero) {
  // A 100-sample compressed wave needs (100 x 33 + 63) / 64 = 52 bytes; put exactly that many
  // at the very end of the ROM.
  for (uint32_t available : {52u, 51u}) {
    SCOPED_TRACE(available);
    FakeGuest g(0x1000);
    lay_driver(g);
    // Places the 16-byte header so that exactly the available number of data bytes remains before
    // the ROM ends. With 52 the voice is accepted, with 51 it is dropped and counted as
    // unsupported.
    const uint32_t wave = 0x08000000 + 0x1000 - 16 - available;
    g.w32(channel(0) + 36, wave);
    g.w8(channel(0) + 1, 0x20);
    g.w16(wave + 2, 0);
    g.w32(wave + 8, 0);
    g.w32(wave + 12, 100);
    // A block opens with one full sample, and the nibbles after it are differences added in turn.
    g.w8(wave + 16, 100);
    g.w8(wave + 17, 0x07);  // sample 1: +49, wrapping past 127
    g.w8(wave + 18, 0x8F);  // samples 2, 3: -64, -1
    auto m = armed_mixer();
    gba::mp2k_read_driver_state(*m, g.view(), 0, m->candidates[0]);
    gba::Mp2kVoice& v = m->voices[0];
    if (available < 52) {
      EXPECT_FALSE(v.active);
      EXPECT_EQ(m->unsupported, 1u);
      continue;
    }
    ASSERT_TRUE(v.active);
    EXPECT_TRUE(v.compressed);
    EXPECT_EQ(gba::mp2k_fetch_sample(*m, v, g.view(), 0), 100.0f);
    // 100 + 49 = 149, which is -107 as a signed byte. Then -107 - 64 = -171 wraps to 85, and 85 -
    // 1 = 84.
    EXPECT_EQ(gba::mp2k_fetch_sample(*m, v, g.view(), 1), -107.0f);
    EXPECT_EQ(gba::mp2k_fetch_sample(*m, v, g.view(), 2), 85.0f);
    EXPECT_EQ(gba::mp2k_fetch_sample(*m, v, g.view(), 3), 84.0f);
    EXPECT_EQ(v.cached_block, 0);
    // Sample 70 is in the second block of 64, which takes bytes 33 to 65. Only 52 bytes are there,
    // so the block cannot be read whole.
    EXPECT_EQ(gba::mp2k_fetch_sample(*m, v, g.view(), 70), 0.0f) << "block 1 is unreadable";
    // Going back to block 0 after the failed one must decode it again, not return leftovers.
    EXPECT_EQ(gba::mp2k_fetch_sample(*m, v, g.view(), 2), 85.0f);
  }
}

// Spells out one channel object by hand, so that key order and number format are checked against
// text that does not come from the code under test.
std::string channel_json(int ch, bool active, unsigned status, unsigned type, unsigned vol_r,
                         unsigned vol_l, unsigned env, unsigned count, unsigned freq,
                         unsigned wav, bool region_ok, bool hdr_ok, unsigned size,
                         unsigned loop_start, bool loop, bool corrupt) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "{\"ch\":%d,\"active\":%s,\"status\":%u,\"type\":%u,\"vol_r\":%u,\"vol_l\":%u,"
                "\"env\":%u,\"count\":%u,\"freq\":%u,\"wav\":%u,\"wav_region_ok\":%s,"
                "\"wav_hdr_ok\":%s,\"wav_size\":%u,\"wav_loop\":%u,\"loop\":%s,\"corrupt\":%s}",
                ch, b(active), status, type, vol_r, vol_l, env, count, freq, wav, b(region_ok),
                b(hdr_ok), size, loop_start, b(loop), b(corrupt));
  return buf;
}

TEST(Mp2kStatus, PointerOutsideRam) {
  FakeGuest g;
  // A ROM address, and the JSON reports it twice: in hex in the reason and as decimal 134222388 in
  // sound_info.
  g.w32(gba::kMp2kSoundInfoPointer, 0x08001234);
  EXPECT_EQ(gba::mp2k_status_json(g.view()),
            "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x08001234 out of RAM\","
            "\"sound_info\":134222388}");
  EXPECT_EQ(gba::mp2k_status_json(Mp2kMemoryView{}),
            "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x00000000 out of RAM\","
            "\"sound_info\":0}");
}

TEST(Mp2kStatus, LiveDriverWithACorruptChannel) {
  FakeGuest g;
  lay_driver(g);
  g.w8(channel(0) + 9, 33);
  // Channel 1 plays from I/O space: corrupt.
  g.w8(channel(1), 0x03);
  // With a wave address that cannot be read, the region and header flags are false, and size and
  // loop start are reported as 0.
  g.w32(channel(1) + 36, 0x04000000);
  // Channel 2: every byte at its widest (a PSG type, so not corrupt).
  for (uint32_t i = 0; i < 64; ++i) g.w8(channel(2) + i, 0xFF);
  std::string expected =
      "{\"ok\":true,\"sound_info\":" + std::to_string(kInfo) + ",\"ident\":" +
      std::to_string(gba::kMp2kIdent) +
      ",\"live\":true,\"master_vol\":15,\"reverb\":0,\"max_chans\":12,\"pcm_freq\":13379,"
      "\"spv\":224,\"channels\":[";
  expected += channel_json(0, true, 0x80, 0, 200, 100, 33, 5, 0x8000, kWave, true, true, 10, 4,
                           true, false);
  expected += ",";
  expected += channel_json(1, true, 3, 0, 0, 0, 0, 0, 0, 0x04000000, false, false, 0, 0,
                                 false, true);
  expected += ",";
  expected += channel_json(2, true, 255, 255, 255, 255, 255, 0xFFFFFFFF, 0xFFFFFFFF,
                                 0xFFFFFFFF, false, false, 0, 0, false, false);
  for (int i = 3; i < 12; ++i) {
    expected += ",";
    expected += channel_json(i, false, 0, 0, 0, 0, 0, 0, 0, 0, false, false, 0, 0, false, false);
  }
  expected += "],\"any_corrupt\":true}";
  // Comparing the whole text also fixes the order of the keys and the absence of spaces.
  EXPECT_EQ(gba::mp2k_status_json(g.view()), expected);

  // A wave whose count runs off the mapped regions is corrupt too.
  g.w32(channel(1) + 36, kWave);
  // Added to the wave's address, this count gives an address above 0x0E000000, where no region is
  // mapped.
  g.w32(channel(1) + 24, 0x06000000);
  const std::string json = gba::mp2k_status_json(g.view());
  // The quote before corrupt matters: it keeps the search from matching any_corrupt, so a
  // channel's own flag has to be true.
  EXPECT_NE(json.find("\"corrupt\":true"), std::string::npos);
  // 100 is more than the wave's 10 samples, but it still points into mapped ROM, and that alone
  // does not make the channel corrupt.
  g.w32(channel(1) + 24, 100);
  EXPECT_NE(gba::mp2k_status_json(g.view()).find("\"any_corrupt\":false"), std::string::npos);
}

// An unset variable leaves the decision to the default. The value 0 turns the mixer off even if
// the default is on, while 00 turns it on. Without candidates it stays off, even with 1.
TEST(Mp2kArm, SwitchAndDefaultDecideArming) {
  struct Case {
    const char* env;  // nullptr: unset
    bool default_on;
    bool with_candidates;
    bool armed;
  };
  const Case cases[] = {
      {nullptr, true, true, true},   {nullptr, false, true, false}, {"0", true, true, false},
      {"00", false, true, true},     {"", false, true, true},       {"1", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.env ? c.env : "(unset)") << " " << c.default_on);
    if (c.env) {
      common::env_set("VELMORA_AUDIO_SHADOW", c.env);
    } else {
      common::env_unset("VELMORA_AUDIO_SHADOW");
    }
    // Declared before the APU, and so destroyed after it, because the view stored there points
    // into this guest's memory.
    FakeGuest g;
    auto apu = std::make_unique<gba::GbaApu>();
    std::vector<DriverCandidate> candidates;
    if (c.with_candidates) candidates.push_back({0x100, 0x03000100});
    // Has to start before arming, since the message is written during that call.
    testing::internal::CaptureStderr();
    gba::mp2k_shadow_arm(*apu, candidates, g.rom.data(), g.rom.size(), g.ewram.data(),
                         g.ewram.size(), g.iwram.data(), g.iwram.size(), c.default_on);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(apu->shadow.armed, c.armed ? 1 : 0);
    EXPECT_EQ(err.find("[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to "
                       "hardware mix on divergence)\n") != std::string::npos,
              c.armed);
    // The read period and the memory view are set whether or not the mixer is armed, so these
    // checks hold for every case.
    EXPECT_EQ(apu->shadow.state_read_period, 546u);
    EXPECT_EQ(apu->shadow.view.iwram, g.iwram.data());
  }
  // The environment belongs to the whole process, so a value left behind would change later tests.
  common::env_unset("VELMORA_AUDIO_SHADOW");
}

}  // namespace
