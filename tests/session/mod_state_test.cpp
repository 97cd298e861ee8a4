/*
 * Saves and restores state through a registry of providers: mod_state_write builds one payload
 * from them in order, mod_state_preflight checks a payload without applying it, and
 * mod_state_apply runs their apply functions. Fake providers count apply calls, which tells
 * checking from applying. Damaged payloads are built by hand and must give an exact error text;
 * their layout is format and record count, then records of id length, id, schema, payload length
 * and payload.
 */
#include "session/mod_state.h"

#include <gtest/gtest.h>

namespace {

using namespace velmora;

// A provider whose payload is `size` copies of `fill`; validate may be told to stop short.
ModStateProvider provider(const std::string& id, uint32_t schema, uint8_t fill, size_t size,
                          int* applied, bool validate_short = false) {
  ModStateProvider p;
  p.id = id;
  p.schema = schema;
  p.write = [=](void*, SnapshotBytes& out, std::string*) {
    out.assign(size, fill);
    return true;
  };
  p.validate = [=](void*, SnapshotReader& r, std::string*) {
    // The reader has to end at this provider's own payload, or bytes of the next record would be
    // compared with `fill`. With validate_short a 4-byte payload is read as 3; the size test keeps
    // an empty payload from wrapping 0 - 1 to a huge length.
    std::vector<uint8_t> tmp(snapshot_remaining(r) - (validate_short && size ? 1 : 0));
    snapshot_get_bytes(r, tmp.data(), tmp.size());
    for (uint8_t b : tmp)
      if (b != fill) return false;
    return true;
  };
  p.apply = [=](void*, SnapshotReader& r) {
    std::vector<uint8_t> tmp(snapshot_remaining(r));
    snapshot_get_bytes(r, tmp.data(), tmp.size());
    // The counter is captured as a pointer into the test, so it must outlive the provider; copies
    // of the provider share it.
    ++*applied;
  };
  return p;
}

SnapshotBytes header(uint32_t format, uint32_t count) {
  SnapshotBytes b;
  snapshot_put_u32(b, format);
  snapshot_put_u32(b, count);
  return b;
}

TEST(ModState, WritePreflightApply) {
  int applied = 0;
  ModStateRegistry reg;
  reg.providers.push_back(provider("alpha", 1, 0xAA, 5, &applied));
  reg.providers.push_back(provider("beta", 7, 0xBB, 0, &applied));
  SnapshotBytes payload;
  std::string err;
  ASSERT_TRUE(mod_state_write(reg, payload, &err)) << err;
  EXPECT_TRUE(reg.catalogue_used);
  ASSERT_TRUE(mod_state_preflight(reg, snapshot_reader(payload), &err)) << err;
  EXPECT_EQ(applied, 0);
  ASSERT_TRUE(mod_state_apply(reg, snapshot_reader(payload), &err)) << err;
  EXPECT_EQ(applied, 2);

  // The same payload against the providers in the opposite order.
  ModStateRegistry swapped;
  // Position matters, not just the set of ids: the payload starts with alpha at schema 1, while
  // the first provider is now beta at schema 7.
  swapped.providers = {reg.providers[1], reg.providers[0]};
  EXPECT_FALSE(mod_state_preflight(swapped, snapshot_reader(payload), &err));
  EXPECT_EQ(err, "mod state: provider catalog/schema mismatch");
}

TEST(ModState, MalformedPayloads) {
  int applied = 0;
  ModStateRegistry empty;
  ModStateRegistry one;
  one.providers.push_back(provider("alpha", 1, 0xAA, 3, &applied));

  // The declared lengths are separate from the bytes really added, so a record can lie: len 10
  // with actual 3 claims seven bytes the section lacks.
  auto record = [](uint16_t id_len, const std::string& id, uint32_t schema, uint32_t len,
                   size_t actual) {
    SnapshotBytes b = header(1, 1);
    snapshot_put_u16(b, id_len);
    snapshot_put_bytes(b, id.data(), id.size());
    snapshot_put_u32(b, schema);
    snapshot_put_u32(b, len);
    b.insert(b.end(), actual, 0xAA);
    return b;
  };
  struct Case {
    const char* name;
    ModStateRegistry* reg;
    SnapshotBytes bytes;
    const char* want;
  };
  SnapshotBytes trailing = record(5, "alpha", 1, 3, 3);
  trailing.push_back(0);
  const std::vector<Case> cases = {
      {"empty catalogue accepted", &empty, header(1, 0), ""},
      {"provider named without registry", &empty, header(1, 1),
       "mod state: catalog format or provider count mismatch"},
      {"format 2", &empty, header(2, 0), "mod state: catalog format or provider count mismatch"},
      {"id too long", &one, record(65, std::string(65, 'a'), 1, 3, 3),
       "mod state: invalid provider id in snapshot"},
      {"payload too long", &one, record(5, "alpha", 1, 4194305, 3),
       "mod state: invalid provider payload length"},
      {"payload beyond the section", &one, record(5, "alpha", 1, 10, 3),
       "mod state: invalid provider payload length"},
      {"schema differs", &one, record(5, "alpha", 2, 3, 3),
       "mod state: provider catalog/schema mismatch"},
      {"validate refuses", &one, [] {
         // Written out because record() fills with 0xAA only; here the lengths are right and the
         // middle 0xAB alone makes validate return false.
         SnapshotBytes b = header(1, 1);
         snapshot_put_u16(b, 5);
         snapshot_put_bytes(b, "alpha", 5);
         snapshot_put_u32(b, 1);
         snapshot_put_u32(b, 3);
         b.insert(b.end(), {0xAA, 0xAB, 0xAA});
         return b;
       }(),
       "mod state: provider payload rejected"},
      {"trailing byte", &one, trailing, "mod state: trailing data in MODS section"},
  };
  for (const Case& c : cases) {
    std::string err;
    const bool ok = mod_state_preflight(*c.reg, snapshot_reader(c.bytes), &err);
    EXPECT_EQ(ok, std::string(c.want).empty()) << c.name;
    EXPECT_EQ(err, c.want) << c.name;
  }
}

TEST(ModState, ProviderThatReadsShortIsRejected) {
  int applied = 0;
  ModStateRegistry reg;
  reg.providers.push_back(provider("alpha", 1, 0xAA, 4, &applied, /*validate_short=*/true));
  SnapshotBytes payload;
  std::string err;
  ASSERT_TRUE(mod_state_write(reg, payload, &err));
  // validate reads 3 of the 4 bytes, all 0xAA, and returns true, so the refusal comes from the
  // unread byte.
  EXPECT_FALSE(mod_state_preflight(reg, snapshot_reader(payload), &err));
  EXPECT_EQ(err, "mod state: provider payload rejected");
}

TEST(ModState, OversizeProviderFailsTheSave) {
  int applied = 0;
  ModStateRegistry reg;
  reg.providers.push_back(provider("big", 1, 0, kModStatePayloadMax + 1, &applied));
  SnapshotBytes payload;
  std::string err;
  EXPECT_FALSE(mod_state_write(reg, payload, &err));
  EXPECT_EQ(err, "mod state: provider payload too large");
}

TEST(ModState, ProcessRegistryStartsEmpty) {
  EXPECT_TRUE(mod_state_registry().providers.empty());
  // Both calls must give the same object, or a provider added through one call would be lost to
  // the next.
  EXPECT_EQ(&mod_state_registry(), &mod_state_registry());
}

}  // namespace
