// The MP2K shadow mixer. Games on the MP2K sound driver mix their PCM voices in guest code
// and hand the result to FIFO A (right) and FIFO B (left). The shadow mixer reads the
// driver's state straight from guest memory, mixes the same voices itself once per output
// sample with interpolation and volume ramps, and meanwhile checks a sample-and-hold model of
// the driver against what the game really puts into the FIFOs. Only while that comparison
// stays healthy does its mix replace the FIFO part of the sound output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gba/apu.h"
#include "gba/mp2k_records.h"

namespace gba {

// Work-area address of the driver's SoundInfo pointer.
constexpr uint32_t kMp2kSoundInfoPointer = 0x03007FF0;
constexpr uint32_t kMp2kIdent = 0x68736D54;  // "Tmsh"

// Scans the ROM for the driver's literal pool; at most four candidates.
std::vector<DriverCandidate> mp2k_locate_driver(const uint8_t* rom, size_t size);

// Arms the sound unit's shadow mixer when VELMORA_AUDIO_SHADOW (or, when unset, default_on)
// asks for it and at least one candidate exists.
void mp2k_shadow_arm(GbaApu& apu, const std::vector<DriverCandidate>& candidates,
                     const uint8_t* rom, size_t rom_size, const uint8_t* ewram,
                     size_t ewram_size, const uint8_t* iwram, size_t iwram_size,
                     bool default_on);

void mp2k_set_candidates(Mp2kShadowMixer& mixer, const std::vector<DriverCandidate>& candidates);
void mp2k_read_driver_state(Mp2kShadowMixer& mixer, const Mp2kMemoryView& view,
                            uint64_t shadow_sample, uint32_t candidate);

// One mix step per output sample. FIFO samples are the hardware's slot values (right = A,
// left = B). `reason` is emptied, and receives the judge's text when it degrades.
void mp2k_mix(Mp2kShadowMixer& mixer, const Mp2kMemoryView& view, int8_t fifo_a, int8_t fifo_b,
              float* out_left, float* out_right, std::string* reason);

// The signed 8-bit sample at `index` of the voice (0 when unreadable).
float mp2k_fetch_sample(Mp2kShadowMixer& mixer, Mp2kVoice& voice, const Mp2kMemoryView& view,
                        uint32_t index);

// Host pointer for `length` bytes at a guest address in EWRAM, IWRAM or ROM, else null.
const uint8_t* mp2k_guest_ptr(const Mp2kMemoryView& view, uint32_t address, uint32_t length);

// Inputs: hardware right, hardware left, model right, model left.
bool mp2k_window_stats(Mp2kJudge& judge, float a, float b, float c, float d,
                       float* out_correlation, float* out_ratio);
// 0 no judgement, 1 good window, 2 bad window.
int mp2k_judge_window(Mp2kJudge& judge, float a, float b, float c, float d);

// The driver's state as one JSON object, read through the view (no bus side effects).
std::string mp2k_status_json(const Mp2kMemoryView& view);

}  // namespace gba
