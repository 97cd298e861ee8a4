/*
 * Builds complete PNG and BMP images in memory from packed RGB rows, then hands them to
 * safe_write_file. The PNG path prefixes each row with a filter byte, wraps the rows in an
 * uncompressed zlib stream and frames that with png_write_chunk. The BMP path writes its header
 * fields in order, then the rows bottom first. PNG and zlib checksums are big-endian, while BMP
 * fields and deflate block lengths are little-endian.
 */
#include "diagnostics/frame_dump.h"

#include <algorithm>

#include "common/digest.h"
#include "common/file_io.h"

namespace velmora {

namespace {

// A stored deflate block gives its length in 16 bits, so longer data must be split.
constexpr size_t kStoredBlockMax = 65535;

uint32_t adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    // Reducing at each step keeps both sums below 65521, so each fits its 16-bit half. A single
    // byte 1 gives a = 2 and b = 2, hence 0x00020002.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void put_u16_le(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void put_u32_le(std::vector<uint8_t>& out, uint32_t v) {
  put_u16_le(out, v & 0xFFFF);
  put_u16_le(out, v >> 16);
}

}  // namespace

void png_put_u32_be(std::vector<uint8_t>& buffer, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) buffer.push_back(uint8_t(value >> shift));
}

void png_write_chunk(std::vector<uint8_t>& file, const char type[4],
                     const std::vector<uint8_t>& data) {
  png_put_u32_be(file, uint32_t(data.size()));
  // The CRC covers the type and the data but not the length, so its start is noted after the
  // length is written.
  const size_t crc_from = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  png_put_u32_be(file, common::crc32(file.data() + crc_from, file.size() - crc_from));
}

std::vector<uint8_t> diag_encode_png(const uint8_t* frame, int width, int height) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Negative sizes become 0 before the conversion, which would otherwise turn them into huge
  // unsigned values.
  const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
  std::vector<uint8_t> file(kSignature, kSignature + 8);

  std::vector<uint8_t> ihdr;
  png_put_u32_be(ihdr, uint32_t(w));
  png_put_u32_be(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  png_write_chunk(file, "IHDR", ihdr);

  std::vector<uint8_t> raw;
  raw.reserve(h * (w * 3 + 1));
  for (size_t y = 0; y < h; ++y) {
    // Filter type 0 means the row is stored unchanged. A 240 x 160 frame gives 160 * 721 = 115360
    // bytes, which the loop below splits into blocks of 65535 and 49825.
    raw.push_back(0);
    raw.insert(raw.end(), frame + y * w * 3, frame + (y + 1) * w * 3);
  }

  std::vector<uint8_t> zlib = {0x78, 0x01};
  size_t offset = 0;
  // Runs at least once, because a deflate stream needs a final block even when there are no rows.
  do {
    const size_t n = std::min(kStoredBlockMax, raw.size() - offset);
    const bool final = offset + n >= raw.size();
    zlib.push_back(final ? 1 : 0);
    put_u16_le(zlib, uint32_t(n));
    // The format repeats the length as its one's complement: 49825 is 0xC2A1, so 0x3D5E follows.
    put_u16_le(zlib, uint32_t(~n) & 0xFFFF);
    zlib.insert(zlib.end(), raw.begin() + long(offset), raw.begin() + long(offset + n));
    offset += n;
  } while (offset < raw.size());
  png_put_u32_be(zlib, adler32(raw));

  png_write_chunk(file, "IDAT", zlib);
  png_write_chunk(file, "IEND", {});
  return file;
}

std::vector<uint8_t> diag_encode_bmp(const uint8_t* frame, int width, int height) {
  const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
  // BMP rows are padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and takes 12.
  const size_t stride = (w * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> file;
  file.reserve(54 + stride * h);
  file.push_back('B');
  file.push_back('M');
  put_u32_le(file, uint32_t(54 + stride * h));
  put_u32_le(file, 0);
  put_u32_le(file, 54);
  put_u32_le(file, 40);
  put_u32_le(file, uint32_t(w));
  put_u32_le(file, uint32_t(h));
  put_u16_le(file, 1);
  put_u16_le(file, 24);
  put_u32_le(file, 0);
  put_u32_le(file, uint32_t(stride * h));
  put_u32_le(file, 2835);
  put_u32_le(file, 2835);
  put_u32_le(file, 0);
  put_u32_le(file, 0);
  // A positive height in the header means the bottom row comes first. Testing before the decrement
  // lets the unsigned counter stop at 0.
  for (size_t row = h; row-- > 0;) {
    const uint8_t* src = frame + row * w * 3;
    for (size_t x = 0; x < w; ++x) {
      file.push_back(src[3 * x + 2]);
      file.push_back(src[3 * x + 1]);
      file.push_back(src[3 * x]);
    }
    file.insert(file.end(), stride - w * 3, 0);
  }
  return file;
}

bool diag_write_png(const std::string& path, const uint8_t* frame, int width, int height) {
  return common::safe_write_file(path, diag_encode_png(frame, width, height), nullptr);
}

bool diag_write_bmp(const std::string& path, const uint8_t* frame, int width, int height) {
  return common::safe_write_file(path, diag_encode_bmp(frame, width, height), nullptr);
}

}  // namespace velmora
