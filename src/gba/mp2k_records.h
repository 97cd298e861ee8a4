// Records of the MP2K shadow mixer: the guest-memory view it reads through, the driver
// candidates found in the ROM, its voices, and the judge that decides whether its mix may
// replace the FIFO part of the sound output. Kept apart from the functions so the sound
// unit can embed the mixer by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gba {

// Read-only view of guest memory without bus side effects (a read through the live bus can
// disturb an EEPROM transfer in progress). The bus owner fills it with its own arrays.
struct Mp2kMemoryView {
  const uint8_t* rom = nullptr;
  size_t rom_size = 0;
  const uint8_t* ewram = nullptr;
  size_t ewram_size = 0;  // 262,144 on the console
  const uint8_t* iwram = nullptr;
  size_t iwram_size = 0;  // 32,768 on the console
};

struct DriverCandidate {
  uint64_t rom_offset = 0;  // where the driver's literal pool sits in the ROM
  uint32_t work_area = 0;   // driver work-area address in guest RAM
};

constexpr uint32_t kMp2kMaxCandidates = 4;
constexpr uint32_t kMp2kVoices = 12;
constexpr uint32_t kMp2kReverbFrame = 1097;  // output samples per driver frame at 32,768 Hz
constexpr uint32_t kMp2kReverbRingSize = 16 * kMp2kReverbFrame;  // 17,552
constexpr uint32_t kMp2kSeriesPoints = 1024;  // one window: 1,024 points of 64 samples
constexpr uint32_t kMp2kStepsPerPoint = 64;

struct Mp2kVoice {
  uint8_t active = 0;
  uint32_t sample_address = 0;  // guest address of the first sample
  uint32_t length = 0;          // samples
  uint32_t loop_start = 0;
  uint8_t loop = 0;
  uint8_t compressed = 0;
  double position = 0.0;  // samples
  double step = 0.0;      // samples per mix step
  float current_right = 0.0f;
  float current_left = 0.0f;
  float next_right = 0.0f;
  float next_left = 0.0f;
  int32_t cached_block = -1;  // DPCM block held in `decoded`, -1 none
  int8_t decoded[64] = {};
  float held = 0.0f;           // sample-and-hold model output
  double hold_countdown = 0.0;
};

struct Mp2kJudge {
  // Envelope followers: hardware right, hardware left, model right, model left.
  float envelope[4] = {};
  // One point per 64 steps for each follower; a window is 1,024 points.
  std::vector<float> series[4];
  uint32_t steps_in_point = 0;
  uint32_t strikes = 0;
  float gain = 1.0f;
  uint8_t calibrated = 0;
  float calibration_ratio[3] = {};
  uint32_t calibration_count = 0;
  uint8_t active = 0;
  uint32_t required_good = 1;
  uint32_t good_streak = 0;
  uint64_t degrade_count = 0;
  std::string reason;
  float last_correlation = 0.0f;
  float last_ratio = 0.0f;
  uint8_t low_correlation = 0;
};

struct Mp2kStereo {
  float right = 0.0f;
  float left = 0.0f;
};

struct Mp2kShadowMixer {
  uint32_t candidates[kMp2kMaxCandidates] = {};
  uint8_t candidate_count = 0;
  uint8_t candidates_set = 0;
  uint8_t state_valid = 0;
  uint64_t reads = 0;
  uint64_t failed_reads = 0;
  uint64_t unsupported = 0;
  Mp2kVoice voices[kMp2kVoices];
  uint32_t ramp_counter = 0;
  uint32_t ramp_length = kMp2kReverbFrame;
  uint64_t last_read = 0;
  uint8_t reverb = 0;
  uint8_t reverb_delay = 7;
  std::vector<Mp2kStereo> reverb_ring = std::vector<Mp2kStereo>(kMp2kReverbRingSize);
  uint64_t reverb_position = 0;
  Mp2kJudge judge;
  uint8_t voice_start_mode = 0;  // 0: new voices start at 0; 1: at the driver's count
  uint32_t toggle_counter = 0;
  double hold_interval = 65536.0 / 13379.0;  // output samples per driver sample
};

// The sound unit's link to the mixer.
struct Mp2kShadowLink {
  Mp2kMemoryView view;
  uint8_t armed = 0;
  uint64_t shadow_samples = 0;       // counted since arming
  uint32_t since_state_read = 0;
  uint32_t state_read_period = kMp2kReverbFrame;
};

}  // namespace gba
