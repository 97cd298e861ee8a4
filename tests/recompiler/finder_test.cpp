// The function finder on small fixtures (tests/guest/finder_cases.s): where functions begin
// and end, the targets it notes, the finishing order, and each option of the offline
// generator (named seeds, code copies, keep and drop sets, pointer tables, literal-pool
// seeding, labels at every instruction).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "finder_fixture.h"
#include "recompiler/finder.h"
#include "recompiler/finder_image.h"
#include "recompiler/finder_seeds.h"

namespace {

using armv4t::EmitContext;
using armv4t::FoundFunction;
using finder_test::Extent;
using finder_test::GuestImage;

// One seed of a case. The address is an expression for GuestImage::at, and the two flags default
// to false so that ordinary rows need only a label and a state.
struct SeedRow {
  const char* at;
  int thumb;
  bool strict = false;
  bool keep = false;
};

// One expected function, with an exclusive end. Both addresses are expressions relative to a
// label, so the rows stay valid if the assembler places the case elsewhere.
struct ExtentRow {
  const char* start;
  int thumb;
  const char* end;
};

struct ShapeCase {
  const char* name;
  std::vector<SeedRow> seeds;
  std::vector<ExtentRow> expected;  // the whole result, in order
  // Runs after the seeds are queued and before finder_run, so it can change context options such
  // as the excluded ranges. Null when a case needs no change.
  std::function<void(EmitContext&, const GuestImage&)> setup = nullptr;
};

// Prints the case name in failures, since gtest has no readable form for a struct that holds
// vectors and a std::function.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// Addresses stay as text here because gtest builds this table before a test body runs, when no
// guest image is loaded. An example of the notation: in case_cond_b the branch target +0xC becomes
// a function of its own, so the holder ends at +0xC, although as a keep label the same address
// leaves the holder running to +0x14.
std::vector<ShapeCase> shape_cases() {
  return {
      {"ForwardBranchEndsFunctionAndStartsOne",
       {{"case_forward_b", 0}},
       {{"case_forward_b", 0, "case_forward_b+8"}, {"case_forward_b+0xC", 0, "case_forward_b+0x14"}}},
      {"ConditionalForwardBranchClipsTheHolder",
       {{"case_cond_b", 0}},
       {{"case_cond_b", 0, "case_cond_b+0xC"}, {"case_cond_b+0xC", 0, "case_cond_b+0x14"}}},
      {"ConditionalReturnEndsFunctionAndNotesFallThrough",
       {{"case_bxne", 0}},
       {{"case_bxne", 0, "case_bxne+8"}, {"case_bxne+8", 0, "case_bxne+0x10"}}},
      {"LoopToTheStartStaysInside", {{"case_loop", 0}}, {{"case_loop", 0, "case_loop+0xC"}}},
      {"ThumbCallPairMakesOneItem",
       {{"case_thumb_bl", 1}},
       {{"case_thumb_bl", 1, "case_thumb_bl+4"}, {"case_thumb_bl+4", 1, "case_thumb_bl+6"}}},
      {"ArmBeforeThumbAtOneAddress",
       {{"case_both_sets", 1}, {"case_both_sets", 0}},
       {{"case_both_sets", 0, "case_both_sets+4"}, {"case_both_sets", 1, "case_both_sets+2"}}},
      {"SwiNotesItsReturnPoint",
       {{"case_swi", 0}},
       {{"case_swi", 0, "case_swi+4"}, {"case_swi+4", 0, "case_swi+8"}}},
      {"FunctionEndsAfter4096Instructions", {{"case_long", 0}}, {{"case_long", 0, "case_long+0x4000"}}},
      {"NonStrictSeedInExcludedRangeGivesEmptyFunction",
       {{"case_forward_b", 0}},
       {{"case_forward_b", 0, "case_forward_b"}},
       [](EmitContext& c, const GuestImage& g) {
         // The range begins at the seed itself, so the scan has nothing to take in. A non-strict
         // seed still leaves a record, whose end equals its start.
         c.excluded.push_back({g.at("case_forward_b"), g.at("case_forward_b+0x10"), "test"});
       }},
      {"StrictSeedInExcludedRangeGivesNone",
       {{"case_forward_b", 0, true}},
       {},
       [](EmitContext& c, const GuestImage& g) {
         // Same range as the case above; the strict flag alone turns the zero-length record into
         // no record.
         c.excluded.push_back({g.at("case_forward_b"), g.at("case_forward_b+0x10"), "test"});
       }},
      {"NonStrictScanLeavesExcludedTargetUnfollowed",
       {{"case_forward_b", 0}},
       {{"case_forward_b", 0, "case_forward_b+8"}},
       [](EmitContext& c, const GuestImage& g) {
         // Here the seed is outside the range and only the branch target at +0xC is inside it. The
         // holder keeps its end at +8, and the second function, present without the exclusion, is
         // absent.
         c.excluded.push_back({g.at("case_forward_b+0xC"), g.at("case_forward_b+0x10"), "test"});
       }},
      {"StrictScanWithExcludedTargetIsDiscarded",
       {{"case_forward_b", 0, true}},
       {},
       [](EmitContext& c, const GuestImage& g) {
         // With the strict flag, one excluded target is enough to lose the holder too, even though
         // its own instructions at +0 to +8 are outside the range.
         c.excluded.push_back({g.at("case_forward_b+0xC"), g.at("case_forward_b+0x10"), "test"});
       }},
      {"KeepSeedInsideAnotherBecomesALabel",
       {{"case_cond_b", 0}, {"case_cond_b+0xC", 0, false, true}},
       {{"case_cond_b", 0, "case_cond_b+0x14"}}},
      {"SeedOutsideTheImageGivesNoRecord", {{"0x09F00000", 0}}, {}},
  };
}

class FinderShapes : public ::testing::TestWithParam<ShapeCase> {};

// Compares the complete result, so a surplus function fails a case just as a missing one does. It
// skips when the guest image was not built.
TEST_P(FinderShapes, FindExactlyTheseFunctions) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  const ShapeCase& c = GetParam();
  EmitContext ctx = finder_test::context_for(g, nullptr);
  for (const SeedRow& s : c.seeds)
    armv4t::finder_add_seed(ctx, finder_test::seed(g.at(s.at), s.thumb, s.strict, s.keep));
  // Must come before finder_run, which does the scanning; an exclusion added later could not
  // affect the result.
  if (c.setup) c.setup(ctx, g);
  armv4t::finder_run(ctx, 256);
  std::vector<Extent> expected;
  // An unknown label makes at() record a failure and return 0, so a typing error in a row shows up
  // as "no symbol" besides the mismatch.
  for (const ExtentRow& e : c.expected) expected.push_back({g.at(e.start), e.thumb, g.at(e.end)});
  // Vector equality also checks the order: by start address, and ARM before Thumb where both begin
  // at one address, whatever order the seeds were added in.
  EXPECT_EQ(finder_test::extents(ctx), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FinderShapes, ::testing::ValuesIn(shape_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Finder, ThumbCallPairNotesTargetAndReturnPoint) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  const uint32_t at = g.at("case_thumb_bl");
  // Calls the scan of a single function directly instead of finder_run, so the noted targets can
  // be seen before they are turned into functions of their own.
  armv4t::finder_scan(ctx, at, 1, "", 0, false);
  ASSERT_EQ(ctx.functions.size(), 1u);
  // The call goes to the instruction right after the pair, so at + 4 is noted twice: once as the
  // call target and once as the return point. The scan does not remove duplicates.
  EXPECT_EQ(ctx.functions[0].targets, (std::vector<uint32_t>{at + 4, at + 4}));
  // A generated name is a state prefix and the address in eight hex digits, so this line also
  // fixes the place of case_thumb_bl in the guest image at 0x08001400.
  EXPECT_EQ(ctx.functions[0].name, "tfunc_08001400");
}

// The address +0xC is both the target of the holder's conditional branch and a keep seed. The keep
// flag wins: the function found there is merged into the holder and survives only as a label.
TEST(Finder, KeepLabelsAndMergedFunctions) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  const uint32_t holder = g.at("case_cond_b");
  armv4t::finder_add_seed(ctx, finder_test::seed(holder, 0));
  armv4t::finder_add_seed(ctx, finder_test::seed(holder + 0xC, 0, false, true));
  armv4t::finder_run(ctx, 256);
  ASSERT_EQ(ctx.functions.size(), 1u);
  EXPECT_EQ(ctx.functions[0].labels, (std::vector<uint32_t>{holder + 0xC}));
  // Once merged, the address can no longer be looked up as a function start; callers have to go
  // through the holder's labels.
  EXPECT_EQ(finder_test::find(ctx, holder + 0xC, 0), nullptr);
}

