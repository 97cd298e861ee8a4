#include "common/digest.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/digest_paths.h"

namespace common {

namespace {

constexpr std::array<uint32_t, 256> make_crc32_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

// Slicing by eight: entry [k][b] is the register after byte b followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> make_crc32_slices() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  t[0] = make_crc32_table();
  for (int k = 1; k < 8; ++k)
    for (uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kCrc32Slices = make_crc32_slices();

// The register (inverted form) over len bytes, eight at a time.
uint32_t crc32_portable(uint32_t crc, const uint8_t* p, size_t len) {
  const auto& t = kCrc32Slices;
  while (len >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= crc;
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    len -= 8;
  }
  for (; len > 0; --len, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return crc;
}

void sha1_blocks_portable(uint32_t state[5], const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) sha1_transform(state, data);
}

bool g_use_hardware = true;

Sha1BlocksFn sha1_blocks() {
  static const Sha1BlocksFn hardware = sha1_blocks_hardware();
  return g_use_hardware && hardware ? hardware : &sha1_blocks_portable;
}

Crc32FoldFn crc32_fold() {
  static const Crc32FoldFn hardware = crc32_fold_hardware();
  return g_use_hardware ? hardware : nullptr;
}

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t load_be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void store_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// Shared Merkle-Damgard framing for both SHA variants; whole blocks go to `Blocks` in bulk.
template <typename Ctx, void (*Transform)(uint32_t*, const uint8_t*),
          void (*Blocks)(Ctx&, const uint8_t*, size_t) = nullptr>
void md_update(Ctx& ctx, const void* data, size_t len) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  ctx.total_bytes += len;
  if (ctx.block_len > 0) {
    size_t take = 64 - ctx.block_len;
    if (take > len) take = len;
    std::memcpy(ctx.block + ctx.block_len, p, take);
    ctx.block_len += uint32_t(take);
    p += take;
    len -= take;
    if (ctx.block_len < 64) return;
    Transform(ctx.state, ctx.block);
    ctx.block_len = 0;
  }
  if constexpr (Blocks != nullptr) {
    Blocks(ctx, p, len / 64);
    p += len & ~size_t(63);
    len &= 63;
  }
  while (len >= 64) {
    Transform(ctx.state, p);
    p += 64;
    len -= 64;
  }
  if (len > 0) {
    std::memcpy(ctx.block, p, len);
    ctx.block_len = uint32_t(len);
  }
}

template <typename Ctx, void (*Transform)(uint32_t*, const uint8_t*), int Words>
void md_final(Ctx& ctx, uint8_t* out) {
  const uint64_t bits = ctx.total_bytes * 8;
  uint8_t tail[128] = {};
  std::memcpy(tail, ctx.block, ctx.block_len);
  tail[ctx.block_len] = 0x80;
  const size_t tail_len = ctx.block_len < 56 ? 64 : 128;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = uint8_t(bits >> (8 * i));
  Transform(ctx.state, tail);
  if (tail_len == 128) Transform(ctx.state, tail + 64);
  for (int i = 0; i < Words; ++i) store_be32(out + 4 * i, ctx.state[i]);
}

}  // namespace

constexpr std::array<uint32_t, 256> kCrc32Table = make_crc32_table();

uint32_t crc32_update(uint32_t crc, const void* data, size_t len) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  if (len >= 64) {
    if (const Crc32FoldFn fold = crc32_fold()) {
      const size_t bulk = len & ~size_t(15);
      crc = fold(crc, p, bulk);
      p += bulk;
      len -= bulk;
    }
  }
  return ~crc32_portable(crc, p, len);
}

