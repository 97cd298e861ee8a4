// model_init: what the model copies and how it sanitises the host's settings block.
#include "launcher/launcher_model.h"
#include "launcher/model_init.h"

#include "launcher/play_readiness.h"
#include "launcher_fixture.h"

namespace {

using launcher_test::LauncherFixture;

// Sets fields of a descriptor and a settings block, runs model_init, mostly through make_model,
// and compares what the model kept in its offer and settings. Clamping and defaulting happen
// during that call, so a changed input is seen only by a model built afterwards, which is why
// tests build a new one for each case. Within a test the fixture's descriptor and settings carry
// over from one build to the next, so later cases add to earlier ones. model_store_settings is the
// way back, handing the cleaned block to the host.
class LauncherModelInit : public LauncherFixture {};

// Without a descriptor the model falls back to the "snes" profile with two players and fixed
// texts, so the rest of the launcher never meets a missing profile here.
TEST_F(LauncherModelInit, NullDescriptorGivesTheFallbacks) {
  auto model = make_model(nullptr, /*with_descriptor=*/false);
  EXPECT_STREQ(model->offer.title, "Unknown Game");
  EXPECT_EQ(model->offer.player_count, 2);
  EXPECT_STREQ(model->offer.media_label, "ROM");
  EXPECT_STREQ(model->offer.region, "");
  EXPECT_STREQ(model->profile->id, "snes");
  EXPECT_EQ(model->bios_ok, 1);  // the fallback needs no BIOS
  EXPECT_EQ(model->offer.netplay_option, 0);
  // The SUPER NINTENDO rows get the default key names.
  EXPECT_STREQ(model->key_labels[0][0], "Up");
  // Rows 0 to 11 carry names for player 1. Player 2 starts unbound, and row 12 lies past the last
  // row, so it stays empty instead of "(unbound)".
  EXPECT_STREQ(model->key_labels[0][11], "RShift");
  EXPECT_STREQ(model->key_labels[1][0], "(unbound)");
  EXPECT_STREQ(model->key_labels[0][12], "");

  // A null settings block is allowed too.
  auto bare = std::make_unique<LauncherModel>();
  // With no settings to copy, the rewind interval still comes out as 15, so defaults do not depend
  // on the host's block.
  model_init(bare.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(bare->settings.rewind_interval, 15);
  model_init(nullptr, nullptr, nullptr, nullptr);  // nothing happens
}

// Gives most fields a value outside what the model accepts and checks where each one lands: some
// go to the nearest limit, others to a default.
TEST_F(LauncherModelInit, SettingsAreSanitised) {
  descriptor.window_size_option = 1;
  descriptor.mouse_option = 1;
  settings.rewind_depth = 120;
  settings.rewind_interval = 30;
  settings.window_width = 1000;
  settings.mouse_sensitivity = 0.9f;
  settings.fast_forward_multiplier = 0;
  // Five modes have the indexes 0 to 4, so 9 is lowered to 4.
  settings.screen_model = 9;
  settings.adaptive_view = 1;
  // These are on/off flags held to 0 and 1 by range, not by truth: -3 becomes 0, although it is
  // non-zero, and 7 becomes 1.
  settings.memcard_enabled[0] = -3;
  settings.memcard_enabled[1] = 7;
  // This fills the whole array and leaves no terminator. The model must empty such text rather
  // than read past its end.
  std::memset(settings.netplay_match, 0xAB, sizeof settings.netplay_match);
  auto model = make_model();
  const LauncherSettings& s = model->settings;
  EXPECT_EQ(s.rewind_depth, 50);
  EXPECT_EQ(s.rewind_interval, 15);
  EXPECT_EQ(s.window_width, 960);
  EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.5f);
  EXPECT_EQ(s.fast_forward_multiplier, 2);
  EXPECT_EQ(s.screen_model, 4);  // five colour modes of the GBA profile
  EXPECT_EQ(s.adaptive_view, 0);
  EXPECT_EQ(s.memcard_enabled[0], 0);
  EXPECT_EQ(s.memcard_enabled[1], 1);
  EXPECT_EQ(s.netplay_match[0], 0);
  // The host gets the sanitised block back whatever the result.
  LauncherSettings back{};
  // The target block starts zeroed, so the 15 and the 3 can only have come from the model.
  model_store_settings(model.get(), &back);
  EXPECT_EQ(back.rewind_interval, 15);
  EXPECT_EQ(back.window_scale, 3);
}

// The fast-forward multiplier is held to the descriptor's range at both ends.
TEST_F(LauncherModelInit, FastForwardMultiplierIsCapped) {
  // With a range of 2 to 10, the values -5, 0 and 1 rise to 2, the values 2, 7 and 10 stay, and 11
  // and 40 drop to 10.
  descriptor.fast_forward_min = 2;
  descriptor.fast_forward_max = 10;
  const struct {
    int32_t given, kept;
  } rows[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {7, 7}, {10, 10}, {11, 10}, {40, 10}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given);
    settings.fast_forward_multiplier = row.given;
    auto model = make_model();
    EXPECT_EQ(model->settings.fast_forward_multiplier, row.kept);
  }
}

