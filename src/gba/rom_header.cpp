/*
 * Reads the cartridge header out of a ROM image and searches the image for the text that tells
 * which save memory the game uses. rom_header_parse drives this: it turns away an image too short
 * for a header, copies the fields out, runs the save scan, and then judges the entry word, fixed
 * byte and unit code. The checksum and logo results are recorded but do not affect ok. The digest
 * functions at the end only forward to the common implementation.
 */
#include "gba/rom_header.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/digest.h"

namespace gba {

namespace {

struct SaveSignature {
  const char* text;
  uint32_t code;
};

// Order matters: at one position the first text that matches decides.
constexpr SaveSignature kSaveSignatures[] = {
    {"EEPROM_V", kSaveTypeEeprom},    {"SRAM_F_V", kSaveTypeSram},
    {"SRAM_V", kSaveTypeSram},        {"FLASH1M_V", kSaveTypeFlash128},
    {"FLASH512_V", kSaveTypeFlash64}, {"FLASH_V", kSaveTypeFlash64},
};

// Every signature starts with one of these letters.
inline bool starts_signature(uint8_t first) { return first == 'E' || first == 'S' || first == 'F'; }

// Whether any of the kBlockWords words from p starts with a signature's first letter, four
// words at a time where the processor can (a cartridge-sized scan is a start-up cost).
constexpr size_t kBlockWords = 16;
// Only word-aligned offsets are searched, so the first byte of each word is enough; in a
// little-endian load that is the low byte the mask keeps. The caller must provide 64 readable
// bytes at p.
inline bool block_may_start_signature(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  const __m128i e = _mm_set1_epi32('E'), s = _mm_set1_epi32('S'), f = _mm_set1_epi32('F');
  __m128i any = _mm_setzero_si128();
  for (size_t k = 0; k < kBlockWords; k += 4) {
    const __m128i first = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k)), low_byte);
    any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi32(first, e),
                                         _mm_or_si128(_mm_cmpeq_epi32(first, s), _mm_cmpeq_epi32(first, f))));
  }
  return _mm_movemask_epi8(any) != 0;
#else
  for (size_t k = 0; k < kBlockWords; ++k)
    if (starts_signature(p[4 * k])) return true;
  return false;
#endif
}

// The match at the lowest offset wins; without one the save fields keep their defaults.
void scan_save_signature(const uint8_t* image, size_t size, RomHeader& h) {
  for (size_t offset = 0; offset + 16 < size; offset += 4) {
    // The block test runs only on 64-byte boundaries and while a whole block fits, so it cannot
    // read past the end; the tail goes word by word. A skip adds 60 and the loop step the last 4.
    if (offset % (4 * kBlockWords) == 0 && offset + 4 * kBlockWords + 16 < size &&
        !block_may_start_signature(image + offset)) {
      offset += 4 * (kBlockWords - 1);  // none of this block's words starts a signature
      continue;
    }
    if (!starts_signature(image[offset])) continue;
    for (const SaveSignature& sig : kSaveSignatures) {
      const size_t len = std::strlen(sig.text);
      if (offset + len < size && std::memcmp(image + offset, sig.text, len) == 0) {
        h.save_type = sig.code;
        h.save_id_offset = uint32_t(offset);
        h.save_id = sig.text;
        return;
      }
    }
  }
}

}  // namespace

RomHeader rom_header_parse(const uint8_t* image, size_t size) {
  RomHeader h;
  if (image == nullptr || size < kRomHeaderSize) {
    h.error = "rom smaller than header (need at least 0xC0 bytes)";
    return h;
  }
  h.entry_word = uint32_t(image[0]) | uint32_t(image[1]) << 8 | uint32_t(image[2]) << 16 |
                 uint32_t(image[3]) << 24;
  if ((h.entry_word >> 28) == 0xE && ((h.entry_word >> 25) & 7) == 5) {
    h.entry_ok = true;
    // The low 24 bits are a signed word count; shifting up and back down extends the sign. The
    // base is 8 past the ROM start because the ARM program counter runs two instructions ahead:
    // 0xEA00002E holds 0x2E words, or 0xB8 bytes, giving 0x080000C0.
    const int32_t offset = int32_t(h.entry_word << 8) >> 8;
    h.entry_address = 0x08000008u + uint32_t(offset) * 4u;
  }

  // Only rules out an area that is nearly all 0x00 or all 0xFF, more than 140 of its 156 bytes;
  // the picture is not compared.
  int zeros = 0, ones = 0;
  for (size_t i = 4; i < 160; ++i) {
    zeros += image[i] == 0x00;
    ones += image[i] == 0xFF;
  }
  h.logo_plausible = zeros <= 140 && ones <= 140;

  // Padding is cut from the end only, so inner spaces stay and a blank title becomes empty.
  size_t title_len = 12;
  while (title_len > 0 && (image[0xA0 + title_len - 1] == 0 || image[0xA0 + title_len - 1] == ' '))
    --title_len;
  h.title.assign(reinterpret_cast<const char*>(image + 0xA0), title_len);
  h.game_code.assign(reinterpret_cast<const char*>(image + 0xAC), 4);
  h.maker_code.assign(reinterpret_cast<const char*>(image + 0xB0), 2);
  h.fixed_byte = image[0xB2];
  h.unit_code = image[0xB3];
  h.version = image[0xBC];
  h.complement = image[0xBD];

  uint32_t sum = 0;
  for (size_t i = 0xA0; i <= 0xBC; ++i) sum += image[i];
  // Wraps modulo 256: if 0x96 is the only nonzero byte in the range, the result is 0x100 - 0x96 -
  // 0x19 = 0x51.
  h.complement_computed = uint8_t(0u - sum - 0x19u);
  h.complement_ok = h.complement_computed == h.complement;

  scan_save_signature(image, size, h);

  // Only the first failing check is reported, and the fields parsed above stay filled in either
  // way.
  if (!h.entry_ok) {
    h.error = "entry word is not an ARM B/BL";
  } else if (h.fixed_byte != 0x96) {
    h.error = "fixed byte 0xB2 != 0x96";
  } else if (h.unit_code != 0) {
    h.error = "main unit code != 0";
  }
  h.ok = h.error.empty();
  return h;
}

const char* save_type_name(uint32_t code) {
  switch (code) {
    case kSaveTypeUnknown: return "unknown";
    case kSaveTypeSram: return "SRAM";
    case kSaveTypeFlash64: return "Flash 64KB (512 Kbit)";
    case kSaveTypeFlash128: return "Flash 128KB (1 Mbit)";
    case kSaveTypeEeprom: return "EEPROM";
    default: return "?";
  }
}

uint8_t* sha1_digest(uint8_t out[20], const void* data, size_t length) {
  common::sha1(data, length, out);
  return out;
}

std::string sha1_to_hex(const uint8_t digest[20]) { return common::to_hex(digest, 20); }

uint32_t crc32_compute(const void* data, size_t length) { return common::crc32(data, length); }

}  // namespace gba
