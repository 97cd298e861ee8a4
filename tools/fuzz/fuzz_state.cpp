// The save-state container as a whole file ("GBAS" header, section catalogue, every section
// reader), restored into a console with the checks of fuzz_state_console.h. The seeds are
// real states written with velmora_run --exit-state from our guest programs.
#include "fuzz_state_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::StateConsole console(false);  // as the product: no extensions
  console.restore(data, size, fuzz::checked_in_full(data, size));
  return 0;
}