// A player count of 0 means unset and gives 2, 9 is cut to the limit, and 1 is valid and stays.
TEST_F(LauncherModelInit, DescriptorClampsAndCounts) {
  struct Row {
    int32_t player_count;
    int32_t expected;
  };
  // The snes fallback profile allows 2 players, so use a descriptor without a console.
  for (const Row& row : {Row{0, 2}, Row{9, 2}, Row{1, 1}}) {
    SCOPED_TRACE(row.player_count);
    LauncherDescriptor d{};
    d.player_count = row.player_count;
    auto model = std::make_unique<LauncherModel>();
    model_init(model.get(), nullptr, &d, nullptr);
    EXPECT_EQ(model->offer.player_count, row.expected);
  }
  LauncherDescriptor psx{};
  launcher_fill_system_defaults("psx", &psx);
  psx.player_count = 9;
  // Entry C has no path, so the set ends after A and B: the count is 2, not 4, although D and E
  // have paths.
  const DiscSetEntry discs[5] = {{0, "A", "/x/a.cue"}, {0, "B", "/x/b.cue"}, {0, "C", ""},
                                 {0, "D", "/x/d.cue"}, {0, "E", "/x/e.cue"}};
  psx.disc_set = discs;
  psx.disc_set_count = 5;
  // Both limits are below the smallest multiplier. The minimum rises from 0 to 2 and the maximum
  // from 1 to 2, so the range never ends below its start.
  psx.fast_forward_min = 0;
  psx.fast_forward_max = 1;
  auto model = std::make_unique<LauncherModel>();
  model_init(model.get(), nullptr, &psx, nullptr);
  EXPECT_EQ(model->offer.player_count, 8);
  EXPECT_EQ(model->disc_count, 2);
  EXPECT_EQ(model->offer.fast_forward_min, 2);
  EXPECT_EQ(model->offer.fast_forward_max, 2);
  // The lobby limit agrees with the clamped player count of 8, not with the 9 that was given.
  EXPECT_EQ(model->lobby_max_players, 8);
  EXPECT_STREQ(model->offer.media_label, "Disc");
  // The PLAYSTATION profile has 24 rows: rows 12..23 of player 1 read "(unbound)".
  EXPECT_STREQ(model->key_labels[0][11], "RShift");
  EXPECT_STREQ(model->key_labels[0][12], "(unbound)");
  EXPECT_STREQ(model->pad_labels[1][23], "(unbound)");
}

