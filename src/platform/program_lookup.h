// Finding a helper program (the desktop's dialog tool, its opener) the way a shell would,
// but only through absolute PATH entries: a relative entry would make the answer depend on
// the current folder. Never runs anything.
#pragma once

#include <string>

namespace platform {

// The absolute path of an executable regular file `name` in PATH, or "" when there is none.
std::string find_program(const char* name);

}  // namespace platform
