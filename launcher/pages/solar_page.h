// The light-sensor page (settings section "solar", for cartridges with a light sensor):
// the sensor follows the player's location ("Live") or holds a fixed level ("Fixed"); the
// location is a postal code and a country, and a slider sets the irradiance that reads as
// full sun. Values are stored only through the model's solar setters; the game shell keeps
// them in config.ini's "Solar" section.
#pragma once

#include "launcher/window/theme.h"

struct LauncherModel;

void page_solar_sensor(LauncherModel* model, const UiTheme* theme);

// The tooltips of the two source buttons. This build makes no network request in either
// mode, so neither promises a reading from the internet.
const char* solar_live_tooltip();
const char* solar_fixed_tooltip();
// The full-sun slider's value: the stored irradiance, 900 when none is stored.
int solar_full_sun_shown(int stored);