TEST_F(LauncherModelInit, RendererAspectAndAssistRules) {
  const char* ids[2] = {"gl", "vk"};
  const char* names[2] = {"OpenGL", "Vulkan"};
  descriptor.renderer_option = 1;
  descriptor.renderer_ids = ids;
  descriptor.renderer_names = names;
  descriptor.renderer_count = 2;
  // Bits 0 and 2 are set, so aspect indexes 0 and 2 are offered. The stored index 1 is not, and
  // falls back to 0.
  descriptor.aspect_mask = 0b101;
  // The stored id decides the index: "vk" is the second id in the list, which gives 1.
  std::snprintf(settings.renderer_id, sizeof settings.renderer_id, "vk");
  settings.aspect_index = 1;
  auto model = make_model();
  EXPECT_EQ(model->settings.renderer_index, 1);
  EXPECT_EQ(model->settings.aspect_index, 0);

  // An id missing from the list selects the first renderer, and the stored id is rewritten to "gl"
  // so that id and index agree.
  std::snprintf(settings.renderer_id, sizeof settings.renderer_id, "metal");
  model = make_model();
  EXPECT_EQ(model->settings.renderer_index, 0);
  EXPECT_STREQ(model->settings.renderer_id, "gl");

  // The shell's assist defaults fill the zero entries below the assist count.
  const int32_t keys[8] = {30, 31, 0, 0, 0, 0, 0, 0};
  const int32_t pads[8] = {109, 111, 0, 0, 0, 0, 0, 0};
  descriptor.assist_tools_option = 1;
  descriptor.assist_count = 2;
  descriptor.assist_default_keys = keys;
  descriptor.assist_default_pads = pads;
  // Only this key is set by the user, so 44 survives, while key 1 takes the shell's 31 and pad 0
  // takes 109. The shell's own 30 is still kept in default_assist_keys.
  settings.assist_keys[0] = 44;
  model = make_model();
  EXPECT_EQ(model->settings.assist_keys[0], 44);
  EXPECT_EQ(model->settings.assist_keys[1], 31);
  EXPECT_EQ(model->settings.assist_pads[0], 109);
  EXPECT_EQ(model->default_assist_keys[0], 30);

  // A fresh mouse block when the sensitivity is unset.
  descriptor.mouse_option = 1;
  // A sensitivity of zero marks the whole mouse block as never set, so the inversion flag and the
  // button rows take their defaults along with it.
  settings.mouse_sensitivity = 0.0f;
  model = make_model();
  EXPECT_FLOAT_EQ(model->settings.mouse_sensitivity, 0.06f);
  EXPECT_EQ(model->settings.mouse_invert_y, 1);
  EXPECT_EQ(model->settings.mouse_button_row[2], -1);
}

TEST_F(LauncherModelInit, PatchChoiceAndBuildBlockRules) {
  settings.rom_patch_enabled = 1;  // no path: patching cannot stay on
  // A digest of a patched ROM means nothing once patching is off, so it must be cleared too.
  std::snprintf(settings.patched_rom_sha1, sizeof settings.patched_rom_sha1, "stale");
  auto model = make_model();
  EXPECT_EQ(model->settings.rom_patch_enabled, 0);
  EXPECT_STREQ(model->settings.patched_rom_sha1, "");

  descriptor.rom_patch_option = 0;
  // Here the path is filled in, yet the descriptor does not offer patching, so the path is dropped
  // as well as the switch.
  std::snprintf(settings.rom_patch_path, sizeof settings.rom_patch_path, "/x/p.ips");
  settings.rom_patch_enabled = 1;
  model = make_model();
  EXPECT_EQ(model->settings.rom_patch_enabled, 0);
  EXPECT_STREQ(model->settings.rom_patch_path, "");

  // Build callbacks are ignored without the build block.
  descriptor.job_rebuild = [](const char*, char*, int32_t, char*, int32_t, LauncherJobProgressFn,
                              LauncherJob*) -> int32_t { return 1; };
  model = make_model();
  EXPECT_EQ(model->offer.job_rebuild, nullptr);
  EXPECT_EQ(model->first_run_setup, 0);
  // The same callback now reaches the offer. First-run setup also depends on the block: no media
  // was selected in the build before either, but the flag stayed 0.
  descriptor.build_block = 1;
  model = make_model();
  EXPECT_NE(model->offer.job_rebuild, nullptr);
  EXPECT_EQ(model->first_run_setup, 1);  // no media selected yet
}

}  // namespace
