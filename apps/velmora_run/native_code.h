// Which generated guest code a build of the driver runs. velmora_run runs the program's own
// (linked) tables; the test build velmora_run_native links the sets generated from the test
// programs and installs the ones translated from the very ROM and BIOS files it is given.
#pragma once

#include <string>

// Called once before the session with the --rom and --bios paths (empty when not given).
// False, with a message printed, when the run must not start.
bool velmora_run_choose_native_code(const std::string& rom_path, const std::string& bios_path);
