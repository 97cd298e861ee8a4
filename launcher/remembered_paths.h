// Remembered paths: the chosen media and BIOS kept between runs in one-line files, rom.cfg
// (or the descriptor's name for it), disc.cfg (one disc path per line, in the order of the
// disc set) and bios.cfg, written in the working folder and in the executable's folder (and
// after a build in the new build's folder). The game shell reads rom.cfg and bios.cfg too.
// Readers take the first line without its CR/LF; an empty value deletes the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_records.h"

struct LauncherModel;

// The remembered path in file `name` (working folder first, then the executable's folder)
// when its first line names a file that opens; 1 when `out` received it.
int32_t remembered_path_read(const char* name, char* out, size_t size);

// At model build: 0 when the host's given path names a file that opens (the host wins);
// else 1 when the descriptor's remembered file, then rom.cfg, then disc.cfg held one.
int32_t remembered_paths_load(const LauncherDescriptor* descriptor, const char* given_path,
                              char* out, size_t size);

// Writes the media, disc-set and BIOS paths (absolute) to every remembered place and tells
// the host's paths hook; its answer, or 0.
int32_t remembered_paths_save(LauncherModel* model);

// At the end of a run: the selected ROM's absolute path into the remembered media file of
// the working folder and the executable's folder, when it opens and (when the host expects
// digests) verified. Only for hosts that do not build games, single media, cartridges.
void remembered_rom_save(LauncherModel* model);
