// The model's small decisions read one field at a time: why "Generate & rebuild" cannot
// run, when first-run setup may continue and what finishing it clears, when online play is
// ready, and what a failed rebuild puts back. Each row changes one field of a model that
// passes, so the row's field alone decides.
#include <cstring>

#include "launcher/bios_selection.h"
#include "launcher/jobs.h"
#include "launcher/play_readiness.h"
#include "launcher/remembered_paths.h"
#include "launcher_fixture.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::LauncherFixture;

// Tests decision functions on models filled by hand, without model_init, so that no default or
// clamp hides the field under test. The memset clears the profile too, which is why the profile is
// set after it. rebuild_model adds the state in which both a rebuild and the end of setup are
// allowed, and each table row gets a fresh model, so changes never pile up. Set checks look for
// files on disk, so passing paths name real files in the work folder. The counters of saved paths
// and BIOS checks are process-wide and must be zeroed before the call they measure.
std::unique_ptr<LauncherModel> zero_model(const char* profile) {
  auto model = std::make_unique<LauncherModel>();
  std::memset(model.get(), 0, sizeof *model);
  model->profile = console_profile_by_id(profile);
  return model;
}

// snprintf cuts text that is too long and still terminates it, and the "%s" keeps a percent sign
// in a path from being read as a format. The capacity must be the size of the whole array.
void set_text(char* dest, size_t capacity, const std::string& text) {
  std::snprintf(dest, capacity, "%s", text.c_str());
}

// Fills offer.job_prepare so that a rebuild counts as available; the "no prepare job" row sets
// that pointer to null to get the opposite.
int32_t prepare_job(const char*, char*, int32_t, char*, int32_t) { return 1; }

// The remembered paths reach the host through its paths hook once each time they are saved.
int g_paths_saved = 0;
// The hook is a plain function pointer and ignores its arguments, so the count lives in a global
// rather than in the test object.
int32_t count_saved_paths(void*, const char*, const char*, int32_t) {
  ++g_paths_saved;
  return 0;
}

class LauncherModelPaths : public LauncherFixture {
 protected:
  // A disc console whose chosen retail BIOS needs a rebuild, with a disc that passed and
  // a prepare job: nothing blocks the rebuild.
  std::unique_ptr<LauncherModel> rebuild_model() {
    // Later rows break one condition at a time, so a new condition in the rebuild or setup rules
    // has to be met here as well, or rows fail for the wrong reason.
    auto m = zero_model("psx");
    m->offer.build_block = 1;
    m->offer.bios_required = 1;
    m->offer.job_prepare = &prepare_job;
    m->offer.paths_hook_1 = &count_saved_paths;
    set_text(m->settings.bios_path, sizeof m->settings.bios_path, write_bios("retail.bin"));
    // The BIOS result is set directly; no check runs on the file just written.
    m->bios_ok = 1;
    m->bios_needs_rebuild = 1;
    m->has_media = 1;
    // The file holds ROM bytes despite its .cue name. That is enough because the disc's identity
    // is filled in by hand below and only the file's existence matters.
    set_text(m->media_path, sizeof m->media_path, write_rom("disc.cue"));
    // Any text other than "--" counts as measured.
    set_text(m->media_size_text, sizeof m->media_size_text, "700 MB");
    m->disc_identity.verdict = 1;
    // The rebuild does not ask for checked tracks. Setup does once online play is offered, so the
    // passing state includes them.
    m->disc_identity.tracks_ok = 1;
    set_text(m->disc_identity.digest, sizeof m->disc_identity.digest, "abc");
    return m;
  }
};

