// The moderation list and its file (see moderation.h).
#include "launcher/online/moderation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/text.h"

namespace {

// Longest id the file keeps; a longer one (or one with characters the file cannot hold) is
// kept for this run only.
constexpr size_t kStoredIdMax = 39;

constexpr const char* kHeader =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

bool usable_id(const char* id) { return id && *id; }

int32_t find_row(const ModerationList& list, const char* id) {
  for (int32_t i = 0; i < list.count; ++i)
    if (std::strcmp(list.rows[i].account_id, id) == 0) return i;
  return -1;
}

char* trim_start(char* text) {
  return text + (common::trim_front(text, common::kSpaceTab).data() - text);
}

// moderation.ini's reading rules: a section line is exactly "[ignored]" or "[blocked]" (any
// other '[' line opens a section that is not read); blanks and tabs go at both ends of a
// line, an id and a name; a line without '=' is an id with an empty name; a line longer than
// 511 bytes is read as its first 511, so its tail never becomes a row.
common::IniReadOptions read_rules() {
  common::IniReadOptions rules;
  rules.header.ignore_case = false;
  rules.header.close_ends_line = true;
  rules.blanks = {common::kIniBlanks, common::kIniBlanks};
  rules.max_line = 511;
  rules.cut_long_lines = true;
  rules.bare_keys = true;
  return rules;
}

// The ids and names are read as C texts: a NUL byte ends them.
void read_row(ModerationList& list, const char* id, const char* name, int32_t section) {
  const size_t id_len = std::strlen(id);
  if (id_len == 0 || id_len > kStoredIdMax) return;
  // An id listed again is the same player: the later line decides, so one row holds one id
  // and clearing it clears it everywhere.
  const int32_t seen = find_row(list, id);
  if (seen >= 0) {
    list.rows[seen].state = section;
    char* label = list.rows[seen].display_name;
    if (*name) common::copy_text(label, sizeof list.rows[seen].display_name, name);
    return;
  }
  if (list.count >= kModerationMaxRows) return;
  ModerationEntry& row = list.rows[list.count++];
  std::memset(&row, 0, sizeof row);
  common::copy_text(row.account_id, sizeof row.account_id, id);
  common::copy_text(row.display_name, sizeof row.display_name, name);
  row.state = section;
}

// The rows of both sections in file order, so that the later line of an id decides.
void read_rows(ModerationList& list, const std::string& text) {
  struct FileRow {
    int line;
    int32_t state;
    std::string id, name;
  };
  std::vector<FileRow> rows;
  const common::IniReadOptions rules = read_rules();
  for (const auto& [section, state] : {std::pair{"ignored", kModerationIgnored},
                                       std::pair{"blocked", kModerationBlocked}})
    common::ini_read_text(text, section, rules,
                          [&, state = state](const std::string& id, const std::string& name,
                                             int line) { rows.push_back({line, state, id, name}); });
  std::sort(rows.begin(), rows.end(),
            [](const FileRow& a, const FileRow& b) { return a.line < b.line; });
  for (const FileRow& row : rows) read_row(list, row.id.c_str(), row.name.c_str(), row.state);
}

void append_section(const ModerationList& list, std::string& out, const char* title,
                    int32_t state) {
  bool any = false;
  for (int32_t i = 0; i < list.count; ++i)
    any = any || (list.rows[i].state == state && !list.rows[i].session_only);
  if (!any) return;
  out += "\n";
  out += title;
  out += "\n";
  for (int32_t i = 0; i < list.count; ++i)
    if (list.rows[i].state == state && !list.rows[i].session_only)
      common::appendf(out, "%s = %s\n", list.rows[i].account_id, list.rows[i].display_name);
}

}  // namespace

size_t moderation_trim(char* text) {
  if (!text) return 0;
  char* start = trim_start(text);
  size_t len = std::strlen(start);
  while (len > 0 && std::strchr(" \t\r\n", start[len - 1])) --len;
  std::memmove(text, start, len);
  text[len] = '\0';
  return len;
}

void moderation_load(ModerationList* list_out, const char* folder) {
  if (!list_out) return;
  ModerationList& list = *list_out;
  list.count = 0;
  list.loaded = 1;
  list.unreadable = 0;
  std::snprintf(list.path, sizeof list.path, "%s/moderation.ini",
                (folder && *folder) ? folder : ".");
  std::string text;
  if (!common::path_exists(list.path)) return;
  // A file that cannot be read in full leaves rows unseen: it must not be rewritten.
  if (!common::read_text_file(list.path, text, common::kIniFileLimit, nullptr)) {
    list.unreadable = 1;
    return;
  }
  read_rows(list, text);
}

