// JSON reports of the touch service for the debug commands and the session diagnostics:
// status, the event and gesture rings, the key-synthesis samples, and the whole state
// object. Each report takes the model's lock by itself while it reads. Numbers are written
// in the C locale.
#pragma once

#include <cstdint>
#include <string>

#include "touch/touch_model.h"

namespace velmora {

std::string touch_status_json(TouchModel& m);
// Entries with seq above `since`, oldest first, at most `limit` (0: 512).
std::string touch_events_json(TouchModel& m, uint64_t since, uint64_t limit);
std::string touch_gestures_json(TouchModel& m, uint64_t since, uint64_t limit);
// Samples whose frame is at least since_frame, oldest first, at most `limit` (0: 1024).
std::string touch_key_synth_json(TouchModel& m, uint64_t since_frame, uint64_t limit);
// {"status":..,"events":..,"gestures":..,"key_synth":..}: the whole rings.
std::string touch_state_json(TouchModel& m);

const char* touch_phase_name(uint8_t phase);
const char* touch_source_name(uint8_t source);
const char* touch_gesture_name(uint8_t kind);
const char* touch_swipe_name(uint8_t swipe);

}  // namespace velmora
