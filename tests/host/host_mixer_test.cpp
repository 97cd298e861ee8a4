/*
 * Sets the fields of the shared mixer directly, passes blocks to hostmix_mix, which changes them
 * in place, and compares samples and state. Looped or one-shot voices and a pulled stream are
 * added to what the block already holds, under a master volume and a 16-bit clamp. Voices and
 * stream switch themselves off when they cannot go on, so the tests also look at the mixer's
 * fields after a mix.
 */
#include "host/host_mixer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

namespace {

// The mixer outlives each test, and hostmix_reset leaves the stream setup and the bank alone, so
// these are cleared by hand. Otherwise stream_user could still point at a probe on the stack of a
// finished test.
class HostMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostMixer& m = HostMixer::instance();
    hostmix_reset();
    m.stream = nullptr;
    m.stream_user = nullptr;
    m.stream_enabled = false;
    m.stream_volume = 100;
    for (HostMixerSound& s : m.bank) s = HostMixerSound{};
  }
};

struct StreamProbe {
  size_t deliver;  // samples returned (may exceed what was asked)
  int16_t value;
  int calls = 0;
  std::vector<size_t> asked;
};

// Writes no more than was asked but returns deliver unclipped, so a test can report an overlong
// read without overrunning the buffer.
size_t probe_stream(void* user, int16_t* out, size_t wanted) {
  auto* p = static_cast<StreamProbe*>(user);
  p->calls += 1;
  p->asked.push_back(wanted);
  for (size_t i = 0; i < std::min(p->deliver, wanted); ++i) out[i] = p->value;
  return p->deliver;
}

}  // namespace

TEST_F(HostMixerTest, InitialStateLeavesBlocksUnchanged) {
  std::vector<int16_t> block(2048);
  // The cast wraps the growing values, so the block covers both signs and large amplitudes.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(i * 97 - 30000);
  const auto original = block;
  hostmix_mix(block.data(), block.size());
  EXPECT_EQ(block, original);
  hostmix_mix(nullptr, 10);  // nothing to do, nothing touched
}

// Volumes are percentages, and scaling truncates toward zero: -3 at 50 gives -1, not -2. A sum of
// 20000 + 20000 is held at 32767 instead of wrapping.
TEST_F(HostMixerTest, MasterVolumeAndClampTable) {
  struct Case {
    int32_t master;
    int16_t voice;  // added by a looping voice at volume 100 (0 = none)
    int16_t in;
    int16_t out;
  } cases[] = {
      {50, 0, -3, -1},          {50, 0, 3, 1},         {0, 0, 12345, 0},
      {100, 20000, 20000, 32767}, {100, -20000, -20000, -32768}, {200, 0, 100, 200},
      {100, 7, -7, 0},
  };
  HostMixer& m = HostMixer::instance();
  for (const Case& c : cases) {
    // Stops the previous case's looping voice. It also puts the master volume back to 100, so the
    // case's own value must be set after it.
    hostmix_reset();
    m.master_volume = c.master;
    if (c.voice != 0) {
      m.bank[0].samples.assign(4, c.voice);
      m.bank[0].loaded = true;
      // Sound numbers start at 1, so 1 plays bank[0] and 0 means idle. The other values are
      // position, volume and loop.
      m.voices[0] = {1, 0, 100, true};
    }
    int16_t s = c.in;
    hostmix_mix(&s, 1);
    EXPECT_EQ(s, c.out) << "master " << c.master << " voice " << c.voice << " in " << c.in;
  }
}

