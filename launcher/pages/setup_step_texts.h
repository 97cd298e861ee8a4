// What the first-run setup's "BIOS and game" step says and offers: headings, explanations,
// picker titles, which buttons show, whether they are enabled and why not. Pure decisions
// over the model (no Dear ImGui), so a table test reads every text without a window; the
// step in first_run_setup.cpp only draws them. The words follow the console family named by
// the console name (setup_console_family), as the host's own setup texts do.
#pragma once

#include <string>
#include <vector>

#include "launcher/console_profiles.h"

struct LauncherModel;

// The family the setup texts are written for, by words in the console name (case ignored):
// kPsx ("PLAYSTATION", "PSX", "PS1"), kGba ("GAME BOY ADVANCE", "GBA"), kSnes ("SUPER
// NINTENDO", "SNES"); kNone for any other name.
ConsoleFamily setup_console_family(const char* console_name);

// What the step decides once a frame, before anything is drawn (a button pressed during the
// frame changes the model, not these).
struct SetupStepFacts {
  ConsoleFamily family;
  bool bios;           // the descriptor asks for a BIOS: the BIOS block shows
  bool can_generate;   // this build is already generated
  bool needs_rebuild;  // the chosen BIOS needs a rebuild
  bool generate_step;  // the host generates and this build cannot yet: the generate block
};
SetupStepFacts setup_step_facts(const LauncherModel* model);

// 1. The heading and the explanation under it. title: the game's; label: the media's.
struct SetupIntro {
  std::string heading;
  std::string explanation;
};
SetupIntro setup_intro(const SetupStepFacts& facts, const char* title, const char* label);

// 2. The BIOS block.
struct SetupBiosBlock {
  const char* heading;
  const char* picker_title;
  std::string explanation;
  const char* no_path;     // shown while no BIOS file is chosen
  bool offers_open_bios;   // the "Use OpenBIOS" button beside Browse
  bool open_bios_enabled;  // a BIOS file is chosen
  const char* open_bios_tip;
};
SetupBiosBlock setup_bios_block(const LauncherModel* model, const SetupStepFacts& facts);
// The BIOS message is a warning (else muted).
bool setup_bios_message_warns(const LauncherModel* model);

// 3. The media block: the disc list for a multi-disc game, else one file.
struct SetupMediaBlock {
  std::string heading;  // "2. Disc images (3)", "1. ROM image"
  bool disc_list;
  const char* help;  // under the heading (one file only)
  bool redumper_link;
  bool ready;  // "OK" rather than "Needed"
  std::string browse_label;
  std::string picker_title;
};
SetupMediaBlock setup_media_block(const LauncherModel* model, const SetupStepFacts& facts,
                                  const char* label);
// A disc console's warning after a track image (.bin, .img) was picked instead of its .cue;
// "" when none.
std::string setup_track_warning(const LauncherModel* model, const SetupStepFacts& facts);

// 4. The generate block (shown when facts.generate_step).
struct SetupGenerateBlock {
  std::string heading;
  const char* explanation;
  const char* button;
  // The host converts the selected media: the button is enabled once it is selected, with
  // `blocked` as its tooltip until then. Otherwise the button asks for a file with this
  // picker.
  bool converts_selected;
  bool enabled;
  std::string blocked;
  const char* picker_title;
  std::vector<std::string> picker_patterns;
  const char* picker_description;
};
SetupGenerateBlock setup_generate_block(const LauncherModel* model, const SetupStepFacts& facts,
                                        const char* label);

// 6. How the step ends (decided after its "Back" button, which a host with build tools
// shows first).
enum class SetupFinish {
  kRebuild,    // "Generate & rebuild" and "Use OpenBIOS"
  kAutomatic,  // a host that requires the setup: it closes as soon as it can continue
  kConfirm,    // a confirm button, disabled until the step can continue
};
struct SetupButtons {
  SetupFinish finish;
  const char* rebuild_blocked;  // kRebuild: why it is disabled; null when enabled
  bool finish_now;              // kAutomatic: the step can continue now
  bool confirm_enabled;         // kConfirm
  std::string confirm_label;
  std::string confirm_blocked;  // kConfirm: the first reason it is disabled ("" none)
};
SetupButtons setup_buttons(const LauncherModel* model, const SetupStepFacts& facts,
                           const char* label);
