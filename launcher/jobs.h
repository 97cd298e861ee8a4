// Background jobs: a host that builds games lets the launcher run one long task at
// a time on a worker thread (prepare a disc image, rebuild the game, install the build
// toolchain, two FMV optimisations). Each job runs one host callback; the user-interface
// thread polls the job every frame and applies the result. The worker shares only the job
// record, under its lock: it copies the callback and the texts it needs when it starts and
// never touches a model, so a launcher that closes while a job runs leaves a worker that
// finishes cleanly and whose result nobody collects.
#pragma once

#include <cstdint>

#include "launcher/launcher_records.h"

struct LauncherModel;

enum JobKind : int32_t {
  kJobPrepare = 0,
  kJobRebuild = 1,
  kJobToolchain = 2,
  kJobFmvOptimize = 3,
  kJobFmvTiming = 4,
};

// The one job record of the process; the host's progress callback receives it back.
struct LauncherJob {
  const LauncherModel* model;  // the owner; null once its result was collected
  uint64_t model_run;          // the owner's run id (a later model may reuse the address)
  char input_path[512];
  char output_path[512];  // the callback's result ("ok" for a toolchain job)
  char message[256];      // the callback's failure text
  char progress_text[256];
  char aux_path[512];  // the toolchain zip for an offline install
  float progress;      // 0..1; -1 indeterminate
  int32_t kind;        // JobKind
  int32_t argument;    // toolchain mode: 0 zip, 1 download and install, 2 download an update
  int32_t ok;
  int32_t started;  // a worker was started for this record
  int32_t done;     // the worker has stored its result
  int32_t dirty;    // progress changed since the last poll
  // The callbacks, copied from the model when the job starts.
  LauncherJobFn prepare;
  LauncherJobProgressiveFn prepare_progress;
  LauncherJobProgressiveFn rebuild;
  LauncherJobProgressiveFn fmv_optimize;
  LauncherJobProgressiveFn fmv_timing;
  LauncherToolchainEnsureFn toolchain_ensure;
};

void jobs_start_disc_prepare(LauncherModel* model, const char* path);
void jobs_start_rebuild(LauncherModel* model);
void jobs_start_generate_rebuild(LauncherModel* model);
void jobs_start_toolchain_ensure(LauncherModel* model);
void jobs_start_fmv_optimize(LauncherModel* model);
void jobs_start_fmv_timing(LauncherModel* model);
void model_open_fmv_optimize_dialog(LauncherModel* model);
void model_close_fmv_optimize_dialog(LauncherModel* model);
void model_close_fmv_timing_dialog(LauncherModel* model);
void model_keep_current_toolchain(LauncherModel* model);
bool model_setup_tools_ready(const LauncherModel* model);
bool model_can_generate(const LauncherModel* model);

// Every frame while a job runs: progress into the model; when the job is done, its result.
// Never blocks on the worker.
void jobs_poll(LauncherModel* model);
// A failed rebuild puts back the BIOS that was in use before the switch.
void jobs_restore_after_failure(LauncherModel* model);
// The progress callback handed to the host: value (negative keeps the last fraction) and
// an optional text.
void jobs_progress(LauncherJob* job, float value, const char* text);

// True while a worker has not stored its result (whichever model started it).
bool jobs_worker_busy();
