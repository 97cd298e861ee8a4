/*
 * Keeps the interrupt line as one state with two timestamps. irq_line_observe records the
 * controller's changes and irq_line_seen answers from that record alone, so a change must be
 * observed before a query can reflect it.
 */
#include "runtime/irq_line.h"

namespace velmora {

namespace {

enum class LineState : uint8_t { kLow, kHigh, kFalling };

struct IrqLine {
  LineState state = LineState::kLow;
  uint64_t raised_at = 0;   // when the controller raised it (kHigh, kFalling)
  uint64_t lowered_at = 0;  // when IME lowered it under a request (kFalling)
};

IrqLine g_line;

}  // namespace

void irq_line_observe(const gba::GbaIo& io, uint64_t now) {
  IrqLine& l = g_line;
  if (l.raised_at > now || l.lowered_at > now) l = IrqLine{};  // the clock was set back
  if ((gba::io_reg16(io, gba::kIoIe) & gba::io_reg16(io, gba::kIoIf)) == 0) {
    l.state = LineState::kLow;
    return;
  }
  const bool falling_done = l.state == LineState::kFalling && now - l.lowered_at >= kIrqLineDelay;
  if (io.regs[gba::kIoIme] & 1u) {
    // IME set again before the fall completes keeps the old raised_at, so recognition does not
    // start its delay over.
    if (l.state == LineState::kLow || falling_done) l.raised_at = now;
    l.state = LineState::kHigh;
    return;
  }
  if (l.state == LineState::kHigh) {
    l.state = LineState::kFalling;
    l.lowered_at = now;
  } else if (falling_done) {
    l.state = LineState::kLow;
  }
}

bool irq_line_seen(uint64_t now) {
  const IrqLine& l = g_line;
  // Raised at 100 and lowered through IME at 110, the line reads high from 103 through 112.
  if (l.state == LineState::kLow || now < l.raised_at + kIrqLineDelay) return false;
  return l.state == LineState::kHigh || now < l.lowered_at + kIrqLineDelay;
}

void irq_line_restart() { g_line = IrqLine{}; }

}  // namespace velmora
