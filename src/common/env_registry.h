// Every environment variable the program reads, in one table: its name, how its value is
// read (its style), what applies while it is unset, and one line of help. The readers of
// common/env.h look each name up here, so a switch's rule is stated once; the README's table
// of variables is printed from these rows (tools/env_table) and a test keeps the two equal.
// Only the program's own variables live here (VELMORA_, VANTREL_, and the launcher's ZPH_ and
// PSX_LAUNCHER_), not the system's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common {

enum class EnvStyle : uint8_t {
  // Switches: the rule that decides "on" (read with env_on).
  kOnWhenNonZero,        // set, not empty, and not beginning with '0'
  kOnUnlessZero,         // on unless set to exactly "0"
  kOnUnlessLeadingZero,  // on unless set to a value beginning with '0'
  kSetNotZero,           // set, and not exactly "0" (an empty value counts as on)
  kSetNotLeadingZero,    // set, and not beginning with '0' (an empty value counts as on)
  kExactlyOne,           // on only when exactly "1"
  kAnyValue,             // on whenever set (even empty)
  kSetNotEmpty,          // set and not empty
  kNonZeroNumber,        // a number (base 0, sign allowed) other than 0; no number is off
  kNotOffWord,           // set, and not exactly "0", "false" or "off"
  // Overrides of a configured setting: unset leaves the setting as it is.
  kOverride,            // empty or beginning with '0' turns it off, anything else on
  kOverrideUnlessZero,  // exactly "0" turns it off, anything else on
  // Values.
  kNumber,    // base 0: decimal, 0x hexadecimal, leading-0 octal
  kDecimal,   // decimal integer
  kFraction,  // decimal fraction, C locale
  kText,
  kPath,
};

struct EnvVariable {
  const char* name;
  EnvStyle style;
  const char* unset;  // what applies while the variable is unset
  const char* help;   // one line
};

// All rows, sorted by name.
std::span<const EnvVariable> env_registry();
// The row of a name, or null when the program does not read such a variable.
const EnvVariable* env_find(std::string_view name);

// How a style reads a value, in words (the README's "read as" column).
const char* env_style_text(EnvStyle style);

// The README's table of environment variables, one row per variable.
std::string env_registry_markdown();

}  // namespace common
