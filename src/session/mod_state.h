// State that extensions of the game keep beside a save state: a registry of providers and
// the MODS section that carries one payload per provider. This product registers none, so
// MODS is never written; a state that names providers is refused on loading.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/snapshot.h"

namespace velmora {

inline constexpr uint32_t kModStateFormat = 1;
inline constexpr size_t kModStateIdMax = 64;
inline constexpr uint32_t kModStatePayloadMax = 4194304;

struct ModStateProvider {
  uint32_t schema = 0;
  void* user = nullptr;
  std::function<bool(void* user, SnapshotBytes& out, std::string* error)> write;
  std::function<bool(void* user, SnapshotReader& r, std::string* error)> validate;
  std::function<void(void* user, SnapshotReader& r)> apply;
  std::string id;
};

struct ModStateRegistry {
  std::vector<ModStateProvider> providers;
  bool catalogue_used = false;
};

ModStateRegistry& mod_state_registry();

bool mod_state_write(ModStateRegistry& registry, SnapshotBytes& out, std::string* error);
bool mod_state_preflight(ModStateRegistry& registry, SnapshotReader r, std::string* error);
bool mod_state_apply(ModStateRegistry& registry, SnapshotReader r, std::string* error);
bool mod_state_read(ModStateRegistry& registry, SnapshotReader& r, bool validate, bool apply,
                    std::string* error);

}  // namespace velmora
