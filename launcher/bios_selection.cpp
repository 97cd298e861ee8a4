// BIOS selection: the switch dialogs and the rebuild a BIOS the build lacks asks for.
#include "launcher/bios_selection.h"

#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"

namespace {

// Runs the dialogs that follow a BIOS the current build cannot use, and answers whether Play must
// prompt and whether a rebuild may start. Accepting a switch records the old path, puts the new
// one in its place, checks it and starts the rebuild job; cancelling drops the pending path. The
// questions read the verdict model_check_bios last left in the model, so they are only as fresh as
// that check.
bool disc_verdict_unusable(const LauncherModel* m) {
  return model_is_disc_console(m) &&
         (m->disc_identity.verdict == 0 || m->disc_identity.verdict == 3);
}

}  // namespace

void model_switch_bios_and_rebuild(LauncherModel* model) {
  if (!model || model->job_running) return;
  model->bios_switch_dialog_open = 0;
  // The old path is copied before it is overwritten; bios_previous_saved then marks the copy as
  // valid.
  common::copy_text(model->bios_previous_path, sizeof model->bios_previous_path,
                    model->settings.bios_path);
  common::copy_text(model->settings.bios_path, sizeof model->settings.bios_path,
                    model->bios_switch_path);
  model->bios_previous_saved = 1;
  model_check_bios(model);
  jobs_start_generate_rebuild(model);
}

void model_cancel_bios_switch(LauncherModel* model) {
  if (!model) return;
  model->bios_switch_dialog_open = 0;
  model->bios_switch_path[0] = '\0';
  // Brings back a setup that was left for the job, and clears the flag so that this happens once.
  if (model->setup_return_after_job) {
    model->setup_return_after_job = 0;
    model->first_run_setup = 1;
  }
  model_check_bios(model);
}

void model_open_bios_not_ready(LauncherModel* model) {
  if (model) model->bios_not_ready_dialog = 1;
}

void model_close_bios_not_ready(LauncherModel* model) {
  if (model) model->bios_not_ready_dialog = 0;
}

void model_rebuild_from_bios_dialog(LauncherModel* model) {
  if (!model || model->job_running) return;
  model->bios_not_ready_dialog = 0;
  jobs_start_generate_rebuild(model);
}

void model_use_openbios_from_dialog(LauncherModel* model) {
  if (!model) return;
  model->bios_not_ready_dialog = 0;
  model_set_bios_path(model, "");
}

bool model_play_needs_bios_prompt(const LauncherModel* model) {
  if (!model || !model->offer.bios_required || model->job_running || !model->has_media)
    return false;
  if (std::strcmp(model->media_size_text, "--") == 0 || disc_verdict_unusable(model)) return false;
  // An empty path never prompts, as no BIOS file was chosen.
  if (!model->settings.bios_path[0]) return false;
  return model->bios_needs_rebuild || !model->bios_ok;
}

bool model_bios_needs_rebuild(const LauncherModel* model) {
  return model && model->offer.build_block && model->offer.bios_required &&
         model->settings.bios_path[0] && model->bios_needs_rebuild;
}

// Null also comes back when no rebuild is needed, so model_generate_and_rebuild tests that
// separately. The checks run in order and the first obstacle is the one shown.
const char* model_rebuild_blocked_reason(const LauncherModel* model) {
  if (!model_bios_needs_rebuild(model)) return nullptr;
  if (model->job_running) return "Wait for the current job to finish";
  if (!model->offer.job_prepare && !model->offer.job_prepare_progress)
    return "Generate is unavailable (project/SDK not found)";
  if (!model->has_media || !model->media_path[0] ||
      std::strcmp(model->media_size_text, "--") == 0)
    return "Select a disc image first";
  if (model->disc_count > 1 && model_discs_found_count(model) < model->disc_count)
    return "Locate every disc of the set first";
  if (disc_verdict_unusable(model)) return "Disc image not accepted";
  return nullptr;
}

void model_generate_and_rebuild(LauncherModel* model) {
  if (!model_bios_needs_rebuild(model) || model_rebuild_blocked_reason(model)) return;
  // Noted before the job starts, so that the setup can be shown again, as model_cancel_bios_switch
  // does.
  if (model->first_run_setup) model->setup_return_after_job = 1;
  jobs_start_generate_rebuild(model);
}