int32_t moderation_save(const ModerationList* list_in) {
  if (!list_in) return -1;
  const ModerationList& list = *list_in;
  if (!list.loaded || list.unreadable) return -1;
  std::string out = kHeader;
  append_section(list, out, "[ignored]", kModerationIgnored);
  append_section(list, out, "[blocked]", kModerationBlocked);
  return common::safe_write_file(list.path, out, nullptr) ? 0 : -1;
}

namespace {

// Ids and names come from the lobby server and other players: an id that would not read
// back as the same row, or that holds the ';' of the matchmaker's list, is not written, and
// control characters in a name become blanks, so no text can add lines or sections to the
// file.
bool storable_id(const char* id) {
  if (!usable_id(id) || *id == '[' || *id == '#' || *id == ';' || *id == ' ' || *id == '\t')
    return false;
  const size_t len = std::strlen(id);
  if (len > kStoredIdMax) return false;
  for (const char* p = id; *p; ++p)
    if (uint8_t(*p) < 0x20 || *p == '=' || *p == ';' || *p == 0x7F) return false;
  return id[len - 1] != ' ' && id[len - 1] != '\t';
}

// An id kept for the run only still goes to the matchmaker in the ';'-joined list, so it may
// hold neither ';' nor control characters.
bool session_keepable(const char* id) {
  for (const char* p = id; *p; ++p)
    if (uint8_t(*p) < 0x20 || *p == ';' || *p == 0x7F) return false;
  return true;
}

void copy_label(char* out, size_t capacity, const char* name) {
  common::copy_text(out, capacity, name);
  for (char* p = out; *p; ++p)
    if (uint8_t(*p) < 0x20 || *p == 0x7F) *p = ' ';
}

}  // namespace

int32_t moderation_set(ModerationList* list_out, const char* account_id, const char* display_name,
                       int32_t state) {
  if (!list_out || !usable_id(account_id)) return -1;
  ModerationList& list = *list_out;
  int32_t at = find_row(list, account_id);
  if (state != 0) {
    if (at < 0) {
      if (list.count >= kModerationMaxRows) return -1;
      const bool storable = storable_id(account_id);
      if (!storable && (std::strlen(account_id) >= sizeof list.rows[0].account_id ||
                        !session_keepable(account_id)))
        return -1;
      at = list.count++;
      std::memset(&list.rows[at], 0, sizeof list.rows[at]);
      common::copy_text(list.rows[at].account_id, sizeof list.rows[at].account_id, account_id);
      list.rows[at].session_only = storable ? 0 : 1;
    }
    ModerationEntry& row = list.rows[at];
    if (display_name && *display_name)
      copy_label(row.display_name, sizeof row.display_name, display_name);
    row.state = state;
  } else {
    if (at < 0) return 0;
    const bool was_session_only = list.rows[at].session_only != 0;
    if (at != list.count - 1) list.rows[at] = list.rows[list.count - 1];
    --list.count;
    if (was_session_only) return 0;  // never in the file
  }
  const bool session_only = state != 0 && list.rows[at].session_only;
  const int32_t saved = moderation_save(&list);
  return (saved == 0 && !session_only) ? 0 : -1;
}

int32_t moderation_state(const ModerationList* list, const char* account_id) {
  if (!list || !usable_id(account_id)) return 0;
  const int32_t at = find_row(*list, account_id);
  return at < 0 ? 0 : list->rows[at].state;
}

int32_t moderation_is_listed(const ModerationList* list, const char* account_id) {
  return moderation_state(list, account_id) != 0 ? 1 : 0;
}

int32_t moderation_is_blocked(const ModerationList* list, const char* account_id) {
  return moderation_state(list, account_id) == kModerationBlocked ? 1 : 0;
}

int32_t moderation_count(const ModerationList* list) { return list ? list->count : 0; }

int32_t moderation_entry(const ModerationList* list, int32_t index, char* id, size_t id_capacity,
                         char* name, size_t name_capacity, int32_t* state) {
  if (!list || index < 0 || index >= list->count) return 0;
  const ModerationEntry& row = list->rows[index];
  if (id) common::copy_text(id, id_capacity, row.account_id);
  if (name) common::copy_text(name, name_capacity, row.display_name);
  if (state) *state = row.state;
  return 1;
}

size_t moderation_blocked_ids(const ModerationList* list_in, char* buffer, size_t capacity) {
  if (buffer && capacity) buffer[0] = '\0';
  if (!list_in) return 0;
  const ModerationList& list = *list_in;
  size_t length = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.rows[i].state != kModerationBlocked) continue;
    const char* id = list.rows[i].account_id;
    const size_t id_len = std::strlen(id);
    const size_t separator = length ? 1 : 0;
    if (buffer && length + separator + id_len + 1 <= capacity) {
      if (separator) buffer[length] = ';';
      std::memcpy(buffer + length + separator, id, id_len + 1);
    }
    length += separator + id_len;
  }
  return length;
}

