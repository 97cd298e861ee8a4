/*
 * Turns a heal request into a callable native function. The build first settles the code image and
 * the function's end, because the CRC of those bytes goes into the library's name. A cached file
 * of that name that passes the manifest check goes straight to the loader; otherwise the source is
 * compiled under temporary names, committed to the cache and loaded by the same last step. The
 * only state kept here between builds is the counter behind those temporary names.
 */
#include "recompiler/overlay_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "common/digest.h"
#include "common/file_io.h"
#include "recompiler/overlay_cache.h"
#include "recompiler/overlay_compiler.h"
#include "recompiler/overlay_loader.h"
#include "recompiler/overlay_source.h"

namespace armv4t {

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// lstat does not follow links, so even a dangling link counts as present and has to face the trust
// check.
bool entry_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// ".<pid>-<thread>-<counter>": no two builds, in this process or another, share it.
std::string unique_suffix() {
  static std::atomic<uint64_t> counter{0};
  char text[64];
  std::snprintf(text, sizeof text, ".%ld-%zx-%llu", long(::getpid()),
                std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0xFFFFFFu,
                static_cast<unsigned long long>(counter.fetch_add(1)));
  return text;
}

// Creates the file anew (never through an existing name or link), owner-only.
bool write_new_private_file(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A partial file is removed, so a failed write leaves no truncated source behind.
    if (n <= 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    done += size_t(n);
  }
  return ::close(fd) == 0;
}

}  // namespace

bool self_heal_build_overlay(const HealRequest& request, const std::string& folder,
                             const GbaOverlayCallbacks* callbacks, bool compile_allowed, int backend,
                             OverlayBuildResult* result, std::string* error) {
  // A snapshot, when there is one, wins over the image pointer and supplies the length too.
  const bool from_snapshot = !request.snapshot.empty();
  const uint8_t* image = from_snapshot ? request.snapshot.data() : request.image;
  const uint64_t length = from_snapshot ? request.snapshot.size() : request.length;
  if (!image || length == 0) return fail(error, "no code image for the overlay function");
  const uint32_t pc = request.pc & ~1u;
  // The first test keeps the unsigned subtraction from wrapping. With base 0x02000000 and length
  // 0x40000, PC 0x02040000 gives offset 0x40000 and is refused.
  if (pc < request.base || uint64_t(pc - request.base) >= length)
    return fail(error, "overlay PC is outside the supplied code image");

  // A load without a compile needs only the end address, to name the library by the CRC of
  // the code; the text is written only for a compile.
  uint32_t end = 0;
  std::string source_text;
  if (compile_allowed)
    source_text = self_heal_emit_overlay_source(pc, request.thumb != 0, image, length, request.base, &end);
  else
    end = self_heal_overlay_function_end(pc, request.thumb != 0, image, length, request.base);
  if ((compile_allowed && source_text.empty()) || end <= pc)
    return fail(error, "function finder found no entry at the miss PC");
  // The end is exclusive, so it may equal the image length; this check must precede the CRC, which
  // reads up to it.
  if (uint64_t(end - request.base) > length)
    return fail(error, "overlay function extends past the supplied code image");

  const uint32_t crc = common::crc32(image + (pc - request.base), end - pc);
  const std::string name = overlay_cache_name(pc, crc, request.thumb != 0);
  const std::string library_name = name + kOverlayLibraryExtension;
  const std::string final_path = folder + "/" + library_name;

  std::string why;
  bool cached = entry_exists(final_path);
  if (cached && !overlay_cache_trusted(folder, library_name, &why)) {
    // Not a library this program recorded: never opened. A compile replaces it.
    if (!compile_allowed) return fail(error, "refusing cached library: " + why);
    cached = false;
  }
  if (!cached) {
    if (!compile_allowed) return fail(error, kNoCachedLibrary);
    const std::string source = folder + "/" + name + ".c";
    const std::string log = folder + "/" + name + ".log";
    const std::string unique = unique_suffix();
    const std::string source_tmp = folder + "/" + name + unique + ".c";
    const std::string log_tmp = folder + "/" + name + unique + ".log";
    // The closing .tmp keeps a half-built library from matching the warm load's name filter, which
    // wants the extension right after the mode letter.
    const std::string temporary = folder + "/" + name + unique + kOverlayLibraryExtension + ".tmp";
    if (!write_new_private_file(source_tmp, source_text)) return fail(error, "cannot write " + source);

    const std::vector<std::string> args =
        self_heal_compiler_args(backend, self_heal_compiler(backend), temporary, source_tmp);
    const int code = self_heal_run_compiler(args, log_tmp, nullptr);
    // The source and log keep their plain names for whoever reads them after the session.
    ::rename(source_tmp.c_str(), source.c_str());
    ::rename(log_tmp.c_str(), log.c_str());
    // The compiler may have left partial output, so that goes, while the source and log stay for
    // the error text to point at.
    if (code != 0) {
      common::remove_regular_file(temporary);
      return fail(error, std::string(self_heal_backend_name(backend)) + " exit " + std::to_string(code) +
                             " compiling " + source + " \xE2\x80\x94 see " + log);
    }
    ::chmod(temporary.c_str(), 0700);
    if (!overlay_cache_commit(folder, temporary, final_path, &why)) {
      common::remove_regular_file(temporary);
      // A failed commit is forgiven when a trusted library stands under the final name, for
      // instance from a concurrent build of the same code bytes. The null reason keeps the
      // commit's own error in why.
      if (!entry_exists(final_path) || !overlay_cache_trusted(folder, library_name, nullptr))
        return fail(error, why);
    }
  }

  void* library = nullptr;
  OverlayFunction function = nullptr;
  // The result is filled only after a successful load, so any failure leaves the caller's struct
  // untouched.
  if (!self_heal_load_overlay(final_path, pc, callbacks, &library, &function, error)) return false;
  result->pc = pc;
  result->thumb = request.thumb;
  result->crc = crc;
  result->end = end;
  result->library = library;
  result->function = function;
  return true;
}

}  // namespace armv4t
