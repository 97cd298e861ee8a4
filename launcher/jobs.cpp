// Background jobs: the starters, the worker and the per-frame poll.
#include "launcher/jobs.h"

#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "launcher/bios_verdict.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "launcher/remembered_paths.h"

namespace {

// Held only for short copies in and out of the record, never while a host callback runs, because
// the callback reports through jobs_progress, which takes this same lock. It isn't recursive, so
// jobs_poll must leave its locked block before collecting, which may start the next job.
std::mutex g_job_lock;
LauncherJob g_launcher_job;  // guarded by g_job_lock

struct JobTexts {
  const char* running;
  const char* done;
};

// An empty host text counts as missing, just like a null one.
const char* pick(const char* host_text, const char* fallback) {
  return (host_text && *host_text) ? host_text : fallback;
}

// The pointers are borrowed from the host's descriptor or are literals, so nothing is freed. A
// kind without its own case gets the prepare texts.
JobTexts texts_of(const LauncherModel* m, int32_t kind) {
  switch (kind) {
    case kJobRebuild:
      return {pick(m->offer.job_texts_rebuild[0], "Building game\u2026"),
              pick(m->offer.job_texts_rebuild[1], "Build complete.")};
    case kJobFmvOptimize:
      return {pick(m->offer.job_texts_fmv_optimize[0],
                   "Optimizing FMV (instrument \u2192 train \u2192 rebuild)\u2026"),
              pick(m->offer.job_texts_fmv_optimize[1], "FMV optimize complete.")};
    case kJobFmvTiming:
      return {pick(m->offer.job_texts_fmv_timing[0], "Regenerating sources and rebuilding\u2026"),
              pick(m->offer.job_texts_fmv_timing[1], "FMV timing applied.")};
    default:
      return {pick(m->offer.job_texts_prepare[0], "Preparing disc image\u2026"),
              pick(m->offer.job_texts_prepare[1], "Disc ready.")};
  }
}

void set_text(char* buffer, size_t capacity, const char* text) {
  common::copy_text(buffer, capacity, text, capacity - 1);
}

// N comes from the array itself, so the capacity can't disagree with the buffer; a plain pointer
// won't compile here and has to go through set_text.
template <size_t N>
void set(char (&buffer)[N], const char* text) {
  set_text(buffer, N, text);
}

bool has_prepare(const LauncherModel* m) {
  return m->offer.job_prepare_progress || m->offer.job_prepare;
}

// The worker: runs the host's callback with its own buffers and publishes the result under
// the lock. It reads nothing but the job record.
void jobs_thread_main(LauncherJob* job) {
  // A private copy lets the callback run for minutes without the lock while the interface thread
  // keeps polling the shared record.
  LauncherJob work;
  {
    std::lock_guard<std::mutex> lock(g_job_lock);
    work = *job;
  }
  char output[512] = {};
  char message[256] = {};
  int32_t ok = 0;
  switch (work.kind) {
    case kJobRebuild:
    case kJobFmvOptimize:
    case kJobFmvTiming: {
      // The three build kinds share one callback signature, so only the function pointer and the
      // error text differ between them.
      const LauncherJobProgressiveFn fn = work.kind == kJobRebuild       ? work.rebuild
                                          : work.kind == kJobFmvOptimize ? work.fmv_optimize
                                                                         : work.fmv_timing;
      // The callback gets the shared record, not the local copy, as its progress handle; otherwise
      // jobs_poll would never see the updates. The comparison turns any non-zero answer, say 7,
      // into 1.
      if (fn) ok = fn(work.input_path, output, sizeof output, message, sizeof message,
                      &jobs_progress, job) != 0;
      else
        set(message, work.kind == kJobRebuild       ? "No rebuild callback."
                     : work.kind == kJobFmvOptimize ? "No PGO optimize callback."
                                                    : "No FMV timing optimize callback.");
      break;
    }
    case kJobToolchain:
      if (work.toolchain_ensure) {
        // An empty aux path is passed as null, so a download job hands the host no zip rather than
        // an empty name.
        ok = work.toolchain_ensure(work.argument, work.aux_path[0] ? work.aux_path : nullptr,
                                   message, sizeof message, &jobs_progress, job) != 0;
        if (ok) set(output, "ok");
      } else {
        set(message, "No toolchain ensure callback.");
      }
      break;
    default:  // preparation, and any kind this launcher does not know
      // The variant with progress wins when the host offers both. The plain one gets no progress
      // handle, so the model's fraction stays at -1 for the whole job.
      if (work.prepare_progress)
        ok = work.prepare_progress(work.input_path, output, sizeof output, message,
                                   sizeof message, &jobs_progress, job) != 0;
      else if (work.prepare)
        ok = work.prepare(work.input_path, output, sizeof output, message, sizeof message) != 0;
      else
        set(message, "No prepare callback.");
      break;
  }
  // A callback may fill its buffer to the last byte without a terminator, and the copies below
  // read up to one.
  output[sizeof output - 1] = '\0';
  message[sizeof message - 1] = '\0';
  std::lock_guard<std::mutex> lock(g_job_lock);
  job->ok = ok;
  set(job->output_path, output);
  set(job->message, message);
  // Stored under the same lock hold as the result, so a poll that sees done also sees the complete
  // texts. From here on jobs_start may reuse the record, so the worker must not touch it again.
  job->done = 1;
}

// Fills the record and starts the worker; false (with the model's error line) when an
// earlier worker has not finished or no thread could be made.
bool jobs_start(LauncherModel* m, int32_t kind, const char* input, int32_t argument,
                const char* aux) {
  {
    std::lock_guard<std::mutex> lock(g_job_lock);
    // A worker left by an earlier model also blocks the start: it still writes to this record, and
    // the memset below would wipe the state it reports into. The refusal returns before
    // job_running or job_kind change.
    if (g_launcher_job.started && !g_launcher_job.done) {
      set(m->status_text, "Wait for the current job to finish.");
      return false;
    }
    LauncherJob& job = g_launcher_job;
    // Also clears done, dirty and the texts of the previous job, so the next poll can't take an
    // old result for the new one.
    std::memset(&job, 0, sizeof job);
    job.model = m;
    job.model_run = m->run_id;
    job.kind = kind;
    job.progress = -1.0f;
    job.argument = argument;
    set(job.input_path, input);
    set(job.aux_path, aux);
    // Copied now because the worker must not read the model, which may be gone before the job
    // ends.
    job.prepare = m->offer.job_prepare;
    job.prepare_progress = m->offer.job_prepare_progress;
    job.rebuild = m->offer.job_rebuild;
    job.fmv_optimize = m->offer.job_fmv_optimize;
    job.fmv_timing = m->offer.job_fmv_timing;
    job.toolchain_ensure = m->offer.toolchain_ensure;
    // Set before the thread exists and inside the lock, so the worker's first copy finds a full
    // record and a second start is refused at once.
    job.started = 1;
  }
  // These fields belong to the interface thread and the worker never sees them, so they need no
  // lock.
  m->job_running = 1;
  m->job_kind = kind;
  m->job_spinner = 0.0f;
  m->job_progress = -1.0f;
  m->status_text[0] = '\0';
  try {
    // Nobody joins the worker. The record it points to is a global, so the pointer outlives any
    // model.
    std::thread(jobs_thread_main, &g_launcher_job).detach();
  } catch (const std::system_error&) {
    {
      std::lock_guard<std::mutex> lock(g_job_lock);
      // Without this reset the record would look busy for good, as no worker exists to set done,
      // and every later start would be refused.
      g_launcher_job.started = 0;
      g_launcher_job.model = nullptr;
    }
    m->job_running = 0;
    set(m->status_text, "Failed to start prepare thread.");
    m->job_message[0] = '\0';
    return false;
  }
  return true;
}

// Gives up the way back to the earlier BIOS: once the saved flag is 0, jobs_restore_after_failure
// does nothing. Called when a job succeeded, or after the restore itself.
void forget_previous_bios(LauncherModel* m) {
  m->bios_previous_saved = 0;
  m->bios_previous_path[0] = '\0';
  m->bios_switch_path[0] = '\0';
}

void open_setup_at(LauncherModel* m, int32_t step) {
  m->first_run_setup = 1;
  m->setup_step = step;
}

void start_prepare(LauncherModel* m, const char* path) {
  set(m->job_text, "");
  set(m->job_message, texts_of(m, kJobPrepare).running);
  jobs_start(m, kJobPrepare, path, 0, nullptr);
}

// Success clears both update flags, so toolchain_update_wanted turns false, and moves the setup on
// to step 1. Failure leaves the step and toolchain_ready as they were, so an installed toolchain
// still counts.
void collect_toolchain(LauncherModel* m, bool ok, const char* message) {
  m->job_text[0] = '\0';
  if (ok) {
    m->toolchain_ready = 1;
    m->toolchain_update_available = 0;
    m->toolchain_keep_current = 0;
    m->setup_step = 1;
    m->status_text[0] = '\0';
    set(m->job_message, "Build tools ready \u2014 continue with BIOS and disc.");
  } else {
    m->job_message[0] = '\0';
    set(m->status_text, pick(message, "Toolchain install failed."));
  }
}

// Kind 0: true when a failure was handled (the caller reopens the setup).
bool collect_prepare(LauncherModel* m, bool ok, const char* output, const char* message) {
  if (ok) {
    const std::string prepared = output;
    // The prepared file replaces the one the user picked. This comes before the rebuild below,
    // which takes its input from media_path.
    model_set_media_path(m, prepared.c_str());
    m->status_text[0] = '\0';
    // With this flag, preparing is only the first half. The saved BIOS and setup_return_after_job
    // are left alone, because the rebuild's own result decides whether to keep or restore them.
    if (m->offer.job_flags[0] && m->offer.job_rebuild) {
      set(m->job_message,
          pick(m->offer.job_texts_prepare[1], "Sources ready \u2014 starting build\u2026"));
      jobs_start_rebuild(m);
      return false;
    }
    forget_previous_bios(m);
    remembered_paths_save(m);
    m->setup_return_after_job = 0;
    m->setup_disc_ready = 1;
    set(m->job_message, texts_of(m, kJobPrepare).done);
    return false;
  }
  // The restore rechecks the BIOS and saves the paths first, so the failure text written below is
  // the last word in status_text.
  jobs_restore_after_failure(m);
  m->job_message[0] = '\0';
  set(m->status_text, pick(message, "Disc prepare failed."));
  return true;
}

// Kinds 1, 3, 4: true when a failure was handled.
bool collect_build(LauncherModel* m, int32_t kind, bool ok, const char* output,
                   const char* message) {
  if (ok) {
    set(m->build_output_path, output);
    forget_previous_bios(m);
    remembered_paths_save(m);
    m->setup_return_after_job = 0;
    remembered_paths_save(m);  // now also into the new build's folder
    m->setup_disc_ready = 1;
    set(m->job_message, texts_of(m, kind).done);
    m->status_text[0] = '\0';
    // The restart is only requested here, after the paths are saved; this function still returns
    // normally and reports no failure.
    if (m->offer.job_flags[1]) {
      set(m->job_message, kind == kJobFmvOptimize  ? "FMV optimize complete \u2014 restarting\u2026"
                          : kind == kJobFmvTiming ? "FMV timing applied \u2014 restarting\u2026"
                                                  : "Build complete \u2014 restarting\u2026");
      m->exit_request = kExitRestart;
    }
    return false;
  }
  jobs_restore_after_failure(m);
  m->job_message[0] = '\0';
  set(m->status_text, pick(message, kind == kJobFmvOptimize ? "FMV optimize failed."
                                    : kind == kJobFmvTiming  ? "FMV timing apply failed."
                                                             : "Rebuild failed."));
  return true;
}

// The two FMV jobs work on the selected media, which must be set.
void start_fmv(LauncherModel* m, int32_t kind, const char* no_media_error, const char* title) {
  // The dialog is already closed by the caller, so the error line is the only sign that nothing
  // started.
  if (!m->media_path[0]) {
    set(m->status_text, no_media_error);
    return;
  }
  set(m->job_text, title);
  set(m->job_message, texts_of(m, kind).running);
  const std::string media = m->media_path;
  jobs_start(m, kind, media.c_str(), 0, nullptr);
}

// An update the user declined stays available but is no longer wanted.
bool toolchain_update_wanted(const LauncherModel* m) {
  return m->toolchain_update_available && !m->toolchain_keep_current;
}

}  // namespace

