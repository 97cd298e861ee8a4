// Process entry of the game: the arguments are already UTF-8, so main hands them straight
// to the game's main with this build's identity and launcher.
#include "launcher/launcher_entry_seam.h"
#include "session/game_shell.h"

int main(int argc, char** argv) {
  velmora::GameShellLinks links;
  links.launcher = launcher_entry_seam();
  links.identity = velmora::shell_builtin_identity();
  return velmora::game_main(argc, argv, links);
}
