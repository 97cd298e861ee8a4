// Audio output: pull mode (SDL's audio thread pulls through the resampler) or the direct
// queue (SDL_QueueAudio, bounded so latency cannot drift).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/env.h"
#include "host/host_window.h"

namespace velmora {

namespace {

constexpr int kInRate = 65536;
// Playback starts above this, so at 16384 bytes or more: 8192 two-byte samples, or 125 ms at
// 65,536 Hz.
constexpr uint32_t kDirectStartBytes = 16383;

const common::EnvSwitch kAudioProbe{"VELMORA_AUDIO_PROBE"};

struct PullProbe {
  uint64_t pushes = 0;
  uint64_t samples = 0;
};

PullProbe& pull_probe() {
  static PullProbe probe;
  return probe;
}

bool& queue_failure_logged() {
  static bool logged = false;
  return logged;
}

// Queues one block and decides when the device plays. Once the queue has run empty the device is
// paused, and it resumes only after enough blocks have built up a cushion again; resuming on the
// first block would let it run dry straight away.
void queue_direct(HostWindow& w, const int16_t* samples, size_t count) {
  uint32_t q = SDL_GetQueuedAudioSize(w.audio_device);
  // Counted only while running: an empty queue before the first start, or while refilling, is
  // expected and is not an underrun.
  if (w.audio_running && q == 0) {
    w.direct_underruns += 1;
    w.audio_running = false;
    SDL_PauseAudioDevice(w.audio_device, 1);
  }
  // The minimum is taken before the block is added and the maximum after it, so the two catch the
  // low and high points of the queue.
  w.queue_min = std::min(w.queue_min, q);
  const uint64_t bytes = static_cast<uint64_t>(count) * 2;
  // Compared in 64 bits, so a large block cannot wrap the sum. A block that lands exactly on the
  // bound is still queued.
  if (q + bytes > kDirectQueueBoundBytes) {
    // The consumer is slower than the producer: keep latency bounded by giving up this block.
    w.direct_dropped += count;
    return;
  }
  if (SDL_QueueAudio(w.audio_device, samples, static_cast<Uint32>(bytes)) != 0) {
    // Logged once per process, since a failing device would otherwise print a line for every
    // block.
    if (!queue_failure_logged()) {
      std::fprintf(stderr, "host_window: SDL_QueueAudio failed: %s\n", SDL_GetError());
      queue_failure_logged() = true;
    }
    return;
  }
  q = SDL_GetQueuedAudioSize(w.audio_device);
  w.queue_max = std::max(w.queue_max, q);
  w.direct_pushes += 1;
  w.direct_samples += count;
  if (!w.audio_running && q > kDirectStartBytes) {
    w.audio_running = true;
    SDL_PauseAudioDevice(w.audio_device, 0);
  }
  if (!common::env_switch_on(kAudioProbe)) return;
  for (size_t i = 0; i < count; ++i) {
    // Widened to 32 bits, so the absolute value of -32768 is 32768 and still fits.
    const int32_t s = samples[i];
    if (s != 0) w.probe_nonzero += 1;
    w.probe_peak = std::max(w.probe_peak, std::abs(s));
    w.probe_sum_squares += static_cast<double>(s) * s;
  }
  w.probe_samples += count;
  if (w.direct_pushes % 120 == 0) {
    // Bytes per millisecond at two bytes per sample: 131.072 at 65,536 Hz, so a queue of 16384
    // bytes prints as 125.0 ms.
    const double per_ms = w.audio_rate * 2.0 / 1000.0;
    const double rms = w.probe_samples ? std::sqrt(w.probe_sum_squares / w.probe_samples) : 0.0;
    std::fprintf(stderr,
                 "[gba-audio-probe] direct pushes=%llu audio=%.1fs queue=%.1fms min=%.1fms "
                 "max=%.1fms underrun=%llu block_nonzero=%zu/%zu rms=%.1f peak=%d\n",
                 static_cast<unsigned long long>(w.direct_pushes), w.direct_samples / 65536.0,
                 q / per_ms, w.queue_min / per_ms, w.queue_max / per_ms,
                 static_cast<unsigned long long>(w.direct_underruns),
                 static_cast<size_t>(w.probe_nonzero), static_cast<size_t>(w.probe_samples), rms,
                 w.probe_peak);
    std::fflush(stderr);
    w.probe_samples = w.probe_nonzero = 0;
    w.probe_sum_squares = 0;
    w.probe_peak = 0;
    // The next window starts from the present queue size; a zero here would pin the minimum at
    // zero for good.
    w.queue_min = w.queue_max = q;
  }
}

// Hands the block to the resampler under the same mutex the audio callback takes, since both move
// its read and write state. Blocks are discarded while the resampler is not ready.
void queue_pull(HostWindow& w, const int16_t* samples, size_t count) {
  if (!w.resampler_ready) return;
  const bool probe = common::env_switch_on(kAudioProbe);
  Resampler r;
  SDL_LockMutex(w.audio_mutex);
  resampler_write(&w.resampler, samples, count);
  // Working from a copy keeps the slow formatting and printing outside the lock, where they cannot
  // hold up the audio thread.
  if (probe) r = w.resampler;  // the counters for the probe line, read under the lock
  SDL_UnlockMutex(w.audio_mutex);
  if (!probe) return;
  PullProbe& p = pull_probe();
  p.pushes += 1;
  p.samples += count;
  if (p.pushes % 120 != 0) return;
  const double seconds = p.samples / 65536.0;
  // Unread input in milliseconds, held at zero if the read position has passed the write count.
  // With an input rate of 65,536 Hz, 4096 waiting samples give 62.5 ms.
  const double fill = std::max(0.0, static_cast<double>(r.write_count) - r.read_pos) * 1000 / r.config.in_rate;
  std::fprintf(stderr,
               "[gba-audio-probe] pushes=%llu audio=%.1fs bridge_underrun=%llu(%.2f/s) "
               "stretch=%.0fms(ev=%llu) overflow_drops=%llu fill_ms=%.1f corr=%+.3f%% "
               "gt_compile=%.1fms(+%.1fms)\n",
               static_cast<unsigned long long>(p.pushes), seconds,
               static_cast<unsigned long long>(r.underrun_frames),
               seconds > 0 ? r.underrun_frames / seconds : 0.0,
               r.stretched_frames * 1000.0 / r.config.out_rate,
               static_cast<unsigned long long>(r.stretch_events),
               static_cast<unsigned long long>(r.overflow_drops), fill, r.correction * 100, 0.0, 0.0);
  std::fflush(stderr);
}

}  // namespace

// Runs on SDL's audio thread in pull mode. SDL gives the length in bytes, so half of it is the
// number of mono 16-bit samples to produce.
void audio_pull_callback(void* userdata, Uint8* stream, int len) {
  auto* w = static_cast<HostWindow*>(userdata);
  if (!stream || len <= 0) return;
  if (!w || !w->resampler_ready) {
    // SDL expects the callback to fill the whole buffer, so silence is written when there is
    // nothing to pull from.
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  SDL_LockMutex(w->audio_mutex);
  resampler_pull(&w->resampler, reinterpret_cast<int16_t*>(stream), len / 2);
  SDL_UnlockMutex(w->audio_mutex);
}

namespace {

// A session without sound says so once, with the reason, instead of running silent unasked.
void report_no_sound(const char* why) {
  std::fprintf(stderr, "host_window: no sound device (%s); the game runs without sound\n", why);
  std::fflush(stderr);
}

}  // namespace

// Opens the device in one of two modes. Direct mode returns with it still paused, and queue_direct
// starts it once enough is queued; pull mode sets up the resampler and then starts the callback.
// On failure the mutex is released and false is returned.
bool host_window_open_audio(HostWindow& w) {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    report_no_sound("the audio subsystem did not start");
    return false;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kInRate;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 1024;
  w.audio_direct = common::env_on("VELMORA_AUDIO_DIRECT");
  if (!w.audio_direct) {
    want.callback = audio_pull_callback;
    want.userdata = &w;
  }
  const auto name_env = common::env_get("VELMORA_AUDIO_DEVICE");
  // A null name makes SDL choose its default device, so an empty variable behaves like an unset
  // one.
  const char* name = (name_env && !name_env->empty()) ? name_env->c_str() : nullptr;
  SDL_AudioSpec have;
  SDL_zero(have);
  // Created before the device because the callback locks it; direct mode has no callback and needs
  // none.
  if (!w.audio_direct) w.audio_mutex = SDL_CreateMutex();
  // Pull mode accepts another device rate because the resampler converts to it. Direct mode
  // bypasses the resampler, so no change is allowed and SDL converts internally if the hardware
  // differs.
  w.audio_device = SDL_OpenAudioDevice(name, 0, &want, &have,
                                       w.audio_direct ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (w.audio_device == 0) {
    const std::string why = std::string(name ? name : "default device") + ": " + SDL_GetError();
    report_no_sound(why.c_str());
    if (w.audio_mutex) SDL_DestroyMutex(w.audio_mutex);
    w.audio_mutex = nullptr;
    return false;
  }
  if (w.audio_direct) {
    w.audio_rate = have.freq;
    const char* driver = SDL_GetCurrentAudioDriver();
    std::fprintf(stderr,
                 "host_window: audio=direct-queue driver=%s device=%s format=%dHz mono S16 "
                 "quantum=%u\n",
                 driver ? driver : "(unknown)", name ? name : "(default)", have.freq,
                 static_cast<unsigned>(have.samples));
    if (common::env_switch_on(kAudioProbe)) {
      const int n = SDL_GetNumAudioDevices(0);
      for (int i = 0; i < n; ++i) {
        const char* dev = SDL_GetAudioDeviceName(i, 0);
        std::fprintf(stderr, "host_window: audio_device[%d]=%s\n", i, dev ? dev : "");
      }
    }
    std::fflush(stderr);
    return true;
  }
  ResamplerConfig cfg;
  // The rate SDL actually granted, which may differ from the one requested.
  cfg.out_rate = have.freq;
  SDL_LockMutex(w.audio_mutex);
  w.resampler_ready = resampler_init(&w.resampler, &cfg) == 0;
  SDL_UnlockMutex(w.audio_mutex);
  // SDL opens devices paused, so the callback first runs here, after the resampler has been set
  // up.
  SDL_PauseAudioDevice(w.audio_device, 0);
  return true;
}

// Entry point for the producer's blocks: applies the volume, then passes them to the mode chosen
// at opening. Without a window, samples or an open device it does nothing.
void host_window_queue_audio(HostWindowHandle& handle, const int16_t* samples, size_t count) {
  HostWindow* wp = handle.window;
  if (!wp || !samples || count == 0 || !wp->audio_device) return;
  HostWindow& w = *wp;
  if (w.volume != 100) {
    w.volume_scratch.resize(count);
    // Scales into a scratch buffer because the caller's samples are const. At volume 50, a sample
    // of 1001 becomes 500.
    for (size_t i = 0; i < count; ++i) w.volume_scratch[i] = static_cast<int16_t>(w.volume * samples[i] / 100);
    samples = w.volume_scratch.data();
  }
  if (w.audio_direct) {
    queue_direct(w, samples, count);
  } else {
    queue_pull(w, samples, count);
  }
}

}  // namespace velmora
