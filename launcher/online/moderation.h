// The moderation list: players the local player ignores (chat hidden) or blocks (hidden
// everywhere, and the matchmaker is asked not to pair them), keyed by the lobby server's
// opaque account id and kept in "moderation.ini" in the executable's folder. Every change
// rewrites the file at once, through the crash-safe write; a file that exists but could not
// be read is never overwritten. The list is a plain record the caller owns (the launcher's
// is LauncherModel::moderation, loaded when the window opens); a zero one is empty and
// never loaded. UI thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kModerationMaxRows = 512;
inline constexpr int32_t kModerationIgnored = 1;
inline constexpr int32_t kModerationBlocked = 2;

struct ModerationEntry {
  char account_id[128];
  char display_name[64];
  int32_t state;
  int32_t session_only;  // not written: the id would not read back as this row
};

struct ModerationList {
  int32_t loaded;
  int32_t unreadable;  // the file exists but did not open: saving would drop its rows
  char path[1024];
  int32_t count;
  ModerationEntry rows[kModerationMaxRows];
};

// Empties the list and reads "<folder>/moderation.ini" (null or empty folder: ".").
void moderation_load(ModerationList* list, const char* folder);
// 0 on success; -1 before the first load, when the file could not be read at load, or when
// it cannot be written.
int32_t moderation_save(const ModerationList* list);
// Adds, changes (state 1 or 2) or removes (state 0) the account's row, then saves. 0 when
// the file holds the change; -1 when it does not: the change still holds for this run when
// it could be made (an id the file cannot hold is kept for the run only), and the caller
// tells the player it was not saved.
int32_t moderation_set(ModerationList* list, const char* account_id, const char* display_name,
                       int32_t state);
int32_t moderation_state(const ModerationList* list, const char* account_id);
int32_t moderation_is_listed(const ModerationList* list, const char* account_id);
int32_t moderation_is_blocked(const ModerationList* list, const char* account_id);
int32_t moderation_count(const ModerationList* list);
int32_t moderation_entry(const ModerationList* list, int32_t index, char* id, size_t id_capacity,
                         char* name, size_t name_capacity, int32_t* state);
// The blocked ids joined by ';' (only those before the first that does not fit); the
// length of the complete joined text.
size_t moderation_blocked_ids(const ModerationList* list, char* buffer, size_t capacity);
// Trims blanks and tabs at the start, blanks, tabs, CR and LF at the end; the new length.
size_t moderation_trim(char* text);
