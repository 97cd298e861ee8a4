// A small guest program written by hand in the form of generated code, with its two
// dispatch tables, for the runtime's tests. Each function notes its entry (and the resume
// address it saw) so tests can tell which row the dispatcher took.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gba/bus.h"
#include "gba/ppu.h"

namespace fixture {

struct Entry {
  uint32_t fn;      // guest entry address of the host function entered
  uint32_t resume;  // the resume address it took (0 for a normal entry)
};
extern std::vector<Entry> g_entries;

// BIOS-region functions.
constexpr uint32_t kSwiHandler = 0x140;        // MOV R0,#0x5A; MOVS PC,LR
constexpr uint32_t kIrqBiosHandler = 0x128;    // push, call the game's handler, pop, SUBS PC,LR,#4
constexpr uint32_t kIrqBiosReturn = 0x138;     // resume point reached by the game handler's BX LR
constexpr uint32_t kDualState = 0x200;         // plain ARM and plain Thumb rows
constexpr uint32_t kOverlapOuter = 0x2F0;      // extent 0x2F0..0x304 (resume rows 0x2F4..0x304)
constexpr uint32_t kOverlapInner = 0x300;      // plain ARM row at a resume point of the outer

// Game-table functions.
constexpr uint32_t kGameIrqHandler = 0x03000100;  // ARM: ack IE&IF, count, BX LR
constexpr uint32_t kIrqCounter = 0x03000000;       // IWRAM word the handler increments
constexpr uint32_t kMainLoop = 0x08000000;         // Thumb: ADD R0,#1; B loop
constexpr uint32_t kHaltThenLoop = 0x08000100;     // Thumb: STRB to HALTCNT
constexpr uint32_t kAfterHalt = 0x08000102;        // Thumb: ADD R5,#1; B main loop
constexpr uint32_t kArmPlain = 0x08000200;         // ARM: notes entry, returns
constexpr uint32_t kThumbSwi = 0x08000300;         // Thumb: SWI 6
constexpr uint32_t kAfterSwi = 0x08000302;         // Thumb: notes entry, returns
constexpr uint32_t kCaller = 0x08000400;           // Thumb: BL kCallee; MOV R8,#0x77; B self
constexpr uint32_t kCallerReturn = 0x08000404;
constexpr uint32_t kCallerSpin = 0x08000406;
constexpr uint32_t kCallee = 0x08000500;           // Thumb: ADD R7,#1; BX LR

// What the game's interrupt handler saw.
struct HandlerView {
  uint32_t calls;
  uint32_t mode;      // CPSR mode inside the handler
  uint32_t irq_bits;  // IE & IF it acknowledged
  uint32_t call_floor;
};
extern HandlerView g_handler;

void reset();

// A console with the picture unit wired to the I/O block, attached to the runtime, and the
// game handler's address stored where the BIOS handler reads it.
struct Console {
  std::unique_ptr<gba::GbaBus> bus;
  std::unique_ptr<gba::GbaPpu> ppu;
};
Console make_console();

}  // namespace fixture
