#include "session/config/bios_rom_resolve.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/digest.h"
#include "common/file_io.h"
#include "common/text.h"
#include "gba/rom_header.h"
#include "platform/platform.h"
#include "session/config/game_config.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr char kBiosFilter[] = "GBA BIOS (*.bin;*.BIN)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";
constexpr char kRomFilter[] = "GBA ROM (*.gba;*.GBA)\0*.gba;*.GBA\0All Files (*.*)\0*.*\0";

bool exists_quietly(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

// The notice as one line on standard error: line breaks and the blanks around them become
// one blank.
void print_notice_line(const std::string& caption, const std::string& text) {
  std::string line;
  bool blank = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == ' ') {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += c;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), line.c_str());
}

// A modal notice: the dialog layer's message box when it has one, else the platform's
// message (which always prints a line on standard error).
void notify(const std::string& caption, const std::string& text, platform::MessageIcon icon) {
  platform::MessageRequest request;
  request.title = caption;
  request.text = text;
  request.icon = icon;
  if (platform::dialog_message_box(request) == platform::DialogStatus::kUnavailable) {
    platform::message_box(caption, text);
    return;
  }
  print_notice_line(caption, text);
}

// The bounded read of a game file, with the failure worded by `words` (open, too large,
// short read): the two readers below differ only in their texts.
struct ReadFailureTexts {
  const char* open;
  const char* too_large;
  const char* short_read;
};

bool read_game_file(const std::string& path, std::vector<uint8_t>& out, const ReadFailureTexts& words,
                    std::string* error, size_t piece = 0, const common::FileReadProgress& progress = {}) {
  common::FileReadFailure failure = common::FileReadFailure::kNone;
  if (common::read_file_in_pieces(path, out, kGameFileReadLimit - 1, piece, progress, nullptr, &failure))
    return true;
  const char* prefix = words.short_read;
  std::string why;
  if (failure == common::FileReadFailure::kOpen || failure == common::FileReadFailure::kNotRegular) {
    prefix = words.open;
    why = common::file_unreadable_reason(path);
  } else if (failure == common::FileReadFailure::kTooLarge) {
    prefix = words.too_large;
  }
  if (error) *error = prefix + path + (why.empty() ? std::string() : " (" + why + ")");
  return false;
}

}  // namespace

GameFileRequest bios_file_request(const GameConfig& cfg) {
  GameFileRequest req;
  req.name = "GBA BIOS";
  req.filter = kBiosFilter;
  req.title = "Select your GBA BIOS dump (gba_bios.bin)";
  req.remembered_file = "bios.cfg";
  req.expected_size = kBiosFileSize;
  req.expected_sha1 = cfg.bios_sha1.empty() ? std::string(retail_bios_sha1()) : cfg.bios_sha1;
  req.expected_crc32 = cfg.bios_crc32;
  req.strict = false;
  req.remember = true;
  req.explicit_required = cfg.bios_path_from_cli;
  return req;
}

GameFileRequest rom_file_request(const GameConfig& cfg) {
  GameFileRequest req;
  req.name = cfg.short_name.empty() ? std::string("game ROM") : cfg.short_name;
  req.filter = kRomFilter;
  req.title = "Select the game ROM (.gba)";
  req.remembered_file = "rom.cfg";
  req.expected_size = 0;
  req.expected_sha1 = cfg.rom_sha1;
  req.expected_crc32 = cfg.rom_crc32;
  req.strict = false;
  req.remember = true;
  req.explicit_required = cfg.rom_path_from_cli;
  return req;
}