// ---- options of the offline generator ---------------------------------------------------------

TEST(FinderOptions, NamedSeedNamesItsFunctionAndOthersAreNamedByAddress) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  // Only the seed gets a name. The second function comes from the forward branch to +0xC and has
  // to fall back on an address name.
  armv4t::FinderSeed s = finder_test::seed(g.at("case_forward_b"), 0);
  s.name = "entry_point";
  armv4t::finder_add_seed(ctx, s);
  armv4t::finder_run(ctx, 256);
  ASSERT_EQ(ctx.functions.size(), 2u);
  EXPECT_EQ(ctx.functions[0].name, "entry_point");
  // The prefix is afunc_ for ARM, where a Thumb function gets tfunc_. The address is
  // case_forward_b at 0x08001000 plus 0xC.
  EXPECT_EQ(ctx.functions[1].name, "afunc_0800100C");
}

// The seed reaches the functions at run offsets 0 and 0x10. Nothing reachable from it leads to
// offset 0x18; that function is found by searching the copied range for prologues.
TEST(FinderOptions, CodeCopyRunsAtItsRunAddressAndFindsUnreachedPrologues) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  const uint32_t load = g.at("copy_source");
  const uint32_t size = g.at("copy_source_end") - load;
  // Fields are run address, load address and size: code stored at copy_source in the image
  // executes from 0x03000000.
  ctx.copies.push_back({0x03000000, load, size});
  armv4t::finder_add_seed(ctx, finder_test::seed(0x03000000, 0));
  armv4t::finder_run(ctx, 256);
  const std::vector<Extent> expected = {
      {0x03000000, 0, 0x03000010}, {0x03000010, 0, 0x03000018}, {0x03000018, 0, 0x03000030}};
  EXPECT_EQ(finder_test::extents(ctx), expected);
  // start is a run address, while load_address says where the bytes lie in the image. For the
  // function at 0x03000018 that is load + 0x18.
  for (const FoundFunction& f : ctx.functions) EXPECT_EQ(f.load_address, f.start - 0x03000000 + load);
  // Without the mapping the run address is not in the image: nothing.
  EmitContext bare = finder_test::context_for(g, nullptr);
  armv4t::finder_add_seed(bare, finder_test::seed(0x03000000, 0));
  armv4t::finder_run(bare, 256);
  EXPECT_TRUE(bare.functions.empty());
}

