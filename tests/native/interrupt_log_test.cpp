// Interrupts natively and in forced interpretation, entry by entry: the interrupt log (cycle
// stamp, source, return address, CPSR, woken from halt) of a native run must equal the forced
// run's, so an interrupt is taken at the same instruction and the same guest cycle whichever
// way the code runs. Both runs are processes (velmora_run_native, velmora_run with
// VELMORA_FORCE_INTERP=1) that write the log as CSV at exit (VELMORA_IRQ_LOG) and end at the
// program's end loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "native_fixture.h"
#include "session/session_process.h"

namespace {

using native_test::guest;

constexpr uint32_t kIdle = 0x080000C0;  // the end loop of every guest program (guest.inc)

struct Logged {
  session_test::RunResult result;
  std::string log;
};

Logged run(bool native, const std::string& program) {
  test_support::ScratchDir dir("irq_log");
  auto args = session_test::headless_args(guest(program + ".gba"), guest("test_bios.bin"), 600);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", kIdle);
  args.insert(args.end(), {"--break", text});
  session_test::Env env = {{"VELMORA_IRQ_LOG", dir.file("irq.csv")}};
  if (!native) env.push_back({"VELMORA_FORCE_INTERP", "1"});
  Logged r;
  r.result = session_test::run_velmora(dir.path.string(), args, env,
                                       native ? native_test::native_driver() : session_test::velmora_run_path());
  r.log = session_test::slurp(dir.file("irq.csv"));
  return r;
}

// The first line that differs, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t line = 0, i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    if (a[i++] == '\n') ++line;
  const size_t start_a = a.rfind('\n', i == 0 ? 0 : i - 1), start_b = b.rfind('\n', i == 0 ? 0 : i - 1);
  auto take = [](const std::string& s, size_t from) {
    from = from == std::string::npos ? 0 : from + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  return "line " + std::to_string(line + 1) + ": native \"" + take(a, start_a) + "\", forced \"" + take(b, start_b) + "\"";
}

// The log's header and its first `entries` entries (all of them for npos).
std::string head(const std::string& log, size_t entries) {
  size_t end = 0;
  for (size_t line = 0; line <= entries && end != std::string::npos; ++line) {
    end = log.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return end == std::string::npos ? log : log.substr(0, end);
}

TEST(InterruptLog, NativeRunsTakeEveryInterruptAtTheForcedRunsCycleAndInstruction) {
  // Timer overflows and VBlank, HBlank and VCOUNT requests at measured cycles, and interrupts
  // nested inside handlers. Natively the nesting stops at the host depth limit of 64 levels
  // (the recorded deviation of the conformance test's nested_irq row), so there the logs agree
  // up to the 64th nested entry and the 65th request waits natively.
  const struct {
    const char* program;
    size_t entries;
  } kCases[] = {{"irq_timing", std::string::npos}, {"timer_counter", std::string::npos}, {"nested_irq", 64}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    const Logged native = run(true, c.program);
    const Logged forced = run(false, c.program);
    ASSERT_EQ(native.result.exit_code, 0) << native.result.err;
    ASSERT_EQ(forced.result.exit_code, 0) << forced.result.err;
    ASSERT_EQ(native.result.reg(15), kIdle);
    ASSERT_EQ(forced.result.reg(15), kIdle);
    // A log with entries beyond its header: the program took interrupts.
    ASSERT_GT(std::count(forced.log.begin(), forced.log.end(), '\n'), 1) << forced.log;
    const std::string n = head(native.log, c.entries), f = head(forced.log, c.entries);
    if (c.entries != std::string::npos) {
      ASSERT_EQ(size_t(std::count(f.begin(), f.end(), '\n')), c.entries + 1) << "the forced run logged fewer entries";
    }
    EXPECT_TRUE(n == f) << first_difference(n, f);
  }
}

}  // namespace