namespace {

// Rolling window CRC state for one window width: see crc32_find_window.
struct WindowRoll {
  uint32_t want;          // the zero-started register of a window with the wanted CRC
  uint32_t out0[256];     // share of the window's first byte once the window has moved on
  uint32_t out1[256];     // the same for its second byte, two bytes on
};

// Slice k of the table: the register after byte b followed by k zero bytes.
inline uint32_t after_zeros(uint32_t r, size_t zeros) {
  for (size_t i = 0; i < zeros; ++i) r = (r >> 8) ^ kCrc32Table[r & 0xFF];
  return r;
}

// Scans the windows at even offsets in [first, last] (both even), two bytes a step; the
// first match or SIZE_MAX.
size_t scan_even(const uint8_t* p, size_t first, size_t last, size_t width, const WindowRoll& w) {
  const auto& t = kCrc32Slices;
  uint32_t r = 0;
  for (size_t i = 0; i < width; ++i) r = (r >> 8) ^ t[0][(r ^ p[first + i]) & 0xFF];
  for (size_t at = first;; at += 2) {
    if (r == w.want) return at;
    if (at + 2 > last) return SIZE_MAX;
    const uint32_t in = (r ^ (uint32_t(p[at + width]) | uint32_t(p[at + width + 1]) << 8));
    r = (r >> 16) ^ t[1][in & 0xFF] ^ t[0][(in >> 8) & 0xFF] ^ w.out0[p[at]] ^ w.out1[p[at + 1]];
  }
}

}  // namespace

namespace {

// The even-step search over the windows of [p, p + size): rolled two bytes at a time, in
// kStretches equal stretches side by side (each with its own register, so their chains of
// table look-ups overlap in the processor), then the rest.
size_t find_window_even(const uint8_t* p, size_t size, size_t width, size_t step, const WindowRoll& w) {
  constexpr size_t kStretches = 8;
  const size_t even_last = (size - width) & ~size_t(1);
  const size_t steps = even_last / (2 * kStretches);  // two-byte steps per stretch
  const size_t span = 2 * steps;
  size_t found[kStretches];
  std::fill(found, found + kStretches, SIZE_MAX);
  if (steps > 0) {
    const auto& t = kCrc32Slices;
    uint32_t r[kStretches] = {};
    for (size_t j = 0; j < kStretches; ++j)
      for (size_t i = 0; i < width; ++i) r[j] = (r[j] >> 8) ^ t[0][(r[j] ^ p[j * span + i]) & 0xFF];
    for (size_t k = 0; k < steps; ++k) {
      const size_t at = 2 * k;
      for (size_t j = 0; j < kStretches; ++j) {
        const size_t a = j * span + at;
        if (r[j] == w.want && found[j] == SIZE_MAX && a % step == 0) found[j] = a;
        const uint32_t in = r[j] ^ (uint32_t(p[a + width]) | uint32_t(p[a + width + 1]) << 8);
        r[j] = (r[j] >> 16) ^ t[1][in & 0xFF] ^ t[0][(in >> 8) & 0xFF] ^ w.out0[p[a]] ^ w.out1[p[a + 1]];
      }
      if (found[0] != SIZE_MAX) return found[0];
    }
  }
  for (size_t j = 0; j < kStretches; ++j)
    if (found[j] != SIZE_MAX) return found[j];
  for (size_t at = scan_even(p, kStretches * span, even_last, width, w); at != SIZE_MAX;
       at = at + 2 <= even_last ? scan_even(p, at + 2, even_last, width, w) : SIZE_MAX)
    if (at % step == 0) return at;
  return SIZE_MAX;
}

}  // namespace