// Same copy and seed as the previous test, but with a limit of 1 in place of 256, so the
// difference between the two results is due to the limit.
TEST(FinderOptions, PrologueSeedsOfCopiesObeyTheFunctionLimit) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  const uint32_t load = g.at("copy_source");
  ctx.copies.push_back({0x03000000, load, g.at("copy_source_end") - load});
  armv4t::finder_add_seed(ctx, finder_test::seed(0x03000000, 0));
  // The seed's closure (two functions) is scanned whatever the limit; the prologue seed is not.
  armv4t::finder_run(ctx, 1);
  // The limit is already exceeded by these two, so the function at 0x03000018 that the previous
  // test finds is missing.
  const std::vector<Extent> expected = {{0x03000000, 0, 0x03000010}, {0x03000010, 0, 0x03000018}};
  EXPECT_EQ(finder_test::extents(ctx), expected);
}

TEST(FinderOptions, DropSetRemovesFunctions) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  const uint32_t at = g.at("case_forward_b");
  armv4t::finder_add_seed(ctx, finder_test::seed(at, 0));
  // Names the start of the second function, which the forward branch still discovers. Dropping it
  // removes that record only; the first function keeps its end at +8.
  ctx.drop_set.insert(at + 0xC);
  armv4t::finder_run(ctx, 256);
  const std::vector<Extent> expected = {{at, 0, at + 8}};
  EXPECT_EQ(finder_test::extents(ctx), expected);
}

