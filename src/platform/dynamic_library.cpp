#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

void* library_open(const std::string& path, std::string* error) {
  // A name without a slash would make the loader search its library folders.
  const std::string as_path = path.find('/') == std::string::npos ? "./" + path : path;
  void* library = ::dlopen(as_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library && error) {
    const char* why = ::dlerror();
    *error = why ? why : "unknown loader error";
  }
  return library;
}

void* library_symbol(void* library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

void library_close(void* library) {
  if (library) ::dlclose(library);
}

}  // namespace platform
