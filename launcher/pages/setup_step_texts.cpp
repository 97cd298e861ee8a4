// The first-run setup step's decisions (see setup_step_texts.h).
#include "launcher/pages/setup_step_texts.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "launcher/bios_selection.h"
#include "launcher/jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "launcher/play_readiness.h"

namespace {

using enum ConsoleFamily;

// The first eight hex digits of the retail Game Boy Advance BIOS SHA-1.
constexpr const char* kGbaBiosSha1Prefix = "300c20df";

// Both sides are lowered, and the word may stand anywhere in the text, even inside a longer word.
bool contains_nocase(const char* text, const char* word) {
  return common::lower_ascii(text).find(common::lower_ascii(word)) != std::string::npos;
}

// A pattern with a single %s ignores `b`. Output beyond 767 bytes is cut off, so long explanations
// must stay below that with their title and label filled in.
std::string format(const char* pattern, const char* a, const char* b = "") {
  char out[768];
  std::snprintf(out, sizeof out, pattern, a, b);
  return out;
}

// True while there is no media or its size text is still "--". Disc consoles must also have an
// identity verdict other than 0 or 3; for the others the verdict is not looked at.
bool media_needed(const LauncherModel* model) {
  const bool disc = model_is_disc_console(model);
  return !model->has_media || std::strcmp(model->media_size_text, "--") == 0 ||
         (disc && (model->disc_identity.verdict == 0 || model->disc_identity.verdict == 3));
}

bool has_text(const char* text) { return text && text[0]; }

// The "Setup required" explanation: title, then label.
const char* required_text(const SetupStepFacts& f) {
  // The cases run from special to general: SNES is chosen whether or not a BIOS is required, while
  // PSX and GBA need the BIOS flag and otherwise reach the plain text at the end. Each pattern
  // must keep exactly two %s, title first, because setup_intro passes them in that order.
  if (f.family == kSnes)
    return "%s needs a playable Super Nintendo %s before you can launch. Pick your file below "
           "(you must legally own this dump).";
  if (f.family == kPsx && f.bios) return "%s needs a %s to launch. You must legally own the dumps.";
  if (f.family == kGba && f.bios)
    return "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick "
           "both below (you must legally own these dumps).";
  if (f.bios)
    return "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you "
           "must legally own these dumps).";
  return "%s needs a playable %s before you can launch. Pick your file below (you must legally "
         "own this dump).";
}

std::string confirm_label(const SetupStepFacts& f, const char* label) {
  return format(f.bios ? "Confirm BIOS and %s" : "Confirm %s", label);
}

}  // namespace

// Matches by substring, first hit wins: "Sony PlayStation" gives kPsx, "Game Boy Color" matches no
// word and gives kNone, as do a null and an empty name. The setup texts then take their general
// wording.
ConsoleFamily setup_console_family(const char* console_name) {
  if (!console_name || !*console_name) return kNone;
  for (const char* word : {"PLAYSTATION", "PSX", "PS1"})
    if (contains_nocase(console_name, word)) return kPsx;
  for (const char* word : {"GAME BOY ADVANCE", "GBA"})
    if (contains_nocase(console_name, word)) return kGba;
  for (const char* word : {"SUPER NINTENDO", "SNES"})
    if (contains_nocase(console_name, word)) return kSnes;
  return kNone;
}

// Collects the facts once, so that the intro, blocks and buttons built from them agree with each
// other. The model must not be null.
SetupStepFacts setup_step_facts(const LauncherModel* model) {
  SetupStepFacts f{};
  f.family = setup_console_family(model->offer.console_name);
  f.bios = model->offer.bios_required != 0;
  f.can_generate = model_can_generate(model);
  f.needs_rebuild = model_bios_needs_rebuild(model);
  // Either form of prepare job is enough, but only while can_generate is false. A true
  // can_generate goes with the "already generated" wording in setup_intro, so no generate step is
  // offered then.
  f.generate_step =
      !f.can_generate && (model->offer.job_prepare || model->offer.job_prepare_progress);
  return f;
}

