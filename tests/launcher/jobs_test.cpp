// Background jobs with fake host callbacks, polled the way the setup page polls them.
#include "launcher/jobs.h"

#include <atomic>

#include "launcher_fixture.h"
#include "support/wait_until.h"

namespace {

using launcher_test::LauncherFixture;
using test_support::wait_until;
namespace fs = std::filesystem;

// Runs background jobs with fake callbacks and checks what reaches the model. A start call hands a
// callback to a worker, which reports through progress and fills an output or message buffer;
// jobs_poll, called on the test's side, then copies progress and results into the model. The
// atomics let a test hold a callback at a known point, so a poll sees a definite state. The worker
// is shared by all models, so SetUp waits until it is idle before it resets them.
std::atomic<bool> g_release{false};
std::atomic<bool> g_entered{false};

int32_t prepare_ok(const char* input, char* output, int32_t capacity, char*, int32_t,
                   LauncherJobProgressFn progress, LauncherJob* job) {
  progress(job, 0.5f, "Half way");
  progress(job, -1.0f, "Still going");
  // Success means returning 1 and also leaving a path in output. The file itself is not written,
  // so tests that use it create it.
  std::snprintf(output, size_t(capacity), "%s.prepared", input);
  return 1;
}

// Neither buffer is filled, so the job code has to supply its own failure text.
int32_t prepare_empty(const char*, char*, int32_t, char*, int32_t, LauncherJobProgressFn,
                      LauncherJob*) {
  return 1;  // success without a result is a failure
}

int32_t rebuild_ok(const char*, char* output, int32_t capacity, char*, int32_t,
                   LauncherJobProgressFn, LauncherJob*) {
  std::snprintf(output, size_t(capacity), "build/game.exe");
  return 1;
}

// The text left in message on failure is what ends up in the model's status_text.
int32_t rebuild_fails(const char*, char*, int32_t, char* message, int32_t capacity,
                      LauncherJobProgressFn, LauncherJob*) {
  std::snprintf(message, size_t(capacity), "compiler not found");
  return 0;
}

int32_t blocking(const char*, char* output, int32_t capacity, char*, int32_t,
                 LauncherJobProgressFn progress, LauncherJob* job) {
  // Raised before the wait, so a test that sees it knows the callback is running and is held until
  // g_release.
  g_entered = true;
  wait_until([] { return g_release.load(); });
  progress(job, 1.0f, "done");
  std::snprintf(output, size_t(capacity), "out");
  return 1;
}

// Reports a fraction, waits, reports "no fraction" with a text, waits for the release.
std::atomic<int> g_step{0};
int32_t stepped(const char* input, char* output, int32_t capacity, char*, int32_t,
                LauncherJobProgressFn progress, LauncherJob* job) {
  progress(job, 0.5f, "Half way");
  // Set after the report, so a test that sees 1 can poll and find "Half way". The test then
  // answers with 2, and 3 tells it that the second report is in.
  g_step = 1;
  wait_until([] { return g_step.load() == 2; });
  progress(job, -1.0f, "Still going");
  g_step = 3;
  wait_until([] { return g_release.load(); });
  std::snprintf(output, size_t(capacity), "%s.prepared", input);
  return 1;
}

// Polls like the setup page, one frame at a time, until the model's jobs settle.
void poll_until_idle(LauncherModel* model) {
  // The poll inside the condition is what makes the wait end, because job_running is cleared by
  // jobs_poll and not by the worker.
  wait_until([&] {
    jobs_poll(model);
    return !model->job_running;
  });
}

class LauncherJobs : public LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    // A callback left over from an earlier test may still be waiting on g_release, so the flags
    // must not be lowered until it has finished.
    ASSERT_TRUE(wait_until([] { return !jobs_worker_busy(); }));
    descriptor.build_block = 1;
    g_release = false;
    g_entered = false;
    g_step = 0;
  }
};

