// The run's command line: arguments (the input split at NUL bytes) through the pre-scan and
// the option table, as velmora_run and the game take them. Whatever the arguments, the
// parse ends with a verdict; a refusal names its reason, and an accepted run has counts and
// a picture mode within their ranges.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "session/config/cli.h"
#include "session/config/game_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"velmora_run"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(char(data[i]));
    }
  }
  if (!word.empty() || size == 0) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = int(words.size());

  std::string config_path;
  velmora::find_config_arg(argc, argv.data(), config_path);

  velmora::GameConfig cfg;
  std::string error;
  if (!velmora::parse_command_line(argc, argv.data(), cfg, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // A count the option cannot hold is refused, never saturated into range. The words are
  // walked as the parser walks them: a value flag takes the next word, whatever it says
  // ("--save-path --steps" names a file called "--steps").
  for (size_t i = 1; i + 1 < words.size(); ++i) {
    const bool takes_value = std::find(velmora::kCliValueFlags.begin(), velmora::kCliValueFlags.end(),
                                       words[i]) != velmora::kCliValueFlags.end();
    if (!takes_value) continue;
    if (words[i] != "--frames" && words[i] != "--steps") {
      ++i;
      continue;
    }
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(words[i + 1].c_str(), &end, 0);
    const bool whole = end != words[i + 1].c_str() && *end == '\0';
    FUZZ_CHECK(!whole || (errno != ERANGE && n >= 0 && n <= INT32_MAX));
    ++i;
  }
  FUZZ_CHECK(!cfg.frames_set || cfg.frames >= 0);
  FUZZ_CHECK(!cfg.steps_set || cfg.steps >= 0);
  FUZZ_CHECK(cfg.scale >= velmora::kCliScaleMin && cfg.scale <= velmora::kCliScaleMax);
  FUZZ_CHECK(cfg.volume >= 0 && cfg.volume <= velmora::kCliVolumeMax);
  FUZZ_CHECK(cfg.fullscreen >= 0 && cfg.fullscreen <= 2);
  if (!cfg.screen.empty()) {
    bool known = false;
    for (const char* name : velmora::kScreenModeNames) known = known || cfg.screen == name;
    FUZZ_CHECK(known);
  }
  return 0;
}
