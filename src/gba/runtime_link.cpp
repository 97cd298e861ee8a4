#include "gba/runtime_link.h"

#include "common/env.h"

namespace gba {

RuntimeLink g_runtime_link;

// Constant-initialised: it holds false until phase_prof_read_env runs, whichever file's
// static initialisers come first.
bool g_phase_prof_enabled = false;

bool phase_prof_read_env() {
  static const bool on = common::env_on("VELMORA_PHASE_PROF");
  g_phase_prof_enabled = on;
  return on;
}

namespace {
// Read before main even when nothing else asks (the scheduler only reads the flag).
const bool g_phase_prof_read = phase_prof_read_env();
}  // namespace

uint32_t runtime_link_current_pc() {
  return g_runtime_link.current_pc ? g_runtime_link.current_pc() : 0;
}

uint64_t runtime_link_cycles() {
  return g_runtime_link.guest_cycles ? g_runtime_link.guest_cycles() : 0;
}

}  // namespace gba