TEST_F(LauncherJobs, PrepareThenRebuildThenRestart) {
  descriptor.job_prepare_progress = &prepare_ok;
  descriptor.job_rebuild = &rebuild_ok;
  descriptor.job_flags[0] = descriptor.job_flags[1] = 1;
  fs::create_directories(work / "build");
  const std::string disc = path_in_work("game.bin");
  launcher_test::write_text(disc, "image");
  launcher_test::write_text(disc + ".prepared", "prepared image");
  auto model = make_model();
  // Only the prepare is started by hand. The rebuild follows from its success while the test keeps
  // polling.
  jobs_start_disc_prepare(model.get(), disc.c_str());
  ASSERT_EQ(model->job_running, 1);
  EXPECT_EQ(model->job_kind, kJobPrepare);
  EXPECT_STREQ(model->job_message, "Preparing disc image\u2026");
  // Waits for the restart request, which marks the end of both jobs, and not for job_running,
  // which tells about a single job.
  ASSERT_TRUE(wait_until([&] {
    jobs_poll(model.get());
    return model->exit_request == kExitRestart;
  }));
  EXPECT_EQ(std::string(model->media_path), disc + ".prepared");
  EXPECT_STREQ(model->build_output_path, "build/game.exe");
  EXPECT_STREQ(model->job_message, "Build complete \u2014 restarting\u2026");
  EXPECT_STREQ(model->status_text, "");
  EXPECT_EQ(model->setup_disc_ready, 1);
  EXPECT_EQ(model->job_running, 0);
  // After the build the remembered paths also land in the build's folder.
  EXPECT_EQ(launcher_test::read_text((work / "build" / "rom.cfg").string()),
            disc + ".prepared\n");
}

TEST_F(LauncherJobs, FailuresGiveTheTextsMessages) {
  const std::string disc = path_in_work("game.bin");
  launcher_test::write_text(disc, "image");
  // The callback returns 1 but gives no path, and that must end as a failure with the general
  // text.
  descriptor.job_prepare_progress = &prepare_empty;
  auto model = make_model(disc.c_str());
  jobs_start_disc_prepare(model.get(), disc.c_str());
  poll_until_idle(model.get());
  EXPECT_STREQ(model->status_text, "Disc prepare failed.");
  EXPECT_STREQ(model->job_message, "");

  // A rebuild without a callback, then one whose callback says why it failed.
  jobs_start_rebuild(model.get());
  poll_until_idle(model.get());
  EXPECT_STREQ(model->status_text, "No rebuild callback.");
  // Both fields are set before a new model is made, so that it is built with the failing callback
  // and the required setup.
  descriptor.job_rebuild = &rebuild_fails;
  descriptor.setup_required = 1;
  model = make_model(disc.c_str());
  // Closed by hand, so the 1 expected later shows that the failed rebuild opened it again.
  model->first_run_setup = 0;
  jobs_start_rebuild(model.get());
  poll_until_idle(model.get());
  EXPECT_STREQ(model->status_text, "compiler not found");
  EXPECT_EQ(model->first_run_setup, 1);  // the required setup opens again at step 1
  EXPECT_EQ(model->setup_step, 1);
}

TEST_F(LauncherJobs, ProgressOfMinusOneKeepsTheFraction) {
  descriptor.job_prepare_progress = &stepped;
  const std::string disc = path_in_work("game.bin");
  launcher_test::write_text(disc, "image");
  auto model = make_model(disc.c_str());
  jobs_start_disc_prepare(model.get(), disc.c_str());
  ASSERT_TRUE(wait_until([] { return g_step.load() == 1; }));
  // One poll is enough: the callback has already reported and is waiting for step 2, so nothing
  // can change meanwhile.
  jobs_poll(model.get());
  EXPECT_FLOAT_EQ(model->job_progress, 0.5f);
  EXPECT_STREQ(model->job_message, "Half way");
  g_step = 2;
  ASSERT_TRUE(wait_until([] { return g_step.load() == 3; }));
  jobs_poll(model.get());
  // A fraction of -1 updates the text alone, and the bar stays at the 0.5 of the earlier report.
  EXPECT_FLOAT_EQ(model->job_progress, 0.5f);
  EXPECT_STREQ(model->job_message, "Still going");
  g_release = true;
  poll_until_idle(model.get());
  // Once the job is over the model's own progress goes back to -1, which means no fraction.
  EXPECT_FLOAT_EQ(model->job_progress, -1.0f);
  EXPECT_STREQ(model->job_message, "Disc ready.");
  EXPECT_EQ(std::string(model->media_path), disc + ".prepared");
}