bool jobs_worker_busy() {
  std::lock_guard<std::mutex> lock(g_job_lock);
  return g_launcher_job.started && !g_launcher_job.done;
}

// Called by the host's callback on the worker side. Only the latest value survives between two
// polls: 0.2 then 0.5 within one frame shows 0.5. An empty text keeps the earlier one, and dirty
// tells jobs_poll there is something to take.
void jobs_progress(LauncherJob* job, float value, const char* text) {
  if (!job) return;
  std::lock_guard<std::mutex> lock(g_job_lock);
  job->progress = value;
  if (text && *text) set(job->progress_text, text);
  job->dirty = 1;
}

void jobs_start_disc_prepare(LauncherModel* model, const char* path) {
  if (!model || model->job_running || !has_prepare(model) || !path || !*path) return;
  // Copied first because path may point into the model's own media_path, which selecting the media
  // can overwrite.
  const std::string chosen = path;
  // Choosing the file that is already selected skips the selection step and only prepares it
  // again.
  if (!model->media_path[0] || chosen != model->media_path)
    model_set_media_path(model, chosen.c_str());
  remembered_paths_save(model);
  start_prepare(model, chosen.c_str());
}

// Checks neither the media nor the callback: an empty media path goes to the host as it is, and a
// null callback comes back through the poll as a failed job with its own message.
void jobs_start_rebuild(LauncherModel* model) {
  if (!model || model->job_running) return;
  set(model->job_message, texts_of(model, kJobRebuild).running);
  const std::string media = model->media_path;
  jobs_start(model, kJobRebuild, media.c_str(), 0, nullptr);
}

