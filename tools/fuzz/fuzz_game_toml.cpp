// The per-game TOML reader (game.toml and its region overlays) on any file text: every
// line form, quoting, comments, path values resolved against the file's folder, numbers
// and save settings. The read ends with a verdict, and a refused file names its reason.
#include <string>

#include "fuzz_support.h"
#include "session/config/game_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::scratch_file("game.toml");
  fuzz::write_scratch(path, data, size);
  velmora::GameConfig cfg;
  std::string region, error;
  if (!velmora::game_config_parse(path, cfg, &region, &error)) FUZZ_CHECK(!error.empty());
  return 0;
}
