// Host layer costs per presented frame: LCD colour correction for each screen mode (native
// and widened views), and resampling one frame of game sound to common device rates.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/lcd_colour.h"
#include "host/resampler.h"

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void bench_lcd() {
  const char* names[] = {"raw", "unlit", "frontlit", "backlit", "classic"};
  const struct {
    int w, h;
  } views[] = {{240, 160}, {424, 240}};
  for (const auto& v : views) {
    // Three bytes per pixel, so the 240x160 view takes 115,200 bytes.
    std::vector<uint8_t> src(static_cast<size_t>(v.w) * v.h * 3), dst(src.size());
    // Multiplying and keeping bits 13 to 20 scatters the byte values, so neighbouring pixels
    // differ: i = 1 gives 187.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    // The mode also indexes names, so the bound must match that array's length.
    for (int mode = 0; mode < 5; ++mode) {
      LcdColourSettings s;
      s.mode = mode;
      const auto tb = Clock::now();
      const LcdColourLut lut = lcd_colour_build_lut(s);
      const double build_us = us_since(tb);
      const int frames = 2000;
      const auto t0 = Clock::now();
      for (int f = 0; f < frames; ++f) {
        // With 2000 frames and a larger buffer, each frame of a mode flips the low bit of a
        // different byte.
        src[f % src.size()] ^= 1;  // keep the work from being hoisted
        lcd_colour_apply(lut, src.data(), dst.data(), v.w, v.h);
      }
      const double per = us_since(t0) / frames;
      // Printing a byte of dst as check makes the converted output count as used.
      std::printf("lcd %-8s %dx%d: %7.1f us/frame (table build %.1f ms)  check=%u\n", names[mode], v.w,
                  v.h, per, build_us / 1000.0, dst[dst.size() / 2]);
    }
  }
}

void bench_resampler() {
  for (double rate : {48000.0, 44100.0, 65536.0}) {
    Resampler r;
    ResamplerConfig cfg;
    cfg.out_rate = rate;
    // A failed init ends the whole resampler benchmark, later rates included.
    if (resampler_init(&r, &cfg) != 0) return;
    const int frames = 6000;  // 100 seconds of game time
    // About 1097.25 samples per frame, which fits the 2048-entry buffers with room to spare; a
    // higher rate must still fit.
    const double in_per_frame = 65536.0 / 59.7275;
    const double out_per_frame = rate / 59.7275;
    std::vector<int16_t> in(2048), out(2048);
    // The running totals stay fractional and each frame takes the whole samples not yet handed
    // out, so rounding never builds up. At 48000 Hz a frame is about 803.65 samples: the first
    // pulls 803, the second 1607 - 803 = 804.
    double in_acc = 0, out_acc = 0;
    uint64_t in_done = 0, out_done = 0, idx = 0;
    double write_us = 0, pull_us = 0;
    for (int f = 0; f < frames; ++f) {
      in_acc += in_per_frame;
      const uint64_t n_in = static_cast<uint64_t>(in_acc) - in_done;
      in_done += n_in;
      // idx carries on across frames, which keeps the sine continuous at frame boundaries. The
      // samples are made before the clock is read, so their cost stays out of the write figure.
      for (uint64_t i = 0; i < n_in; ++i, ++idx)
        in[i] = static_cast<int16_t>(8000 * std::sin(idx * 0.0421));
      auto t0 = Clock::now();
      resampler_write(&r, in.data(), n_in);
      write_us += us_since(t0);
      out_acc += out_per_frame;
      const uint64_t n_out = static_cast<uint64_t>(out_acc) - out_done;
      out_done += n_out;
      t0 = Clock::now();
      resampler_pull(&r, out.data(), static_cast<int32_t>(n_out));
      pull_us += us_since(t0);
    }
    std::printf("resample 65536 -> %5.0f Hz: write %.2f us/frame, pull %.2f us/frame (%.1f ns per output sample), underruns %llu\n",
                rate, write_us / frames, pull_us / frames, pull_us * 1000.0 / static_cast<double>(out_done),
                static_cast<unsigned long long>(r.underrun_frames));
    // Comes after the print, which still reads the underrun count from r.
    resampler_free(&r);
  }
}

}  // namespace

int main() {
  bench_lcd();
  bench_resampler();
  return 0;
}
