// The interrupt line as the CPU sees it: IME AND (IE AND IF), kIrqLineDelay cycles late; a
// request that goes away lowers it at once, IME cleared under a request only after the delay.
#include "runtime/irq_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "gba/io.h"

using namespace velmora;

namespace {

// Every entry gives all three registers, so nothing carries over from the entry before it.
struct Change {
  uint64_t at;
  uint16_t ie, if_, ime;
};

struct LineCase {
  const char* name;
  std::vector<Change> changes;  // observed in order, each at its time
  uint64_t probe;               // the instruction boundary asked
  bool seen;
};

constexpr uint16_t kTimer = gba::kIrqTimer0;
constexpr uint64_t D = kIrqLineDelay;

// Probes at D - 1 and D pin the edge: a request raised at 10 is unseen at 10 + D - 1 and seen at
// 10 + D. With IME cleared at 11 the line rises at 10 + D and falls at 11 + D, so the probe at 11
// + D - 1 hits the one cycle in which it is up. For the set at 40 to start anew, the clear at 11
// must have reached the CPU by then, so 11 + D may not pass 40.
const LineCase kCases[] = {
    {"nothing requested", {{0, kTimer, 0, 1}}, 100, false},
    {"a request with IME set, before the delay", {{10, kTimer, kTimer, 1}}, 10 + D - 1, false},
    {"a request with IME set, at the delay", {{10, kTimer, kTimer, 1}}, 10 + D, true},
    {"a request with IME clear", {{10, kTimer, kTimer, 0}}, 1000, false},
    {"IME set later counts from its write", {{10, kTimer, kTimer, 0}, {50, kTimer, kTimer, 1}}, 50 + D - 1, false},
    {"IME set later, at the delay", {{10, kTimer, kTimer, 0}, {50, kTimer, kTimer, 1}}, 50 + D, true},
    {"IE set later counts from its write", {{10, 0, kTimer, 1}, {50, kTimer, kTimer, 1}}, 50 + D - 1, false},
    {"IME cleared under a request reaches the CPU late",
     {{10, kTimer, kTimer, 1}, {11, kTimer, kTimer, 0}},
     11 + D - 1,
     true},
    {"IME cleared under a request, after the delay",
     {{10, kTimer, kTimer, 1}, {11, kTimer, kTimer, 0}, {11 + D, kTimer, kTimer, 0}},
     11 + D,
     false},
    {"IME cleared long before the boundary", {{10, kTimer, kTimer, 1}, {11, kTimer, kTimer, 0}}, 500, false},
    {"IME cleared and set again within the delay keeps the request's time",
     {{10, kTimer, kTimer, 1}, {11, kTimer, kTimer, 0}, {12, kTimer, kTimer, 1}},
     10 + D,
     true},
    {"IME cleared and set again after the delay starts anew",
     {{10, kTimer, kTimer, 1}, {11, kTimer, kTimer, 0}, {40, kTimer, kTimer, 1}},
     40 + D - 1,
     false},
    {"an acknowledged request lowers the line at once",
     {{10, kTimer, kTimer, 1}, {20, kTimer, 0, 1}},
     21,
     false},
    {"a second request after an acknowledge counts from itself",
     {{10, kTimer, kTimer, 1}, {20, kTimer, 0, 1}, {30, kTimer, kTimer, 1}},
     30 + D - 1,
     false},
    {"the clock set back forgets the line", {{1000, kTimer, kTimer, 1}, {5, kTimer, kTimer, 1}}, 5 + D - 1, false},
    {"the clock set back, at the delay", {{1000, kTimer, kTimer, 1}, {5, kTimer, kTimer, 1}}, 5 + D, true},
};

// Sets all three registers before the single observe, so the line is judged on the finished state
// and not on a mix of old and new values.
void apply(gba::GbaIo& io, const Change& c) {
  gba::io_set_reg16(io, gba::kIoIe, c.ie);
  gba::io_set_reg16(io, gba::kIoIf, c.if_);
  gba::io_set_reg16(io, gba::kIoIme, c.ime);
  irq_line_observe(io, c.at);
}

TEST(IrqLine, SeenAsTheCpuSeesIt) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The line's state lives outside GbaIo, as irq_line_seen takes only a time; a fresh io alone
    // would let the last case's request leak into this one.
    irq_line_restart();
    gba::GbaIo io;
    for (const Change& change : c.changes) apply(io, change);
    EXPECT_EQ(irq_line_seen(c.probe), c.seen);
  }
  irq_line_restart();
}

// A state load restarts the line: a request the state holds reaches the CPU a delay later.
TEST(IrqLine, RestartCountsTheDelayFromTheNextLook) {
  irq_line_restart();
  gba::GbaIo io;
  apply(io, {100, kTimer, kTimer, 1});
  ASSERT_TRUE(irq_line_seen(100 + D));
  irq_line_restart();
  // The registers still hold the request, yet nothing is seen until the next observe, whose time,
  // 200, becomes the new start.
  EXPECT_FALSE(irq_line_seen(100 + D));
  irq_line_observe(io, 200);
  EXPECT_FALSE(irq_line_seen(200 + D - 1));
  EXPECT_TRUE(irq_line_seen(200 + D));
  irq_line_restart();
}

}  // namespace
