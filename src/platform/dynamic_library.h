// Dynamic libraries: opened with every symbol bound at once and kept out of the global
// symbol scope, looked up by name, closed. A path is always opened as a path, never searched
// for in the library folders.
#pragma once

#include <string>

namespace platform {

// The library's handle, or null with the loader's own message in error.
void* library_open(const std::string& path, std::string* error);
// The named symbol's address, or null.
void* library_symbol(void* library, const char* name);
void library_close(void* library);

}  // namespace platform
