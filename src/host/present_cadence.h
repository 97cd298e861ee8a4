// Present-cadence statistics: one sample per present in a preallocated ring, a periodic
// report on standard error and a CSV dump at teardown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora {

struct CadenceSample {
  uint64_t start = 0;        // counter value just before the present call
  uint64_t dwm_refresh = 0;  // compositor refresh counter; 0 when unknown
  uint32_t block_us = 0;     // time spent inside the present call
  uint32_t gap_us = 0;       // from the previous present's start; 0 for the first
  uint8_t fullscreen = 0;
};

// Desktop-composition timing exists only on Windows; the hook stays null elsewhere.
using CadenceCompositorFn = bool (*)(uint64_t* refresh_counter, double* refresh_hz);

struct PresentCadence {
  static constexpr uint64_t kRingSize = 16384;
  static constexpr uint64_t kReportEvery = 360;
  std::vector<CadenceSample> ring;
  uint64_t presents = 0;
  uint64_t counter_hz = 0;
  uint64_t last_start = 0;
  bool enabled = false;
  std::string csv_path;
  CadenceCompositorFn dwm_timing = nullptr;
};

void present_cadence_enable(PresentCadence& cadence, uint64_t counter_hz, const std::string& csv_path);
// Records one present that started at t0 and returned at t1; prints the report every 360.
void present_cadence_record(PresentCadence& cadence, uint64_t t0, uint64_t t1, bool fullscreen,
                            FILE* report_out = stderr);
void present_cadence_report(const PresentCadence& cadence, FILE* out = stderr);
void present_cadence_dump_csv(const PresentCadence& cadence);
uint64_t present_cadence_dwm(const PresentCadence& cadence, double* refresh_hz);

}  // namespace velmora