// A null reason has two meanings: the rebuild may run, or there is nothing to rebuild. The second
// covers a model without the build block or without a chosen BIOS, so callers cannot take null
// alone as a request to rebuild.
TEST_F(LauncherModelPaths, RebuildBlockedReasons) {
  struct Row {
    const char* what;
    void (*change)(LauncherModel&);
    const char* reason;  // null: the rebuild may run (or is not needed)
  };
  const Row rows[] = {
      {"nothing blocks", [](LauncherModel&) {}, nullptr},
      {"no rebuild needed", [](LauncherModel& m) { m.bios_needs_rebuild = 0; }, nullptr},
      {"no build block", [](LauncherModel& m) { m.offer.build_block = 0; }, nullptr},
      {"no BIOS chosen", [](LauncherModel& m) { m.settings.bios_path[0] = '\0'; }, nullptr},
      {"a job runs", [](LauncherModel& m) { m.job_running = 1; }, "Wait for the current job to finish"},
      {"no prepare job", [](LauncherModel& m) { m.offer.job_prepare = nullptr; },
       "Generate is unavailable (project/SDK not found)"},
      {"no media", [](LauncherModel& m) { m.has_media = 0; }, "Select a disc image first"},
      {"media path empty", [](LauncherModel& m) { m.media_path[0] = '\0'; }, "Select a disc image first"},
      {"media not measured",
       [](LauncherModel& m) { set_text(m.media_size_text, sizeof m.media_size_text, "--"); },
       "Select a disc image first"},
      {"a disc of the set missing",
       [](LauncherModel& m) {
         // A count of 2 turns on the check of the set. The first entry is the disc that exists, so
         // the second path alone causes the refusal.
         m.disc_count = 2;
         set_text(m.disc_paths[0], sizeof m.disc_paths[0], m.media_path);
         set_text(m.disc_paths[1], sizeof m.disc_paths[1], "/no/such/disc2.cue");
       },
       "Locate every disc of the set first"},
      {"disc unknown", [](LauncherModel& m) { m.disc_identity.verdict = 0; }, "Disc image not accepted"},
      {"disc rejected", [](LauncherModel& m) { m.disc_identity.verdict = 3; }, "Disc image not accepted"},
      {"disc accepted with warnings", [](LauncherModel& m) { m.disc_identity.verdict = 2; }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto m = rebuild_model();
    row.change(*m);
    const char* reason = model_rebuild_blocked_reason(m.get());
    if (row.reason) {
      // Comparing text needs a real string, so a missing reason ends the test here, along with the
      // rows that follow.
      ASSERT_NE(reason, nullptr);
      EXPECT_STREQ(reason, row.reason);
    } else {
      // The reason is streamed only when the check fails, and then it is not null.
      EXPECT_EQ(reason, nullptr) << reason;
    }
  }
  // A null model gives the same answer as a model with nothing blocked.
  EXPECT_EQ(model_rebuild_blocked_reason(nullptr), nullptr);
}

// Each row tests two functions with one expectation: model_setup_can_continue must give the row's
// answer, and model_setup_finish must act on that same answer. The first row passes with
// bios_needs_rebuild still at 1, so a pending rebuild does not hold setup back.
TEST_F(LauncherModelPaths, SetupContinuesAndFinishesOnlyWhenEverythingIsThere) {
  struct Row {
    const char* what;
    void (*change)(LauncherModel&);
    bool continues;
  };
  const Row rows[] = {
      {"everything there", [](LauncherModel&) {}, true},
      {"a job runs", [](LauncherModel& m) { m.job_running = 1; }, false},
      {"no media", [](LauncherModel& m) { m.has_media = 0; }, false},
      {"media path empty", [](LauncherModel& m) { m.media_path[0] = '\0'; }, false},
      {"BIOS refused", [](LauncherModel& m) { m.bios_ok = 0; }, false},
      {"BIOS refused, none required",
       [](LauncherModel& m) {
         // The BIOS result counts only when a BIOS is required. The row before has the same
         // bios_ok of 0 but keeps the requirement, and is refused.
         m.bios_ok = 0;
         m.offer.bios_required = 0;
       },
       true},
      {"a disc of the set missing",
       [](LauncherModel& m) {
         m.disc_count = 2;
         set_text(m.disc_paths[0], sizeof m.disc_paths[0], m.media_path);
         set_text(m.disc_paths[1], sizeof m.disc_paths[1], "/no/such/disc2.cue");
       },
       false},
      {"both discs of the set there",
       [](LauncherModel& m) {
         m.disc_count = 2;
         set_text(m.disc_paths[0], sizeof m.disc_paths[0], m.media_path);
         // Both entries may name the same file, since this check asks only whether each path
         // exists.
         set_text(m.disc_paths[1], sizeof m.disc_paths[1], m.media_path);
       },
       true},
      {"setup disc required, not ready", [](LauncherModel& m) { m.offer.setup_required = 1; }, false},
      {"setup disc required and ready",
       [](LauncherModel& m) {
         // Requiring a setup disc blocks setup until setup_disc_ready is 1; the row above sets the
         // requirement alone and is refused.
         m.offer.setup_required = 1;
         m.setup_disc_ready = 1;
       },
       true},
      {"disc unknown", [](LauncherModel& m) { m.disc_identity.verdict = 0; }, false},
      {"disc rejected", [](LauncherModel& m) { m.disc_identity.verdict = 3; }, false},
      {"online offered, tracks not checked",
       [](LauncherModel& m) {
         // Unchecked tracks block setup only together with online play. The last row clears
         // tracks_ok alone and may continue.
         m.offer.netplay_option = 1;
         m.disc_identity.tracks_ok = 0;
       },
       false},
      {"tracks not checked, no online play", [](LauncherModel& m) { m.disc_identity.tracks_ok = 0; }, true},
  };
  g_paths_saved = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto m = rebuild_model();
    row.change(*m);
    EXPECT_EQ(model_setup_can_continue(m.get()), row.continues);
    // Finishing does what continuing allows, and nothing when it is not allowed.
    m->first_run_setup = 1;
    // Both messages start non-empty, so the checks below can tell clearing from leaving alone.
    set_text(m->job_message, sizeof m->job_message, "job said");
    set_text(m->status_text, sizeof m->status_text, "status said");
    model_setup_finish(m.get());
    EXPECT_EQ(m->first_run_setup, row.continues ? 0 : 1);
    EXPECT_STREQ(m->job_message, row.continues ? "" : "job said");
    EXPECT_STREQ(m->status_text, row.continues ? "" : "status said");
    EXPECT_EQ(g_paths_saved, row.continues ? 1 : 0) << "the choices are remembered when setup finishes";
    // Zeroed again for the next row, so each row's count is 0 or 1 and not a running total.
    g_paths_saved = 0;
  }
  // A null model cannot continue, and finishing it must simply return.
  EXPECT_FALSE(model_setup_can_continue(nullptr));
  model_setup_finish(nullptr);
}

