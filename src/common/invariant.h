// Invariants the code relies on, asserted where a violation would corrupt state silently
// (a ring's indexes, the scheduler's next event, a stack's depth, a reader's bounds).
// They are checked in the sanitizer build, which CI runs (VELMORA_CHECK_INVARIANTS), and
// compile to nothing elsewhere, so no release hot path pays for them. A broken invariant
// prints what failed and where, and aborts.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace common {

[[noreturn]] inline void invariant_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", what, file, line);
  std::abort();
}

}  // namespace common

#if defined(VELMORA_CHECK_INVARIANTS) && VELMORA_CHECK_INVARIANTS
#define VELMORA_INVARIANT(cond) \
  ((cond) ? static_cast<void>(0) : ::common::invariant_failed(#cond, __FILE__, __LINE__))
#else
#define VELMORA_INVARIANT(cond) static_cast<void>(0)
#endif
