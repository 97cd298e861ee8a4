// Process entry of the game: the arguments are already UTF-8, so main installs the host
// layer and hands them straight to the game's main with this build's identity and launcher.
#include "host/session_host_glue.h"
#include "launcher/launcher_entry_seam.h"
#include "session/game_shell.h"

int main(int argc, char** argv) {
  // The play session's window, sound and input, and message boxes when a display exists.
  velmora::SessionHostGlueOptions glue;
  glue.message_box_ui = true;
  velmora::session_host_glue_install(glue);
  velmora::GameShellLinks links;
  links.launcher = launcher_entry_seam();
  links.identity = velmora::shell_builtin_identity();
  return velmora::game_main(argc, argv, links);
}
