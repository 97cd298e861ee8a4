// Audio output through SDL's disk and dummy drivers: a tone reaches the output file at its
// frequency (pull mode through the resampler), volume scaling, and the direct queue's start
// reserve, underrun pause and bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "host/host_window.h"
#include "test_support.h"

using namespace velmora;

namespace {

constexpr double kPi = 3.14159265358979323846;

class AudioOutputTest : public ::testing::Test {
 protected:
  test_support::ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
  test_support::ScopedEnv render_{"SDL_RENDER_DRIVER", "software"};
  test_support::ScopedEnv audio_{"SDL_AUDIODRIVER", std::nullopt};
  test_support::ScopedEnv audio_file_{"SDL_DISKAUDIOFILE", std::nullopt};
  test_support::ScopedEnv direct_{"VELMORA_AUDIO_DIRECT", std::nullopt};
  void TearDown() override {
    host_window_destroy(handle_);
    SDL_Quit();
  }
  bool open_window() {
    testing::internal::CaptureStderr();
    const bool ok = host_window_create(handle_, 1, 240, 160, "audio", nullptr, false, false, false, false);
    log_ = testing::internal::GetCapturedStderr();
    return ok;
  }

  HostWindowHandle handle_;
  std::string log_;
};

std::vector<int16_t> tone_block(double hz, size_t count, uint64_t* index) {
  std::vector<int16_t> s(count);
  for (size_t i = 0; i < count; ++i, ++*index)
    s[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * kPi * hz * static_cast<double>(*index) / 65536.0)));
  return s;
}

}  // namespace