// Runs the whole chain: check the tools, prepare the selected disc, and let collect_prepare start
// the rebuild if the host asks for it. A path that can't start a job either puts the earlier BIOS
// back or reopens the setup at the step that is lacking.
void jobs_start_generate_rebuild(LauncherModel* model) {
  if (!model || model->job_running) return;
  if (!model->offer.build_block) {
    jobs_restore_after_failure(model);
    model->setup_return_after_job = 0;
    return;
  }
  // The setup and both BIOS dialogs close up front; the branches below reopen the setup when
  // something is still needed.
  model->first_run_setup = 0;
  model->bios_switch_dialog_open = 0;
  model->bios_not_ready_dialog = 0;
  if (model->offer.toolchain_required) {
    // The host's answer can only raise the flag; a "no" doesn't clear a toolchain already known to
    // be ready.
    if (model->offer.toolchain_present && model->offer.toolchain_present())
      model->toolchain_ready = 1;
    if (!model->toolchain_ready) {
      // Worked out before setup_return_after_job is cleared. When the setup reopens, the newly
      // chosen BIOS is kept so the user can carry on; otherwise the earlier one is put back.
      const bool reopen = model->setup_return_after_job || model->offer.setup_required;
      if (reopen) open_setup_at(model, 0);
      model->setup_return_after_job = 0;
      if (!reopen) jobs_restore_after_failure(model);
      return;
    }
  }
  if (model->has_media && model->media_path[0] && has_prepare(model)) {
    remembered_paths_save(model);
    const std::string media = model->media_path;
    // setup_return_after_job stays set here, since jobs_poll reads it if the job fails.
    start_prepare(model, media.c_str());
    return;
  }
  jobs_restore_after_failure(model);
  open_setup_at(model, 1);
  model->setup_return_after_job = 0;
}