// Uses the same code as the clipping case and the keep-label case, this time with the keep flag on
// the holder as well.
TEST(FinderOptions, KeepFunctionIsNeitherClippedNorClips) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  const uint32_t at = g.at("case_cond_b");
  // Both kept: neither becomes a label, and the holder keeps its whole scan.
  armv4t::finder_add_seed(ctx, finder_test::seed(at, 0, false, true));
  armv4t::finder_add_seed(ctx, finder_test::seed(at + 0xC, 0, false, true));
  armv4t::finder_run(ctx, 256);
  // The two extents overlap on purpose: +0xC to +0x14 belongs to both functions. Code that walks
  // the result cannot assume that one function ends before the next begins.
  const std::vector<Extent> expected = {{at, 0, at + 0x14}, {at + 0xC, 0, at + 0x14}};
  EXPECT_EQ(finder_test::extents(ctx), expected);
}

TEST(FinderOptions, PointerTableEntriesBecomeFunctionsOnlyWithARange) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  const std::vector<uint32_t> entries = {g.at("ptr_fn_0"), g.at("ptr_fn_1"), g.at("ptr_fn_2")};
  // Both runs use the same image and seed, so the range is the only difference between them.
  for (bool with_range : {false, true}) {
    SCOPED_TRACE(with_range ? "with range" : "without range");
    EmitContext ctx = finder_test::context_for(g, nullptr);
    if (with_range) {
      ctx.pointer_code_low = 0x08000000;
      ctx.pointer_code_high = 0x08010000;
    }
    armv4t::finder_add_seed(ctx, finder_test::seed(g.at("case_pointer_table"), 0));
    armv4t::finder_run(ctx, 256);
    // Looked up as Thumb functions. Without a range they must be absent, which also proves that
    // the seed does not reach them by ordinary branches.
    for (uint32_t e : entries) EXPECT_EQ(finder_test::find(ctx, e, 1) != nullptr, with_range) << std::hex << e;
  }
}

TEST(FinderOptions, PointerTableNeedsTwoPlausibleEntries) {
  // Two words in range, only one of them plausible code: the table is ignored.
  std::vector<uint8_t> image(0x100, 0);
  // Stores the word low byte first, the byte order in which the finder reads the image.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Bit 0 of a table word selects Thumb and is not part of the address, so 0x08000081 stands for
  // code at 0x08000080, image offset 0x80.
  put32(0x40, 0x08000081);  // -> 0x80: Thumb PUSH {LR} and five more
  put32(0x44, 0x08000091);  // -> 0x90: undefined Thumb
  // A believable short function: PUSH {LR}, four moves of small constants into r0 to r3, and POP
  // {PC}.
  const uint16_t good[] = {0xB500, 0x2001, 0x2102, 0x2203, 0x2304, 0xBD00};
  for (size_t i = 0; i < 6; ++i) {
    image[0x80 + 2 * i] = static_cast<uint8_t>(good[i]);
    image[0x81 + 2 * i] = static_cast<uint8_t>(good[i] >> 8);
  }
  // Fills the second target with the halfword 0xE800, low byte first, six times, to match the
  // length of the good sequence.
  for (size_t i = 0; i < 6; ++i) {
    image[0x90 + 2 * i] = 0x00;
    image[0x91 + 2 * i] = 0xE8;
  }
  EmitContext ctx = armv4t::emit_context_init(image.data(), image.size(), 0x08000000);
  // The range spans exactly this image. The zero words after offset 0x44 are below it, so the
  // table has just two candidate entries.
  ctx.pointer_code_low = 0x08000000;
  ctx.pointer_code_high = 0x08000100;
  armv4t::finder_scan_pointer_table(ctx, 0x08000040);
  // The good entry is not queued either: with one plausible target out of two, the table as a
  // whole is rejected.
  EXPECT_TRUE(ctx.pending_pointer_entries.empty());
  // The second entry made plausible: both become Thumb seeds, each once.
  for (size_t i = 0; i < 6; ++i) {
    image[0x90 + 2 * i] = static_cast<uint8_t>(good[i]);
    image[0x91 + 2 * i] = static_cast<uint8_t>(good[i] >> 8);
  }
  // A fresh context, so nothing the first one remembers about this table can influence the second
  // scan.
  EmitContext again = armv4t::emit_context_init(image.data(), image.size(), 0x08000000);
  again.pointer_code_low = 0x08000000;
  again.pointer_code_high = 0x08000100;
  armv4t::finder_scan_pointer_table(again, 0x08000040);
  armv4t::finder_scan_pointer_table(again, 0x08000040);  // examined once
  // Two entries and not four, although the table was scanned twice.
  ASSERT_EQ(again.pending_pointer_entries.size(), 2u);
  // The queued address has the Thumb bit removed: 0x08000081 becomes 0x08000080, and the state
  // goes into the seed's thumb field.
  EXPECT_EQ(again.pending_pointer_entries[0].pc, 0x08000080u);
  EXPECT_EQ(again.pending_pointer_entries[1].pc, 0x08000090u);
  for (const armv4t::FinderSeed& s : again.pending_pointer_entries) {
    EXPECT_EQ(s.thumb, 1);
    // Table entries are guesses, so they are queued as strict seeds, which leave no function
    // behind when their scan runs into excluded code.
    EXPECT_TRUE(s.strict);
  }
}

