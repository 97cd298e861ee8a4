// Stand-in for the session runner in builds that do not contain it yet. It is a weak
// definition: the real run_game replaces it at link time.
#include <cstdio>

#include "session/run_game.h"

namespace velmora {

__attribute__((weak)) int run_game(int, char**, const RunOptions&) {
  std::fprintf(stderr, "[velmora:runtime] session runner not available\n");
  return 1;
}

}  // namespace velmora
