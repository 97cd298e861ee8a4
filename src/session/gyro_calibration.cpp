/*
 * Works out the usable gyro calibration factor and reports it, multiplied by the user's
 * sensitivity, on standard error.
 */
#include "session/gyro_calibration.h"

#include <cmath>
#include <cstdio>

namespace velmora {

float gyro_calibration_effective(float calibration) {
  // Zero, negative, infinite and NaN factors all become the neutral 1.0.
  return std::isfinite(calibration) && calibration > 0.0f ? calibration : 1.0f;
}

std::string gyro_calibration_line(float user_sensitivity, float calibration) {
  const float effective = gyro_calibration_effective(calibration);
  char line[128];
  std::snprintf(line, sizeof line, "gyro_sensitivity: user=%.2fx calibration=%.2f effective=%.2fx",
                double(user_sensitivity), double(effective), double(user_sensitivity * effective));
  return line;
}

void session_report_gyro_calibration(const GameConfig& cfg, const RunOptions& options) {
  // The exact comparison also silences invalid factors, since they were replaced by exactly 1.0.
  if (!options.gyro_offered || gyro_calibration_effective(options.gyro_calibration) == 1.0f) return;
  std::fprintf(stderr, "%s\n", gyro_calibration_line(cfg.gyro_sensitivity, options.gyro_calibration).c_str());
}

}  // namespace velmora
