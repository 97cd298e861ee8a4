// Finding the MP2K driver in the ROM, arming the shadow mixer, and reading the driver's state
// (SoundInfo and its channel records) from guest memory into the mixer's voices.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/digest.h"
#include "common/env.h"
#include "gba/mp2k.h"

namespace gba {
namespace {

// Builds the word from single bytes, so the pointer needs no alignment and the host's byte order
// does not matter.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Looks at the top byte only, so mirrors pass as well: 0x03FFFFF0 counts as RAM, and
// mp2k_guest_ptr later folds it to IWRAM offset 0x7FF0.
bool in_ram(uint32_t address) {
  const uint32_t top = address >> 24;
  return top == 2 || top == 3;
}

// CRC-32 of the 48 bytes that open the driver's main routine in builds without a pool.
constexpr uint32_t kDriverBodyCrc = 0x27EA7FCF;

// Offsets are relative to SoundInfo: channel i's record starts at 80 + 64 * i, so channel 2 is at
// 208.
constexpr uint32_t kSoundInfoHeaderBytes = 24;
constexpr uint32_t kChannelBase = 80;
constexpr uint32_t kChannelBytes = 64;
constexpr uint32_t kMaxWaveSamples = 16777216;

}  // namespace

// The masks fold mirrors onto the one host buffer: 0x02040010 is EWRAM offset 0x10, and 0x0A000000
// is ROM offset 0 just like 0x08000000. The caller may read exactly `length` bytes from the
// result.
const uint8_t* mp2k_guest_ptr(const Mp2kMemoryView& view, uint32_t address, uint32_t length) {
  if (address < 0x02000000 || address > 0x0DFFFFFF) return nullptr;
  if (address >= 0x04000000 && address <= 0x07FFFFFF) return nullptr;
  const uint8_t* base = nullptr;
  size_t size = 0;
  uint64_t offset = 0;
  switch (address >> 24) {
    case 2:
      base = view.ewram;
      size = view.ewram_size;
      offset = address & 0x3FFFF;
      break;
    case 3:
      base = view.iwram;
      size = view.iwram_size;
      offset = address & 0x7FFF;
      break;
    default:
      base = view.rom;
      size = view.rom_size;
      offset = address & 0x1FFFFFF;
      break;
  }
  // The sum is made in 64 bits so that a huge length cannot wrap past the test. A range that
  // crosses the end of the buffer gives null; it does not continue at the mirror.
  if (!base || offset + uint64_t(length) > size) return nullptr;
  return base + offset;
}

// Looks first for a pool of five consecutive words: the SoundInfo pointer, a marker one below
// kMp2kIdent, the work area, and two fixed values. Only when no such pool exists does it search
// for the routine by checksum.
std::vector<DriverCandidate> mp2k_locate_driver(const uint8_t* rom, size_t size) {
  std::vector<DriverCandidate> found;
  if (!rom || size < 20) return found;
  // The next word-aligned offset (from `from`, itself aligned) holding the first word of the
  // record; `size` when none is left. Blocks of words are tested at once where none of them
  // holds it (a cartridge-sized scan is a start-up cost).
  auto next_candidate = [&](size_t from) {
    constexpr size_t kBlockWords = 16;
    while (from + 20 <= size) {
      // The 20 spare bytes keep the block and a whole record starting at its last word inside the
      // ROM. Near the end the scan goes on word by word.
      if (from + 4 * kBlockWords + 20 <= size) {
        uint32_t hit = 0;
        for (size_t k = 0; k < kBlockWords; ++k) hit |= uint32_t(le32(rom + from + 4 * k) == kMp2kSoundInfoPointer);
        if (!hit) {
          from += 4 * kBlockWords;
          continue;
        }
      }
      if (le32(rom + from) == kMp2kSoundInfoPointer) return from;
      from += 4;
    }
    // Returning `size` makes the caller's `off + 20 <= size` fail, which ends its loop.
    return size;
  };
  for (size_t off = next_candidate(0); off + 20 <= size && found.size() < kMp2kMaxCandidates;
       off = next_candidate(off + 4)) {
    const uint8_t* p = rom + off;
    if (le32(p + 4) != 0x68736D53) continue;
    const uint32_t work = le32(p + 8);
    if (!in_ram(work) || work % 4 == 2) continue;
    if (le32(p + 12) != 0x04000006 || le32(p + 16) != 0x00000350) continue;
    // Pools that name the same work area count once, with the first offset kept, so repeats do not
    // use up the limited candidate slots.
    const bool seen = std::any_of(found.begin(), found.end(),
                                  [&](const DriverCandidate& c) { return c.work_area == work; });
    if (!seen) found.push_back(DriverCandidate{off, work});
  }
  if (!found.empty() || size < 52) return found;
  // The first even offset whose 48 bytes have the driver body's CRC (with 4 bytes after them).
  const size_t i = common::crc32_find_window(rom, size - 4, 48, 2, kDriverBodyCrc);
  // The not-found value has to be tested first, because adding 120 to SIZE_MAX would wrap to 119
  // and pass. The work area is the last word of the 120 bytes, at 116.
  if (i != SIZE_MAX && i + 120 <= size) {
    const uint32_t work = le32(rom + i + 116);
    if (in_ram(work)) found.push_back(DriverCandidate{i, work});
  }
  return found;
}

// Replaces the earlier list and drops what exceeds kMp2kMaxCandidates. An empty list still sets
// candidates_set, so mp2k_read_driver_state tests the count too.
void mp2k_set_candidates(Mp2kShadowMixer& mixer, const std::vector<DriverCandidate>& candidates) {
  mixer.candidate_count = 0;
  for (const DriverCandidate& c : candidates) {
    if (mixer.candidate_count >= kMp2kMaxCandidates) break;
    // Even addresses are rounded down to a word, 0x03001002 to 0x03001000; odd ones are kept
    // unchanged.
    const uint32_t address = (c.work_area & 1) ? c.work_area : (c.work_area & ~3u);
    mixer.candidates[mixer.candidate_count++] = address;
  }
  mixer.candidates_set = 1;
}

// The view, candidates and counters are set even when the mixer ends up unarmed. The view keeps
// the caller's pointers, so ROM and RAM must stay in place for as long as it is used.
void mp2k_shadow_arm(GbaApu& apu, const std::vector<DriverCandidate>& candidates,
                     const uint8_t* rom, size_t rom_size, const uint8_t* ewram,
                     size_t ewram_size, const uint8_t* iwram, size_t iwram_size,
                     bool default_on) {
  Mp2kShadowLink& link = apu.shadow;
  link.view = Mp2kMemoryView{rom, rom_size, ewram, ewram_size, iwram, iwram_size};
  mp2k_set_candidates(apu.mp2k, candidates);
  link.shadow_samples = 0;
  link.since_state_read = 0;
  const uint32_t cps = apu.cycles_per_sample ? apu.cycles_per_sample : 512;
  // Spaces the state reads about a sixtieth of a second apart: 512 cycles per sample is 32768
  // samples a second, hence a read every 546 samples. Above 279620 cycles per sample the division
  // gives 0, which the next line replaces.
  link.state_read_period = 16777216u / cps / 60u;
  if (link.state_read_period == 0) link.state_read_period = kMp2kReverbFrame;

  bool wish = default_on;
  if (const std::optional<std::string> value = common::env_get("VELMORA_AUDIO_SHADOW")) {
    // A set variable overrides default_on, and only the exact text 0 turns the mixer off; a value
    // such as "off" turns it on.
    wish = *value != "0";
  }
  link.armed = (wish && !candidates.empty()) ? 1 : 0;
  if (link.armed) {
    std::fprintf(stderr,
                 "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix "
                 "on divergence)\n");
  }
}

namespace {

// A default-built Envelope is inactive, which is how envelope_step reports that the note has
// ended.
struct Envelope {
  bool active = false;
  int32_t now = 0;   // envelope volume after this driver step
  int32_t next = 0;  // and after the following one
};

// Starts a new note: the wave must be readable whole, else the voice is dropped.
bool start_voice(Mp2kShadowMixer& mixer, Mp2kVoice& voice, const Mp2kMemoryView& view,
                 uint8_t type, uint32_t wave, uint32_t count) {
  const uint8_t* header = mp2k_guest_ptr(view, wave, 16);
  if (!header) return false;
  const uint32_t loop_start = le32(header + 8);
  const uint32_t size = le32(header + 12);
  // Refuses an empty wave, an oversized one and a loop start beyond the end; a loop start equal to
  // the size passes.
  if (size < 1 || size > kMaxWaveSamples || size < loop_start) return false;
  const bool compressed = (type & 0x20) != 0;
  // Compressed waves take 33 bytes for 64 samples, rounded up: 100 samples need 52 bytes.
  const uint32_t bytes = compressed ? uint32_t((uint64_t(size) * 33 + 63) / 64) : size;
  if (!mp2k_guest_ptr(view, wave + 16, bytes)) return false;
  voice.sample_address = wave + 16;
  voice.length = size;
  voice.loop_start = loop_start;
  // True when bit 6 or 7 of the flag byte is set, the same bits mp2k_status_json tests as 0xC000
  // of the halfword.
  voice.loop = header[3] >= 64 ? 1 : 0;
  voice.compressed = compressed ? 1 : 0;
  // Marks that no block is cached, since one left from the previous note would belong to another
  // wave.
  voice.cached_block = -1;
  // In mode 1 the note begins at the record's count, capped at the wave's size; otherwise it
  // begins at sample 0.
  voice.position = mixer.voice_start_mode == 1 ? double(std::min(size, count)) : 0.0;
  return true;
}

// One driver envelope step from the channel record (see the driver's phase encoding).
Envelope envelope_step(const uint8_t* rec) {
  const uint32_t s = rec[0];
  const int32_t A = rec[4], D = rec[5], S = rec[6], R = rec[7];
  const int32_t v = rec[9], E = rec[12], L = rec[13];
  Envelope env;
  env.active = true;
  // Echo is tested before release, and release before the phase bits, so the order decides when
  // several are set. Below 2 in record byte 13 the note ends; otherwise the volume stays level.
  if (s & 0x04) {  // echo
    if (L < 2) return Envelope{};
    env.now = env.next = v;
    return env;
  }
  if (s & 0x40) {  // release
    // With v = 200, R = 128 and E = 20 the volume is 100 now and 50 next. Once it falls to E it
    // holds there, or the note ends if E is 0.
    int32_t f = (v * R) >> 8;
    if (f <= E) {
      if (E == 0) return Envelope{};
      env.now = env.next = E;
      return env;
    }
    env.now = f;
    env.next = std::max(E, (R * f) >> 8);
    return env;
  }
  switch (s & 3) {
    case 3: {  // attack
      // With A = 40, v = 200 gives 240 now and 255 next. From v = 230 the sum passes 254, so now
      // is 255 and next is already the first decay step, never below S.
      const int32_t f = v + A;
      if (f > 254) {
        env.now = 255;
        env.next = std::max(S, (D * 255) >> 8);
      } else {
        env.now = f;
        env.next = std::min(255, A + f);
      }
      return env;
    }
    case 2: {  // decay
      const int32_t decayed = (v * D) >> 8;
      // With v = 200, D = 200 and S = 100 the volume is 156 now and 121 next. When the decayed
      // value no longer exceeds S, the level holds at S.
      if (S < decayed) {
        env.now = decayed;
        env.next = std::max(S, (D * decayed) >> 8);
        return env;
      }
      int32_t f = S;
      if (S == 0) {
        if (E <= 0) return Envelope{};
        f = E;  // the note continues as its echo
      }
      env.now = env.next = f;
      return env;
    }
    default:  // sustain, or no phase
      env.now = env.next = v;
      return env;
  }
}

}  // namespace

void mp2k_read_driver_state(Mp2kShadowMixer& mixer, const Mp2kMemoryView& view,
                            uint64_t shadow_sample, uint32_t candidate) {
  if (!mixer.candidates_set || mixer.candidate_count == 0) return;
  ++mixer.reads;
  // The first read narrows the list to the candidate passed in; later reads ignore that argument
  // until the list is set again. SoundInfo itself is found through the fixed pointer below, not
  // through the candidate.
  if (mixer.candidate_count > 1) {
    mixer.candidates[0] = candidate;
    mixer.candidate_count = 1;
  }
  // Reads less than 64 samples after the last counted one leave the running ramp alone. Otherwise
  // the ramp lasts as long as the gap, within limits: 546 stays 546, 100 becomes 256 and 20000
  // becomes 8192.
  if (shadow_sample >= mixer.last_read + 64) {
    const uint64_t distance = shadow_sample - mixer.last_read;
    mixer.ramp_counter = 0;
    mixer.ramp_length = uint32_t(std::clamp<uint64_t>(distance, 256, 8192));
    mixer.last_read = shadow_sample;
  }

  const uint8_t* pointer = mp2k_guest_ptr(view, kMp2kSoundInfoPointer, 4);
  const uint32_t info_address = pointer ? le32(pointer) : 0;
  const uint8_t* info = in_ram(info_address)
                            ? mp2k_guest_ptr(view, info_address, kSoundInfoHeaderBytes)
                            : nullptr;
  // A failed read returns before any voice is touched, so the voices keep their previous state.
  // The test of the word at 20 also keeps the division for hold_interval away from zero.
  if (!info || le32(info) != kMp2kIdent || le32(info + 16) == 0 || le32(info + 20) == 0) {
    ++mixer.failed_reads;
    return;
  }
  const uint32_t pcm_rate = le32(info + 20);
  mixer.reverb = info[5] & 0x7F;
  mixer.reverb_delay = uint8_t(std::clamp<uint32_t>(info[11], 1, 16));
  // Gives 1 to 16, used below as sixteenths: a field of 15 leaves the envelope unchanged, and 7
  // halves it.
  const int32_t master = (info[7] & 0x0F) + 1;
  const uint32_t channels = std::clamp<uint32_t>(info[6], 1, kMp2kVoices);
  mixer.state_valid = 1;
  mixer.hold_interval = 65536.0 / double(pcm_rate);

  // Runs over all voice slots, not only the driver's channels, so slots above the channel count
  // are switched off. Because active is cleared first, every `continue` below leaves the voice
  // silent.
  for (uint32_t i = 0; i < kMp2kVoices; ++i) {
    Mp2kVoice& voice = mixer.voices[i];
    voice.active = 0;
    if (i >= channels) continue;
    const uint8_t* rec =
        mp2k_guest_ptr(view, info_address + kChannelBase + kChannelBytes * i, kChannelBytes);
    if (!rec) continue;
    const uint8_t status = rec[0];
    const uint8_t type = rec[1];
    // Skips records with no start, release, echo or phase bit. Types with a low bit set are
    // skipped without counting as unsupported.
    if ((status & 0xC7) == 0 || (type & 0x07) != 0) continue;
    if (type & 0x10) {  // reversed playback is not modelled
      ++mixer.unsupported;
      continue;
    }
    Envelope env;
    if (status & 0x80) {
      if (status & 0x40) continue;  // started and stopped in the same frame
      if (!start_voice(mixer, voice, view, type, le32(rec + 36), le32(rec + 24))) {
        ++mixer.unsupported;
        continue;
      }
      const int32_t A = rec[4], D = rec[5], S = rec[6];
      env.active = true;
      env.now = A;
      // A new note's first step is A itself: A = 100 gives 100, then 200. A = 255 is already at
      // the top, so the next step decays, to 127 with D = 128 and S = 50.
      env.next = A < 255 ? std::min(255, 2 * A) : std::max(S, (D * A) >> 8);
    } else {
      env = envelope_step(rec);
      if (!env.active) continue;
    }
    const int32_t vol_r = rec[2];
    const int32_t vol_l = rec[3];
    const int32_t now = env.now * master / 16;
    const int32_t next = env.next * master / 16;
    // The shift drops the fraction before the change to float: volume 127 with envelope 255 gives
    // 126, or about 0.49.
    voice.current_right = float((vol_r * now) >> 8) / 256.0f;
    voice.current_left = float((vol_l * now) >> 8) / 256.0f;
    voice.next_right = float((vol_r * next) >> 8) / 256.0f;
    voice.next_left = float((vol_l * next) >> 8) / 256.0f;
    // Type bit 3 plays the wave at the driver's own mixing rate and ignores the record's
    // frequency. The step is in wave samples per 1/65536 second, so 32768 gives 0.5.
    voice.step = double((type & 0x08) ? pcm_rate : le32(rec + 32)) / 65536.0;
    voice.active = 1;
  }
}

namespace {

// An unreadable address reads as 0, as in the two helpers below, so the status report needs no
// error path for a bad pointer.
uint32_t read_u32(const Mp2kMemoryView& view, uint32_t address) {
  const uint8_t* p = mp2k_guest_ptr(view, address, 4);
  return p ? le32(p) : 0;
}
uint32_t read_u16(const Mp2kMemoryView& view, uint32_t address) {
  const uint8_t* p = mp2k_guest_ptr(view, address, 2);
  return p ? uint32_t(p[0] | (p[1] << 8)) : 0;
}
uint32_t read_u8(const Mp2kMemoryView& view, uint32_t address) {
  const uint8_t* p = mp2k_guest_ptr(view, address, 1);
  return p ? p[0] : 0;
}

// Judges the top byte only; an address past the end of a smaller ROM still passes.
bool wave_region(uint32_t address) {
  const uint32_t top = address >> 24;
  return top == 2 || top == 3 || (top >= 8 && top <= 13);
}

const char* json_bool(bool v) { return v ? "true" : "false"; }

}  // namespace

// Reports what guest memory holds now, not the mixer's voices, and lists every slot even beyond
// max_chans. A wrong ident only sets live to false; the fields are still read and printed.
std::string mp2k_status_json(const Mp2kMemoryView& view) {
  // A channel object with every number at its widest needs 286 bytes.
  char buf[512];
  const uint32_t info = read_u32(view, kMp2kSoundInfoPointer);
  if (!in_ram(info)) {
    std::snprintf(buf, sizeof buf,
                  "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x%08x out of "
                  "RAM\",\"sound_info\":%u}",
                  info, info);
    return buf;
  }
  const uint32_t ident = read_u32(view, info);
  std::string out;
  std::snprintf(buf, sizeof buf,
                "{\"ok\":true,\"sound_info\":%u,\"ident\":%u,\"live\":%s,\"master_vol\":%u,"
                "\"reverb\":%u,\"max_chans\":%u,\"pcm_freq\":%u,\"spv\":%u,\"channels\":[",
                info, ident, json_bool(ident == kMp2kIdent), read_u8(view, info + 7) & 0x0F,
                read_u8(view, info + 5) & 0x7F,
                std::clamp<uint32_t>(read_u8(view, info + 6), 1, kMp2kVoices),
                read_u32(view, info + 20), read_u32(view, info + 16));
  out += buf;
  bool any_corrupt = false;
  for (uint32_t i = 0; i < kMp2kVoices; ++i) {
    const uint32_t rec = info + kChannelBase + kChannelBytes * i;
    const uint32_t status = read_u8(view, rec);
    const uint32_t type = read_u8(view, rec + 1);
    const uint32_t count = read_u32(view, rec + 24);
    const uint32_t wave = read_u32(view, rec + 36);
    const bool active = (status & 0xC7) != 0;
    const bool region_ok = wave_region(wave);
    uint32_t flags = 0, loop_start = 0, size = 0;
    if (region_ok) {
      flags = read_u16(view, wave + 2);
      loop_start = read_u32(view, wave + 8);
      size = read_u32(view, wave + 12);
    }
    const bool header_ok = size >= 1 && size <= kMaxWaveSamples && size >= loop_start;
    // Only active records whose low type bits are clear can be corrupt: the wave pointer, its
    // header or the address wave + count has to be bad. A wave outside the regions leaves size at
    // 0, so its header fails as well.
    const bool corrupt = active && (type & 7) == 0 &&
                         !(region_ok && header_ok && wave_region(wave + count));
    any_corrupt = any_corrupt || corrupt;
    std::snprintf(buf, sizeof buf,
                  "%s{\"ch\":%d,\"active\":%s,\"status\":%u,\"type\":%u,\"vol_r\":%u,\"vol_l\":%u,"
                  "\"env\":%u,\"count\":%u,\"freq\":%u,\"wav\":%u,\"wav_region_ok\":%s,"
                  "\"wav_hdr_ok\":%s,\"wav_size\":%u,\"wav_loop\":%u,\"loop\":%s,\"corrupt\":%s}",
                  i ? "," : "", int(i), json_bool(active), status, type, read_u8(view, rec + 2),
                  read_u8(view, rec + 3), read_u8(view, rec + 9), count,
                  read_u32(view, rec + 32), wave, json_bool(region_ok), json_bool(header_ok),
                  size, loop_start, json_bool((flags & 0xC000) != 0), json_bool(corrupt));
    out += buf;
  }
  std::snprintf(buf, sizeof buf, "],\"any_corrupt\":%s}", json_bool(any_corrupt));
  out += buf;
  return out;
}

}  // namespace gba