TEST_F(LauncherJobs, ToolchainAndFmvStarters) {
  descriptor.toolchain_required = 1;
  descriptor.toolchain_present = []() -> int32_t { return 1; };
  auto model = make_model();
  // The toolchain is already there, so no job starts and the setup moves straight on to step 1.
  jobs_start_toolchain_ensure(model.get());
  EXPECT_EQ(model->job_running, 0);
  EXPECT_STREQ(model->job_message, "Using existing portable toolchain.");
  EXPECT_EQ(model->setup_step, 1);

  descriptor.toolchain_present = []() -> int32_t { return 0; };
  model = make_model();
  // The toolchain is missing and no install callback was set, so the request ends in a status
  // text.
  jobs_start_toolchain_ensure(model.get());
  EXPECT_STREQ(model->status_text, "Toolchain install is not available in this build.");

  // Any callback with the right signature will do, because the missing disc image stops the
  // request before it runs. The dialog closes all the same.
  descriptor.job_fmv_timing = &rebuild_ok;
  model = make_model();
  model->fmv_timing_dialog_open = 1;
  jobs_start_fmv_timing(model.get());
  EXPECT_STREQ(model->status_text, "Select a disc image before applying FMV timing.");
  EXPECT_EQ(model->fmv_timing_dialog_open, 0);
  EXPECT_EQ(model->job_running, 0);
}

TEST_F(LauncherJobs, AJobOutlivesItsModel) {
  descriptor.job_prepare_progress = &blocking;
  const std::string disc = path_in_work("game.bin");
  launcher_test::write_text(disc, "image");
  auto model = make_model(disc.c_str());
  jobs_start_disc_prepare(model.get(), disc.c_str());
  // Without this wait the model could be gone before the callback had begun, and the test would
  // not cover a running job.
  ASSERT_TRUE(wait_until([] { return g_entered.load(); }));
  // The callback still reports progress and writes its output after this, so the job and its
  // buffers cannot belong to the model.
  model.reset();  // the launcher closed while the job runs

  // A new launcher run may not start a second worker meanwhile.
  auto next = make_model(disc.c_str());
  // The worker is still held by the old job. The new start is refused with a text and leaves
  // job_running at 0.
  jobs_start_disc_prepare(next.get(), disc.c_str());
  EXPECT_EQ(next->job_running, 0);
  EXPECT_STREQ(next->status_text, "Wait for the current job to finish.");

  g_release = true;
  ASSERT_TRUE(wait_until([] { return !jobs_worker_busy(); }));
  // The old result belongs to nobody: the new model never collects it.
  next->job_running = 1;
  // job_running was raised by hand so that the poll would have a reason to look for a result. It
  // stays 1 and media_path does not become "out", so the old result was dropped.
  jobs_poll(next.get());
  EXPECT_EQ(next->job_running, 1);
  EXPECT_STREQ(next->media_path, disc.c_str());
  // Put back by hand, as no job of this model exists whose end could clear it.
  next->job_running = 0;
  // And the next job starts normally.
  g_release = true;
  // g_release is already true, so this time the callback runs through without being held.
  jobs_start_disc_prepare(next.get(), disc.c_str());
  EXPECT_EQ(next->job_running, 1);
  poll_until_idle(next.get());
  EXPECT_STREQ(next->job_message, "Disc ready.");
}

}  // namespace
