/*
 * Inert bodies for the shadow mixer's interface: the search finds no driver, arming leaves the
 * sound unit untouched, and a mix step gives silence.
 */
#include "gba/mp2k.h"

namespace gba {

std::vector<DriverCandidate> mp2k_locate_driver(const uint8_t*, size_t) { return {}; }
void mp2k_shadow_arm(GbaApu&, const std::vector<DriverCandidate>&, const uint8_t*, size_t,
                     const uint8_t*, size_t, const uint8_t*, size_t, bool) {}
void mp2k_set_candidates(Mp2kShadowMixer&, const std::vector<DriverCandidate>&) {}
void mp2k_read_driver_state(Mp2kShadowMixer&, const Mp2kMemoryView&, uint64_t, uint32_t) {}
void mp2k_mix(Mp2kShadowMixer&, const Mp2kMemoryView&, int8_t, int8_t, float* l, float* r,
              std::string* reason) {
  *l = 0;
  *r = 0;
  // A null reason is accepted; a given string is emptied, so no text from an earlier step lingers.
  if (reason) reason->clear();
}
float mp2k_fetch_sample(Mp2kShadowMixer&, Mp2kVoice&, const Mp2kMemoryView&, uint32_t) {
  return 0;
}
const uint8_t* mp2k_guest_ptr(const Mp2kMemoryView&, uint32_t, uint32_t) { return nullptr; }
bool mp2k_window_stats(Mp2kJudge&, float, float, float, float, float*, float*) { return false; }
int mp2k_judge_window(Mp2kJudge&, float, float, float, float) { return 0; }
// Still a valid JSON object, only without members.
std::string mp2k_status_json(const Mp2kMemoryView&) { return "{}"; }

}  // namespace gba
