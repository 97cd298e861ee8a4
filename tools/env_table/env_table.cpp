// env_table: prints the Markdown table of every environment variable the program reads, from
// the registry in src/common/env_registry.cpp. The README's table is this output; a test
// fails when the two differ, so after changing the registry paste the new output there.
#include <cstdio>

#include "common/env_registry.h"

int main() {
  std::fputs(common::env_registry_markdown().c_str(), stdout);
  return 0;
}
