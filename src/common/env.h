// Environment switches and numbers, read through the registry of common/env_registry.h: a
// switch is on or off by the rule its row names, so a caller never re-implements the
// parsing. Reading a name the registry does not list prints one line on standard error (a
// test keeps the sources and the registry in step). Cached switches are read once per cache
// generation; tests call env_cache_reset() after changing the environment.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "common/env_registry.h"

namespace common {

// Raw lookup: the value, or nullopt when unset.
std::optional<std::string> env_get(const char* name);
bool env_is_set(const char* name);
// Whether the switch is on now, by its registry rule (no caching). A variable whose style is
// not a switch rule counts as off.
bool env_on(const char* name);
// The same rule applied to a value (null: unset).
bool env_value_on(const char* value, EnvStyle style);

// Numbers: base 0 (decimal, 0x hex, leading-0 octal) or plain decimal. The whole value must
// parse (leading/trailing blanks allowed); nullopt when unset, empty or malformed.
std::optional<uint64_t> env_u64_base0(const char* name);
std::optional<int64_t> env_i64_decimal(const char* name);
std::optional<double> env_double(const char* name);  // C locale

// Pure text parsers behind the env readers, for command-line and file values too.
std::optional<uint64_t> parse_u64_base0(const std::string& text);
std::optional<int64_t> parse_i64_decimal(const std::string& text);
// Base 0 with an optional sign ("-0x10" is -16); nullopt outside the int64 range.
std::optional<int64_t> parse_i64_base0(const std::string& text);

// Addresses and windows: a base-0 number that fits 32 bits, else `fallback` (unset, empty,
// malformed or too large).
uint32_t env_u32_base0_or(const char* name, uint32_t fallback);
// A setting that keeps `fallback` unless the variable holds a base-0 number other than 0 (so
// 0 cannot be configured).
int64_t env_nonzero_number_or(const char* name, int64_t fallback);
std::optional<double> parse_double_c_locale(const std::string& text);

// A switch read once (by its registry rule) and kept until the cache generation changes.
struct EnvSwitch {
  const char* name;
  mutable std::atomic<uint32_t> generation{0};  // generation of the cached value; 0 = none
  mutable std::atomic<bool> value{false};
  explicit constexpr EnvSwitch(const char* n) : name(n) {}
};

bool env_switch_on(const EnvSwitch& sw);
// Invalidates every cached switch (tests, or after the program changes its environment).
void env_cache_reset();

// setenv / unsetenv with the program's rules: presets never replace a value that is set;
// "removing" a variable unsets it (an empty value still counts as set).
void env_set_default(const char* name, const char* value);
void env_set(const char* name, const char* value);
void env_unset(const char* name);

}  // namespace common
