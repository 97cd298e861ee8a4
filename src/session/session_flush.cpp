#include "session/session_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/file_io.h"
#include "gba/cartridge_save.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

void sync_folder_of(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "could not open save file for write " + path;
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  // Success only once the bytes are on the disk: a crash after the rename must not leave
  // an empty save in place of the old one.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    if (error) *error = "could not write save file " + path;
    return false;
  }
  return true;
}

bool session_flush_save(SaveFlushContext& ctx) {
  gba::CartridgeSave* chips = ctx.chips;
  if (!chips) return true;
  if (!chips->sram_present && !chips->flash_present && !chips->eeprom_present) return true;
  if (ctx.save_path.empty() || !chips->dirty) return true;
  if (!gba::save_writeback_allowed(*chips)) {
    // The file on disk holds data the chip could not take; keep it.
    std::fprintf(stderr, "[velmora:runtime] battery save not written back to %s: %s\n",
                 ctx.save_path.c_str(), chips->writeback_reason.c_str());
    return false;
  }

  std::vector<uint8_t> image;
  if (chips->sram_present)
    image = gba::save_sram_export(*chips);
  else if (chips->flash_present)
    image = gba::save_flash_export(*chips);
  else
    image = gba::save_eeprom_export(*chips);

  const std::string tmp = ctx.save_path + ".tmp";
  std::string error;
  if (!write_save_file(tmp, image, &error)) {
    std::fprintf(stderr, "[velmora:runtime] %s\n", error.c_str());
    return false;
  }

  bool old_removed = false;
  if (std::rename(tmp.c_str(), ctx.save_path.c_str()) != 0) {
    int err = errno;
    // Only a regular file may be removed to make room; anything else stays as it is.
    if (common::remove_regular_file(ctx.save_path)) {
      old_removed = true;
      err = std::rename(tmp.c_str(), ctx.save_path.c_str()) == 0 ? 0 : errno;
    }
    if (err != 0) {
      std::fprintf(stderr, "[velmora:runtime] save rename failed: %s\n", std::strerror(err));
      // With the old save gone the temporary file is the only copy: leave it.
      if (!old_removed) ::unlink(tmp.c_str());
      return false;
    }
  }
  sync_folder_of(ctx.save_path);

  chips->dirty = 0;
  if (!ctx.quiet) {
    std::printf("save_flushed path=\"%s\" size=%zu\n", ctx.save_path.c_str(), image.size());
    std::fflush(stdout);
  }
  return true;
}

}  // namespace velmora
