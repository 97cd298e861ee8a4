// The name a gamepad shows before it has one of its own (see pad_names.h).
#include "launcher/bindings/pad_names.h"

#include <cstring>

std::string bind_pad_fallback_name(const char* guid) {
  const size_t length = guid ? std::strlen(guid) : 0;
  if (length == 0) return "Controller";
  if (length < 8) return std::string("Controller ") + guid;
  return std::string("Controller \xE2\x80\xA6") + (guid + length - 8);
}
