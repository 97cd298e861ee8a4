// Play readiness, defaults and launcher choices.
#include "launcher/play_readiness.h"

#include <cstring>

#include "launcher/bios_selection.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "launcher/remembered_paths.h"

namespace {

// Verdicts 0 and 3 block both Play and the setup's Continue. Other values pass here, although
// online play insists on exactly 1.
bool disc_verdict_unusable(const LauncherModel* m) {
  return m->disc_identity.verdict == 0 || m->disc_identity.verdict == 3;
}

// The size text doubles as the sign that the media was measured: while it reads "--", Play stays
// off even with a file selected.
bool media_measured(const LauncherModel* m) {
  return m->has_media && std::strcmp(m->media_size_text, "--") != 0;
}

}  // namespace

// Rewind values outside the lists go to a fixed fallback, not to the nearest entry: depth 120
// becomes 50 and interval 10 becomes 15. Run-ahead is clamped instead, so 7 becomes 4 and -1
// becomes 0.
void settings_sanitise_rewind(LauncherSettings* s) {
  const int32_t depth = s->rewind_depth;
  if (depth != 50 && depth != 100 && depth != 150 && depth != 200) s->rewind_depth = 50;
  const int32_t interval = s->rewind_interval;
  if (interval != 1 && interval != 4 && interval != 8 && interval != 12 && interval != 15)
    s->rewind_interval = 15;
  if (s->run_ahead < 0) s->run_ahead = 0;
  if (s->run_ahead > 4) s->run_ahead = 4;
}

bool model_can_play(const LauncherModel* model) {
  if (!model || !media_measured(model)) return false;
  // Patching that is switched on without a patch file would be refused by model_apply_rom_patch,
  // so Play is already off here.
  if (model->offer.rom_patch_option && model->settings.rom_patch_enabled &&
      !model->settings.rom_patch_path[0])
    return false;
  if (model_is_disc_console(model)) {
    // A disc console is judged by its verdict alone; the digest branch below is reached only for
    // other consoles.
    if (disc_verdict_unusable(model)) return false;
  } else if (model_expects_digest(model) && !model_media_digest_ok(model)) {
    return false;
  }
  if (model->offer.bios_required && !model->bios_ok) return false;
  return !model->job_running;
}

// Looser than model_can_play on cartridges, since digests and the patch choice are not looked at,
// but stricter on disc sets, which must be complete.
bool model_setup_can_continue(const LauncherModel* model) {
  if (!model || model->job_running) return false;
  if (!model->has_media || !model->media_path[0]) return false;
  if (model->offer.bios_required && !model->bios_ok) return false;
  // A set of 3 with 2 found blocks Continue; a count of 0 or 1 skips this test.
  if (model->disc_count >= 2 && model_discs_found_count(model) < model->disc_count) return false;
  if (model->offer.setup_required && !model->setup_disc_ready) return false;
  // Where the host offers online play, the tracks must be verified as well, because
  // model_netplay_ready demands them later.
  if (model_is_disc_console(model) &&
      (disc_verdict_unusable(model) ||
       (model->offer.netplay_option && !model->disc_identity.tracks_ok)))
    return false;
  return true;
}

// The condition is tested again here, so a call at the wrong moment changes nothing. The first-run
// flag is cleared only after the paths were handed over for saving.
void model_setup_finish(LauncherModel* model) {
  if (!model_setup_can_continue(model)) return;
  remembered_paths_save(model);
  model->first_run_setup = 0;
  model->job_message[0] = '\0';
  model->status_text[0] = '\0';
}

// For a cartridge the host's offer and its operations are enough; a disc also needs verdict 1,
// good tracks and a digest.
bool model_netplay_ready(const LauncherModel* model) {
  if (!model || !model->offer.netplay_option || !model->offer.netplay_ops) return false;
  if (!model_is_disc_console(model)) return true;
  return model->has_media && model->disc_identity.verdict == 1 && model->disc_identity.tracks_ok &&
         model->disc_identity.digest[0];
}

bool model_has_defaults(const LauncherModel* model) { return model && model->has_defaults; }

void model_open_restore_defaults(LauncherModel* model) {
  if (model && model->has_defaults) model->restore_defaults_dialog_open = 1;
}

void model_close_restore_defaults(LauncherModel* model) {
  if (model) model->restore_defaults_dialog_open = 0;
}

void model_restore_defaults(LauncherModel* model) {
  if (!model || !model->has_defaults) return;
  LauncherSettings& s = model->settings;
  // This must be a full copy: s refers to the live settings, which the next statement overwrites.
  const LauncherSettings kept = s;
  s = model->defaults;
  settings_sanitise_rewind(&s);
  // The player's selection is not a display, audio, controller or launcher choice.
  std::memcpy(s.bios_path, kept.bios_path, sizeof s.bios_path);
  // The switch, the paths and the patched digests travel together, so the kept digests still
  // belong to the kept patch.
  s.rom_patch_enabled = kept.rom_patch_enabled;
  std::memcpy(s.rom_patch_path, kept.rom_patch_path, sizeof s.rom_patch_path);
  std::memcpy(s.patch_source_path, kept.patch_source_path, sizeof s.patch_source_path);
  std::memcpy(s.patched_rom_sha1, kept.patched_rom_sha1, sizeof s.patched_rom_sha1);
  std::memcpy(s.patched_rom_crc32, kept.patched_rom_crc32, sizeof s.patched_rom_crc32);
  std::memcpy(s.memcard_path, kept.memcard_path, sizeof s.memcard_path);
  std::memcpy(s.memcard_enabled, kept.memcard_enabled, sizeof s.memcard_enabled);
  std::memcpy(s.tpak_rom_path, kept.tpak_rom_path, sizeof s.tpak_rom_path);
  std::memcpy(s.tpak_save_path, kept.tpak_save_path, sizeof s.tpak_save_path);
  std::memcpy(s.tpak_inserted, kept.tpak_inserted, sizeof s.tpak_inserted);
  s.selected_disc = kept.selected_disc;
  std::memcpy(s.netplay_match, kept.netplay_match, sizeof s.netplay_match);
  model->restore_defaults_dialog_open = 0;
  // Runs last, once the player's own BIOS path is back in the settings.
  model_check_bios(model);
}

// Switching the skip off takes effect at once. Switching it on only opens the dialog, and the
// setting changes in model_confirm_skip_launcher.
void model_toggle_skip_launcher(LauncherModel* model) {
  if (!model) return;
  if (model->settings.skip_launcher) model->settings.skip_launcher = 0;
  else model->skip_launcher_dialog_open = 1;
}

void model_confirm_skip_launcher(LauncherModel* model) {
  if (!model) return;
  model->settings.skip_launcher = 1;
  model->skip_launcher_dialog_open = 0;
}

void model_close_skip_launcher(LauncherModel* model) {
  if (model) model->skip_launcher_dialog_open = 0;
}

void model_set_view(LauncherModel* model, int32_t view) {
  if (!model || view < 0 || view > kViewSignInWait) return;
  // Only a real departure from the lobby browser clears the contact flag; selecting that view
  // again keeps it.
  if (model->view == kViewLobbyBrowser && view != kViewLobbyBrowser)
    model->lobby_server_contacted = 0;
  model->view = view;
}

// A null out skips the copy, but the ROM is still remembered.
void model_store_settings(LauncherModel* model, LauncherSettings* out) {
  if (!model) return;
  if (out) *out = model->settings;
  remembered_rom_save(model);
}
