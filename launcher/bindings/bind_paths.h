// Where the binding stores find config.ini: the host's path, else beside the program. The
// lowest of the binding units, so every store can name the file without the others.
#pragma once

#include <string>

struct LauncherModel;

// config.ini as the stores use it.
std::string bind_config_path(const LauncherModel* model);
