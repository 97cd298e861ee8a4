// Storage of the launcher's gamepad list (see gamepad_list.h).
#include "launcher/gamepad_list.h"

LauncherGamepadInfo g_launcher_gamepads[kLauncherGamepadCapacity] = {};
int32_t g_launcher_gamepad_count = 0;
