// Media and disc selection (the model's selected file, its verdict and the disc set).
#include "launcher/media_selection.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/digest.h"
#include "common/text.h"
#include "launcher/digest.h"
#include "launcher/file_helpers.h"
#include "launcher/launcher_model.h"

namespace {

// Selects the game file and keeps what depends on it in step. model_set_media_path is the centre:
// it clears the old verdicts, measures the file, hashes it for cartridge consoles, syncs the disc
// set, asks the host for the disc's identity and ends with the MSU-1 offer, which needs the CRC
// verdict. model_select_disc and model_set_disc_path end there too when the selected disc changes.
// A path chosen for a disc overrides the host's default, and an .sbi path goes to the host's
// resolver instead of being selected.
constexpr const char* kSbiError = "Select a supported disc first, then select its matching SBI file.";

bool ends_with_ignoring_case(const char* text, const char* suffix) {
  if (!text) return false;
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  // The length test comes first, since a text shorter than the suffix would put the pointer before
  // its start.
  return n >= m && common::ascii_iequals(text + n - m, suffix);
}

// "%.2f MB (%ld Mbit)" in the C locale, whatever locale the process runs in.
void format_size_text(char* out, size_t capacity, uint64_t size) {
  char megabytes[64];
  // to_chars ignores the locale and writes no terminator, so the string is built up to result.ptr.
  // A file of 1572864 bytes gives "1.50 MB (12 Mbit)"; the Mbit figure is rounded down, so 98304
  // bytes show 0 Mbit.
  const auto result = std::to_chars(megabytes, megabytes + sizeof megabytes - 1,
                                    double(size) / 1048576.0, std::chars_format::fixed, 2);
  const std::string text = std::string(megabytes, result.ptr) + " MB (" +
                           std::to_string(size * 8 / 1048576) + " Mbit)";
  common::copy_text(out, capacity, text.c_str());
}

// A file's size in bytes, or -1 when it cannot be measured as a regular file.
int64_t regular_file_size(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

// Hashes the ROM without its dump header and records which expected digests match. The SHA flags
// are only ever raised here, so the caller must clear them first, as model_set_media_path does.
void check_cartridge_digests(LauncherModel* m, const std::vector<uint8_t>& bytes) {
  size_t skip = 0;
  // The size decides before the content: 524800 bytes leave a remainder of 512, so the last 524288
  // are hashed. An NES image of 40976 bytes leaves 16 and is recognised by its magic instead,
  // which leaves 40960 bytes to hash.
  if (bytes.size() % 1024 == 512) skip = 512;  // a copier header
  else if (bytes.size() > 16 && std::memcmp(bytes.data(), "NES\x1A", 4) == 0) skip = 16;
  const uint8_t* data = bytes.data() + skip;
  const uint64_t len = bytes.size() - skip;
  if (m->offer.has_expected_crc32)
    m->media_crc32_ok = digest_crc32(data, len) == m->offer.expected_crc32;
  if (m->offer.expected_sha256 && m->offer.expected_sha256_count > 0) {
    uint8_t digest[32];
    digest_sha256(data, len, digest);
    const std::string hex = common::to_hex(digest, 32);
    // One match in the list is enough. Null entries and entries that are not exactly 64 characters
    // long are passed over.
    for (int64_t i = 0; i < m->offer.expected_sha256_count; ++i)
      if (m->offer.expected_sha256[i] && std::strlen(m->offer.expected_sha256[i]) == 64 &&
          common::ascii_iequals(m->offer.expected_sha256[i], hex.c_str()))
        m->media_sha256_ok = 1;
  }
  if (m->offer.expected_sha1 && m->offer.expected_sha1_count > 0) {
    uint8_t digest[20];
    digest_sha1(data, len, digest);
    // The hex text stays in the model even without a match; it is filled only when the host lists
    // SHA-1 digests.
    digest_sha1_hex(digest, m->media_sha1);
    for (int64_t i = 0; i < m->offer.expected_sha1_count; ++i)
      if (m->offer.expected_sha1[i] && std::strlen(m->offer.expected_sha1[i]) == 40 &&
          common::ascii_iequals(m->offer.expected_sha1[i], m->media_sha1))
        m->media_sha1_ok = 1;
  }
}

// Name without folder and extension, lowered, cut at 127 characters.
std::string game_name_key(const char* path) {
  std::string name = path_file_name(path);
  const size_t dot = name.rfind('.');
  // A dot in first place is part of the name, so ".bin" keeps its whole text instead of becoming
  // empty.
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  if (name.size() > 127) name.resize(127);
  return common::lower_ascii(name);
}

// The shared guard of the disc functions: it covers a null model, an empty set and an index out of
// range.
bool in_set(const LauncherModel* m, int32_t n) { return m && n >= 0 && n < m->disc_count; }

}  // namespace

bool path_is_sbi(const char* path) { return ends_with_ignoring_case(path, ".sbi"); }

void model_set_media_path(LauncherModel* model, const char* path_in) {
  if (!model) return;
  LauncherModel* m = model;
  const std::string path = path_in ? path_in : "";  // may alias media_path
  m->status_text[0] = '\0';
  if (path_is_sbi(path.c_str())) {
    // The resolver needs a disc to pair the file with. Returning here leaves the current media and
    // its verdicts as they were.
    if (!m->has_media || !m->offer.sbi_resolve) {
      common::copy_text(m->status_text, sizeof m->status_text, kSbiError);
      return;
    }
    char resolved[kPathCapacity] = {};
    char message[kStatusCapacity] = {};
    if (m->offer.sbi_resolve(m->media_path, path.c_str(), resolved, sizeof resolved, message,
                             sizeof message)) {
      resolved[sizeof resolved - 1] = '\0';
      // The resolved path is selected through the same function. Refusing another .sbi keeps this
      // to a single level of recursion.
      if (!path_is_sbi(resolved)) model_set_media_path(m, resolved);
    } else {
      // The host filled this buffer, so its end is terminated here before the text is copied.
      message[sizeof message - 1] = '\0';
      common::copy_text(m->status_text, sizeof m->status_text, message);
    }
    return;
  }

  // From here the old selection is gone: everything derived from it is reset before the new file
  // is looked at, so a file that cannot be read keeps no verdict of its predecessor.
  m->has_media = !path.empty();
  common::copy_text(m->media_path, sizeof m->media_path, path.c_str());
  m->media_sha1[0] = '\0';
  m->patched_media_path[0] = '\0';
  m->patched_media_sha1[0] = '\0';
  common::copy_text(m->media_file_name, sizeof m->media_file_name,
                    m->has_media ? path_file_name(m->media_path) : "(none)");
  m->media_size_text[0] = '\0';
  m->media_crc32_ok = m->media_sha256_ok = m->media_sha1_ok = 0;

  if (m->has_media) {
    const int64_t size = regular_file_size(m->media_path);
    if (size > 0) format_size_text(m->media_size_text, sizeof m->media_size_text, uint64_t(size));
    // Disc images are not hashed here; their verdict comes from the host through
    // model_disc_serial_label.
    if (size > 0 && !model_is_disc_console(m)) {
      std::vector<uint8_t> bytes;
      // A ROM above the limit is still selected, but its digest flags stay 0, so it does not pass
      // model_media_digest_ok where a digest is expected.
      if (uint64_t(size) > kCartridgeReadLimit) {
        common::copy_text(m->status_text, sizeof m->status_text,
                          "This ROM is larger than 128 MB and was not checked.");
      } else if (file_read_all(m->media_path, bytes)) {
        check_cartridge_digests(m, bytes);
      }
    }
  }
  if (!m->media_size_text[0]) common::copy_text(m->media_size_text, sizeof m->media_size_text, "--");
  // These three run last because they read the finished state: the sync compares media_path, the
  // identity check opens it, and the offer needs the CRC flag set above.
  model_sync_selected_disc(m);
  model_disc_serial_label(m);
  model_update_msu1_offer(m);
}

void model_update_msu1_offer(LauncherModel* model) {
  if (!model) return;
  // The patch is offered only for a ROM whose CRC matches the expected one and until
  // msu1_patch_done is set. Without an expected CRC there is no offer.
  model->msu1_patch_offer = model->offer.msu1_option && model->offer.msu1_patch_path &&
                            *model->offer.msu1_patch_path && model->has_media &&
                            model->offer.has_expected_crc32 && model->media_crc32_ok &&
                            !model->msu1_patch_done;
}

const char* model_selected_media_path(const LauncherModel* model) {
  return model ? model->media_path : "";
}

bool model_expects_digest(const LauncherModel* model) {
  if (!model) return false;
  return model->offer.has_expected_crc32 ||
         (model->offer.expected_sha256 && model->offer.expected_sha256_count > 0) ||
         (model->offer.expected_sha1 && model->offer.expected_sha1_count > 0);
}

// Each kind of digest the host offers must pass: with a CRC and a SHA-1 list, a matching CRC alone
// is not enough. When nothing is expected the answer is false, so ask model_expects_digest to tell
// unchecked from mismatched.
bool model_media_digest_ok(const LauncherModel* model) {
  if (!model || !model->has_media || !model_expects_digest(model)) return false;
  if (model->offer.has_expected_crc32 && !model->media_crc32_ok) return false;
  if (model->offer.expected_sha256 && model->offer.expected_sha256_count > 0 &&
      !model->media_sha256_ok)
    return false;
  if (model->offer.expected_sha1 && model->offer.expected_sha1_count > 0 && !model->media_sha1_ok)
    return false;
  return true;
}

int32_t model_disc_count(const LauncherModel* model) { return model ? model->disc_count : 0; }

// Turns a 0-based index into the number shown and stored: the third entry with disc_number 0
// becomes 3. An index outside the set gives 0.
int32_t model_disc_number(const LauncherModel* model, int32_t n) {
  if (!in_set(model, n)) return 0;
  const int32_t number = model->offer.disc_set[n].disc_number;
  return number <= 0 ? n + 1 : number;
}

const char* model_disc_label(LauncherModel* model, int32_t n) {
  if (!in_set(model, n)) return "";
  const char* label = model->offer.disc_set[n].label;
  if (label && *label) return label;
  // The text is kept in the model so the returned pointer outlives the call, which is why the
  // model is not const here.
  std::snprintf(model->disc_labels[n], sizeof model->disc_labels[n], "Disc %d",
                model_disc_number(model, n));
  return model->disc_labels[n];
}

const char* model_disc_path(const LauncherModel* model, int32_t n) {
  if (!in_set(model, n)) return "";
  // A path set for this disc comes before the host's default; clearing it brings the default back.
  if (model->disc_paths[n][0]) return model->disc_paths[n];
  const char* path = model->offer.disc_set[n].default_path;
  return path ? path : "";
}

const char* model_disc_file_name(const LauncherModel* model, int32_t n) {
  if (!in_set(model, n)) return "";
  // Takes the name from the host's default path even when another path has been set for the disc.
  return path_file_name(model->offer.disc_set[n].default_path);
}

bool model_disc_exists(const LauncherModel* model, int32_t n) {
  return in_set(model, n) && file_readable(model_disc_path(model, n));
}

int32_t model_discs_found_count(const LauncherModel* model) {
  int32_t found = 0;
  for (int32_t n = 0; n < model_disc_count(model); ++n)
    if (model_disc_exists(model, n)) ++found;
  return found;
}

// The index is clamped for callers that ask before a sync has run; -1 means there is no disc set.
int32_t model_selected_disc(const LauncherModel* model) {
  if (!model || model->disc_count <= 0) return -1;
  const int32_t n = model->selected_disc;
  return n < 0 ? 0 : (n >= model->disc_count ? model->disc_count - 1 : n);
}

void model_select_disc(LauncherModel* model, int32_t n) {
  if (!in_set(model, n) || n == model->selected_disc) return;
  // The index is set before the media path, because the sync keeps it when no disc path matches.
  model->selected_disc = n;
  // Copied first, since the pointer may lead into the model's own disc_paths, which the sync can
  // overwrite.
  const std::string path = model_disc_path(model, n);
  model_set_media_path(model, path.c_str());
}

void model_set_disc_path(LauncherModel* model, int32_t n, const char* path_in) {
  if (!in_set(model, n)) return;
  std::string path = path_in ? path_in : "";
  if (path_is_sbi(path.c_str())) {
    // The .sbi file is paired with the disc of this entry, which need not be the selected one.
    const std::string disc = model_disc_path(model, n);
    if (disc.empty() || !model->offer.sbi_resolve) {
      common::copy_text(model->status_text, sizeof model->status_text, kSbiError);
      return;
    }
    model->status_text[0] = '\0';
    char resolved[kPathCapacity] = {};
    // The host writes its message straight into status_text, and on failure the entry keeps its
    // path.
    if (!model->offer.sbi_resolve(disc.c_str(), path.c_str(), resolved, sizeof resolved,
                                  model->status_text, sizeof model->status_text))
      return;
    resolved[sizeof resolved - 1] = '\0';
    path = resolved;
  }
  common::copy_text(model->disc_paths[n], sizeof model->disc_paths[n], path.c_str());
  if (n == model->selected_disc) {
    // Read back through model_disc_path, so an emptied entry selects the host's default path.
    const std::string selected = model_disc_path(model, n);
    model_set_media_path(model, selected.c_str());
  }
}

// Derives the path of another disc by changing the number after the word wherever the pair occurs,
// folders included. "Game (Disc 1).cue" with "disc", a blank, 1 and 2 gives "Game (Disc 2).cue"
// and returns 1. A return of 0 means no match or no room, and out is then untouched.
int32_t disc_sibling_name(const char* src, const char* word, int32_t spaced, int32_t from,
                          int32_t to, char* out, size_t size) {
  if (!src || !word || !out || size == 0) return 0;
  const std::string number = std::to_string(from);
  const std::string replacement = std::to_string(to);
  const size_t word_len = std::strlen(word);
  // Length of "word[ ]number" at src + i (word folded, blank and digits exact), 0 when
  // it does not stand there or a further digit follows.
  auto pattern_at = [&](size_t i) -> size_t {
    size_t j = i;
    for (size_t k = 0; k < word_len; ++k, ++j)
      if (!src[j] || common::lower_ascii(src[j]) != common::lower_ascii(word[k])) return 0;
    // A terminator ends the match here or in strncmp, so nothing is read past the end of src.
    if (spaced && src[j++] != ' ') return 0;
    if (std::strncmp(src + j, number.c_str(), number.size()) != 0) return 0;
    j += number.size();
    // The digit test keeps "Disc 10" from being taken for disc 1.
    return (src[j] >= '0' && src[j] <= '9') ? 0 : j - i;
  };
  std::string result;
  int32_t replaced = 0;
  for (size_t i = 0; src[i];) {
    const size_t length = pattern_at(i);
    if (length == 0) {
      result += src[i++];
      continue;
    }
    result.append(src + i, length - number.size());  // the word and blank as they stand
    result += replacement;
    i += length;
    ++replaced;
  }
  // An equal length is refused too, as the terminator needs a byte.
  if (result.size() >= size) return 0;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return replaced;
}

// Folder, extension and letter case do not count: "/a/Game.cue" and "/b/GAME.bin" are the same
// game. An empty path matches nothing.
bool paths_same_game(const char* a, const char* b) {
  if (!a || !*a || !b || !*b) return false;
  if (std::strcmp(a, b) == 0) return true;
  const std::string ka = game_name_key(a), kb = game_name_key(b);
  return !ka.empty() && ka == kb;
}

int32_t model_find_sibling_discs(LauncherModel* model) {
  if (!model || model->disc_count <= 1) return 0;
  int32_t found = -1;
  for (int32_t n = 0; n < model->disc_count && found < 0; ++n)
    if (model_disc_exists(model, n)) found = n;
  if (found < 0) return 0;
  // The first disc that exists serves as the pattern for the others. It is copied because
  // model_set_disc_path can change the model's paths during the loop.
  const std::string source = model_disc_path(model, found);
  const int32_t from = model_disc_number(model, found);
  int32_t located = 0;
  for (int32_t n = 0; n < model->disc_count; ++n) {
    // Entries that already have a file are kept, and one with the pattern's own number is skipped,
    // as the replacement would only yield the pattern's path again.
    if (n == found || model_disc_exists(model, n) || model_disc_number(model, n) == from) continue;
    static constexpr struct {
      const char* word;
      int32_t spaced;
    } kTries[] = {{"disc", 1}, {"disc", 0}, {"cd", 1}, {"cd", 0}};
    // The spellings are tried in turn until one names a readable file. For "Game CD1.bin" the
    // first three find nothing and the last gives "Game CD2.bin".
    for (const auto& t : kTries) {
      char candidate[kPathCapacity];
      if (disc_sibling_name(source.c_str(), t.word, t.spaced, from, model_disc_number(model, n),
                            candidate, sizeof candidate) > 0 &&
          candidate[0] && file_readable(candidate)) {
        model_set_disc_path(model, n, candidate);
        ++located;
        break;
      }
    }
  }
  // Counts only the discs newly located, not those that were there before.
  return located;
}

// Brings the selected index and the media path into agreement. A media file that matches a disc by
// name selects that disc; one that matches none becomes the path of the selected entry.
void model_sync_selected_disc(LauncherModel* model) {
  if (!model) return;
  if (model->disc_count <= 0) {
    model->selected_disc = -1;
    model->settings.selected_disc = 0;
    return;
  }
  if (model->selected_disc < 0 || model->selected_disc >= model->disc_count)
    model->selected_disc = 0;
  bool matched = false;
  if (model->media_path[0]) {
    for (int32_t n = 0; n < model->disc_count && !matched; ++n)
      if (paths_same_game(model_disc_path(model, n), model->media_path)) {
        model->selected_disc = n;
        matched = true;
      }
  }
  if (!matched && model->has_media)
    common::copy_text(model->disc_paths[model->selected_disc],
                      sizeof model->disc_paths[model->selected_disc], model->media_path);
  // The settings hold the disc number, not the index, and 0 when there is no set.
  model->settings.selected_disc = model_disc_number(model, model->selected_disc);
}

void model_disc_serial_label(LauncherModel* model) {
  if (!model || !model_is_disc_console(model)) return;
  // Cleared before the host is asked, so without media, without a callback or after a refusal no
  // earlier disc's identity remains.
  std::memset(&model->disc_identity, 0, sizeof model->disc_identity);
  if (!model->offer.disc_identify || !model->has_media) return;
  DiscIdentity answer{};
  if (!model->offer.disc_identify(model->media_path, &answer)) return;
  // The texts come from the host, so each array is terminated before it is read as a string.
  answer.serial[sizeof answer.serial - 1] = '\0';
  answer.region[sizeof answer.region - 1] = '\0';
  answer.digest[sizeof answer.digest - 1] = '\0';
  answer.tracks_text[sizeof answer.tracks_text - 1] = '\0';
  DiscIdentity& id = model->disc_identity;
  common::copy_text(id.serial, sizeof id.serial, answer.serial, 15);
  common::copy_text(id.region, sizeof id.region, answer.region, 7);
  common::copy_text(id.digest, sizeof id.digest, answer.digest, 64);
  common::copy_text(id.tracks_text, sizeof id.tracks_text, answer.tracks_text, 159);
  id.header_ok = answer.header_ok;
  id.verdict = answer.verdict;
  id.track_count = answer.track_count;
  id.tracks_ok = answer.tracks_ok;
  id.sbi_state = answer.sbi_state;
}