// Four literals point at code of differing plausibility. The ARM target that starts with a push is
// accepted and the plain ARM one is not; of the two Thumb targets only the good one is.
TEST(FinderOptions, LiteralPoolPointersNeedAPlausibleTarget) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  struct Row {
    const char* label;
    int thumb;
    bool seeded;
  };
  const Row rows[] = {{"lit_arm_push", 0, true},
                      {"lit_thumb", 1, true},
                      {"lit_arm_plain", 0, false},
                      {"lit_thumb_bad", 1, false}};
  // The pass with seeding off is the control: if one of the labels were reachable by a branch, it
  // would be found here too and the test would fail.
  for (bool on : {true, false}) {
    EmitContext ctx = finder_test::context_for(g, nullptr);
    ctx.literal_pointer_seeds = on;
    armv4t::finder_add_seed(ctx, finder_test::seed(g.at("case_literals"), 0));
    armv4t::finder_run(ctx, 256);
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.label) + (on ? " (seeding on)" : " (seeding off)"));
      EXPECT_EQ(finder_test::find(ctx, g.at(r.label), r.thumb) != nullptr, on && r.seeded);
    }
  }
}

TEST(FinderOptions, LabelEveryInstruction) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  ctx.label_every_instruction = true;
  const uint32_t at = g.at("case_cond_b");
  armv4t::finder_add_seed(ctx, finder_test::seed(at, 0));
  // This address gets a label from both sources, and must still appear once in the list below.
  armv4t::finder_add_seed(ctx, finder_test::seed(at + 4, 0, false, true));  // also a keep label
  armv4t::finder_run(ctx, 256);
  ASSERT_EQ(ctx.functions.size(), 2u);
  // The holder is clipped at +0xC and has instructions at +0, +4 and +8. Its own start gets no
  // label, which leaves +4 and +8; the second function likewise lists only +0x10.
  EXPECT_EQ(ctx.functions[0].labels, (std::vector<uint32_t>{at + 4, at + 8}));
  EXPECT_EQ(ctx.functions[1].labels, (std::vector<uint32_t>{at + 0x10}));
}

// Even a limit of 0 yields both functions, because the seed and the branch target it leads to are
// scanned regardless of the limit.
TEST(FinderOptions, FunctionLimitStopsOnlyWorkOutsideTheSeedsClosure) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  armv4t::finder_add_seed(ctx, finder_test::seed(g.at("case_forward_b"), 0));
  armv4t::finder_run(ctx, 0);
  EXPECT_EQ(ctx.functions.size(), 2u);
}

