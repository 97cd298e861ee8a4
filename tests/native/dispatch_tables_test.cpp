// The dispatch-table rules: every generated set linked here obeys them, and the check finds
// each kind of broken table (so a mis-sorted or incomplete table fails at build time, in the
// generator, instead of silently missing rows at run time).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/dispatch_table_check.h"

namespace {

using velmora::DispatchRowView;
using velmora::DispatchTableKind;

TEST(DispatchTables, EveryLinkedGeneratedSetObeysTheRules) {
  size_t sets = 0, bios_sets = 0;
  for (const velmora::GeneratedSet* const* s = velmora::kLinkedGeneratedSets; *s; ++s) {
    SCOPED_TRACE((*s)->name);
    ++sets;
    EXPECT_EQ(std::string((*s)->image_sha1).size(), 40u);
    EXPECT_GT((*s)->row_count, 0u);
    velmora::DispatchTableSet tables{};
    if ((*s)->bios) {
      ++bios_sets;
      tables.bios = (*s)->rows;
      tables.bios_count = (*s)->row_count;
    } else {
      tables.game = (*s)->rows;
      tables.game_count = (*s)->row_count;
    }
    EXPECT_EQ(velmora::dispatch_tables_check(tables), "");
  }
  EXPECT_GE(sets, 18u);
  EXPECT_GE(bios_sets, 2u);
}

TEST(DispatchTables, TheTestBiosHasAResumeRowForEveryInstructionAfterEachEntry) {
  const velmora::GeneratedSet* bios = nullptr;
  for (const velmora::GeneratedSet* const* s = velmora::kLinkedGeneratedSets; *s; ++s)
    if (std::string((*s)->name) == "test_bios") bios = *s;
  ASSERT_NE(bios, nullptr);
  uint32_t plain = 0, resume = 0;
  for (uint32_t i = 0; i < bios->row_count; ++i)
    (bios->rows[i].flags & velmora::DISPATCH_FLAG_RESUME ? resume : plain)++;
  EXPECT_GT(plain, 8u);            // the vectors and the routines behind them
  EXPECT_GT(resume, 2 * plain);    // most routines are longer than one instruction
}

struct BrokenTable {
  const char* what;
  DispatchTableKind kind;
  std::vector<DispatchRowView> rows;
  const char* fault;  // part of the message
};

TEST(DispatchTables, TheCheckFindsEachKindOfBrokenTable) {
  const BrokenTable kCases[] = {
      {"flags outside the four values", DispatchTableKind::kGame, {{0x08000000, 0x2, 1}}, "flags"},
      {"a Thumb row at an odd address", DispatchTableKind::kGame, {{0x08000001, 0x1, 1}}, "aligned"},
      {"an ARM row at a halfword", DispatchTableKind::kGame, {{0x08000002, 0x0, 1}}, "aligned"},
      {"a game row in the BIOS region", DispatchTableKind::kGame, {{0x00000100, 0x0, 1}}, "below 0x4000"},
      {"a BIOS row above it", DispatchTableKind::kBios, {{0x00004000, 0x0, 1}}, "at or above 0x4000"},
      {"a resume row in the game table", DispatchTableKind::kGame,
       {{0x08000000, 0x0, 1}, {0x08000004, 0x100, 1}}, "resume row in the game table"},
      {"two plain rows of one function", DispatchTableKind::kBios, {{0x0, 0x0, 1}, {0x8, 0x0, 1}}, "second plain"},
      {"a resume row without its function", DispatchTableKind::kBios, {{0x8, 0x100, 7}}, "without a plain row"},
      {"a resume row before its entry", DispatchTableKind::kBios, {{0x4, 0x100, 1}, {0x8, 0x0, 1}}, "before"},
      {"a resume row of the other state", DispatchTableKind::kBios, {{0x8, 0x0, 1}, {0xA, 0x101, 1}}, "other"},
      {"addresses out of order", DispatchTableKind::kGame, {{0x08000010, 0x0, 1}, {0x08000000, 0x0, 2}}, "order"},
      {"flags out of order", DispatchTableKind::kBios, {{0x100, 0x1, 1}, {0x100, 0x0, 2}}, "order"},
      {"entries out of order", DispatchTableKind::kBios,
       {{0x100, 0x0, 1}, {0x200, 0x0, 2}, {0x300, 0x100, 2}, {0x300, 0x100, 1}, {0x104, 0x100, 1}}, "order"},
      {"an address twice in the game table", DispatchTableKind::kGame,
       {{0x08000000, 0x0, 1}, {0x08000000, 0x1, 2}}, "twice"},
      {"a gap in a function's resume rows", DispatchTableKind::kBios,
       {{0x100, 0x0, 1}, {0x104, 0x100, 1}, {0x10C, 0x100, 1}}, "skip 0x00000108"},
  };
  for (const BrokenTable& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string fault = velmora::dispatch_table_check(c.rows, c.kind);
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
  // And a well-formed BIOS table with overlapping extents: rows of two functions at one
  // address, ordered by the functions' entries.
  const std::vector<DispatchRowView> good = {{0x100, 0x0, 1}, {0x104, 0x0, 2}, {0x104, 0x100, 1},
                                             {0x108, 0x100, 1}, {0x108, 0x100, 2}};
  EXPECT_EQ(velmora::dispatch_table_check(good, DispatchTableKind::kBios), "");
}

}  // namespace
