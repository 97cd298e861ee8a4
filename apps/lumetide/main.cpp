// Process entry of the game. Until the session runner is in place this prints its usage.
#include <cstdio>
#include <cstring>

static void print_usage() {
  std::printf(
      "Morvessa: Lumetide\n"
      "usage: lumetide [--rom PATH] [--bios PATH] [--frames N] [--no-window] [--help]\n"
      "The session runner is not built yet; nothing to run.\n");
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  print_usage();
  return 0;
}
