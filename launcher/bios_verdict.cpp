// The BIOS verdict: the host's check of the chosen path, and the path stored once chosen.
#include "launcher/bios_verdict.h"

#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/file_helpers.h"
#include "launcher/launcher_model.h"
#include "launcher/remembered_paths.h"

namespace {

// Judges the BIOS path in the settings by asking the host, and decides what becomes of a newly
// chosen one. model_check_bios resets the flags and message and fills them from the answer.
// model_set_bios_path asks first: an accepted path is stored through model_apply_bios_path, a
// refused one leaves only its message, and one that needs a rebuild waits in bios_switch_path for
// the dialog or, during first-run setup, is taken at once.
constexpr const char* kVerificationFailed = "BIOS verification failed.";
constexpr const char* kOpenBios = "Using OpenBIOS.";
constexpr const char* kNotInBuild =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or "
    "Use OpenBIOS).";

void set_message(LauncherModel* m, const char* text) {
  common::copy_text(m->bios_message, sizeof m->bios_message, text, 255);
}

// Asks the host's check; false when it gave no answer. The status is cleared first and
// its message always terminated.
bool ask_host(const LauncherModel* m, const char* path, BiosStatus& status) {
  std::memset(&status, 0, sizeof status);
  const bool answered = m->offer.bios_verify(path, &status) != 0;
  status.message[sizeof status.message - 1] = '\0';
  return answered;
}

// The path as stored: absolute and at most 511 characters.
std::string stored_form(const char* path) {
  std::string absolute = launcher_absolute_path(path);
  // Too long an absolute form gives way to the path as given: a short relative path whose absolute
  // form has 600 characters is stored relative. Only if that is too long as well is it cut.
  if (absolute.size() > 511) absolute = path ? path : "";
  if (absolute.size() > 511) absolute.resize(511);
  return absolute;
}

}  // namespace

void model_check_bios(LauncherModel* model) {
  if (!model) return;
  LauncherModel* m = model;
  // Everything is reset first, since the early returns below set only what applies to them.
  m->bios_ok = m->bios_warning = m->bios_needs_rebuild = 0;
  m->bios_message[0] = '\0';
  if (!m->offer.bios_required) {
    m->bios_ok = 1;
    return;
  }
  const char* path = m->settings.bios_path;
  if (!m->offer.bios_verify) {
    if (!path[0]) {
      m->bios_ok = 1;
      set_message(m, kOpenBios);
    } else if (file_readable(path)) {
      m->bios_ok = 1;
    } else {
      set_message(m, "BIOS file not found.");
    }
    return;
  }
  BiosStatus status;
  if (!ask_host(m, path, status)) {
    set_message(m, kVerificationFailed);
    return;
  }
  m->bios_ok = status.ok != 0;
  m->bios_warning = status.warning != 0;
  // A rebuild is asked for only when a file is chosen; with an empty path the host's wish for one
  // is not taken over.
  if (path[0]) {
    m->bios_needs_rebuild = status.needs_rebuild != 0;
    set_message(m, status.message);
  } else {
    set_message(m, (!status.message[0] && status.ok) ? kOpenBios : status.message);
  }
}

void model_apply_bios_path(LauncherModel* model, const char* path) {
  if (!model) return;
  // Copied before the fields below are cleared, so path may point into the model itself,
  // bios_switch_path included.
  const std::string stored = stored_form(path);
  common::copy_text(model->settings.bios_path, sizeof model->settings.bios_path, stored.c_str());
  model->bios_previous_saved = 0;
  model->bios_previous_path[0] = '\0';
  model->bios_switch_path[0] = '\0';
  model_check_bios(model);
  remembered_paths_save(model);
}

void model_set_bios_path(LauncherModel* model, const char* path) {
  if (!model) return;
  LauncherModel* m = model;
  const std::string chosen = stored_form(path);
  const std::string current = m->settings.bios_path;
  // Exact comparison: on a file system that tells letter case apart, "A.bin" and "a.bin"
  // are different files, so a case-only difference is a new choice.
  if (current.empty() && chosen.empty()) return;
  if (!current.empty() && current == chosen) return;
  if (!m->offer.bios_verify) {
    model_apply_bios_path(m, chosen.c_str());
    return;
  }
  BiosStatus status;
  if (!ask_host(m, chosen.c_str(), status)) {
    // Without an answer a file is treated like one that needs a rebuild, and the empty path as
    // refused with the failure text.
    std::memset(&status, 0, sizeof status);
    common::copy_text(status.message, sizeof status.message, kVerificationFailed);
    status.needs_rebuild = chosen.empty() ? 0 : 1;
  }
  if (chosen.empty()) {
    if (status.ok) model_apply_bios_path(m, "");
    else if (status.message[0]) set_message(m, status.message);
    return;
  }
  if (!status.needs_rebuild) {
    if (status.ok) model_apply_bios_path(m, chosen.c_str());
    else if (status.message[0]) set_message(m, status.message);
    return;
  }
  common::copy_text(m->bios_switch_path, sizeof m->bios_switch_path, chosen.c_str());
  set_message(m, status.message[0] ? status.message : kNotInBuild);
  if (!m->first_run_setup) {
    m->bios_switch_dialog_open = 1;
    return;
  }
  // Only the first switch records the previous path: with A stored, picking B and then C leaves A
  // as the one to go back to.
  if (!m->bios_previous_saved)
    common::copy_text(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
  common::copy_text(m->settings.bios_path, sizeof m->settings.bios_path, chosen.c_str());
  m->bios_previous_saved = 1;
  // model_check_bios clears the message, so it is kept aside and put back if the new check leaves
  // none.
  const std::string before = m->bios_message;
  model_check_bios(m);
  if (!m->bios_message[0]) set_message(m, before.c_str());
}