size_t crc32_find_window(const void* data, size_t size, size_t width, size_t step, uint32_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (width == 0 || step == 0 || size < width) return SIZE_MAX;
  // With the register started at zero (r), a window's CRC is ~(r ^ zeros), zeros being the
  // register after `width` zero bytes from the usual all-ones start: r must equal `want`.
  // Moving the window on takes each old byte's share out again: the register after that
  // byte and the zero bytes that follow it until it leaves.
  WindowRoll w;
  w.want = ~crc ^ after_zeros(0xFFFFFFFFu, width);
  for (uint32_t b = 0; b < 256; ++b) {
    w.out1[b] = after_zeros(kCrc32Table[b], width);
    w.out0[b] = after_zeros(w.out1[b], 1);
  }
  const size_t last = size - width;  // the last window's offset
  if (step % 2 != 0) {
    for (size_t at = 0; at <= last; at += step)
      if (crc32_update(0, p + at, width) == crc) return at;
    return SIZE_MAX;
  }
  // A large buffer is searched in up to four parts at once (a cartridge-sized search is a
  // start-up cost); each part's windows start at multiples of the step, and the first part
  // with a match has the first match.
  constexpr size_t kPartMin = size_t(4) << 20;
  const unsigned cores = std::thread::hardware_concurrency();
  const size_t parts = last >= 2 * kPartMin ? std::min<size_t>(4, std::max(1u, cores)) : 1;
  if (parts == 1) return find_window_even(p, size, width, step, w);
  size_t bounds[5];
  for (size_t j = 0; j < parts; ++j) bounds[j] = (last / parts * j) / step * step;
  bounds[parts] = last + 1;
  size_t results[4] = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
  auto search_part = [&](size_t j) {
    const size_t first = bounds[j];
    const size_t at = find_window_even(p + first, bounds[j + 1] - 1 - first + width, width, step, w);
    results[j] = at == SIZE_MAX ? SIZE_MAX : first + at;
  };
  std::thread helpers[3];
  for (size_t j = 1; j < parts; ++j) {
    try {
      helpers[j - 1] = std::thread(search_part, j);
    } catch (const std::system_error&) {
      search_part(j);  // no thread to be had: search that part here
    }
  }
  search_part(0);
  for (std::thread& t : helpers)
    if (t.joinable()) t.join();
  for (size_t j = 0; j < parts; ++j)
    if (results[j] != SIZE_MAX) return results[j];
  return SIZE_MAX;
}

void digest_use_hardware(bool on) { g_use_hardware = on; }
bool digest_sha1_on_hardware() { return sha1_blocks() != &sha1_blocks_portable; }
bool digest_crc32_on_hardware() { return crc32_fold() != nullptr; }

namespace {
// One block on whichever path the bulk uses (the final padding blocks).
void sha1_block_any(uint32_t* state, const uint8_t* block) { sha1_blocks()(state, block, 1); }
}  // namespace

void sha1_transform(uint32_t state[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

namespace {
void sha1_bulk(Sha1Context& ctx, const uint8_t* p, size_t blocks) {
  if (blocks != 0) sha1_blocks()(ctx.state, p, blocks);
}
}  // namespace

void sha1_init(Sha1Context& ctx) {
  static constexpr uint32_t kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                        0xC3D2E1F0};
  std::memcpy(ctx.state, kInit, sizeof kInit);
  ctx.total_bytes = 0;
  ctx.block_len = 0;
}

void sha1_update(Sha1Context& ctx, const void* data, size_t len) {
  md_update<Sha1Context, sha1_transform, sha1_bulk>(ctx, data, len);
}

void sha1_final(Sha1Context& ctx, uint8_t out[20]) {
  md_final<Sha1Context, sha1_block_any, 5>(ctx, out);
}

void sha1(const void* data, size_t len, uint8_t out[20]) {
  Sha1Context ctx;
  sha1_init(ctx);
  sha1_update(ctx, data, len);
  sha1_final(ctx, out);
}

void sha256_transform(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
    const uint32_t ch = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + ch + kSha256K[i] + w[i];
    const uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
    const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

void sha256_init(Sha256Context& ctx) {
  static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(ctx.state, kInit, sizeof kInit);
  ctx.total_bytes = 0;
  ctx.block_len = 0;
}

void sha256_update(Sha256Context& ctx, const void* data, size_t len) {
  md_update<Sha256Context, sha256_transform>(ctx, data, len);
}

void sha256_final(Sha256Context& ctx, uint8_t out[32]) {
  md_final<Sha256Context, sha256_transform, 8>(ctx, out);
}

void sha256(const void* data, size_t len, uint8_t out[32]) {
  Sha256Context ctx;
  sha256_init(ctx);
  sha256_update(ctx, data, len);
  sha256_final(ctx, out);
}

std::string to_hex(const uint8_t* bytes, size_t len) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(len * 2, '0');
  for (size_t i = 0; i < len; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

bool from_hex(const std::string& text, uint8_t* out, size_t len) {
  if (text.size() != len * 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < len; ++i) {
    const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

}  // namespace common
