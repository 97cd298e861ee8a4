/*
 * Checks that a BIOS image loads from disk only when it is exactly 16,384 bytes long and its SHA-1
 * matches the expected text, and that reads cannot run past its end. Most tests write a patterned
 * file into a scratch folder, load it and compare the exact error text or the bytes read back. The
 * loaded flag ties the two halves together: a refused load leaves it false, and reads then return
 * 0. The last test needs the test ROM folder and uses a real image from it.
 */
#include "gba/bios_image_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/digest.h"
#include "common/file_io.h"
#include "common/identity.h"
#include "test_support.h"

namespace {

using gba::BiosImage;

// Byte i holds (i * 7 + 3) mod 256, so contents and digest are the same on every run and expected
// values can be worked out by hand: byte 1 is 10.
std::string write_bios(const test_support::ScratchDir& dir, const std::string& name, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + 3);
  const std::string path = dir.file(name);
  EXPECT_TRUE(common::safe_write_file(path, bytes, nullptr));
  return path;
}

std::string sha1_of_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  common::read_file(path, bytes, 1 << 20, nullptr);
  uint8_t d[20];
  common::sha1(bytes.data(), bytes.size(), d);
  return common::to_hex(d, 20);
}

TEST(BiosImage, LoadFailures) {
  test_support::ScratchDir dir("bios");
  auto image = std::make_unique<BiosImage>();
  std::string err;
  EXPECT_FALSE(gba::bios_image_load(image.get(), dir.file("missing.bin"), "", &err));
  EXPECT_EQ(err, "open failed: " + dir.file("missing.bin") + " (No such file or directory)");
  // A folder opens as a stream and measures LONG_MAX bytes; the load says what it is.
  std::filesystem::create_directory(dir.path / "folder.bin");
  EXPECT_FALSE(gba::bios_image_load(image.get(), dir.file("folder.bin"), "", &err));
  EXPECT_EQ(err, "open failed: " + dir.file("folder.bin") + " (is a directory)");

  // One byte over the required size, then no bytes at all: the size must match exactly, not just
  // reach a minimum.
  EXPECT_FALSE(gba::bios_image_load(image.get(), write_bios(dir, "big.bin", 16385), "", &err));
  EXPECT_EQ(err, "BIOS size mismatch: expected 16384 bytes, got 16385");
  EXPECT_FALSE(gba::bios_image_load(image.get(), write_bios(dir, "empty.bin", 0), "", &err));
  EXPECT_EQ(err, "BIOS size mismatch: expected 16384 bytes, got 0");
  EXPECT_FALSE(image->loaded);
}

TEST(BiosImage, DigestCheckIsExactText) {
  test_support::ScratchDir dir("bios");
  const std::string path = write_bios(dir, "bios.bin", 16384);
  const std::string digest = sha1_of_file(path);
  auto image = std::make_unique<BiosImage>();
  std::string err = "untouched";

  ASSERT_TRUE(gba::bios_image_load(image.get(), path, "", &err));
  // A successful load leaves the caller's error string alone, so a caller must go by the return
  // value and not by the text.
  EXPECT_EQ(err, "untouched");
  EXPECT_EQ(image->sha1, digest);
  EXPECT_EQ(gba::bios_image_read8(image.get(), 1), 10);

  ASSERT_TRUE(gba::bios_image_load(image.get(), path, digest, &err));

  std::string upper = digest;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // The image is still loaded from the call before, so this also shows that a failed check clears
  // the flag. The case relies on the digest containing at least one letter; with digits alone both
  // texts would be equal.
  EXPECT_FALSE(gba::bios_image_load(image.get(), path, upper, &err));
  EXPECT_EQ(err, "BIOS SHA-1 mismatch: got " + digest + " expected " + upper);
  // The data stays, but nothing is readable while the image is not verified.
  EXPECT_FALSE(image->loaded);
  EXPECT_EQ(image->sha1, digest);
  // The file starts with 3, 10, 17, 24, so a readable image would give 0x18110A03 here.
  EXPECT_EQ(gba::bios_image_read32(image.get(), 0), 0u);
}

TEST(BiosImage, ReadsStayInsideTheImage) {
  test_support::ScratchDir dir("bios");
  auto image = std::make_unique<BiosImage>();
  ASSERT_TRUE(gba::bios_image_load(image.get(), write_bios(dir, "b.bin", 16384), "", nullptr));
  // A read that starts inside but ends outside gives 0 as a whole: the second byte would be at
  // 0x4000. The last halfword that fits, at 0x3FFE, holds 0xF5 and 0xFC and so reads as non-zero.
  EXPECT_EQ(gba::bios_image_read16(image.get(), 0x3FFF), 0);
  EXPECT_EQ(gba::bios_image_read32(image.get(), 0x3FFD), 0u);
  EXPECT_NE(gba::bios_image_read16(image.get(), 0x3FFE), 0);
  EXPECT_NE(gba::bios_image_read32(image.get(), 0x3FFC), 0u);
}

TEST(BiosImage, FreeBiosLoadsAndIsNotTheRetailOne) {
  VELMORA_REQUIRE_TESTROMS(roms);
  auto image = std::make_unique<BiosImage>();
  std::string err;
  const std::string path = roms + "/free-bios/bios.bin";
  ASSERT_TRUE(gba::bios_image_load(image.get(), path, "", &err)) << err;
  EXPECT_EQ(image->sha1, "2e41f9d30ecdf1c4540edf89ac16f49bf327edb7");
  // The same file has just loaded, so its size is right and only the digest can cause this
  // refusal.
  EXPECT_FALSE(gba::bios_image_load(image.get(), path, common::kRetailBiosSha1, &err));
}

}  // namespace
