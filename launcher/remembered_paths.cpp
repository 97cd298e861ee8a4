// The remembered-path files: rom.cfg, disc.cfg and bios.cfg.
#include "launcher/remembered_paths.h"

#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/file_helpers.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"

namespace {

constexpr const char* kRomCfg = "rom.cfg";
constexpr const char* kDiscCfg = "disc.cfg";
constexpr const char* kBiosCfg = "bios.cfg";
// The joined disc list, as the disc.cfg reader's line buffers allow.
constexpr size_t kDiscListLimit = 4159;

// 1 when the first line of `path` names a file that opens; copied into out.
int32_t take_remembered(const std::string& path, char* out, size_t size) {
  // out is written only on success, so callers can try several places in turn with the same
  // buffer.
  std::string line;
  if (!file_read_first_line(path, line) || line.empty() || !file_readable(line.c_str()))
    return 0;
  common::copy_text(out, size, line.c_str());
  return 1;
}

// Such a name is not joined to the executable's folder. "cfg/rom.cfg" and "C:rom.cfg" count, plain
// "rom.cfg" does not.
bool name_stands_alone(const char* name) {
  if (std::strchr(name, '/') || std::strchr(name, '\\')) return true;
  return std::strlen(name) > 2 && name[1] == ':';
}

const char* media_file_name_of(const LauncherModel* model) {
  const char* name = model->offer.remembered_media_name;
  return (name && *name) ? name : kRomCfg;
}

// The folder part of a path (before its last separator), or "" without one.
std::string folder_part(const char* path) {
  const char* name = path_file_name(path);
  if (name == path) return std::string();
  // The difference includes the separator, so one is taken off: in "/out/game" the name starts at
  // index 5, which leaves the four characters "/out".
  return std::string(path, size_t(name - path - 1));
}

}  // namespace

int32_t remembered_path_read(const char* name, char* out, size_t size) {
  if (!out || size == 0) return 0;
  // The name is first tried as given, which for a bare name means the working folder; the
  // executable's folder comes second.
  if (name && *name && std::strlen(name) <= 1023 && take_remembered(name, out, size)) return 1;
  char folder[1024];
  if (!name || !*name || !exe_folder(folder, sizeof folder)) return 0;
  const std::string path =
      (name_stands_alone(name) || !*folder) ? std::string(name) : std::string(folder) + "/" + name;
  return take_remembered(path, out, size);
}

int32_t remembered_paths_load(const LauncherDescriptor* descriptor, const char* given_path,
                              char* out, size_t size) {
  // The result 0 covers two cases, a usable host path and nothing remembered; out is left alone in
  // both.
  if (file_readable(given_path)) return 0;
  const char* name = descriptor ? descriptor->remembered_media_name : nullptr;
  if (!name || !*name) name = kRomCfg;
  if (remembered_path_read(name, out, size)) return 1;
  // Comparing the bare name without regard to case keeps a descriptor name such as "ROM.CFG" from
  // being tried a second time as the fallback.
  const char* bare = path_file_name(name);
  if (!common::ascii_iequals(bare, kRomCfg) && remembered_path_read(kRomCfg, out, size)) return 1;
  if (!common::ascii_iequals(bare, kDiscCfg) && remembered_path_read(kDiscCfg, out, size))
    return 1;
  return 0;
}

int32_t remembered_paths_save(LauncherModel* model) {
  if (!model) return 0;
  // Stored absolute: the files are also read from the executable's folder, where a path
  // relative to the working folder would name something else.
  const std::string media = launcher_absolute_path(model->media_path);
  // The BIOS value stays empty when the host needs none, and writing an empty value removes
  // bios.cfg.
  const std::string bios = (model->offer.bios_required && model->settings.bios_path[0])
                               ? launcher_absolute_path(model->settings.bios_path)
                               : std::string();
  // The selected media alone is the fallback when there is no set, no disc of it was found, or the
  // joined list is too long.
  std::string discs = media;
  const int32_t count = model_disc_count(model);
  if (count >= 2) {
    std::string list;
    bool fits = true;
    for (int32_t n = 0; n < count && fits; ++n) {
      const std::string path = launcher_absolute_path(model_disc_path(model, n));
      // Two characters are reserved on top of each path. With 4100 characters in the list, a path
      // of 57 gives 4159 and fits, while 58 ends the loop and drops the whole list rather than
      // storing a partial set.
      if (list.size() + path.size() + 2 > kDiscListLimit) fits = false;
      else list += (n ? "\n" : "") + path;
    }
    if (fits && model_discs_found_count(model) > 0) discs = list;
  }

  const char* media_name = media_file_name_of(model);
  auto write_all = [&](const char* dir) {
    file_write_line(dir, media_name, media.c_str());
    // When the host's media file is itself disc.cfg, the list must not overwrite the line just
    // written.
    if (std::strcmp(media_name, kDiscCfg) != 0) file_write_line(dir, kDiscCfg, discs.c_str());
    file_write_line(dir, kBiosCfg, bios.c_str());
  };
  write_all(nullptr);
  char folder[1024];
  if (exe_folder(folder, sizeof folder)) write_all(folder);
  // A fresh build gets its own copies, so that it finds the same media and BIOS when started from
  // its folder.
  if (model->build_output_path[0]) {
    const std::string build_folder = folder_part(model->build_output_path);
    if (!build_folder.empty() && build_folder.size() < 1024) write_all(build_folder.c_str());
  }

  // The multi-disc hook gets the paths as the model holds them, in set order. A host without it
  // falls through to the single-media hook, which receives the absolute media path and the disc
  // count.
  if (count > 1 && model->offer.paths_hook_3) {
    const char* paths[kMaxDiscs];
    for (int32_t n = 0; n < count; ++n) paths[n] = model_disc_path(model, n);
    return model->offer.paths_hook_3(nullptr, paths, count, bios.c_str());
  }
  if (model->offer.paths_hook_1)
    return model->offer.paths_hook_1(nullptr, media.c_str(), bios.c_str(), count);
  return 0;
}

void remembered_rom_save(LauncherModel* model) {
  if (!model || model->offer.build_block || model_disc_count(model) > 1 ||
      model_is_disc_console(model) || !file_readable(model->media_path))
    return;
  // A ROM that fails the host's digest check is not remembered, so the earlier entry stays in
  // place.
  if (model_expects_digest(model) && !model_media_digest_ok(model)) return;
  const std::string absolute = launcher_absolute_path(model->media_path);
  if (absolute.empty() || absolute.size() >= 1024) return;
  const char* name = media_file_name_of(model);
  file_write_line(nullptr, name, absolute.c_str());
  char folder[1024];
  if (!exe_folder(folder, sizeof folder)) return;
  // A name carrying its own folder is written without the executable's folder in front, just as
  // remembered_path_read looks it up.
  file_write_line(name_stands_alone(name) ? nullptr : folder, name, absolute.c_str());
}
