/*
 * Writes one payload per registered provider into a section and reads it back in the same order.
 * Loading takes two passes over the same bytes: a preflight that lets providers check their
 * payloads, then an apply that hands them over. Both share mod_state_read, which compares the
 * section with the registry by position, so providers must be registered in the same order when
 * saving and loading.
 */
#include "session/mod_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

ModStateRegistry& mod_state_registry() {
  static ModStateRegistry registry;  // thread-safe first use
  return registry;
}

// On failure out keeps what was already appended, so the caller must discard it.
bool mod_state_write(ModStateRegistry& registry, SnapshotBytes& out, std::string* error) {
  registry.catalogue_used = true;
  snapshot_put_u32(out, kModStateFormat);
  snapshot_put_u32(out, uint32_t(registry.providers.size()));
  for (ModStateProvider& p : registry.providers) {
    SnapshotBytes payload;
    if (!p.write || !p.write(p.user, payload, error)) return false;
    if (payload.size() > kModStatePayloadMax)
      return fail(error, "mod state: provider payload too large");
    snapshot_put_u16(out, uint16_t(p.id.size()));
    snapshot_put_bytes(out, p.id.data(), p.id.size());
    snapshot_put_u32(out, p.schema);
    snapshot_put_u32(out, uint32_t(payload.size()));
    snapshot_put_bytes(out, payload.data(), payload.size());
  }
  return true;
}

// The reader comes by value, so the caller's own position does not move and the section can be
// read again for apply.
bool mod_state_preflight(ModStateRegistry& registry, SnapshotReader r, std::string* error) {
  registry.catalogue_used = true;
  return mod_state_read(registry, r, true, false, error);
}

bool mod_state_apply(ModStateRegistry& registry, SnapshotReader r, std::string* error) {
  return mod_state_read(registry, r, false, true, error);
}

// Exactly one of validate and apply must be set; with both or neither, no payload is accepted.
bool mod_state_read(ModStateRegistry& registry, SnapshotReader& r, bool validate, bool apply,
                    std::string* error) {
  const uint32_t format = snapshot_get_u32(r);
  const uint32_t count = snapshot_get_u32(r);
  // The equal count also keeps providers[i] in range below.
  if (!r.ok || format != kModStateFormat || count != registry.providers.size())
    return fail(error, "mod state: catalog format or provider count mismatch");
  for (uint32_t i = 0; i < count; ++i) {
    ModStateProvider& p = registry.providers[i];
    const uint8_t lo = snapshot_get_u8(r);
    const uint8_t hi = snapshot_get_u8(r);
    const size_t id_len = size_t(lo | (hi << 8));
    // Lengths are checked before memory is reserved. Bytes 5 and 1 give 5 + 256 = 261, over the
    // limit of 64.
    if (!r.ok || id_len > kModStateIdMax || snapshot_remaining(r) < id_len)
      return fail(error, "mod state: invalid provider id in snapshot");
    std::string id(id_len, '\0');
    snapshot_get_bytes(r, id.data(), id_len);
    const uint32_t schema = snapshot_get_u32(r);
    const uint32_t length = snapshot_get_u32(r);
    if (!r.ok || length > kModStatePayloadMax || snapshot_remaining(r) < length)
      return fail(error, "mod state: invalid provider payload length");
    if (id != p.id || schema != p.schema)
      return fail(error, "mod state: provider catalog/schema mismatch");
    // The provider reads from its own copy, so it cannot run on into the next entry.
    std::vector<uint8_t> copy(length);
    snapshot_get_bytes(r, copy.data(), length);
    SnapshotReader payload = snapshot_reader(copy);
    bool accepted = false;
    if (validate && !apply) {
      accepted = p.validate && p.validate(p.user, payload, error);
    } else if (apply && !validate) {
      if (p.apply) p.apply(p.user, payload);
      accepted = true;
    }
    // A provider must consume its payload to the last byte.
    accepted = accepted && payload.ok && payload.cur == payload.end;
    if (!accepted) {
      if (error && error->empty()) *error = "mod state: provider payload rejected";
      if (apply) {
        std::fprintf(stderr, "[velmora:runtime] fatal: %s while applying a checked state\n",
                     error ? error->c_str() : "mod state: provider payload rejected");
        // Earlier providers may already have taken their new state, and nothing here can undo
        // that.
        std::abort();
      }
      return false;
    }
  }
  if (!r.ok || r.cur != r.end) return fail(error, "mod state: trailing data in MODS section");
  return true;
}

}  // namespace velmora