bool read_file_hashed(const std::string& path, HashedFile& out, std::string* error) {
  common::Sha1Context sha1;
  common::sha1_init(sha1);
  uint32_t crc = 0;
  const uint8_t* bytes = nullptr;
  size_t total = 0;
  auto digest = [&](size_t from, size_t to) {
    common::sha1_update(sha1, bytes + from, to - from);
    crc = common::crc32_update(crc, bytes + from, to - from);
  };
  // Bytes read so far; kFailed when the read failed.
  constexpr size_t kFailed = SIZE_MAX;
  std::atomic<size_t> ready{0};
  auto digest_as_read = [&] {
    for (size_t done = 0; done < total;) {
      size_t r = ready.load(std::memory_order_acquire);
      while (r == done) {
        ready.wait(done, std::memory_order_acquire);
        r = ready.load(std::memory_order_acquire);
      }
      if (r == kFailed) return;
      digest(done, r);
      done = r;
    }
  };
  // Pieces small enough to be digested from the processor's cache right after their read.
  constexpr size_t kPiece = 512 * 1024;
  std::thread helper;
  // The reader reserves the whole file before the first piece, so its bytes stay where they
  // are while the vector grows; a file of several pieces is digested on a helper thread as
  // each piece comes in (the first touch of a piece then overlaps the digest of the ones
  // before it), a small one after the read.
  const common::FileReadProgress progress = [&](size_t bytes_read, size_t file_size) {
    if (bytes == nullptr) {
      bytes = out.data.data();
      total = file_size;
      if (total > 2 * kPiece) {
        try {
          helper = std::thread(digest_as_read);
        } catch (const std::system_error&) {
          // No thread to be had: the digest follows the read.
        }
      }
    }
    ready.store(bytes_read, std::memory_order_release);
    ready.notify_one();
  };
  const bool ok = read_game_file(path, out.data, {"open failed: ", "ftell failed: ", "short read: "}, error,
                                 kPiece, progress);
  if (helper.joinable()) {
    if (!ok) {
      ready.store(kFailed, std::memory_order_release);
      ready.notify_one();
    }
    helper.join();
  } else if (ok && total > 0) {
    digest(0, total);
  }
  if (!ok) return false;
  common::sha1_final(sha1, out.sha1);
  out.crc32 = crc;
  return true;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
  return read_game_file(path, out, {"could not open ", "could not stat ", "could not read "}, error);
}

std::string format_crc32_hex(uint32_t crc) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", crc);
  return buf;
}

GameFileCheck verify_game_file(const std::string& path, const GameFileRequest& req) {
  GameFileCheck check;
  check.path = path;
  std::string error;
  // A wrong size is known before any byte is read, so a large wrong pick costs nothing.
  uint64_t size = 0;
  if (!common::regular_file_size(path, size)) {
    const std::string why = common::file_unreadable_reason(path);
    check.report = "open failed: " + path + " (" + (why.empty() ? "is not a regular file" : why) + ")";
    return check;
  }
  if (size == 0) {
    check.report = "read failed: " + path + " (the file is empty: 0 bytes)";
    return check;
  }
  if (req.expected_size != 0 && size != req.expected_size) {
    check.report = req.name + " size mismatch: got " + std::to_string(size) + " bytes, expected " +
                   std::to_string(req.expected_size) + " bytes.";
    return check;
  }
  HashedFile file;
  const bool read_ok = read_file_hashed(path, file, &error);
  check.data = std::move(file.data);
  if (!read_ok || check.data.empty()) {
    check.report = error.empty() ? "read failed: " + path : error;
    return check;
  }
  if (req.expected_size != 0 && check.data.size() != req.expected_size) {
    check.report = req.name + " size mismatch: got " + std::to_string(check.data.size()) +
                   " bytes, expected " + std::to_string(req.expected_size) + " bytes.";
    return check;
  }

  check.crc32 = file.crc32;
  check.sha1 = gba::sha1_to_hex(file.sha1);

  const bool sha1_ok =
      req.expected_sha1.empty() || common::ascii_iequals(req.expected_sha1, check.sha1);
  const bool crc_ok = req.expected_crc32 == 0 || req.expected_crc32 == check.crc32;
  if (sha1_ok && crc_ok) {
    check.ok = true;
    return check;
  }

  std::string text = req.name + " hash mismatch:\n  SHA-1 got " + check.sha1;
  if (!req.expected_sha1.empty()) text += "\n        expected " + req.expected_sha1;
  text += "\n  CRC32 got " + format_crc32_hex(check.crc32);
  if (req.expected_crc32 != 0) text += "\n        expected " + format_crc32_hex(req.expected_crc32);
  if (req.strict) {
    check.report = text;
    return check;
  }
  check.warning =
      text + "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.";
  check.ok = true;
  return check;
}

