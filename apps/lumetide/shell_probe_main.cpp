// The game shell with the stand-in identity of shell_test_identity.h and a session
// stand-in that prints the arguments it would receive, one per line after "session_args",
// and fails (exit code 1), so tests can watch the shell's whole path as a process.
#include <cstdio>

#include "apps/lumetide/shell_test_identity.h"
#include "launcher/launcher_entry_seam.h"
#include "shell/game_entry.h"

int main(int argc, char** argv) {
  velmora::GameShellLinks links;
  links.launcher = launcher_entry_seam();
  links.identity.retail_bios_sha1 = shell_test_identity::sha1_hex(shell_test_identity::bios_image());
  links.identity.game_rom_sha1 = shell_test_identity::sha1_hex(shell_test_identity::rom_image());
  links.run_session = [](int count, char** args, const velmora::RunOptions&) {
    std::printf("session_args\n");
    for (int i = 0; i < count; ++i) std::printf("%s\n", args[i]);
    std::fflush(stdout);
    return 1;
  };
  return velmora::game_main(argc, argv, links);
}
