// IPS, IPS32 and BPS readers.
#include "launcher/patch_formats.h"

#include <cstdlib>
#include <cstring>

#include "launcher/digest.h"

namespace {

// Turns a source image and a patch into a new image in memory. patch_apply looks at the magic and
// calls one of two readers; each builds its result in an Image, which frees its buffer on an early
// return and gives it away only at the end. The IPS reader starts from a copy of the source and
// overwrites it record by record. The BPS reader starts empty: it checks checksums and sizes,
// makes a dry pass over the actions with bps_actions_fill, then runs them to write the output from
// start to end.
bool starts_with(const uint8_t* data, uint64_t len, const char* magic) {
  const size_t n = std::strlen(magic);
  return len >= n && std::memcmp(data, magic, n) == 0;
}

bool bad_arguments(const uint8_t* source, uint64_t source_len, const uint8_t* patch,
                   uint8_t** out_data, uint64_t* out_len) {
  return !out_data || !out_len || !patch || (!source && source_len != 0);
}

uint64_t read_be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

uint32_t read_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A growing image buffer that never passes kPatchOutputLimit.
struct Image {
  uint8_t* data = nullptr;
  uint64_t length = 0;
  uint64_t capacity = 0;
  ~Image() { std::free(data); }
  bool reserve(uint64_t wanted) {
    if (wanted <= capacity) return true;
    if (wanted > kPatchOutputLimit) return false;
    // Doubling from 4096 keeps reallocations few: a wanted 10000 gives 16384. Past half the limit
    // the next step is exactly wanted, so doubling cannot overshoot the limit.
    uint64_t next = capacity ? capacity : 4096;
    while (next < wanted) next = next > kPatchOutputLimit / 2 ? wanted : next * 2;
    if (next > kPatchOutputLimit) next = kPatchOutputLimit;
    auto* grown = static_cast<uint8_t*>(std::realloc(data, size_t(next)));
    if (!grown) return false;
    data = grown;
    capacity = next;
    return true;
  }
  void hand_over(uint8_t** out_data, uint64_t* out_len) {
    *out_data = data;
    *out_len = length;
    // The caller owns the buffer now; the null keeps the destructor from freeing it.
    data = nullptr;
  }
};

// A BPS variable-length number from patch[pos..end), failing at end or on 64-bit overflow.
bool read_number(const uint8_t* patch, uint64_t end, uint64_t& pos, uint64_t& value) {
  // Seven bits per byte, lowest first, and a set top bit ends the number. Each further byte also
  // adds its shift, so no value has two encodings: 80 is 0, FF is 127, and 00 80 is 0 + 128 + 0 =
  // 128.
  value = 0;
  uint64_t shift = 1;
  for (;;) {
    if (pos >= end) return false;
    const uint8_t b = patch[pos++];
    uint64_t part = 0;
    if (__builtin_mul_overflow(uint64_t(b & 0x7F), shift, &part)) return false;
    if (__builtin_add_overflow(value, part, &value)) return false;
    if (b & 0x80) return true;
    if (__builtin_mul_overflow(shift, uint64_t(128), &shift)) return false;
    if (__builtin_add_overflow(value, shift, &value)) return false;
  }
}

// Moves a relative offset by the signed delta that d encodes (bit 0: negative).
bool move_offset(int64_t& offset, uint64_t d) {
  // d = 4 moves by +2 and d = 5 by -2. After the shift the value always fits an int64_t.
  const int64_t delta = int64_t(d >> 1);
  return (d & 1) ? !__builtin_sub_overflow(offset, delta, &offset)
                 : !__builtin_add_overflow(offset, delta, &offset);
}

// Whether the actions from pos write exactly target_size bytes and end at the footer: only
// their lengths and the bytes they take from the patch are read, nothing is written.
bool bps_actions_fill(const uint8_t* patch, uint64_t footer, uint64_t pos, uint64_t target_size) {
  uint64_t written = 0;
  while (written < target_size) {
    uint64_t action = 0;
    if (!read_number(patch, footer, pos, action)) return false;
    // The low two bits are the command, the rest is the length less one: 13 is command 1 with
    // length 4.
    const uint64_t length = (action >> 2) + 1;
    if (length > target_size - written) return false;
    written += length;
    uint64_t skip = 0;
    if ((action & 3) == 1) {
      if (length > footer - pos) return false;
      pos += length;
    } else if ((action & 3) >= 2 && !read_number(patch, footer, pos, skip)) {
      return false;
    }
  }
  return pos == footer;
}

}  // namespace

bool patch_apply(const uint8_t* source, uint64_t source_len, const uint8_t* patch,
                 uint64_t patch_len, uint8_t** out_data, uint64_t* out_len) {
  if (patch && (starts_with(patch, patch_len, "PATCH") || starts_with(patch, patch_len, "IPS32")))
    return patch_apply_ips(source, source_len, patch, patch_len, out_data, out_len);
  if (patch && starts_with(patch, patch_len, "BPS1"))
    return patch_apply_bps(source, source_len, patch, patch_len, out_data, out_len);
  return patch_apply_ips(source, source_len, patch, patch_len, out_data, out_len);
}