SetupIntro setup_intro(const SetupStepFacts& f, const char* title, const char* label) {
  // Tested first: a BIOS that needs a rebuild outranks both the "Setup required" and the confirm
  // texts.
  if (f.needs_rebuild)
    return {"Rebuild required for this BIOS",
            format("%s was built against a different BIOS. Keep your selection below and choose "
                   "Generate & rebuild to compile this one in (you need a disc image for that), "
                   "or switch back to OpenBIOS to play now.",
                   title)};
  if (!f.can_generate) return {"Setup required", format(required_text(f), title, label)};
  if (f.family == kPsx && f.bios)
    return {confirm_label(f, label),
            format("This build is already generated. Select a PlayStation BIOS (or keep "
                   "OpenBIOS) and a Redump-style .cue with sibling .bin tracks so %s can "
                   "launch. Your previous disc/BIOS picks were cleared from settings.",
                   title)};
  // Unlike required_text, both patterns here hold one %s, which takes the label and not the title.
  return {confirm_label(f, label),
          format(f.bios ? "This build is already ready. Confirm a BIOS image and a playable %s "
                          "below \xE2\x80\x94 previous picks were cleared from settings."
                        : "This build is already ready. Confirm a playable %s below \xE2\x80\x94 "
                          "the previous pick was cleared from settings.",
                 label)};
}

// The wording follows the family alone, not the BIOS flag. The fixed number 1 fits
// setup_media_block, which counts its own step as 2 when a BIOS is required.
SetupBiosBlock setup_bios_block(const LauncherModel* model, const SetupStepFacts& f) {
  SetupBiosBlock b{};
  if (f.family == kGba) {
    b.heading = "1. GBA BIOS (required)";
    b.picker_title = "Select GBA BIOS (gba_bios.bin)";
    b.explanation = "Browse for your gba_bios.bin dump (16 KB, SHA-1 " +
                    std::string(kGbaBiosSha1Prefix) +
                    "\xE2\x80\xA6 \xE2\x80\x94 dumped from a Game Boy Advance). Setup packages do "
                    "not ship a redistributable GBA BIOS.";
  } else if (f.family == kPsx) {
    b.heading = "1. PlayStation BIOS (optional)";
    b.picker_title = "Select PlayStation BIOS (SCPH1001.BIN)";
    b.explanation =
        "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly "
        "512 KB).";
  } else {
    b.heading = "1. BIOS";
    b.picker_title = "Select BIOS file";
    b.explanation = "Browse for a BIOS image required by this console.";
  }
  b.no_path = f.family == kPsx ? "OpenBIOS" : "(none selected)";
  b.offers_open_bios = f.family == kPsx;
  // An empty path already means OpenBIOS, so switching to it is possible only after a file was
  // picked. This is worked out for every family, but only PSX sets offers_open_bios.
  b.open_bios_enabled = model->settings.bios_path[0] != 0;
  b.open_bios_tip = b.open_bios_enabled ? "Switch to bundled OpenBIOS (no rebuild)."
                                        : "OpenBIOS is already selected.";
  return b;
}

bool setup_bios_message_warns(const LauncherModel* model) {
  // A pending rebuild counts as a warning even when bios_warning is not set.
  return model->bios_warning || model->bios_needs_rebuild;
}

