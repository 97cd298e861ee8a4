// Sets or unsets one environment variable for the life of the object and restores what was
// there before, also when a test fails half-way. Tests change the environment only through
// it (a child process about to start is the exception: its environment dies with it).
#pragma once

#include <stdlib.h>

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>

namespace test_support {

class ScopedEnv {
 public:
  // `value` nullopt unsets the variable.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = std::string(old);
    set(std::move(value));
  }
  ScopedEnv(const char* name, const char* value)
      : ScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt) {}
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { set(old_); }

  const std::string& name() const { return name_; }

  // A new value (or none) while the object lives; the original comes back at the end.
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Several variables unset for the life of the object (a fixture's clean slate), each
// restored at the end.
class ScopedUnset {
 public:
  explicit ScopedUnset(std::initializer_list<const char*> names) {
    for (const char* name : names) guards_.emplace_back(name, std::nullopt);
  }
  template <size_t N>
  explicit ScopedUnset(const char* const (&names)[N]) {
    for (const char* name : names) guards_.emplace_back(name, std::nullopt);
  }

 private:
  std::deque<ScopedEnv> guards_;
};

// Variables changed step by step through a test or a fixture: the first change of a name
// keeps what was there before, and every name is restored when the object goes.
class ScopedEnvs {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    for (ScopedEnv& guard : guards_)
      if (guard.name() == name) return guard.set(value);
    guards_.emplace_back(name, value);
  }
  void unset(const char* name) { set(name, std::nullopt); }

 private:
  std::deque<ScopedEnv> guards_;
};

}  // namespace test_support
