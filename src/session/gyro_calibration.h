// The game's gyro calibration: a factor on the player's gyro sensitivity that the launch
// options carry. Start-up reports it once; the host actions scale every rotation reading by it.
#pragma once

#include <string>

#include "session/config/game_config.h"
#include "session/run_options.h"

namespace velmora {

// The factor in force: the launch options' value, or 1 when it is not finite or not above 0.
float gyro_calibration_effective(float calibration);

// "gyro_sensitivity: user=%.2fx calibration=%.2f effective=%.2fx" (no line end): the player's
// sensitivity, the factor in force and their product.
std::string gyro_calibration_line(float user_sensitivity, float calibration);

// Prints that line on standard error when the game offers the gyro and its factor is not 1.
void session_report_gyro_calibration(const GameConfig& cfg, const RunOptions& options);

}  // namespace velmora