std::string program_folder(const std::string& argv0) {
  const size_t slash = argv0.find_last_of('/');
  if (argv0.empty() || slash == std::string::npos) return ".";
  const std::string folder = slash == 0 ? std::string("/") : argv0.substr(0, slash);
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  if (ec) return folder;
  return absolute.lexically_normal().string();
}

std::string read_remembered_path(const std::string& file) {
  std::string text;
  // One line; a file this large is not ours.
  if (!common::read_text_file(file, text, 64 * 1024, nullptr)) return {};
  const size_t nl = text.find('\n');
  std::string line = nl == std::string::npos ? text : text.substr(0, nl + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void write_remembered_path(const std::string& file, const std::string& path) {
  // A failed write leaves the older path, which the next run simply finds.
  common::safe_write_file(file, path + "\n", nullptr);
}

std::string build_dialog_filter(const char* filter) {
  std::string out;
  if (!filter) {
    out.append("All Files", 9);
    out.push_back('\0');
    out.append("*.*", 3);
    out.push_back('\0');
  } else {
    const char* p = filter;
    while (*p) {
      const size_t n = std::char_traits<char>::length(p);
      out.append(p, n);
      out.push_back('\0');
      p += n + 1;
    }
  }
  out.push_back('\0');
  return out;
}

std::vector<platform::DialogFilter> dialog_filters_from(const char* filter) {
  const std::string buffer = build_dialog_filter(filter);
  std::vector<std::string> texts;
  size_t pos = 0;
  while (pos < buffer.size() && buffer[pos] != '\0') {
    const size_t end = buffer.find('\0', pos);
    texts.push_back(buffer.substr(pos, end - pos));
    pos = end + 1;
  }
  std::vector<platform::DialogFilter> filters;
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    platform::DialogFilter f;
    f.description = texts[i];
    size_t start = 0;
    const std::string& list = texts[i + 1];
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) f.patterns.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    filters.push_back(std::move(f));
  }
  return filters;
}

namespace {

// The dialog's answer: a path, or why there is none.
platform::DialogAnswer ask_file_dialog(const GameFileRequest& req) {
  platform::FileDialogRequest request;
  request.title = req.title;
  request.filters = dialog_filters_from(req.filter);
  platform::DialogAnswer answer = platform::dialog_open_file(request);
  // The dialog must name an existing file; anything else counts as a cancel.
  if (answer.status == platform::DialogStatus::kChosen && !exists_quietly(answer.path))
    answer = {platform::DialogStatus::kCancelled, ""};
  if (answer.status != platform::DialogStatus::kChosen) answer.path.clear();
  return answer;
}

// The report when no file was accepted: a cancelled dialog says so; without any dialog to
// show, the report says that, and what happened to the path that was tried.
std::string no_file_report(const GameFileRequest& req, platform::DialogStatus status,
                           const std::string& rejected) {
  if (status != platform::DialogStatus::kUnavailable) return req.name + ": no file selected (dialog cancelled).";
  const std::string no_dialog = "no file dialog available (no display, or neither zenity nor kdialog is installed)";
  if (rejected.empty()) return req.name + ": no file given and " + no_dialog + ".";
  return req.name + ": no usable file (" + rejected + ") and " + no_dialog + ".";
}

}  // namespace

std::string pick_file_dialog(const GameFileRequest& req) { return ask_file_dialog(req).path; }

void game_file_result_take(GameFileCheck& to, GameFileCheck& from) {
  to.ok = from.ok;
  to.path = std::move(from.path);
  to.data = std::move(from.data);
  to.sha1 = std::move(from.sha1);
  to.crc32 = from.crc32;
  to.warning = std::move(from.warning);
  to.report = std::move(from.report);
  to.remember_file = std::move(from.remember_file);
  to.came_from = std::move(from.came_from);
}

void game_file_remember(const GameFileCheck& check) {
  if (!check.ok || check.remember_file.empty() || check.path.empty()) return;
  // What a killed write of this file left beside it goes before the next write.
  common::remove_stale_temporaries(check.remember_file);
  write_remembered_path(check.remember_file, check.path);
}

