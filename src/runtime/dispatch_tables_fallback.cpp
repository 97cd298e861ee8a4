// Empty dispatch tables for programs that link no table set of their own (tools, tests of
// other modules). Weak, so a linked set — the product's or a test's — always takes their
// place; with these every guest address takes the dispatch-miss path.
#include "runtime/dispatch.h"

namespace velmora {

__attribute__((weak)) extern const DispatchEntry kGameDispatchTable[1] = {{0u, 0u, nullptr}};
__attribute__((weak)) extern const uint32_t kGameDispatchTableCount = 0;
__attribute__((weak)) extern const DispatchEntry kBiosDispatchTable[1] = {{0u, 0u, nullptr}};
__attribute__((weak)) extern const uint32_t kBiosDispatchTableCount = 0;

}  // namespace velmora