TEST_F(HostMixerTest, StreamIsPulledInChunksAndStopsWhenShortOrOverlong) {
  HostMixer& m = HostMixer::instance();
  StreamProbe full{1024, 10, 0, {}};
  m.stream = probe_stream;
  m.stream_user = &full;
  m.stream_enabled = true;
  // Needed besides stream_enabled, because the reset in SetUp leaves the stream inactive.
  m.stream_active = true;
  std::vector<int16_t> block(1500, 1);
  hostmix_mix(block.data(), block.size());
  // 1,500 samples are two chunks: 1,024 then 476; the second pull returns more than asked,
  // so none of it is used and the stream stops.
  ASSERT_EQ(full.asked, (std::vector<size_t>{1024, 476}));
  EXPECT_EQ(block[0], 11);
  EXPECT_EQ(block[1499], 1);  // only 476 asked, 1024 returned: more than asked, nothing used
  EXPECT_FALSE(m.stream_active);

  // A short read is still mixed: three samples arrive, the other five stay as they were, and the
  // stream stops.
  StreamProbe short_one{3, 5, 0, {}};
  m.stream_user = &short_one;
  m.stream_active = true;
  std::vector<int16_t> b2(8, 0);
  hostmix_mix(b2.data(), b2.size());
  EXPECT_EQ(b2, (std::vector<int16_t>{5, 5, 5, 0, 0, 0, 0, 0}));
  hostmix_mix(b2.data(), b2.size());
  EXPECT_EQ(short_one.calls, 1) << "an inactive stream is not pulled again";
}

TEST_F(HostMixerTest, VoicesEndMidChunkLoopAndStopWhenUnusable) {
  HostMixer& m = HostMixer::instance();
  m.bank[0].samples = {100, 200, 300};
  m.bank[0].loaded = true;
  m.bank[1].samples = {1, 2};
  m.bank[1].loaded = true;
  m.bank[2].samples = {7};
  m.bank[2].loaded = false;
  m.voices[0] = {1, 1, 100, false};  // plays 200, 300, then idle
  m.voices[1] = {2, 0, 100, true};   // loops 1, 2, 1, 2 ...
  m.voices[2] = {3, 0, 100, false};  // slot not loaded: stopped without contributing
  m.voices[3] = {1, 3, 100, false};  // position at the end: stopped
  m.voices[4] = {65, 0, 100, false}; // outside the bank: stopped
  std::vector<int16_t> block(5, 0);
  hostmix_mix(block.data(), block.size());
  // Voices 0 and 1 add up to 200 + 1 and 300 + 2; after that the loop plays alone. Five samples
  // through a loop of two leave its position at 1.
  EXPECT_EQ(block, (std::vector<int16_t>{201, 302, 1, 2, 1}));
  EXPECT_EQ(m.voices[0].sound, 0);
  EXPECT_EQ(m.voices[1].sound, 2);
  EXPECT_EQ(m.voices[1].position, 1u);
  for (int v : {2, 3, 4}) {
    EXPECT_EQ(m.voices[v].sound, 0) << v;
    // Stopping a voice clears its sound number and leaves its volume.
    EXPECT_EQ(m.voices[v].volume, 100) << v;
  }
}

TEST_F(HostMixerTest, ResetStopsVoicesButKeepsStreamSetupAndBank) {
  HostMixer& m = HostMixer::instance();
  StreamProbe p{0, 0, 0, {}};
  m.stream = probe_stream;
  m.stream_user = &p;
  m.stream_enabled = true;
  m.stream_active = true;
  m.stream_volume = 40;
  m.master_volume = 30;
  m.bank[5].samples = {1};
  m.bank[5].loaded = true;
  m.voices[7] = {6, 0, 80, true};
  hostmix_reset();
  EXPECT_EQ(m.master_volume, 100);
  EXPECT_FALSE(m.stream_active);
  EXPECT_EQ(m.voices[7].sound, 0);
  // The callback, its switch, its volume and the loaded sounds survive a reset, but the stream has
  // to be made active again before it plays.
  EXPECT_EQ(m.stream, probe_stream);
  EXPECT_TRUE(m.stream_enabled);
  EXPECT_EQ(m.stream_volume, 40);
  EXPECT_TRUE(m.bank[5].loaded);
}
