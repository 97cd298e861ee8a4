/*
 * Holds the process-wide widescreen settings and restores their defaults.
 */
#include "gba/widescreen.h"

namespace gba {

WidescreenSettings g_widescreen;

void widescreen_reset() { g_widescreen = WidescreenSettings{}; }

}  // namespace gba
