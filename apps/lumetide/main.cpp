// Process entry of the game: the arguments are already UTF-8, so main installs the host
// layer and hands them straight to the game's main with this build's identity and launcher.
// Built a second time as lumetide_game_probe for the process tests: the same entry and
// session, with the stand-in identity of shell_test_identity.h instead of the retail one.
#include "debug_server/session_debug.h"
#include "host/session_host_glue.h"
#include "launcher/pages/window_entry.h"
#include "platform/platform.h"
#include "shell/game_entry.h"
#ifdef VELMORA_GAME_PROBE
#include "apps/lumetide/shell_test_identity.h"
#endif

int main(int argc, char** argv) {
  // Window titles carry UTF-8 (the launcher's and the frame-rate title's dashes).
  platform::use_utf8_character_type();
  // The play session's window, sound and input, and message boxes when a display exists; its
  // debug server.
  velmora::GameShellLinks links;
  velmora::SessionHostGlueOptions glue;
  glue.message_box_ui = true;
  velmora::session_host_glue_install(links.seams, glue);
  links.seams.debug = velmora::session_debug_server_seams();
  links.launcher = launcher_entry_window();
  links.launcher_needs_display = true;
#ifdef VELMORA_GAME_PROBE
  links.identity.retail_bios_sha1 = shell_test_identity::sha1_hex(shell_test_identity::bios_image());
  links.identity.game_rom_sha1 = shell_test_identity::sha1_hex(shell_test_identity::rom_image());
#else
  links.identity = velmora::shell_builtin_identity();
#endif
  return velmora::game_main(argc, argv, links);
}
