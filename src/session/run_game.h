// The play session: configuration, BIOS and ROM checks, the console, the main loop and
// shutdown. Returns the process exit code.
#pragma once

#include "session/run_options.h"

namespace velmora {

int run_game(int argc, char** argv, const RunOptions& options);

}  // namespace velmora
