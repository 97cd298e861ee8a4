// The disc verdict panel and the first-run setup with its busy overlay: the pure helpers in
// tables and headless frames that show which window a model state opens.
#include <gtest/gtest.h>

#include "headless_imgui.h"
#include "item_locator.h"
#include "launcher/jobs.h"
#include "launcher/window/host_descriptor.h"
#include "imgui_internal.h"
#include "common/text.h"
#include "launcher/console_profiles.h"
#include "launcher/launcher_fixture.h"
#include "launcher/media_selection.h"
#include "launcher/pages/disc_panel.h"
#include "launcher/pages/first_run_setup.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pages/setup_step_texts.h"
#include "support/wait_until.h"

namespace launcher_test {
namespace {

// Covers what the launcher shows before a game can start: the disc verdict, the setup window and
// the job overlay. Text helpers are compared with tables, while window tests change model fields,
// draw frames and ask ImGui which windows were submitted. The last test runs the whole path: a
// click on a located button starts a job, frames are drawn until it ends, and the model and
// windows are compared with the expected outcome. Fake disc verdicts travel through globals, so
// they are set before a model identifies its media.
class LauncherDiscPanel : public LauncherFixture {
 protected:
  HeadlessImGui ui;
};
class LauncherFirstRun : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  // ImGui keeps a window's record after the window stops being drawn, so finding it by name is not
  // enough; Active tells whether the last frame submitted it.
  bool window_shown(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active;
  }
};

using test_support::wait_until;

// The identify hook is a plain function pointer and can capture nothing, so the test hands it the
// wanted verdict through this global.
int32_t g_panel_verdict = 0;
// Ignores the path and reports success for every verdict, a rejected disc included: the return
// value and the verdict are separate answers.
int32_t panel_disc_identify(const char*, DiscIdentity* out) {
  // Clears the whole record first, so fields not set below read as zero.
  std::memset(out, 0, sizeof *out);
  out->verdict = g_panel_verdict;
  std::snprintf(out->serial, sizeof out->serial, "SLUS-00001");
  return 1;
}

TEST_F(LauncherDiscPanel, VerdictTexts) {
  auto m = make_model();
  m->profile = console_profile_by_id("psx");
  struct Case {
    bool media;
    int32_t verdict;
    const char* text;
    DiscVerdictTone tone;
  };
  // Missing media outranks a good verdict, as the first row shows with verdict 1. An unknown
  // verdict such as 7 gets the same text and tone as 0.
  const Case cases[] = {{false, 1, "No disc selected", DiscVerdictTone::kMuted},
                        {true, 1, "Disc verified", DiscVerdictTone::kOk},
                        {true, 2, "Disc verified (warnings)", DiscVerdictTone::kWarn},
                        {true, 3, "Disc verification failed", DiscVerdictTone::kBad},
                        {true, 0, "Disc not recognized", DiscVerdictTone::kWarn},
                        {true, 7, "Disc not recognized", DiscVerdictTone::kWarn}};
  for (const Case& c : cases) {
    m->has_media = c.media;
    m->disc_identity.verdict = c.verdict;
    const DiscVerdictLine line = disc_verdict_line(m.get());
    EXPECT_STREQ(line.text, c.text);
    EXPECT_EQ(line.tone, c.tone) << c.text;
    // The panel draws in every state, with and without online play.
    for (bool netplay : {false, true}) {
      m->offer.netplay_option = netplay;
      m->disc_identity.track_count = 3;
      // The panel draws into the current window, so the test opens one around it. Nothing is
      // asserted here; the frame only has to complete.
      ui.frame([&] {
        ImGui::Begin("panel");
        page_disc_selection(m.get(), &ui.theme, 300.0f);
        ImGui::End();
      });
    }
  }
}

TEST_F(LauncherDiscPanel, HostIdentificationFillsTheVerdict) {
  // Installed before make_model, so each model built in the loop starts from a descriptor that has
  // the hook.
  descriptor.disc_identify = &panel_disc_identify;
  // Indexed by the verdict number, so the order matters: entry 3 is the failed text.
  const char* const kTexts[] = {"Disc not recognized", "Disc verified",
                                "Disc verified (warnings)", "Disc verification failed"};
  for (int32_t verdict : {1, 2, 3, 0}) {
    g_panel_verdict = verdict;
    auto m = make_model();
    m->profile = console_profile_by_id("psx");
    // Selecting the path runs the identification within this call; the verdict is read right after
    // it, with no frame or wait between.
    model_set_media_path(m.get(), write_rom("game.cue").c_str());
    EXPECT_EQ(m->disc_identity.verdict, verdict);
    EXPECT_STREQ(m->disc_identity.serial, "SLUS-00001");
    EXPECT_STREQ(disc_verdict_line(m.get()).text, kTexts[verdict]);
  }
}

TEST_F(LauncherFirstRun, ConsoleFamilies) {
  struct Case {
    const char* name;
    ConsoleFamily family;
  };
  using enum ConsoleFamily;
  // Short names, full names and either letter case are accepted. NINTENDO 64 must not be taken for
  // SUPER NINTENDO, and an empty or null name gives kNone.
  const Case cases[] = {{"PS1", kPsx},           {"Sony PlayStation", kPsx}, {"psx", kPsx},
                        {"GBA", kGba},           {"game boy advance", kGba}, {"snes", kSnes},
                        {"SUPER NINTENDO", kSnes}, {"NINTENDO 64", kNone},   {"", kNone},
                        {nullptr, kNone}};
  for (const Case& c : cases)
    EXPECT_EQ(setup_console_family(c.name), c.family) << (c.name ? c.name : "null");
}

TEST_F(LauncherFirstRun, LongMessagesAreCutToTwoLines) {
  // An empty frame comes first because ImGui sets its current font when a frame begins, and the
  // measurements below depend on that font.
  ui.frame([] {});
  const float width = 440.0f;
  // Room for two lines plus one pixel of slack.
  const float area = 2.0f * ImGui::GetFontSize() + 1.0f;
  auto fits = [&](const std::string& text) {
    return ImGui::CalcTextSize(text.c_str(), nullptr, false, width).y <= area;
  };
  std::string long_text;
  while (long_text.size() < 500) long_text += "Compiling \xC3\xA9tape ";
  // The repeated piece is 17 bytes, so 500 is 29 whole pieces and 7 bytes. The text therefore ends
  // inside "Compiling" and not inside the two-byte accented letter.
  long_text.resize(500);
  const std::string shown = setup_fit_message(long_text, fits);
  EXPECT_TRUE(fits(shown));
  // The substr calls below subtract 3 from the size, which would wrap around on a shorter string.
  ASSERT_GE(shown.size(), 3u);
  // The ellipsis is one character but three bytes in UTF-8.
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
  EXPECT_GT(shown.size(), 40u) << "two lines are used, not one";
  const float height = ImGui::CalcTextSize(shown.c_str(), nullptr, false, width).y;
  EXPECT_GT(height, ImGui::GetFontSize() * 1.5f);
  // The cut never splits a character: the text before the ellipsis is a prefix of whole ones.
  const std::string kept = shown.substr(0, shown.size() - 3);
  EXPECT_EQ(long_text.compare(0, kept.size(), kept), 0);
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If the first dropped byte were one, the
  // cut would have split a letter.
  EXPECT_NE(static_cast<unsigned char>(long_text[kept.size()]) & 0xC0, 0x80);
  EXPECT_EQ(setup_fit_message("Working", fits), "Working");
}

TEST_F(LauncherFirstRun, SetupWindowAndBusyOverlay) {
  // Set on the descriptor before the model is made, since first_run_setup is already expected to
  // be 1 right after make_model.
  descriptor.build_block = 1;
  descriptor.console_name = "GAME BOY ADVANCE";
  auto m = make_model();
  ASSERT_EQ(m->first_run_setup, 1);
  auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  for (int i = 0; i < 3; ++i) ui.frame(draw);
  EXPECT_TRUE(window_shown("First-run setup"));
  EXPECT_FALSE(window_shown("Setup progress"));

  // The toolchain step, then a job: the overlay replaces the window.
  m->offer.toolchain_required = 1;
  m->setup_step = 0;
  for (int i = 0; i < 2; ++i) ui.frame(draw);
  EXPECT_TRUE(window_shown("First-run setup"));
  m->job_running = 1;
  // A negative progress goes with a message that has no spaces to wrap at, so the overlay is drawn
  // with awkward input.
  m->job_progress = -1.0f;
  std::string message(500, 'x');
  common::copy_text(m->job_message, sizeof m->job_message, message.c_str());
  for (int i = 0; i < 3; ++i) ui.frame(draw);
  EXPECT_TRUE(window_shown("Setup progress"));
  EXPECT_FALSE(window_shown("First-run setup"));

  // Without the build block nothing of this shows.
  m->job_running = 0;
  // The test leaves first_run_setup alone here, so it is the missing build block that must hide
  // the window.
  m->offer.build_block = 0;
  for (int i = 0; i < 3; ++i) ui.frame(draw);
  EXPECT_FALSE(window_shown("First-run setup"));
  EXPECT_FALSE(window_shown("Setup progress"));
}

// The host of a disc console that builds: the disc image is selected and rejected, so the
// setup offers to prepare it. Where its button is, for the test host run as a process too.
struct BuildHost {
  // Declared before the model, so it is destroyed after it: the model is initialised with pointers
  // to these settings and this descriptor.
  HostRecords records{"psx", nullptr, false};
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  // The order matters: the job, the verdict and the identify hook must be in place before
  // model_init receives the media path.
  BuildHost(const char* job, const std::string& media) {
    offer_build_block(records.descriptor, job);
    g_disc_verdict = 3;
    records.descriptor.disc_identify = &fake_disc_identify;
    model_init(model.get(), &records.settings, &records.descriptor, media.c_str());
  }
};


TEST_F(LauncherFirstRun, JobsStartedFromTheSetup) {
  struct Case {
    const char* job;
    bool setup_after;
    int32_t exit_request;
    const char* status;
  };
  // A failed job leaves the setup open with its message as the status, and a finished one closes
  // it without a status. A restart keeps it open and sets the exit request.
  const Case cases[] = {{"fail", true, kExitNone, "Fake job failed: no SDK found."},
                        {"slow", false, kExitNone, ""},
                        // The setup stays while the launcher closes for the restart.
                        {"restart", true, kExitRestart, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    // The job worker is shared by the whole process, so the one started by the previous case must
    // be idle before the next begins.
    ASSERT_TRUE(wait_until([] { return !jobs_worker_busy(); }));
    const std::string media = path_in_work(std::string(c.job) + ".cue");
    write_text(media, "FILE \"game.bin\" BINARY\n");
    BuildHost host(c.job, media);
    LauncherModel* m = host.model.get();
    ASSERT_EQ(m->first_run_setup, 1);
    auto draw = [&] { page_main_frame(m, &ui.theme, 1100, 880); };
    const char* label = std::string(c.job) == "restart" ? "Generate & rebuild\xE2\x80\xA6"
                                                        : "Prepare disc\xE2\x80\xA6";
    const std::optional<ImVec2> at = locate_item(ui, draw, "First-run setup", label);
    // Stops the case if the button was not found, because the position is dereferenced next.
    ASSERT_TRUE(at.has_value());
    ui.click(draw, *at);
    EXPECT_TRUE(m->job_running);
    ui.frame(draw);
    EXPECT_TRUE(window_shown("Setup progress"));
    // Each poll draws a frame, so whatever the page does per frame for a running job goes on
    // during the wait.
    ASSERT_TRUE(wait_until([&] {
      ui.frame(draw);
      return !m->job_running;
    }));
    // Further frames let the windows settle after the job has ended, before they are checked.
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    EXPECT_STREQ(m->status_text, c.status) << m->job_message << " media=" << m->media_path
                                           << " has=" << int(m->has_media)
                                           << " verdict=" << m->disc_identity.verdict
                                           << " ready=" << int(m->setup_disc_ready);
    // The model's flag and the visible window are checked against the same expectation, so they
    // cannot drift apart.
    EXPECT_EQ(m->first_run_setup != 0, c.setup_after);
    EXPECT_EQ(window_shown("First-run setup"), c.setup_after);
    EXPECT_FALSE(window_shown("Setup progress"));
    EXPECT_EQ(m->exit_request, c.exit_request);
  }
}

}  // namespace
}  // namespace launcher_test