void jobs_start_toolchain_ensure(LauncherModel* model) {
  if (!model || model->job_running) return;
  if (!model->offer.toolchain_required) {
    model->toolchain_ready = 1;
    model->setup_step = 1;
    return;
  }
  // A wanted update gives mode 2, a first install mode 1. Both apply only to downloads; the zip
  // branch at the end passes 0 in either case.
  const bool update = toolchain_update_wanted(model);
  const int32_t mode = update ? 2 : 1;
  // A toolchain already present is enough unless an update is wanted. The host is asked only when
  // the ready flag isn't set.
  if (!update && (model->toolchain_ready ||
                  (model->offer.toolchain_present && model->offer.toolchain_present()))) {
    model->toolchain_ready = 1;
    model->setup_step = 1;
    model->status_text[0] = '\0';
    set(model->job_message, "Using existing portable toolchain.");
    return;
  }
  if (!model->offer.toolchain_ensure) {
    set(model->status_text, "Toolchain install is not available in this build.");
    return;
  }
  // Without download permission the zip is the only source, so one of the two must be there.
  if (!model->toolchain_auto_download && !model->toolchain_zip_path[0]) {
    set(model->status_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    return;
  }
  set(model->job_text, update ? "Updating build tools\u2026" : "Installing build tools\u2026");
  set(model->job_message, !model->toolchain_auto_download ? "Installing toolchain from zip\u2026"
                          : update ? "Downloading toolchain update\u2026"
                                   : "Downloading portable cmake/clang\u2026");
  // With automatic download on, a selected zip is ignored. With it off, even a wanted update
  // installs from the zip.
  if (model->toolchain_auto_download) jobs_start(model, kJobToolchain, "", mode, nullptr);
  else jobs_start(model, kJobToolchain, "", 0, model->toolchain_zip_path);
}

void jobs_start_fmv_optimize(LauncherModel* model) {
  if (!model || model->job_running || !model->offer.job_fmv_optimize) return;
  model->fmv_optimize_dialog_open = 0;
  start_fmv(model, kJobFmvOptimize, "Select a disc image before optimizing FMV.",
            "Optimize FMV Playback");
}

void jobs_start_fmv_timing(LauncherModel* model) {
  if (!model || model->job_running || !model->offer.job_fmv_timing) return;
  model->fmv_timing_dialog_open = 0;
  start_fmv(model, kJobFmvTiming, "Select a disc image before applying FMV timing.",
            "Apply FMV Timing Opt");
}

void model_open_fmv_optimize_dialog(LauncherModel* model) {
  if (model && !model->job_running && model->offer.job_fmv_optimize)
    model->fmv_optimize_dialog_open = 1;
}

void model_close_fmv_optimize_dialog(LauncherModel* model) {
  if (model) model->fmv_optimize_dialog_open = 0;
}

void model_close_fmv_timing_dialog(LauncherModel* model) {
  if (model) model->fmv_timing_dialog_open = 0;
}

void model_keep_current_toolchain(LauncherModel* model) {
  // Keeping the current tools makes sense only when some are ready and a newer set is on offer;
  // otherwise the step doesn't move.
  if (!model || !model->offer.toolchain_required || !model->toolchain_ready ||
      !model->toolchain_update_available)
    return;
  model->toolchain_keep_current = 1;
  model->setup_step = 1;
  model->status_text[0] = '\0';
  set(model->job_message, "Keeping current toolchain \u2014 continue with BIOS and disc.");
}

// Tells whether the tools step can be passed, not whether tools are installed: with automatic
// download on, missing tools still give true. With it off, ready tools and no wanted update give
// true, while a wanted update needs a zip path.
bool model_setup_tools_ready(const LauncherModel* model) {
  if (!model || !model->offer.toolchain_required) return true;
  if (model->job_running) return false;
  if ((!model->toolchain_ready || toolchain_update_wanted(model)) &&
      !model->toolchain_auto_download)
    return model->toolchain_zip_path[0] != '\0';
  return true;
}

// Says only that the host supports generating. Tools and media are checked later, by
// jobs_start_generate_rebuild.
bool model_can_generate(const LauncherModel* model) {
  return model && model->offer.build_block && !model->offer.setup_required && has_prepare(model);
}

void jobs_poll(LauncherModel* model) {
  if (!model || !model->job_running) return;
  // Steps once per poll, so a full turn takes about 50 frames.
  model->job_spinner += 0.02f;
  if (model->job_spinner > 1.0f) model->job_spinner = 0.0f;
  int32_t kind = 0;
  bool ok = false;
  std::string output, message;
  {
    std::lock_guard<std::mutex> lock(g_job_lock);
    LauncherJob& job = g_launcher_job;
    // The run id matters when a new model sits at the address of a closed one: the pointers match
    // but the ids differ, and the old result isn't taken.
    const bool mine = job.started && job.model == model && job.model_run == model->run_id;
    // Taken before the done test, so progress reported just before the end still reaches the
    // model. A negative value leaves the shown fraction alone.
    if (mine && job.dirty) {
      if (job.progress >= 0.0f) model->job_progress = job.progress;
      if (job.progress_text[0]) set(model->job_message, job.progress_text);
      job.dirty = 0;
    }
    if (!mine || !job.done) return;
    ok = job.ok != 0;
    kind = job.kind;
    output = job.output_path;
    message = job.message;
    // Marks the result as collected; no model matches the record until the next start.
    job.model = nullptr;
  }
  // Cleared before collecting, because collect_prepare may call jobs_start_rebuild, which refuses
  // while it is set and sets it again for the new job.
  model->job_running = 0;
  model->job_progress = -1.0f;
  if (kind == kJobToolchain) {
    collect_toolchain(model, ok, message.c_str());
    return;
  }
  // A build or prepare that reports success but names no output file counts as failed. Toolchain
  // jobs have returned above and skip this test.
  ok = ok && !output.empty();
  const bool failed = (kind == kJobRebuild || kind == kJobFmvOptimize || kind == kJobFmvTiming)
                          ? collect_build(model, kind, ok, output.c_str(), message.c_str())
                          : collect_prepare(model, ok, output.c_str(), message.c_str());
  if (failed) {
    if (model->setup_return_after_job || model->offer.setup_required) open_setup_at(model, 1);
    model->setup_return_after_job = 0;
  }
}

// Does nothing unless an earlier BIOS was saved, so failure paths can call it without checking.
void jobs_restore_after_failure(LauncherModel* model) {
  if (!model || !model->bios_previous_saved) return;
  common::copy_text(model->settings.bios_path, sizeof model->settings.bios_path,
                    model->bios_previous_path);
  // Must follow the copy above, since it empties bios_previous_path.
  forget_previous_bios(model);
  model_check_bios(model);
  remembered_paths_save(model);
}
