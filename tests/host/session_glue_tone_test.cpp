// End to end sound: a guest program plays a 1024 Hz square wave on sound channel 1; a
// windowed velmora_run under SDL's disk audio driver writes the output stream to a file,
// and the tone found there has that frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_display.h"
#include "session/session_process.h"
#include "session/session_test_util.h"
#include "test_support.h"

namespace {

class SessionGlueTone : public host_test::OnAnyDisplay<> {};

TEST_F(SessionGlueTone, GuestToneReachesTheAudioDeviceAtItsFrequency) {
  test_support::ScratchDir dir("glue_tone");
  const std::string rom = session_test::guest_image("tone.gba");
  const std::string bios = session_test::guest_image("test_bios.bin");
  session_test::Env env;
  for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"})
    if (const char* v = std::getenv(name)) env.emplace_back(name, v);
  env.emplace_back("SDL_AUDIODRIVER", "disk");
  env.emplace_back("SDL_DISKAUDIOFILE", dir.file("out.raw"));
  const session_test::RunResult r = session_test::run_velmora(
      dir.path.string(),
      {"--rom", rom, "--rom-sha1", session_test::sha1_of_file(rom), "--bios", bios, "--window",
       "--frames", "120", "--save", "game.sav"},
      env);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The device plays 16-bit mono at the rate the output asks for (65,536 Hz).
  const std::vector<uint8_t> bytes = test_support::read_binary(dir.file("out.raw"));
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  const double rate = 65536.0;
  size_t first = 0;
  while (first < pcm.size() && std::abs(pcm[first]) < 1000) ++first;
  ASSERT_LT(first + 16384, pcm.size()) << "too little sound written: " << pcm.size() << " samples";
  // Rising zero crossings of the steady part, after the fade-in.
  std::vector<double> crossings;
  for (size_t i = first + 2048; i < first + 16384; ++i) {
    if (pcm[i - 1] < 0 && pcm[i] >= 0) crossings.push_back(double(i));
  }
  ASSERT_GT(crossings.size(), 100u);
  const double hz = (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
  EXPECT_NEAR(hz, 1024.0, 1024.0 * 0.01);
}

}  // namespace