bool patch_apply_ips(const uint8_t* source, uint64_t source_len, const uint8_t* patch,
                     uint64_t patch_len, uint8_t** out_data, uint64_t* out_len) {
  if (bad_arguments(source, source_len, patch, out_data, out_len) || patch_len < 5) return false;
  const bool wide = starts_with(patch, patch_len, "IPS32");
  if (!wide && !starts_with(patch, patch_len, "PATCH")) return false;
  // Magic plus end marker is the least accepted (5 + 3 or 5 + 4 bytes), which keeps the first
  // marker comparison below inside the patch.
  if (patch_len < (wide ? 9u : 8u)) return false;
  const int offset_bytes = wide ? 4 : 3;
  const char* marker = wide ? "EEOF" : "EOF";
  const uint64_t marker_len = wide ? 4 : 3;

  Image image;
  if (!image.reserve(source_len ? source_len : 4096)) return false;
  if (source_len) std::memcpy(image.data, source, size_t(source_len));
  image.length = source_len;

  uint64_t p = 5;
  for (;;) {
    if (std::memcmp(patch + p, marker, size_t(marker_len)) == 0) break;
    if (patch_len - p < uint64_t(offset_bytes) + 2) return false;
    // A record is offset, two-byte size, data: 00 01 00, 00 02, AA BB writes two bytes at 0x100.
    const uint64_t offset = read_be(patch + p, offset_bytes);
    const uint64_t size = read_be(patch + p + offset_bytes, 2);
    p += uint64_t(offset_bytes) + 2;
    uint64_t count = size;
    const uint8_t* data = nullptr;
    int fill = -1;
    // Size 0 marks a run: a two-byte count and one fill byte follow, so 00 10 FF writes sixteen FF
    // bytes.
    if (size == 0) {
      if (patch_len - p < 3) return false;
      count = read_be(patch + p, 2);
      fill = patch[p + 2];
      p += 3;
    } else {
      if (patch_len - p < size) return false;
      data = patch + p;
      p += size;
    }
    uint64_t end = 0;
    if (__builtin_add_overflow(offset, count, &end)) return false;
    if (!image.reserve(end)) return false;
    // A record past the end grows the image, and the gap before it must be zeroed because realloc
    // leaves new bytes undefined.
    if (end > image.length) {
      std::memset(image.data + image.length, 0, size_t(end - image.length));
      image.length = end;
    }
    if (data) std::memcpy(image.data + offset, data, size_t(count));
    else std::memset(image.data + offset, fill, size_t(count));
    if (patch_len - p < marker_len) break;  // a missing or cut end marker still applies
  }
  image.hand_over(out_data, out_len);
  return true;
}

bool patch_apply_bps(const uint8_t* source, uint64_t source_len, const uint8_t* patch,
                     uint64_t patch_len, uint8_t** out_data, uint64_t* out_len) {
  if (bad_arguments(source, source_len, patch, out_data, out_len) || patch_len < 19 ||
      !starts_with(patch, patch_len, "BPS1"))
    return false;
  // The last 12 bytes are three little-endian CRC-32 values: the source's, the target's, and that
  // of the patch without its last four bytes.
  const uint64_t footer = patch_len - 12;
  if (digest_crc32(patch, patch_len - 4) != read_le32(patch + patch_len - 4)) return false;
  if (digest_crc32(source, source_len) != read_le32(patch + footer)) return false;
  const uint32_t target_crc = read_le32(patch + footer + 4);

  uint64_t pos = 4, source_size = 0, target_size = 0, metadata_size = 0;
  if (!read_number(patch, footer, pos, source_size) ||
      !read_number(patch, footer, pos, target_size) ||
      !read_number(patch, footer, pos, metadata_size))
    return false;
  if (source_size != source_len || target_size > kPatchOutputLimit) return false;
  if (metadata_size > footer - pos) return false;
  pos += metadata_size;

  // The declared size is only a claim: the actions must add up to it exactly before any
  // memory is set aside, and the output then grows as they write it.
  if (!bps_actions_fill(patch, footer, pos, target_size)) return false;
  Image target;
  // Gives data a real block even for a target_size of 0, where the loop never runs and no other
  // reserve is made.
  if (!target.reserve(1)) return false;
  uint64_t o = 0;
  int64_t source_offset = 0, target_offset = 0;
  while (o < target_size) {
    uint64_t action = 0;
    if (!read_number(patch, footer, pos, action)) return false;
    const uint64_t command = action & 3;
    const uint64_t length = (action >> 2) + 1;
    if (length > target_size - o) return false;
    if (!target.reserve(o + length)) return false;
    // Fetched after reserve, which may move the buffer; a pointer kept from the round before could
    // dangle.
    uint8_t* out = target.data;
    if (command == 0) {  // source read
      // A source read takes the bytes at the output's own position and leaves source_offset as it
      // was.
      if (o + length > source_len) return false;
      std::memcpy(out + o, source + o, size_t(length));
      o += length;
    } else if (command == 1) {  // target read
      if (length > footer - pos) return false;
      std::memcpy(out + o, patch + pos, size_t(length));
      pos += length;
      o += length;
    } else {  // source copy or target copy, byte by byte (a target copy may overlap)
      uint64_t d = 0;
      if (!read_number(patch, footer, pos, d)) return false;
      int64_t& offset = command == 2 ? source_offset : target_offset;
      if (!move_offset(offset, d)) return false;
      for (uint64_t i = 0; i < length; ++i) {
        if (offset < 0) return false;
        // A target copy may read any byte already written, including those of this same action:
        // with o = 1 and offset 0, a length of 4 repeats the first byte four times.
        if (command == 2 ? uint64_t(offset) >= source_len : uint64_t(offset) >= o) return false;
        out[o++] = command == 2 ? source[offset] : out[offset];
        ++offset;
      }
    }
  }
  if (pos != footer || digest_crc32(target.data, target_size) != target_crc) return false;
  target.length = target_size;
  target.hand_over(out_data, out_len);
  return true;
}