TEST(FinderOptions, WorklistBrakeHaltsDiscoveryWithItsLine) {
  // Every ARM word is a BNE to a different later word: each scan adds many new items.
  std::vector<uint8_t> image(4 * 8192);
  for (uint32_t i = 0; i < 8192; ++i) {
    // 37 is odd and so shares no factor with 8192, which gives each word a target of its own. The
    // remainder wraps, so some branches go backward.
    const uint32_t target = (i * 37 + 11) % 8192;
    // An ARM branch counts in words from two instructions ahead, hence the - 2. For i = 0 the
    // target is 11 and the offset 9; for i = 222 the target is 33 and the offset -191, which the
    // mask turns into the 24-bit field 0xFFFF41.
    const uint32_t offset = (target - i - 2) & 0x00FFFFFFu;
    const uint32_t word = 0x1A000000u | offset;
    for (int b = 0; b < 4; ++b) image[4 * i + b] = static_cast<uint8_t>(word >> (8 * b));
  }
  std::vector<std::string> log;
  EmitContext ctx = armv4t::emit_context_init(image.data(), image.size(), 0x08000000);
  ctx.log = [&](const std::string& line) { log.push_back(line); };
  // Pins the default before the next line lowers it, so the run halts quickly on this small image.
  EXPECT_EQ(ctx.worklist_brake, 2'000'000u);
  ctx.worklist_brake = 1000;
  armv4t::finder_add_seed(ctx, finder_test::seed(0x08000000, 0));
  // The function limit is set far beyond what 8192 words can produce, so it is the brake that ends
  // the run.
  armv4t::finder_run(ctx, 1u << 30);
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the address
  // in the line is left open.
  EXPECT_EQ(log[0].rfind("[finder] WORKLIST BRAKE at ", 0), 0u) << log[0];
  // The three escaped bytes are the UTF-8 form of a dash, spelled out so the check does not depend
  // on the source file's encoding.
  EXPECT_NE(log[0].find(" \xE2\x80\x94 halting; discovery is not converging\n"), std::string::npos) << log[0];
  EXPECT_LT(ctx.functions.size(), 1000u);
  // The functions found so far are still finished: sorted, clipped.
  EXPECT_TRUE(std::is_sorted(ctx.functions.begin(), ctx.functions.end(),
                             [](const FoundFunction& a, const FoundFunction& b) { return a.start < b.start; }));
}

// ---- image access -----------------------------------------------------------------------------

TEST(FinderImage, BoundsAndTranslation) {
  const std::vector<uint8_t> image(0x100, 0);
  EmitContext ctx = armv4t::emit_context_init(image.data(), image.size(), 0x08000000);
  // Maps run addresses 0x03000000 to 0x0300003F onto the second half of the image, starting at
  // offset 0x80.
  ctx.copies.push_back({0x03000000, 0x08000080, 0x40});
  struct Row {
    uint32_t address;
    uint32_t n;
    bool contains;
  };
  // The rows sit on the edges: four bytes at 0x080000FC end exactly at the image end, and one
  // address higher they pass it. The same holds for the copy at 0x0300003C. The last row would
  // wrap past 2^32 to a small number, and must not be taken as inside.
  const Row rows[] = {{0x08000000, 4, true},  {0x080000FC, 4, true},  {0x080000FD, 4, false},
                      {0x08000100, 1, false}, {0x07FFFFFF, 1, false}, {0x03000000, 4, true},
                      {0x0300003C, 4, true},  {0x03000040, 4, false}, {0xFFFFFFFF, 4, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address);
    EXPECT_EQ(armv4t::finder_image_contains(ctx, r.address, r.n), r.contains);
  }
  // Unlike finder_image_contains, this check looks at the image's own addresses and ignores
  // copies.
  EXPECT_FALSE(armv4t::finder_in_image(ctx, 0x03000000));
  EXPECT_TRUE(armv4t::finder_in_image(ctx, 0x080000FF));
  uint32_t ia = 0;
  EXPECT_TRUE(armv4t::finder_image_address(ctx, 0x03000010, &ia));
  // Offset 0x10 into the copy, added to its load address 0x08000080.
  EXPECT_EQ(ia, 0x08000090u);
}

// gtest runs suites whose names end in DeathTest before the others, which is why this test is not
// part of FinderImage.
TEST(FinderImageDeathTest, ReadPastTheImageIsAFault) {
  const std::vector<uint8_t> image(0x10, 0);
  const EmitContext ctx = armv4t::emit_context_init(image.data(), image.size(), 0x08000000);
  // The image ends at 0x08000010, so a word at 0x0800000E has its last two bytes outside. The read
  // happens in a child process, whose error output must contain the text.
  EXPECT_DEATH(armv4t::finder_image_read32(ctx, 0x0800000E), "outside the image");
}

}  // namespace
