// Process-wide MMIO write capture and the unhandled-access reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gba/io.h"
#include "support/scoped_env.h"

namespace gba {
namespace {

// Checks that register writes land in one capture ring shared by the process, and that accesses
// outside the block are reported on stderr only up to a limit. This state outlives a GbaIo object,
// so it is reset before and after each test. Tests that change a setting reset again before their
// accesses, so that the new value applies. Entries come back through mmio_capture_window, which
// also gives the index its run starts at.
class IoCapture : public ::testing::Test {
 protected:
  test_support::ScopedUnset clean_{"VELMORA_MMIO_DUMP", "VELMORA_VERBOSE_IO_WARNINGS"};
  test_support::ScopedEnv capture_{"VELMORA_MMIO_CAP", "1"};
  void SetUp() override { io_reset_process_state_for_tests(); }
  void TearDown() override { io_reset_process_state_for_tests(); }
};

TEST_F(IoCapture, WordWriteIsOneEntry) {
  auto io = std::make_unique<GbaIo>();
  io_write32(*io, kIoIe, 0x00010001);
  ASSERT_EQ(mmio_capture_count(), 1u);
  MmioCaptureEntry entry{};
  // Starts at a wrong value, so the check for 0 shows that the call really wrote it.
  uint64_t first = 99;
  ASSERT_EQ(mmio_capture_window(0, 8, &entry, &first), 1u);
  EXPECT_EQ(first, 0u);
  // The entry holds the full bus address, 0x04000000 plus the offset, and the width in bytes.
  EXPECT_EQ(entry.address, 0x04000200u);
  EXPECT_EQ(entry.value, 0x00010001u);
  EXPECT_EQ(entry.width, 4u);
  io_write8(*io, 0x410, 0x33);  // captured though outside the block
  EXPECT_EQ(mmio_capture_count(), 2u);
  io_write16(*io, 0x500, 1);  // outside and not 0x410: not captured
  EXPECT_EQ(mmio_capture_count(), 2u);
}

TEST_F(IoCapture, RingKeepsTheNewestEntries) {
  auto io = std::make_unique<GbaIo>();
  // One write more than the ring holds, so exactly one entry, index 0, is overwritten.
  const uint64_t total = kMmioCaptureSlots + 1;
  for (uint64_t i = 0; i < total; ++i) io_write16(*io, 0x050, uint16_t(i));
  EXPECT_EQ(mmio_capture_count(), total);
  EXPECT_EQ(mmio_capture_dropped(), 1u);
  std::vector<MmioCaptureEntry> out(4);
  uint64_t first = 0;
  ASSERT_EQ(mmio_capture_window(0, out.size(), out.data(), &first), 4u);
  // Index 0 is gone, so the window moves up to the oldest entry still held. Each write stored its
  // own index, so the four values run from 1 to 4.
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(out[0].value, 1u);
  EXPECT_EQ(out[3].value, 4u);
  EXPECT_EQ(mmio_capture_window(total, 4, out.data(), &first), 0u);
  EXPECT_EQ(mmio_capture_window(0, 0, out.data(), &first), 0u);
}

TEST_F(IoCapture, OffMeansNothingRecorded) {
  capture_.set(std::nullopt);
  test_support::ScopedEnv dump("VELMORA_MMIO_DUMP", "");  // set but empty does not count
  io_reset_process_state_for_tests();
  auto io = std::make_unique<GbaIo>();
  io_write16(*io, 0x050, 1);
  EXPECT_FALSE(mmio_capture_enabled());
  EXPECT_EQ(mmio_capture_count(), 0u);
  MmioCaptureEntry entry{};
  uint64_t first = 0;
  EXPECT_EQ(mmio_capture_window(5, 1, &entry, &first), 0u);
  // With nothing to return, the requested start comes back unchanged.
  EXPECT_EQ(first, 5u);
}

TEST_F(IoCapture, UnhandledReportsStopAfterSixtyFourKeys) {
  test_support::ScopedEnv verbose("VELMORA_VERBOSE_IO_WARNINGS", "yes");
  io_reset_process_state_for_tests();
  auto io = std::make_unique<GbaIo>();
  ::testing::internal::CaptureStderr();
  // Steps of two give 70 different addresses, six more than the report limit.
  for (uint32_t i = 0; i < 70; ++i) io_read16(*io, 0x400 + 2 * i);
  io_read16(*io, 0x400);  // a repeated key is never reported twice
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The counter is not limited and includes the repeat: 70 + 1 = 71.
  EXPECT_EQ(io->io_unhandled.load(), 71u);
  size_t lines = 0;
  for (size_t p = err.find("[gba:io] unhandled R2 @ "); p != std::string::npos;
       p = err.find("[gba:io] unhandled R2 @ ", p + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 64u);
  EXPECT_NE(err.find("[gba:io] unhandled R2 @ 0x04000400 = 0x0 pc=0x00000000 cycles=0\n"),
            std::string::npos);
  // Reaching the limit is announced, so a reader of the log knows that reports are being held
  // back.
  EXPECT_NE(err.find("further unhandled-I/O warnings suppressed"), std::string::npos);
}

}  // namespace
}  // namespace gba
