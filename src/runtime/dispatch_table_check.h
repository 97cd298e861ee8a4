// The rules every dispatch table obeys (row format, regions, one plain row per function,
// resume rows, sort order), checked over a table's rows. The offline generator checks what it
// writes and the tests check every linked generated set, so a mis-sorted or incomplete table
// fails loudly instead of silently missing rows at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/dispatch.h"

namespace velmora {

// One row as the checks see it: the host function only as an identity.
struct DispatchRowView {
  uint32_t guest_pc;
  uint32_t flags;
  uint64_t fn;
};

enum class DispatchTableKind { kGame, kBios };

// Empty when the rows obey every rule; otherwise one line naming the first rule broken and
// the row (index and guest address) that breaks it.
std::string dispatch_table_check(const std::vector<DispatchRowView>& rows, DispatchTableKind kind);
std::string dispatch_table_check(const DispatchEntry* rows, uint32_t count, DispatchTableKind kind);
// Both tables of a set, and that no host function appears in both.
std::string dispatch_tables_check(const DispatchTableSet& set);

}  // namespace velmora
