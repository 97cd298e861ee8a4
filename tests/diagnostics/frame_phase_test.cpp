// The frame-phase profiler: spans from the six stamps, the ring that keeps the last 16,384
// frames, and the CSV it writes (or does not) at the end of a session.
#include "diagnostics/frame_phase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/text.h"
#include "test_support.h"

namespace {

using velmora::FramePhaseProfiler;

constexpr char kHeader[] = "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us";

TEST(FramePhase, SpansFromTheSixStamps) {
  FramePhaseProfiler p;
  velmora::frame_phase_init_path(p, "unused.csv");
  // The first record has no previous end: guest 0. Stamps in nanoseconds.
  velmora::frame_phase_record(p, 7, 1'000'000, 1'002'000, 1'005'500, 1'006'000, 1'010'999, 1'020'000);
  // The second: guest from the previous t5; a stamp that goes backwards gives 0, never a huge
  // number.
  velmora::frame_phase_record(p, 8, 1'050'000, 1'049'000, 1'049'000, 1'053'000, 1'052'000, 1'060'000);
  // A t0 before the previous end: guest 0.
  velmora::frame_phase_record(p, 9, 1'059'000, 1'061'000, 1'062'000, 1'063'000, 1'064'000, 1'065'000);
  const auto lines = common::split_lines(velmora::frame_phase_csv(p));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], kHeader);
  EXPECT_EQ(lines[1], "7,0,2,3,0,4,9,0");
  EXPECT_EQ(lines[2], "8,30,0,0,4,0,8,0");
  EXPECT_EQ(lines[3], "9,0,2,1,1,1,1,0");
}

TEST(FramePhase, RingKeepsTheLast16384Records) {
  FramePhaseProfiler p;
  velmora::frame_phase_init_path(p, "unused.csv");
  for (uint64_t i = 1; i <= 20000; ++i) {
    const int64_t t = int64_t(i) * 1'000'000;
    velmora::frame_phase_record(p, i, t, t, t, t, t, t);
  }
  EXPECT_EQ(p.count, 20000u);
  const auto lines = common::split_lines(velmora::frame_phase_csv(p));
  ASSERT_EQ(lines.size(), 1u + 16384u);
  EXPECT_EQ(lines[1].substr(0, lines[1].find(',')), "3617") << "the 3,617th record comes first";
  EXPECT_EQ(lines.back().substr(0, lines.back().find(',')), "20000");
}

TEST(FramePhase, OffRecordsNothingAndDumpsNothing) {
  test_support::ScratchDir dir("frame_phase");
  FramePhaseProfiler off;
  velmora::frame_phase_init_path(off, "");
  velmora::frame_phase_record(off, 1, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(off.count, 0u);
  EXPECT_TRUE(off.ring.empty()) << "no allocation while off";
  EXPECT_FALSE(velmora::frame_phase_dump(off));

  // On, but no frame presented: no file and no line.
  FramePhaseProfiler idle;
  velmora::frame_phase_init_path(idle, dir.file("idle.csv"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(velmora::frame_phase_dump(idle));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("idle.csv")));
}

TEST(FramePhase, DumpWritesTheCsvAndOneLine) {
  test_support::ScratchDir dir("frame_phase");
  FramePhaseProfiler p;
  const std::string path = dir.file("phase.csv");
  velmora::frame_phase_init_path(p, path);
  velmora::frame_phase_record(p, 3, 1000, 3000, 3000, 3000, 3000, 3000);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(velmora::frame_phase_dump(p));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[frame-phase] dumped 1 frames -> " + path + "\n");
  const auto bytes = test_support::read_binary(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(kHeader) + "\n3,0,2,0,0,0,0,0\n");

  // A path that cannot be written: one line, no file, nothing thrown.
  velmora::frame_phase_init_path(p, dir.file("missing/phase.csv"));
  velmora::frame_phase_record(p, 3, 1000, 3000, 3000, 3000, 3000, 3000);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(velmora::frame_phase_dump(p));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[frame-phase] could not write " + dir.file("missing/phase.csv") + "\n");
}

}  // namespace
