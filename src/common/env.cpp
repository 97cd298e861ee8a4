/*
 * Looks up environment variables and turns their text into switches and numbers. The readers pass
 * the name to registered(), which reports an unlisted one, then fetch the value with getenv and
 * hand it to a pure parser or to env_value_on, where the on/off rules live. Cached switches share
 * one generation counter: env_switch_on compares its stamp with it, and the setters at the end
 * advance it. A change made by calling setenv directly stays unseen by cached switches until
 * env_cache_reset runs.
 */
#include "common/env.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <mutex>
#include <set>
#include <sstream>

#include "common/text.h"

namespace common {

namespace {
// Starts at 1 because a fresh EnvSwitch carries stamp 0, so its first use cannot match and has to
// read the environment.
std::atomic<uint32_t> g_env_generation{1};

// The registry row of a name; an unknown name is reported once per name, so a variable
// added without its row shows at the first read.
const EnvVariable* registered(const char* name) {
  const EnvVariable* row = env_find(name ? name : "");
  if (row) return row;
  static std::mutex lock;
  static std::set<std::string> reported;
  // Taken only after the table search has failed, so registered names never wait here; it guards
  // the set against concurrent reads.
  std::lock_guard<std::mutex> hold(lock);
  if (reported.insert(name ? name : "").second)
    std::fprintf(stderr, "[velmora] environment variable %s is read but not registered\n",
                 name ? name : "(null)");
  return nullptr;
}

}  // namespace

std::optional<std::string> env_get(const char* name) {
  registered(name);
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

bool env_is_set(const char* name) {
  registered(name);
  return std::getenv(name) != nullptr;
}

// A null v means unset. Unset is on for the kOnUnless styles and off for the other styles.
bool env_value_on(const char* v, EnvStyle style) {
  switch (style) {
    case EnvStyle::kOnWhenNonZero:
      return v && v[0] != '\0' && v[0] != '0';
    case EnvStyle::kOnUnlessZero:
      return !(v && std::strcmp(v, "0") == 0);
    case EnvStyle::kOnUnlessLeadingZero:
      return !(v && v[0] == '0');
    case EnvStyle::kSetNotZero:
      return v && std::strcmp(v, "0") != 0;
    case EnvStyle::kSetNotLeadingZero:
      return v && v[0] != '0';
    case EnvStyle::kExactlyOne:
      return v && std::strcmp(v, "1") == 0;
    case EnvStyle::kAnyValue:
      return v != nullptr;
    case EnvStyle::kSetNotEmpty:
      return v && v[0] != '\0';
    case EnvStyle::kNonZeroNumber: {
      const auto number = v ? parse_i64_base0(v) : std::nullopt;
      return number && *number != 0;
    }
    case EnvStyle::kNotOffWord:
      return v && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0 && std::strcmp(v, "off") != 0;
    case EnvStyle::kOnUnlessOffWord:
      return !v || (std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0 && std::strcmp(v, "off") != 0);
    default:
      return false;  // not a switch
  }
}

bool env_on(const char* name) {
  const EnvVariable* row = registered(name);
  // An unlisted name still works as a switch by this fallback rule: "1" is on, "0" and "" are off.
  const EnvStyle style = row ? row->style : EnvStyle::kOnWhenNonZero;
  return env_value_on(std::getenv(name), style);
}

std::optional<uint64_t> parse_u64_base0(const std::string& text) {
  const std::string t = trim_blanks(text);
  // strtoull accepts a sign and wraps negatives, so "-1" would come back as 18446744073709551615;
  // signs are refused first.
  if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(t.c_str(), &end, 0);
  if (errno != 0 || end == t.c_str() || *end != '\0') return std::nullopt;
  return uint64_t(v);
}

std::optional<int64_t> parse_i64_decimal(const std::string& text) {
  const std::string t = trim_blanks(text);
  if (t.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || end == t.c_str() || *end != '\0') return std::nullopt;
  return int64_t(v);
}

std::optional<int64_t> parse_i64_base0(const std::string& text) {
  std::string t = trim_blanks(text);
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.erase(0, 1);
  const auto magnitude = parse_u64_base0(t);
  if (!magnitude) return std::nullopt;
  // The negative side reaches one further: "-9223372036854775808" has magnitude 2^63, and 0 minus
  // that in unsigned arithmetic wraps to the bit pattern of INT64_MIN.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  if (*magnitude > limit) return std::nullopt;
  return negative ? int64_t(0 - *magnitude) : int64_t(*magnitude);
}

uint32_t env_u32_base0_or(const char* name, uint32_t fallback) {
  const auto v = env_u64_base0(name);
  return v && *v <= 0xFFFFFFFFull ? uint32_t(*v) : fallback;
}

int64_t env_nonzero_number_or(const char* name, int64_t fallback) {
  registered(name);
  const char* v = std::getenv(name);
  const auto number = v ? parse_i64_base0(v) : std::nullopt;
  return number && *number != 0 ? *number : fallback;
}

std::optional<double> parse_double_c_locale(const std::string& text) {
  const std::string t = trim_blanks(text);
  if (t.empty()) return std::nullopt;
  std::istringstream in(t);
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  if (in.fail()) return std::nullopt;
  in >> std::ws;
  // Tests eof alone, since skipping blanks at the end of the text can itself set the fail bit;
  // "1.5x" stops at x and is refused.
  if (!in.eof()) return std::nullopt;
  return v;
}

std::optional<uint64_t> env_u64_base0(const char* name) {
  registered(name);
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return parse_u64_base0(v);
}

std::optional<int64_t> env_i64_decimal(const char* name) {
  registered(name);
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return parse_i64_decimal(v);
}

std::optional<double> env_double(const char* name) {
  registered(name);
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return parse_double_c_locale(v);
}

bool env_switch_on(const EnvSwitch& sw) {
  // Loaded before the environment is read: if a reset lands in between, the value is stored under
  // the old generation and a later call reads again.
  const uint32_t gen = g_env_generation.load(std::memory_order_relaxed);
  if (sw.generation.load(std::memory_order_acquire) == gen)
    return sw.value.load(std::memory_order_relaxed);
  const bool on = env_on(sw.name);
  sw.value.store(on, std::memory_order_relaxed);
  // Stored after the value with release order, so a thread whose acquire load sees this stamp also
  // sees the value that goes with it.
  sw.generation.store(gen, std::memory_order_release);
  return on;
}

void env_cache_reset() { g_env_generation.fetch_add(1, std::memory_order_relaxed); }

void env_set_default(const char* name, const char* value) {
  registered(name);
  ::setenv(name, value, 0);
  env_cache_reset();
}

void env_set(const char* name, const char* value) {
  registered(name);
  ::setenv(name, value, 1);
  env_cache_reset();
}

void env_unset(const char* name) {
  registered(name);
  ::unsetenv(name);
  env_cache_reset();
}

}  // namespace common
