/*
 * Builds one JSON object from the reason, the time, the frame and two raw fragments, one from the
 * touch source and one from the game's report callback, and writes it to the diagnostics folder.
 * The touch source is registered separately and kept for the life of the process, while the game's
 * callback comes with each call. A successful write is followed by pruning, so the new file counts
 * towards the limit.
 */
#include "diagnostics/session_diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "common/env.h"
#include "common/file_io.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// A static inside the function is built on first use, so registration doesn't depend on the order
// in which globals are initialised.
std::function<std::string()>& touch_source() {
  static std::function<std::string()> source;
  return source;
}

void append_text(void* context, const char* bytes, size_t count) {
  if (context && bytes) static_cast<std::string*>(context)->append(bytes, count);
}

}  // namespace

void session_diagnostics_set_touch_source(std::function<std::string()> source) {
  touch_source() = std::move(source);
}

// Age is taken from the name, not the file time: names begin with the Unix time, so sorting them
// as text puts the oldest first while the seconds have equally many digits.
void session_diagnostics_prune(const std::string& folder, size_t keep) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= 8 && name.compare(0, 8, "session-") == 0 &&
        entry.path().extension() == ".json")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // Adding keep to i avoids an unsigned subtraction that would wrap when there are fewer files
  // than keep. With 10 files and keep = 8, indexes 0 and 1 go.
  for (size_t i = 0; i + keep < files.size(); ++i) common::remove_regular_file(files[i].string());
}

std::string session_diagnostics_write(const SessionDiagnosticsSource& source, const char* reason,
                                      uint64_t frame) {
  if (!source.touch_mapped && !source.game_report) return {};
  if (!common::env_on("VELMORA_SESSION_DIAGNOSTICS")) return {};

  const std::string folder = "diagnostics";
  std::error_code ec;
  fs::create_directories(folder, ec);

  const long long now = static_cast<long long>(std::time(nullptr));
  char name[96];
  // reason goes as it stands into both the file name and the JSON, so it has to be a short plain
  // word.
  std::snprintf(name, sizeof name, "session-%lld-%llu-%s.json", now,
                static_cast<unsigned long long>(frame), reason);

  std::string json;
  json.reserve(1 << 20);
  char opening[160];
  std::snprintf(opening, sizeof opening, "{\"reason\":\"%s\",\"unix_time\":%lld,\"frame\":%llu,\"touch\":",
                reason, now, static_cast<unsigned long long>(frame));
  json += opening;
  // The fragment is inserted unquoted and must already be valid JSON; an empty one becomes null so
  // that the object still parses.
  std::string touch = touch_source() ? touch_source()() : std::string();
  json += touch.empty() ? std::string("null") : touch;
  json += ",\"game\":";
  std::string game;
  if (source.game_report) source.game_report(&append_text, &game);
  json += game.empty() ? std::string("null") : game;
  json += "}\n";

  const std::string final_path = folder + "/" + name;
  if (!common::safe_write_file(final_path, json, nullptr)) {
    std::fprintf(stderr, "[velmora:runtime] session diagnostics write FAILED: %s\n", final_path.c_str());
    return {};
  }
  session_diagnostics_prune(folder, kSessionDiagnosticsKeep);
  std::fprintf(stderr, "[velmora:runtime] session diagnostics (%s): %s (%zu bytes)\n", reason,
               final_path.c_str(), json.size());
  std::fflush(stderr);
  return final_path;
}

}  // namespace velmora
