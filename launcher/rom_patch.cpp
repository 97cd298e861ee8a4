// ROM patching in the model: the patch choice, the patched-ROM cache and the MSU-1 patch.
#include "launcher/rom_patch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/file_io.h"
#include "common/text.h"
#include "launcher/digest.h"
#include "launcher/file_helpers.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "launcher/patch_formats.h"

namespace {

void set_status(LauncherModel* m, const char* text) {
  common::copy_text(m->rom_patch_status, sizeof m->rom_patch_status, text);
}

// With the path empty, model_play_media_path falls back to the selected media.
void forget_prepared(LauncherModel* m) {
  m->patched_media_path[0] = '\0';
  m->patched_media_sha1[0] = '\0';
}

// The extension of the ROM's file name with its dot; ".rom" without one or when it is
// longer than 12 characters.
std::string cache_extension(const char* rom_path) {
  // The search starts at the file name, so a dot in a folder does not count: "/a.b/game" gives
  // ".rom". The limit of 12 includes the dot itself.
  const char* name = path_file_name(rom_path);
  const char* dot = std::strrchr(name, '.');
  if (!dot || std::strlen(dot) > 12) return ".rom";
  return dot;
}

std::string sha1_text(const uint8_t* data, uint64_t len) {
  uint8_t digest[20];
  // Forty hex digits and the terminator.
  char hex[41];
  digest_sha1(data, len, digest);
  digest_sha1_hex(digest, hex);
  return hex;
}

// The patch functions hand over a raw buffer that is released with free, so the default delete
// would not match.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using PatchedImage = std::unique_ptr<uint8_t, FreeDeleter>;

}  // namespace

std::string rom_patch_cache_path(const char* cache_dir, const char* rom_path,
                                 const char* rom_sha1, const char* patch_sha1) {
  if (!cache_dir || !*cache_dir) return std::string();
  std::string path = cache_dir;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  // Both digests are in the name, so another ROM or another patch gets a file of its own. For a
  // ROM "game.sfc" and the folder "/c" the result is "/c/<rom sha1>-<patch sha1>.sfc".
  path += std::string(rom_sha1) + "-" + patch_sha1 + cache_extension(rom_path);
  // An overlong path is given up rather than cut, since a cut name could lose digest digits or the
  // extension. The longest accepted path has 511 characters.
  return path.size() < 512 ? path : std::string();
}

std::string msu1_output_path(const char* rom_path) {
  if (!rom_path) return std::string();
  const char* name = path_file_name(rom_path);
  const char* dot = std::strrchr(name, '.');
  const std::string folder(rom_path, size_t(name - rom_path));
  const std::string stem = dot ? std::string(name, size_t(dot - name)) : std::string(name);
  // "/r/game.sfc" becomes "/r/game.msu1.sfc", and "/r/game" without an extension becomes
  // "/r/game.msu1".
  std::string path = folder + stem + ".msu1" + (dot ? dot : "");
  if (path.size() > 599) path.resize(599);
  return path;
}

// Choosing a file also switches patching on, and an empty path switches it off. An image prepared
// earlier belongs to the previous choice, so it is forgotten.
void model_set_rom_patch_path(LauncherModel* model, const char* path) {
  if (!model || !model->offer.rom_patch_option) return;
  LauncherSettings& s = model->settings;
  common::copy_text(s.rom_patch_path, sizeof s.rom_patch_path, path);
  s.rom_patch_enabled = s.rom_patch_path[0] ? 1 : 0;
  forget_prepared(model);
  model->rom_patch_status[0] = '\0';
}

void model_toggle_rom_patch(LauncherModel* model) {
  if (!model || !model->offer.rom_patch_option) return;
  LauncherSettings& s = model->settings;
  if (s.rom_patch_path[0]) {
    // Either direction of the switch drops the prepared image; the next Play builds it again if
    // patching is on.
    forget_prepared(model);
    s.rom_patch_enabled = s.rom_patch_enabled ? 0 : 1;
  } else {
    s.rom_patch_enabled = 0;
    set_status(model, "Select a patch file first.");
  }
}

// Unlike the setter and the toggle, this does not ask whether the host offers patching, so
// leftover patch settings can be cleared either way.
void model_clear_rom_patch(LauncherModel* model) {
  if (!model) return;
  LauncherSettings& s = model->settings;
  s.rom_patch_enabled = 0;
  s.rom_patch_path[0] = '\0';
  s.patch_source_path[0] = '\0';
  s.patched_rom_sha1[0] = '\0';
  s.patched_rom_crc32[0] = '\0';
  forget_prepared(model);
  model->rom_patch_status[0] = '\0';
}

