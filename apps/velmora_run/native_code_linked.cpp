// velmora_run: the linked tables stay in use.
#include "native_code.h"

bool velmora_run_choose_native_code(const std::string&, const std::string&) { return true; }
