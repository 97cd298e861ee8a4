// The mod manager's rules that need no drawing: the searches, the feature order, the
// integer editor's arithmetic, the author line split into pieces, a file input's pattern
// list, the host entry that hands the launcher a mod table, and the operations whose
// outcome lands in mods_status ("Enable all"/"Disable all", the install and file-slot
// completions). Records from the host are sealed (every text ends inside its buffer)
// before anything reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/mods/mod_ops.h"

struct LauncherModel;

// The host entry: a host with a mod store hands its table here before opening the
// launcher; the next model_init stores it in the model. Process-wide; null clears it.
void launcher_set_mod_ops(const ModOps* table);
const ModOps* launcher_mod_ops();

// Ends every text field of a record inside its buffer (a host may fill one to the brim).
void mods_seal(ModPackage* package);
void mods_seal(ModFeature* feature);
void mods_seal(ModOption* option);
void mods_seal(ModChoice* choice);
void mods_seal(ModVersion* version);
void mods_seal(ModFileSlot* slot);
void mods_seal(ModDiagnostic* diagnostic);

// Searches: an empty text matches everything; otherwise the record's texts joined with
// single blanks contain the search text, ASCII letters compared without case.
bool mods_package_matches(const char* search, const ModPackage* package);
bool mods_feature_matches(const char* search, const ModFeature* feature);
// The feature list's order: group, name, package id, feature id, byte-wise.
bool mods_feature_order(const ModFeature& a, const ModFeature& b);

// The integer editor: the value text as a number (min when it is not entirely a base-10
// number or overflows), clamped into min..max (to at most max, then to at least min).
int64_t mods_integer_value(const char* text, int64_t min, int64_t max);
// The value clamped and moved down onto the step grid that starts at min (a step below 1
// counts as 1). The offset from min is taken in unsigned 64-bit, so no bound overflows.
int64_t mods_integer_snap(int64_t value, int64_t min, int64_t max, int64_t step);

// A file input's patterns: split at every comma, pieces kept as they are, empty ones
// dropped.
std::vector<std::string> mods_split_patterns(const char* patterns);

// The author line in pieces: plain text (link -1) and link names (the index of the link).
// From each position the earliest occurrence of a usable link's name wins (name and URL
// both set; on a tie the earlier link).
struct ModsAuthorPiece {
  std::string text;
  int32_t link;
};
std::vector<ModsAuthorPiece> mods_author_pieces(const char* author, const ModAuthorLink* links,
                                                int32_t link_count);

// Whether a link from a manifest may be opened: http and https addresses only.
bool mods_link_openable(const char* url);

// "Enable all" (enable 1) / "Disable all" (0): every feature not hidden and not already in
// that state is switched; a refusal undoes what was switched, in reverse order, and shows
// the host's text. True when every switch succeeded.
bool mods_set_all_features(LauncherModel* model, int32_t enable);

// Completions of the pickers: the chosen package file installed, a file input set or
// cleared (an empty path). A null path (cancelled) does nothing.
void mods_on_installed(LauncherModel* model, const char* path);
void mods_on_verified(LauncherModel* model, const char* package_id, const char* feature_id,
                      const char* slot_id, const char* label, const char* path);
void mods_clear_file_slot(LauncherModel* model, const char* package_id, const char* feature_id,
                          const char* slot_id, const char* label);
