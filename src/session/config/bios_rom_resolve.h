// Finding and checking the BIOS and ROM files of a run: the configured path, then the path
// remembered from an earlier run (bios.cfg, rom.cfg beside the program), then an open-file
// dialog until a file passes or the player cancels. A check compares size, SHA-1 and CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace velmora {

struct GameConfig;

struct GameFileRequest {
  std::string name;               // shown in messages and as the message-box caption
  const char* filter = nullptr;   // NUL-separated (description, patterns) pairs, "" ends
  std::string title;              // dialog title
  std::string remembered_file;    // file name beside the program
  uint64_t expected_size = 0;     // 0: any size
  std::string expected_sha1;      // empty: any digest
  uint32_t expected_crc32 = 0;    // 0: not compared
  bool strict = false;            // a digest mismatch rejects instead of warning
  bool remember = false;          // read the remembered path and store accepted paths
  bool explicit_required = false; // an explicit path that fails ends resolution
};

struct GameFileCheck {
  bool ok = false;
  std::string path;
  std::vector<uint8_t> data;
  std::string sha1;  // 40 lower-case hex digits
  uint32_t crc32 = 0;
  std::string warning;  // passed despite a digest mismatch
  std::string report;   // why the file or the resolution failed
  // The remembered-path file to write the path into once the run has accepted the file
  // (game_file_remember); empty when there is nothing to remember.
  std::string remember_file;
  // Where a path nobody gave on this start came from (a remembered-path file or the per-game
  // configuration), for the start-up line that names it; empty otherwise.
  std::string came_from;
};

inline constexpr uint64_t kBiosFileSize = 16384;
// The hashing reader refuses files this large (and larger).
inline constexpr uint64_t kGameFileReadLimit = 0x80000000ull;

// The two requests of a run, from its configuration.
GameFileRequest bios_file_request(const GameConfig& cfg);
GameFileRequest rom_file_request(const GameConfig& cfg);

GameFileCheck resolve_game_file(const std::string& explicit_path, const GameFileRequest& req,
                                const std::string& argv0);
GameFileCheck verify_game_file(const std::string& path, const GameFileRequest& req);

// Resolves the BIOS, requires an expected ROM digest, then resolves the ROM; on success
// cfg.bios_path and cfg.rom_path name the accepted files and, with `rom_out`, the accepted
// ROM's bytes and digests move there, so the caller neither reads nor hashes it again.
// False with the one-line message the run prints before it stops.
// Nothing is remembered here: the caller writes bios.cfg and rom.cfg (game_file_remember on
// the two checks, `bios_out` and `rom_out`) only once the run passed every check of its files.
bool session_resolve_game_files(GameConfig& cfg, const std::string& argv0, std::string* error,
                                GameFileCheck* rom_out = nullptr, GameFileCheck* bios_out = nullptr);
// Writes the accepted path into its remembered-path file, when the check asks for it.
void game_file_remember(const GameFileCheck& check);
// The start-up line for a path that came from a file rather than from this start's command
// line or dialog ("" when there is none): "GBA BIOS: /x/gba_bios.bin (from bios.cfg, ...)".
std::string game_file_origin_line(const GameFileCheck& check, const std::string& name, const char* option);

// The whole file with its SHA-1 and CRC-32, computed while it is read: a helper thread
// digests each piece as soon as it is in, so a large cartridge costs about its read or its
// digest, whichever takes longer, not both. False (data empty, *error set) when the file
// cannot be read.
struct HashedFile {
  std::vector<uint8_t> data;
  uint8_t sha1[20] = {};
  uint32_t crc32 = 0;
};
bool read_file_hashed(const std::string& path, HashedFile& out, std::string* error);
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string* error);

// The chosen path, or "" when the player cancelled or no dialog is available.
std::string pick_file_dialog(const GameFileRequest& req);
// The filter pairs with their NULs plus one closing NUL; "All Files", "*.*" when absent.
std::string build_dialog_filter(const char* filter);
// The same filter as the dialog layer takes it (patterns split at ';').
std::vector<platform::DialogFilter> dialog_filters_from(const char* filter);

std::string program_folder(const std::string& argv0);
std::string format_crc32_hex(uint32_t crc);
std::string read_remembered_path(const std::string& file);
void write_remembered_path(const std::string& file, const std::string& path);
void game_file_result_take(GameFileCheck& to, GameFileCheck& from);

}  // namespace velmora
