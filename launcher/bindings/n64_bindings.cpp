// The N64 input.cfg store (see n64_bindings.h).
#include "launcher/bindings/n64_bindings.h"
#include "launcher/bindings/ini_write.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/text.h"

// Keeps two bindings per input for a keyboard and a controller, and stores the whole table as one
// text file. Getters and setters load the table on first use; a change then rewrites every line
// for both devices. Reading starts from the defaults and replaces only the slots named by
// well-formed lines. The order of these names is the row order of the table, and each name is the
// middle part of its line's key.
const char* const kN64InputNames[kN64InputCount] = {
    "A",      "B",       "Z",         "START",      "DPAD_UP",  "DPAD_DOWN",
    "DPAD_LEFT", "DPAD_RIGHT", "L",   "R",          "C_UP",     "C_DOWN",
    "C_LEFT", "C_RIGHT", "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};

namespace {

using B = N64Binding;
constexpr B kUnbound = {kN64BindNone, -1};
constexpr B key(int32_t code) { return {kN64BindKey, code}; }
constexpr B button(int32_t code) { return {kN64BindButton, code}; }
constexpr B plus(int32_t axis) { return {kN64BindAxisPlus, axis}; }
constexpr B minus(int32_t axis) { return {kN64BindAxisMinus, axis}; }

// Indexed by device, input and slot, with rows in the order of kN64InputNames. Row 2, "Z", has
// both slots filled: keys 225 and 44 on device 0, the plus side of axes 4 and 5 on device 1.
constexpr B kDefaults[2][kN64InputCount][2] = {
    {{key(27), kUnbound}, {key(29), kUnbound}, {key(225), key(44)}, {key(40), key(88)},
     {key(82), kUnbound}, {key(81), kUnbound}, {key(80), kUnbound}, {key(79), kUnbound},
     {key(20), kUnbound}, {key(8), kUnbound}, {key(12), kUnbound}, {key(14), kUnbound},
     {key(13), kUnbound}, {key(15), kUnbound}, {key(26), kUnbound}, {key(22), kUnbound},
     {key(4), kUnbound}, {key(7), kUnbound}},
    {{button(0), kUnbound}, {button(1), kUnbound}, {plus(4), plus(5)}, {button(6), kUnbound},
     {button(11), kUnbound}, {button(12), kUnbound}, {button(13), kUnbound},
     {button(14), kUnbound}, {button(9), kUnbound}, {button(10), kUnbound},
     {minus(3), kUnbound}, {plus(3), kUnbound}, {minus(2), kUnbound}, {plus(2), kUnbound},
     {minus(1), kUnbound}, {plus(1), kUnbound}, {minus(0), kUnbound}, {plus(0), kUnbound}}};

constexpr const char* kDevices[2] = {"kb", "pad"};
// The position of a word is its binding kind. The parser returns the index and the writer looks it
// up, so a reordering would change the meaning of existing files.
constexpr const char* kKindWords[8] = {"none",  "key",    "button",   "axis+",
                                       "axis-", "joybtn", "joyaxis+", "joyaxis-"};
constexpr size_t kLineLimit = 255;

std::string file_of(const char* path) { return path && *path ? path : "input.cfg"; }

// Copies as many bytes as the store's table has, so that table and kDefaults must keep the same
// shape.
void set_defaults(N64Bindings* store) { std::memcpy(store->table, kDefaults, sizeof store->table); }

void ensure_loaded(N64Bindings* store, const char* path) {
  if (!store->loaded) n64_bindings_load(store, path);
}

// A whole decimal number, nothing after it.
bool read_number(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale value would make a
  // good number fail.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // long may be wider than 32 bits, hence the range test before narrowing. The *end test refuses
  // trailing text such as "12x".
  if (end == text.c_str() || *end || errno || value < INT32_MIN || value > INT32_MAX) return false;
  *out = int32_t(value);
  return true;
}

// The runtime's reading rules: "<dev>.<input>.<slot>=<field>" lines anywhere in the file,
// whatever section they stand in; nothing trimmed, so a blank before a name, around the '=' or
// after a field makes a line the runtime skips; lines over 255 characters skipped. That the
// common reader takes ';' and '[' lines for no entry changes nothing: they name no device.
common::IniReadOptions n64_read_rules() {
  common::IniReadOptions rules;
  rules.blanks = {common::kIniNoBlanks, common::kIniNoBlanks};
  rules.max_line = kLineLimit;
  return rules;
}

bool in_range(int32_t device, int32_t input, int32_t slot) {
  return device >= 0 && device <= 1 && input >= 0 && input < kN64InputCount && slot >= 0 &&
         slot <= 1;
}

}  // namespace

// Splits at the first colon: "axis+:4" gives the word "axis+", index 3, and code 4. On failure
// *out is left untouched.
bool n64_bindings_parse_field(const char* text, N64Binding* out) {
  if (!text || !out) return false;
  const std::string value = text;
  if (value == "none") {
    *out = kUnbound;
    return true;
  }
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return false;
  const std::string word = value.substr(0, colon);
  // Starts at 1 because "none" stands alone; "none:3" is not a valid field.
  for (int32_t kind = 1; kind < 8; ++kind) {
    if (word != kKindWords[kind]) continue;
    int32_t code = 0;
    if (!read_number(value.substr(colon + 1), &code)) return false;
    *out = {kind, code};
    return true;
  }
  return false;
}

bool n64_bindings_read(N64Bindings* store, const char* path) {
  // Done before the file is opened, so the table holds plain defaults when the file cannot be
  // read.
  set_defaults(store);
  const std::string file = file_of(path);
  std::string why;
  const auto entry = [&](const std::string&, const std::string& name, const std::string& value,
                         int) {
    // The name is cut at its first and last dots: in "kb.DPAD_UP.0" they stand at 2 and 10,
    // leaving "kb", seven characters of input name, and "0". Fewer than two dots means the line is
    // not a binding.
    const size_t first = name.find('.');
    const size_t last = name.rfind('.');
    if (first == std::string::npos || first == last) return;
    const std::string dev = name.substr(0, first);
    const std::string input = name.substr(first + 1, last - first - 1);
    int32_t device = -1, row = -1, slot = -1;
    for (int32_t d = 0; d < 2; ++d)
      if (dev == kDevices[d]) device = d;
    for (int32_t i = 0; i < kN64InputCount; ++i)
      if (input == kN64InputNames[i]) row = i;
    if (device < 0 || row < 0 || !read_number(name.substr(last + 1), &slot) || slot < 0 ||
        slot > 1)
      return;
    N64Binding binding{};
    // A malformed field drops only its own line; the slot keeps its default or what an earlier
    // line gave it.
    if (!n64_bindings_parse_field(value.c_str(), &binding)) return;
    store->table[device][row][slot] = binding;
    // A slot 0 line also empties slot 1, so a file with only "kb.Z.0=key:27" does not keep the
    // default key 44 as a second binding. A slot 1 line therefore counts only if it comes after
    // the slot 0 line of the same input.
    if (slot == 0) store->table[device][row][1] = kUnbound;
  };
  if (common::ini_read_all_file(file, n64_read_rules(), entry, {}, {}, &why) !=
      common::IniFileRead::kUnreadable)
    return true;
  std::fprintf(stderr, "[input.cfg] %s not read: %s\n", file.c_str(), why.c_str());
  return false;
}

bool n64_bindings_write(N64Bindings* store, const char* path) {
  const std::string file = file_of(path);
  std::string existing, why;
  // The old content is not used; the read only proves that an existing file is readable before it
  // is replaced.
  if (!ini_read_for_rewrite(file, "input.cfg", &existing)) return false;
  std::string out =
      "# Brambleton input bindings - managed by the launcher's\n"
      "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
      "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
      "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
  // Writes 2 x 18 x 2 = 72 lines. Slot 0 must come before slot 1, because the reader clears slot 1
  // when it meets slot 0.
  for (int32_t device = 0; device < 2; ++device)
    for (int32_t input = 0; input < kN64InputCount; ++input)
      for (int32_t slot = 0; slot < 2; ++slot) {
        const N64Binding& b = store->table[device][input][slot];
        common::appendf(out, "%s.%s.%d=", kDevices[device], kN64InputNames[input], slot);
        // The range test also guards the index into kKindWords; kind 0 and values outside the
        // table become "none".
        if (b.kind >= 1 && b.kind <= 7)
          common::appendf(out, "%s:%d\n", kKindWords[b.kind], b.code);
        else
          out += "none\n";
      }
  if (common::safe_write_file(file, out, &why)) return true;
  std::fprintf(stderr, "[input.cfg] %s not written: %s\n", file.c_str(), why.c_str());
  return false;
}

void n64_bindings_load(N64Bindings* store, const char* path) {
  n64_bindings_read(store, path);
  // Set whatever the read returned, so after a failure the store goes on with the defaults and
  // does not read again at each call.
  store->loaded = true;
}

void n64_bindings_get(N64Bindings* store, const char* path, int32_t device, int32_t input,
                      int32_t slot, int32_t* kind, int32_t* code) {
  ensure_loaded(store, path);
  // An index out of range is reported as unbound, kind none and code -1.
  N64Binding b = kUnbound;
  if (in_range(device, input, slot)) b = store->table[device][input][slot];
  if (kind) *kind = b.kind;
  if (code) *code = b.code;
}

void n64_bindings_set(N64Bindings* store, const char* path, int32_t device, int32_t input,
                      int32_t slot, int32_t kind, int32_t code) {
  if (!in_range(device, input, slot)) return;
  // The load must precede the change: reading begins by resetting the whole table, which would
  // wipe the new binding.
  ensure_loaded(store, path);
  // Unbinding ignores the code passed in and stores -1, so unbound slots look alike.
  store->table[device][input][slot] = kind == kN64BindNone ? kUnbound : N64Binding{kind, code};
  n64_bindings_write(store, path);
}

void n64_bindings_reset_device(N64Bindings* store, const char* path, int32_t device) {
  if (device < 0 || device > 1) return;
  // The write below covers both devices, so the other device's bindings must have been read from
  // the file first.
  ensure_loaded(store, path);
  std::memcpy(store->table[device], kDefaults[device], sizeof store->table[device]);
  n64_bindings_write(store, path);
}

void n64_bindings_binding_label(int32_t kind, int32_t code, char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  static const char* const kButtons[] = {
      "A",  "B",  "X",        "Y",          "Back",       "Guide",      "Start",      "L3",
      "R3", "LB", "RB",       "D-Pad Up",   "D-Pad Down", "D-Pad Left", "D-Pad Right"};
  static const char* const kPlus[] = {"L-Stick Right", "L-Stick Down", "R-Stick Right",
                                      "R-Stick Down",  "LT",           "RT"};
  static const char* const kMinus[] = {"L-Stick Left", "L-Stick Up", "R-Stick Left",
                                       "R-Stick Up",   "LT",         "RT"};
  std::string text;
  switch (kind) {
    case kN64BindKey: {
      // Only codes inside SDL's scancode range are looked up. A code outside it, or one without a
      // name, falls back to its number, as in "Key 600".
      const char* name = code > 0 && code < SDL_NUM_SCANCODES
                             ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code))
                             : nullptr;
      text = name && *name ? name : "Key " + std::to_string(code);
      break;
    }
    case kN64BindButton:
      // The bound matches the fifteen names: code 11 is "D-Pad Up", the default of DPAD_UP, while
      // code 20 gives plain "Button".
      text = code >= 0 && code < 15 ? kButtons[code] : "Button";
      break;
    case kN64BindAxisPlus:
      // Code 3 gives "R-Stick Down", the default of C_DOWN. Codes 4 and 5 are triggers, named
      // alike in the plus and minus tables.
      text = code >= 0 && code < 6 ? kPlus[code] : "Axis+";
      break;
    case kN64BindAxisMinus:
      text = code >= 0 && code < 6 ? kMinus[code] : "Axis-";
      break;
    case kN64BindJoyButton:
      // Joystick codes have no name table here, so the raw number is shown: code 3 is "Btn 3".
      text = "Btn " + std::to_string(code);
      break;
    case kN64BindJoyAxisPlus:
      text = "Axis " + std::to_string(code) + "+";
      break;
    case kN64BindJoyAxisMinus:
      text = "Axis " + std::to_string(code) + "-";
      break;
    // Kind none and any unknown kind share this placeholder.
    default:
      text = "\xE2\x80\x94";
  }
  common::copy_text(buffer, capacity, text.c_str());
}