SetupMediaBlock setup_media_block(const LauncherModel* model, const SetupStepFacts& f,
                                  const char* label) {
  SetupMediaBlock m{};
  // The BIOS takes step 1 when one is required; otherwise the media step is the first.
  const char* n = f.bios ? "2" : "1";
  const int32_t discs = model_disc_count(model);
  // Several discs get a list in place of the single picker, so only the heading and disc_list are
  // filled and the other fields keep their initial values. Three discs with a BIOS required read
  // "2. Disc images (3)".
  if (discs > 1) {
    char heading[64];
    std::snprintf(heading, sizeof heading, "%s. Disc images (%d)", n, discs);
    m.heading = heading;
    m.disc_list = true;
    return m;
  }
  m.heading = format("%s. %s image", n, label);
  m.redumper_link = f.family == kPsx;
  m.help = f.family == kPsx
               ? "Select a .cue with its .bin tracks, a .chd or an official re-release .car "
                 "image of the complete multitrack disc. A single-track .bin or .iso cannot be "
                 "converted. redumper makes a Redump-style dump from your own disc."
           : f.family == kGba  ? "Select your verified Game Boy Advance ROM (.gba)."
           : f.family == kSnes ? "Select your Super Nintendo ROM (.sfc / .smc)."
                               : "Select your game ROM file.";
  m.ready = !media_needed(model);
  // Dear ImGui hides everything from ## on but keeps it in the widget's id, so a label "ROM" shows
  // as "Browse ROM".
  m.browse_label = format("Browse %s##setup", label);
  m.picker_title =
      format(f.family == kPsx ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", label);
  return m;
}

std::string setup_track_warning(const LauncherModel* model, const SetupStepFacts& f) {
  if (f.family != kPsx || !model->media_path[0]) return "";
  // Takes the last dot of the whole path: "game.v1.bin" gives ".bin" and warns. A dot in a folder
  // name, as in "my.dir/game", gives ".dir/game", which matches neither extension and stays
  // silent.
  const char* dot = std::strrchr(model->media_path, '.');
  if (!dot || !(common::ascii_iequals(dot, ".bin") || common::ascii_iequals(dot, ".img")))
    return "";
  return format("You picked a track image (%s). Prefer the matching .cue in the same folder so "
                "multitrack discs are handled correctly.",
                dot);
}

SetupGenerateBlock setup_generate_block(const LauncherModel* model, const SetupStepFacts& f,
                                        const char* label) {
  SetupGenerateBlock g{};
  const bool psx = f.family == kPsx;
  // Continues the numbering of the media step: 3 after a BIOS and media, 2 after media alone. A
  // text from the offer replaces the built-in heading, and the same holds for the explanation and
  // button below.
  g.heading = format("%s. %s", f.bios ? "3" : "2",
                     has_text(model->offer.setup_text_3) ? model->offer.setup_text_3
                     : psx                               ? "Generate from disc"
                                                         : "Convert raw dump (optional)");
  g.explanation =
      has_text(model->offer.setup_texts[1]) ? model->offer.setup_texts[1]
      : psx ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) "
              "with the local SDK, then verifies digests against the game identity. Always point "
              "Generate at the .cue when one exists."
            : "If your disc image is a raw dump that this game cannot boot directly, convert it "
              "here. Output is written next to the game.";
  // The first match wins: the offer's own text, then the rebuild wording when both the first job
  // flag and a rebuild job are present, then the wording for the family.
  g.button = has_text(model->offer.setup_texts[0]) ? model->offer.setup_texts[0]
             : model->offer.job_flags[0] && model->offer.job_rebuild
                 ? "Generate & rebuild\xE2\x80\xA6"
             : psx ? "Prepare disc\xE2\x80\xA6"
                   : "Convert raw dump\xE2\x80\xA6";
  g.converts_selected = model->offer.disc_convert_option != 0;
  // Looser than the media block's ready flag, since the disc verdict is not consulted: a disc with
  // a known size and verdict 3 is not ready, yet this button is live.
  g.enabled = model->has_media && std::strcmp(model->media_size_text, "--") != 0;
  if (!g.enabled) g.blocked = format("Select a verified %s first", label);
  if (psx) {
    g.picker_title = "Select disc (.cue/.bin/.car)";
    g.picker_patterns = {"*.cue", "*.bin", "*.car"};
    g.picker_description = "PlayStation disc (.cue/.bin/.car)";
  } else {
    g.picker_title = "Select raw disc dump to convert";
    g.picker_patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
    g.picker_description = "Disc dump";
  }
  return g;
}

SetupButtons setup_buttons(const LauncherModel* model, const SetupStepFacts& f,
                           const char* label) {
  SetupButtons b{};
  // Only when no generate step is shown does the rebuild take over the finish button; otherwise
  // the ordinary rules below apply even though a rebuild is needed.
  if (f.needs_rebuild && !f.generate_step) {
    b.finish = SetupFinish::kRebuild;
    b.rebuild_blocked = model_rebuild_blocked_reason(model);
    return b;
  }
  const bool can = model_setup_can_continue(model);
  if (model->offer.setup_required) {
    b.finish = SetupFinish::kAutomatic;
    // A required setup finishes without a confirm button, as soon as the model can continue. A
    // restart already requested holds it back.
    b.finish_now = can && model->exit_request != kExitRestart;
    return b;
  }
  b.finish = SetupFinish::kConfirm;
  b.confirm_enabled = can;
  b.confirm_label = f.can_generate ? confirm_label(f, label) : "Continue to launcher";
  if (can) return b;
  // Only the first unmet condition is reported, media before job before BIOS before disc tracks.
  // With media chosen, a running job and a failed BIOS check, the player reads about the job
  // first. The BIOS reasons apply only when the console requires one.
  if (!model->has_media || !model->media_path[0])
    b.confirm_blocked = format("Select a %s first", label);
  else if (model->job_running) b.confirm_blocked = "Wait for the current job to finish";
  else if (f.bios && model->bios_needs_rebuild)
    b.confirm_blocked = "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
  else if (f.bios && !model->bios_ok) b.confirm_blocked = "BIOS check required";
  else if (model->offer.netplay_option && model_is_disc_console(model) &&
           !model->disc_identity.tracks_ok)
    b.confirm_blocked = "Disc mount / track layout not accepted";
  return b;
}