// A window without sound says so on one line, with the reason, and runs on.
TEST_F(AudioOutputTest, MissingSoundDeviceIsReported) {
  struct Case {
    const char* driver;
    const char* device;
    const char* line;
  } cases[] = {
      {"dummy", "no such speaker", "host_window: no sound device (no such speaker: "},
      {"no_such_audio_driver", nullptr, "host_window: no sound device (the audio subsystem did not start)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    test_support::ScopedEnv device{"VELMORA_AUDIO_DEVICE", c.device ? std::optional<std::string>(c.device) : std::nullopt};
    audio_.set(c.driver);
    if (!open_window()) GTEST_SKIP() << "no SDL window with the dummy video driver";
    EXPECT_EQ(handle_.window->audio_device, 0u);
    EXPECT_NE(log_.find(c.line), std::string::npos) << log_;
    EXPECT_NE(log_.find("; the game runs without sound\n"), std::string::npos) << log_;
    host_window_destroy(handle_);
    SDL_Quit();
  }
}

TEST_F(AudioOutputTest, ToneLeavesThePullCallbackAtItsFrequency) {
  // The device is opened (SDL's disk driver, writing nowhere) but kept paused: the test itself
  // plays the device's part, pulling through the real callback in step with the frames it
  // queues, so machine load cannot starve or outrun the output and bend the result.
  audio_.set("disk");
  audio_file_.set("/dev/null");
  if (!open_window()) GTEST_SKIP() << "no SDL window with the dummy video driver";
  HostWindow& w = *handle_.window;
  if (w.audio_device == 0) GTEST_SKIP() << "SDL's disk audio driver is unavailable";
  ASSERT_TRUE(w.resampler_ready);
  SDL_PauseAudioDevice(w.audio_device, 1);
  const double rate = w.resampler.config.out_rate;

  // About 1.3 s of a 1 kHz tone in frames of 1,097 samples; after each frame the output side
  // takes one frame's worth at its own rate, in device-sized pulls.
  uint64_t index = 0;
  std::vector<int16_t> pcm;
  double owed = 0;
  for (int frame = 0; frame < 78; ++frame) {
    const auto block = tone_block(1000, 1097, &index);
    host_window_queue_audio(handle_, block.data(), block.size());
    owed += rate * 1097.0 / 65536.0;
    while (owed >= 512) {
      int16_t chunk[512];
      audio_pull_callback(&w, reinterpret_cast<Uint8*>(chunk), sizeof chunk);
      pcm.insert(pcm.end(), chunk, chunk + 512);
      owed -= 512;
    }
  }
  ASSERT_GT(pcm.size(), 1000u);
  // Skip the silent start-up reserve and the fade-in; measure a stretch of steady tone.
  size_t first = 0;
  while (first < pcm.size() && std::abs(pcm[first]) < 5000) ++first;
  ASSERT_LT(first + static_cast<size_t>(rate * 0.5), pcm.size()) << "too little tone written";
  std::vector<double> crossings;
  for (size_t i = first + 200; i < first + static_cast<size_t>(rate * 0.5); ++i)
    if (pcm[i - 1] < 0 && pcm[i] >= 0)
      crossings.push_back(static_cast<double>(i - 1) + (-pcm[i - 1]) / static_cast<double>(pcm[i] - pcm[i - 1]));
  ASSERT_GT(crossings.size(), 100u);
  const double hz = (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
  // The latency control may bend playback speed by at most half a percent.
  EXPECT_NEAR(hz, 1000.0, 6.0);
  int16_t peak = 0;
  for (size_t i = first + 200; i < first + static_cast<size_t>(rate * 0.5); ++i) peak = std::max(peak, pcm[i]);
  EXPECT_NEAR(peak, 10000, 300);
}

TEST_F(AudioOutputTest, VolumeScalesSamplesTruncatingTowardZero) {
  audio_.set("dummy");
  if (!open_window()) GTEST_SKIP() << "no SDL window with the dummy video driver";
  HostWindow& w = *handle_.window;
  if (w.audio_device == 0 || !w.resampler_ready) GTEST_SKIP() << "no dummy audio device";
  host_window_set_volume(handle_, 50);
  const int16_t in[4] = {-3, 3, 32767, -32768};
  SDL_LockAudioDevice(w.audio_device);
  const uint64_t before = w.resampler.write_count;
  SDL_UnlockAudioDevice(w.audio_device);
  host_window_queue_audio(handle_, in, 4);
  EXPECT_EQ(w.volume_scratch, (std::vector<int16_t>{-1, 1, 16383, -16384}));
  SDL_LockMutex(w.audio_mutex);
  const float* ring = w.resampler.ring;
  const int64_t cap = w.resampler.capacity;
  EXPECT_EQ(w.resampler.write_count - before, 4u);
  EXPECT_FLOAT_EQ(ring[before % cap] * 32768.0f, -1.0f);
  EXPECT_FLOAT_EQ(ring[(before + 3) % cap] * 32768.0f, -16384.0f);
  SDL_UnlockMutex(w.audio_mutex);
  EXPECT_EQ(in[0], -3) << "the caller's block is not changed";
}

TEST_F(AudioOutputTest, DirectQueueStartsAfterTheReserveAndStaysBounded) {
  audio_.set("disk");
  audio_file_.set("/dev/null");
  direct_.set("1");
  if (!open_window()) GTEST_SKIP() << "no SDL window with the dummy video driver";
  if (handle_.window->audio_device == 0) {
    // Only a driver that opens in neither mode excuses the queue mode.
    const std::string direct_log = log_;
    host_window_destroy(handle_);
    SDL_Quit();
    direct_.set(std::nullopt);
    ASSERT_TRUE(open_window()) << log_;
    if (handle_.window->audio_device == 0) GTEST_SKIP() << "SDL's disk audio driver opens in neither mode: " << log_;
    FAIL() << "the direct queue did not open where the pull callback does: " << direct_log;
  }
  HostWindow& w = *handle_.window;
  ASSERT_TRUE(w.audio_direct);
  EXPECT_NE(log_.find("host_window: audio=direct-queue driver=disk"), std::string::npos) << log_;
  std::vector<int16_t> block(8191, 100);
  host_window_queue_audio(handle_, block.data(), block.size());
  EXPECT_FALSE(w.audio_running) << "16,382 bytes are not yet a reserve";
  EXPECT_EQ(SDL_GetAudioDeviceStatus(w.audio_device), SDL_AUDIO_PAUSED);
  host_window_queue_audio(handle_, block.data(), 1);
  EXPECT_TRUE(w.audio_running);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(w.audio_device), SDL_AUDIO_PLAYING);

  // A producer far faster than the device: the queue never passes its bound.
  std::vector<int16_t> frame(1097, 100);
  for (int i = 0; i < 200; ++i) {
    host_window_queue_audio(handle_, frame.data(), frame.size());
    EXPECT_LE(SDL_GetQueuedAudioSize(w.audio_device), kDirectQueueBoundBytes);
  }
  EXPECT_GT(w.direct_dropped, 0u);

  // Once the device has played everything, the next push counts an underrun and pauses.
  for (int i = 0; i < 200 && SDL_GetQueuedAudioSize(w.audio_device) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(SDL_GetQueuedAudioSize(w.audio_device), 0u);
  host_window_queue_audio(handle_, frame.data(), frame.size());
  EXPECT_EQ(w.direct_underruns, 1u);
  EXPECT_FALSE(w.audio_running);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(w.audio_device), SDL_AUDIO_PAUSED);
}