// The image is built and checked in memory first, then written to the cache, and only then
// recorded as the file to play. True means that Play may go on, which includes the case where
// there is nothing to patch.
bool model_apply_rom_patch(LauncherModel* model) {
  if (!model) return true;
  LauncherModel* m = model;
  LauncherSettings& s = m->settings;
  if (!m->offer.rom_patch_option || !s.rom_patch_enabled) {
    // With patching off, the settings must describe the plain ROM: it becomes the source path, the
    // patched digests are emptied, and no prepared file may take its place.
    forget_prepared(m);
    common::copy_text(s.patch_source_path, sizeof s.patch_source_path, m->media_path, 511);
    s.patched_rom_sha1[0] = '\0';
    s.patched_rom_crc32[0] = '\0';
    return true;
  }
  // The digest text is required in addition to the check, because it becomes part of the cache
  // file's name.
  if (!model_media_digest_ok(m) || !m->media_sha1[0]) {
    set_status(m, "The source ROM must verify before applying a patch.");
    return false;
  }
  if (!s.rom_patch_path[0] || !m->offer.rom_patch_cache_dir || !*m->offer.rom_patch_cache_dir) {
    set_status(m, "Patch file or cache directory is unavailable.");
    return false;
  }
  std::vector<uint8_t> rom, patch;
  if (!file_read_all(m->media_path, rom) || !file_read_all(s.rom_patch_path, patch)) {
    set_status(m, "Could not read the source ROM or patch file.");
    return false;
  }
  uint8_t* out = nullptr;
  uint64_t out_len = 0;
  if (!patch_apply(rom.data(), rom.size(), patch.data(), patch.size(), &out, &out_len)) {
    set_status(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    return false;
  }
  // Ownership is taken straight after success, so each return below frees the buffer.
  const PatchedImage image(out);
  const std::string patch_sha1 = sha1_text(patch.data(), patch.size());
  const std::string image_sha1 = sha1_text(image.get(), out_len);
  // A host tied to one patch release names the expected result. The comparison comes before the
  // cache write, so a different image never reaches the disk.
  if (m->offer.rom_patch_expected_sha1 && *m->offer.rom_patch_expected_sha1 &&
      image_sha1 != m->offer.rom_patch_expected_sha1) {
    set_status(m, "This executable was built for a different patch release.");
    return false;
  }
  // Padded to eight digits: 0x1a2b is stored as "00001a2b".
  std::snprintf(s.patched_rom_crc32, sizeof s.patched_rom_crc32, "%08x",
                digest_crc32(image.get(), out_len));
  const std::string cache = rom_patch_cache_path(m->offer.rom_patch_cache_dir, m->media_path,
                                                 m->media_sha1, patch_sha1.c_str());
  if (cache.empty()) {
    set_status(m, "The patched-ROM cache path is too long.");
    return false;
  }
  // A cache file of the same name is replaced, never reused unchecked; the write goes
  // through a temporary file, so a failure leaves the old file or none, never a part.
  common::WriteFailure failure = common::WriteFailure::kNone;
  if (!common::safe_write_file(cache, image.get(), size_t(out_len), nullptr, &failure)) {
    set_status(m, failure == common::WriteFailure::kPublish
                      ? "Could not publish the patched-ROM cache."
                      : "Could not write the patched-ROM cache.");
    return false;
  }
  // These fields are set only once the cache file is in place, so a failed write does not make its
  // path the one to play.
  common::copy_text(m->patched_media_path, sizeof m->patched_media_path, cache.c_str());
  common::copy_text(m->patched_media_sha1, sizeof m->patched_media_sha1, image_sha1.c_str());
  common::copy_text(s.patched_rom_sha1, sizeof s.patched_rom_sha1, image_sha1.c_str());
  common::copy_text(s.patch_source_path, sizeof s.patch_source_path, m->media_path);
  set_status(m, "Patch prepared and checksum-verified.");
  return true;
}

// The result points into the model's own buffers, so it holds only while the model lives and its
// media and patch choices stay unchanged.
const char* model_play_media_path(const LauncherModel* model) {
  if (!model) return "";
  return model->patched_media_path[0] ? model->patched_media_path : model->media_path;
}

// This works apart from the player's patch: the output lies beside the source ROM instead of in
// the cache, and then becomes the selected media itself. Failures go to standard error, not to
// rom_patch_status.
void model_apply_msu1_patch(LauncherModel* model) {
  if (!model || !model->msu1_patch_offer || !model->has_media || !model->offer.msu1_patch_path ||
      !*model->offer.msu1_patch_path)
    return;
  std::vector<uint8_t> rom, patch;
  if (!file_read_all(model->media_path, rom) || !file_read_all(model->offer.msu1_patch_path, patch))
    return;
  uint8_t* out = nullptr;
  uint64_t out_len = 0;
  if (!patch_apply_ips(rom.data(), rom.size(), patch.data(), patch.size(), &out, &out_len)) {
    std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", model->offer.msu1_patch_path);
    return;
  }
  const PatchedImage image(out);
  const std::string path = msu1_output_path(model->media_path);
  common::WriteFailure failure = common::WriteFailure::kNone;
  if (!common::safe_write_file(path, image.get(), size_t(out_len), nullptr, &failure)) {
    std::fprintf(stderr,
                 failure == common::WriteFailure::kWrite ? "launcher: short write to %s\n"
                                                         : "launcher: cannot write %s\n",
                 path.c_str());
    return;
  }
  std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", path.c_str());
  // Marked before the new file is selected, so that the selection code already finds the patch
  // done.
  model->msu1_patch_done = 1;
  model_set_media_path(model, path.c_str());
}

// Declining also counts as done, but it acts only while an offer stands.
void model_decline_msu1_patch(LauncherModel* model) {
  if (!model || !model->msu1_patch_offer) return;
  model->msu1_patch_offer = 0;
  model->msu1_patch_done = 1;
}