std::string game_file_origin_line(const GameFileCheck& check, const std::string& name, const char* option) {
  if (check.came_from.empty()) return {};
  return name + ": " + check.path + " (from " + check.came_from + "; " + option + " names another)";
}

GameFileCheck resolve_game_file(const std::string& explicit_path, const GameFileRequest& req,
                                const std::string& argv0) {
  const std::string remembered_file =
      (fs::path(program_folder(argv0)) / req.remembered_file).string();
  GameFileCheck result;
  std::string rejected;  // why the last path tried before the dialog was not taken

  if (!explicit_path.empty()) {
    if (exists_quietly(explicit_path)) {
      GameFileCheck check = verify_game_file(explicit_path, req);
      if (check.ok) {
        // A file that passes only because the check is lenient is still not the expected one.
        if (!check.warning.empty()) print_notice_line(req.name, check.warning);
        if (req.remember) check.remember_file = remembered_file;
        game_file_result_take(result, check);
        return result;
      }
      if (req.explicit_required) {
        game_file_result_take(result, check);
        result.data.clear();
        return result;
      }
      rejected = check.report;
    } else if (req.explicit_required) {
      result.path = explicit_path;
      result.report = req.name + ": file not found: " + explicit_path;
      return result;
    } else {
      rejected = "file not found: " + explicit_path;
    }
  }

  if (req.remember) {
    const std::string remembered = read_remembered_path(remembered_file);
    if (!remembered.empty() && exists_quietly(remembered)) {
      GameFileCheck check = verify_game_file(remembered, req);
      if (check.ok) {
        if (!check.warning.empty()) print_notice_line(req.name, check.warning);
        check.came_from = remembered_file + ", remembered from an earlier run";
        game_file_result_take(result, check);
        return result;
      }
      rejected = check.report;
    }
  }

  platform::DialogAnswer answer = ask_file_dialog(req);
  for (; !answer.path.empty(); answer = ask_file_dialog(req)) {
    const std::string& picked = answer.path;
    GameFileCheck check = verify_game_file(picked, req);
    if (check.ok) {
      if (!check.warning.empty()) notify(req.name, check.warning, platform::MessageIcon::kWarning);
      if (req.remember) check.remember_file = remembered_file;
      game_file_result_take(result, check);
      return result;
    }
    notify(req.name, check.report + "\n\nPlease pick a different file.",
           platform::MessageIcon::kError);
  }

  result.report = no_file_report(req, answer.status, rejected);
  return result;
}

namespace {

// A path the per-game configuration gave (not the command line) that the resolution took.
void note_configured_origin(GameFileCheck& check, const std::string& configured, bool from_cli,
                            const GameConfig& cfg) {
  if (from_cli || configured.empty() || check.path != configured || !check.came_from.empty()) return;
  check.came_from = "the per-game configuration " + (cfg.config_path.empty() ? std::string("file") : cfg.config_path);
}

}  // namespace

bool session_resolve_game_files(GameConfig& cfg, const std::string& argv0, std::string* error,
                                GameFileCheck* rom_out, GameFileCheck* bios_out) {
  GameFileCheck bios = resolve_game_file(cfg.bios_path, bios_file_request(cfg), argv0);
  if (!bios.ok) {
    if (error) *error = "BIOS resolution failed: " + bios.report;
    return false;
  }
  note_configured_origin(bios, cfg.bios_path, cfg.bios_path_from_cli, cfg);
  cfg.bios_path = bios.path;
  if (cfg.rom_sha1.empty()) {
    if (error)
      *error = "missing expected ROM SHA-1; refusing to launch (per-game TOML must set [rom].sha1)";
    return false;
  }
  GameFileCheck rom = resolve_game_file(cfg.rom_path, rom_file_request(cfg), argv0);
  if (!rom.ok) {
    if (error) *error = "ROM resolution failed: " + rom.report;
    return false;
  }
  note_configured_origin(rom, cfg.rom_path, cfg.rom_path_from_cli, cfg);
  cfg.rom_path = rom.path;
  if (rom_out) *rom_out = std::move(rom);
  if (bios_out) {
    bios.data.clear();  // the BIOS is loaded again from its path; only the outcome is kept
    *bios_out = std::move(bios);
  }
  return true;
}

}  // namespace velmora
