#include "session/session_flush.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/file_io.h"
#include "gba/cartridge_save.h"

namespace velmora {

namespace fs = std::filesystem;

std::string save_write_failure_text(const std::string& path, common::WriteFailure failure, const std::string& cause) {
  switch (failure) {
    case common::WriteFailure::kCreate:
      return "could not open save file for write " + path + ": " + cause;
    case common::WriteFailure::kPublish:
      return "save rename failed: " + cause;
    default:
      return "could not write save file " + path + ": " + cause;
  }
}

bool write_save_file(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      if (error) *error = "could not create save directory " + parent.string() + ": " + ec.message();
      return false;
    }
  }
  // The common safe write: a temporary file of its own (never through a link planted at a
  // name), flushed, then renamed over the save. Each step that fails keeps its own words.
  common::WriteFailure failure = common::WriteFailure::kNone;
  std::string cause;
  if (common::safe_write_file(path, bytes.data(), bytes.size(), nullptr, &failure, &cause)) return true;
  if (error) *error = save_write_failure_text(path, failure, cause);
  return false;
}

bool save_path_usable(const std::string& path, std::string* error) {
  const auto refuse = [&](const std::string& why) {
    if (error) *error = "cannot keep the battery save at " + path + ": " + why;
    return false;
  };
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) return refuse("not a regular file");
  // The nearest folder that exists must be a folder the run may write in: the first flush
  // creates the missing ones below it and the file itself.
  fs::path folder = fs::path(path).parent_path();
  while (!folder.empty() && !fs::exists(folder, ec)) folder = folder.parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) return refuse(folder.string() + " is not a folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return refuse(folder.string() + " is not writable");
  return true;
}

bool session_flush_save(SaveFlushContext& ctx) {
  gba::CartridgeSave* chips = ctx.chips;
  if (!chips) return true;
  if (!chips->sram_present && !chips->flash_present && !chips->eeprom_present) return true;
  if (ctx.save_path.empty() || !chips->dirty) return true;
  if (!gba::save_writeback_allowed(*chips)) {
    // The file on disk holds data the chip could not take; keep it. Said at the first
    // refusal and then at power-of-two counts, since every periodic flush is refused again.
    const uint64_t n = ++ctx.writeback_refusals;
    if ((n & (n - 1)) == 0) {
      std::fprintf(stderr, "[velmora:runtime] battery save not written back to %s: %s", ctx.save_path.c_str(),
                   chips->writeback_reason.c_str());
      if (n > 1) std::fprintf(stderr, " (refused %llu times)", static_cast<unsigned long long>(n));
      std::fputc('\n', stderr);
    }
    return false;
  }

  // The rename of the safe write would replace a read-only file (with a writable one owned
  // by whoever runs the game): a save the player locked is kept as it stands.
  struct stat existing {};
  if (::stat(ctx.save_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ((existing.st_mode & 0222) == 0 || ::access(ctx.save_path.c_str(), W_OK) != 0)) {
    if (!ctx.read_only_said)
      std::fprintf(stderr, "[velmora:runtime] battery save %s is read-only: this session's progress is not being saved\n",
                   ctx.save_path.c_str());
    ctx.read_only_said = true;
    return false;
  }

  std::vector<uint8_t> image;
  if (chips->sram_present)
    image = gba::save_sram_export(*chips);
  else if (chips->flash_present)
    image = gba::save_flash_export(*chips);
  else
    image = gba::save_eeprom_export(*chips);

  std::string error;
  if (!write_save_file(ctx.save_path, image, &error)) {
    std::fprintf(stderr, "[velmora:runtime] %s\n", error.c_str());
    return false;
  }

  chips->dirty = 0;
  if (!ctx.quiet) {
    std::printf("save_flushed path=\"%s\" size=%zu\n", ctx.save_path.c_str(), image.size());
    std::fflush(stdout);
  }
  return true;
}

}  // namespace velmora
