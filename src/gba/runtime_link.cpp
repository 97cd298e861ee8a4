#include "gba/runtime_link.h"

#include "common/env.h"

namespace gba {

RuntimeLink g_runtime_link;

bool g_phase_prof_enabled = common::env_on("VELMORA_PHASE_PROF");

uint32_t runtime_link_current_pc() {
  return g_runtime_link.current_pc ? g_runtime_link.current_pc() : 0;
}

uint64_t runtime_link_cycles() {
  return g_runtime_link.guest_cycles ? g_runtime_link.guest_cycles() : 0;
}

}  // namespace gba