TEST_F(LauncherModelPaths, NetplayReadiness) {
  // Readiness depends only on whether a table is present, so an empty one is enough. No function
  // in it is set.
  static NetplayOps ops{};
  struct Row {
    const char* what;
    const char* profile;
    void (*change)(LauncherModel&);
    bool ready;
  };
  // Discs are held to a stricter rule than in the rebuild: verdict 2, accepted with warnings, lets
  // a rebuild run but does not allow online play. A disc also needs checked tracks and a digest.
  const Row rows[] = {
      {"cartridge with online play", "gba", [](LauncherModel&) {}, true},
      {"cartridge without online play", "gba", [](LauncherModel& m) { m.offer.netplay_option = 0; }, false},
      {"cartridge without a back-end", "gba", [](LauncherModel& m) { m.offer.netplay_ops = nullptr; }, false},
      {"disc accepted, tracks and digest", "psx", [](LauncherModel&) {}, true},
      {"disc not chosen", "psx", [](LauncherModel& m) { m.has_media = 0; }, false},
      {"disc accepted with warnings", "psx", [](LauncherModel& m) { m.disc_identity.verdict = 2; }, false},
      {"disc tracks not checked", "psx", [](LauncherModel& m) { m.disc_identity.tracks_ok = 0; }, false},
      {"disc without a digest", "psx", [](LauncherModel& m) { m.disc_identity.digest[0] = '\0'; }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto m = zero_model(row.profile);
    m->offer.netplay_option = 1;
    m->offer.netplay_ops = &ops;
    // Every row gets the disc fields, including the cartridges, so that one setup serves both
    // profiles and each disc row takes away a single condition.
    m->has_media = 1;
    m->disc_identity.verdict = 1;
    m->disc_identity.tracks_ok = 1;
    set_text(m->disc_identity.digest, sizeof m->disc_identity.digest, "abc");
    row.change(*m);
    EXPECT_EQ(model_netplay_ready(m.get()), row.ready);
  }
  EXPECT_FALSE(model_netplay_ready(nullptr));
}

// The restore goes by bios_previous_saved and not by the path. An empty previous path is a valid
// choice, the open BIOS, so it cannot also mean that nothing was saved.
TEST_F(LauncherModelPaths, AFailedRebuildPutsThePreviousBiosBack) {
  struct Row {
    const char* what;
    bool previous_saved;
    const char* previous;  // under the work folder; "" the open BIOS
    const char* after;     // the BIOS path after the restore ("" none)
  };
  const Row rows[] = {
      {"previous retail BIOS restored", true, "open.bin", "open.bin"},
      {"previous open BIOS restored", true, "", ""},
      {"nothing saved: the chosen one stays", false, "open.bin", "retail.bin"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto m = zero_model("psx");
    m->offer.bios_required = 1;
    m->offer.bios_verify = &launcher_test::fake_bios_verify;
    const std::string retail = write_bios("retail.bin");
    const std::string previous = row.previous[0] ? write_bios(row.previous) : "";
    set_text(m->settings.bios_path, sizeof m->settings.bios_path, retail);
    set_text(m->bios_previous_path, sizeof m->bios_previous_path, previous);
    // In all three rows the settings already name retail.bin, as they do after a switch whose
    // rebuild then failed.
    set_text(m->bios_switch_path, sizeof m->bios_switch_path, retail);
    m->bios_previous_saved = row.previous_saved ? 1 : 0;
    // Zeroed just before the call, so that the count covers the restore alone.
    launcher_test::g_bios_checks = 0;
    jobs_restore_after_failure(m.get());
    // In the first row the path goes from retail.bin back to open.bin, in the second it becomes
    // empty, and in the third it stays at retail.bin although a previous path is filled in.
    const std::string after = row.after[0] ? path_in_work(row.after) : "";
    EXPECT_EQ(std::string(m->settings.bios_path), after);
    if (row.previous_saved) {
      // The saved state is used up by the restore, so a second failure cannot bring back an
      // outdated choice.
      EXPECT_EQ(m->bios_previous_saved, 0);
      EXPECT_STREQ(m->bios_previous_path, "");
      EXPECT_STREQ(m->bios_switch_path, "");
      EXPECT_EQ(launcher_test::g_bios_checks, 1) << "the restored BIOS is checked again";
      // The fake check accepts open.bin for its 16,384 bytes and refuses an empty path, so going
      // back to the open BIOS leaves bios_ok at 0.
      EXPECT_EQ(m->bios_ok, row.previous[0] ? 1 : 0) << m->bios_message;
    } else {
      // With nothing saved the model is left as it was, so there is no new BIOS to check.
      EXPECT_EQ(launcher_test::g_bios_checks, 0);
      EXPECT_EQ(m->bios_previous_saved, 0);
    }
  }
  jobs_restore_after_failure(nullptr);
}

}  // namespace
