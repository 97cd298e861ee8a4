/*
 * Checks the PNG and BMP encoders at byte level, then through an independent decoder. A generated
 * RGB frame goes into the in-memory encoders, where sizes, block headers and row order are
 * compared with hand-computed values. The same pattern then goes through the file writers and back
 * through stb_image, which must return identical pixels. The last test covers a path whose folder
 * does not exist.
 */
#include "diagnostics/frame_dump.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>
#include <filesystem>

#include "common/file_io.h"
#include "test_support.h"

namespace {

using namespace velmora;

// Channels within a pixel differ by 13 and neighbouring pixels by 46, modulo 256, so swapped
// channels or shifted pixels show up. Pixel 0 is 0, 13, 26 and pixel 1 is 46, 59, 72.
std::vector<uint8_t> pattern_frame(int w, int h) {
  std::vector<uint8_t> f(size_t(w) * h * 3);
  for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i * 13 + (i / 3) * 7);
  return f;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(FrameDump, PngOfAConsoleFrameHasTwoStoredBlocks) {
  const std::vector<uint8_t> frame = pattern_frame(240, 160);
  const std::vector<uint8_t> png = diag_encode_png(frame.data(), 240, 160);
  // Raw data is 160 rows of 1 filter byte plus 720 colour bytes, 115,360 in all. Two 5-byte block
  // headers, the 2-byte zlib header and the 4-byte checksum make 115,376. The IDAT framing (12),
  // signature (8), IHDR (25) and IEND (12) bring it to 115,433.
  EXPECT_EQ(png.size(), 115433u);
  // IDAT starts after the signature (8) and IHDR (25): length, "IDAT", zlib header.
  const size_t idat = 8 + 25;
  EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  const size_t z = idat + 8;
  EXPECT_EQ(png[z], 0x78);
  EXPECT_EQ(png[z + 1], 0x01);
  // A stored block opens with its final flag, then the length and its complement, both
  // little-endian. Here the flag is 0 because 49,825 bytes remain for a second block.
  const uint8_t first_block[5] = {0x00, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(&png[z + 2], first_block, 5));
  const size_t second = z + 2 + 5 + 65535;
  EXPECT_EQ(png[second], 0x01);
  EXPECT_EQ(png[second + 1] | png[second + 2] << 8, 49825);
}

TEST(FrameDump, PngStoredBlockEdges) {
  // Width 0 makes every row one filter byte, so 65,535 rows are exactly one full block.
  std::vector<uint8_t> none;
  const std::vector<uint8_t> exact = diag_encode_png(none.data(), 0, 65535);
  const size_t z = 8 + 25 + 8;
  EXPECT_EQ(be32(exact, 8 + 25), 2u + 5 + 65535 + 4);
  // Data that ends exactly on the block limit must set the final flag on that block, with no empty
  // block after it.
  EXPECT_EQ(exact[z + 2], 0x01) << "one final block";

  const std::vector<uint8_t> empty = diag_encode_png(none.data(), 0, 0);
  // With no rows the stream still needs one final block, of length 0. The last four bytes are the
  // Adler-32 of no data, which is 1.
  const uint8_t want[] = {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
  ASSERT_EQ(be32(empty, 8 + 25), sizeof want);
  EXPECT_EQ(0, std::memcmp(&empty[z], want, sizeof want));
}

TEST(FrameDump, BmpLayout) {
  const std::vector<uint8_t> frame = pattern_frame(241, 2);
  const std::vector<uint8_t> bmp = diag_encode_bmp(frame.data(), 241, 2);
  // A row of 241 pixels takes 723 bytes and is padded to 724, a multiple of four. The 240-pixel
  // frame further down needs no padding: 54 + 720 * 160 = 115,254.
  EXPECT_EQ(bmp.size(), 54u + 724 * 2);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // First stored row is the frame's bottom row, as blue, green, red, then one zero byte.
  const uint8_t* bottom = frame.data() + 241 * 3;
  EXPECT_EQ(bmp[54], bottom[2]);
  EXPECT_EQ(bmp[55], bottom[1]);
  EXPECT_EQ(bmp[56], bottom[0]);
  EXPECT_EQ(bmp[54 + 723], 0);
  const std::vector<uint8_t> console = pattern_frame(240, 160);
  EXPECT_EQ(diag_encode_bmp(console.data(), 240, 160).size(), 115254u);
}

TEST(FrameDump, StandardDecoderReadsBothBackPixelForPixel) {
  test_support::ScratchDir dir("dump");
  // The sizes cover two PNG blocks, padded BMP rows and three PNG blocks: 200 rows of 901 bytes
  // are 180,200, more than twice 65,535.
  for (auto [w, h] : {std::pair{240, 160}, std::pair{241, 3}, std::pair{300, 200}}) {
    const std::vector<uint8_t> frame = pattern_frame(w, h);
    for (const char* ext : {"png", "bmp"}) {
      const std::string path = dir.file(std::string("f.") + ext);
      ASSERT_TRUE(std::string(ext) == "png" ? diag_write_png(path, frame.data(), w, h)
                                           : diag_write_bmp(path, frame.data(), w, h));
      int rw = 0, rh = 0, n = 0;
      // Asking for 3 channels gives top-down RGB for both formats, so one comparison serves both.
      // The buffer belongs to the caller until stbi_image_free.
      uint8_t* pixels = stbi_load(path.c_str(), &rw, &rh, &n, 3);
      ASSERT_NE(pixels, nullptr) << ext << " " << stbi_failure_reason();
      EXPECT_EQ(rw, w);
      EXPECT_EQ(rh, h);
      EXPECT_EQ(0, std::memcmp(pixels, frame.data(), frame.size())) << ext << " " << w;
      stbi_image_free(pixels);
    }
  }
}

TEST(FrameDump, UnwritablePathFailsAndLeavesNothing) {
  test_support::ScratchDir dir("dump");
  const std::vector<uint8_t> frame = pattern_frame(4, 4);
  EXPECT_FALSE(diag_write_png(dir.file("missing/f.png"), frame.data(), 4, 4));
  EXPECT_FALSE(diag_write_bmp(dir.file("missing/f.bmp"), frame.data(), 4, 4));
  size_t entries = 0;
  // The recursive walk would also find a created "missing" folder or a leftover temporary file.
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path)) (void)e, ++entries;
  EXPECT_EQ(entries, 0u);
}

}  // namespace
