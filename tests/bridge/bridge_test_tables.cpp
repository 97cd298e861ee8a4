// Dispatch tables of the bridge tests: one ARM function in IWRAM, nothing else, so every
// other guest address misses as it does with the product's empty tables.
#include "bridge_fixture.h"

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"

namespace bridge_test {
uint32_t g_native_calls = 0;
}  // namespace bridge_test

namespace velmora {

namespace {
// Stands for a generated function that returns at once (BX LR).
void native_return() {
  ++bridge_test::g_native_calls;
  g_cpu.R[15] = g_cpu.R[14] & ~1u;
}
}  // namespace

const DispatchEntry kGameDispatchTable[1] = {{bridge_test::kNativeFunction, 0u, native_return}};
const uint32_t kGameDispatchTableCount = 1;
const DispatchEntry kBiosDispatchTable[1] = {{0u, 0u, nullptr}};
const uint32_t kBiosDispatchTableCount = 0;

}  // namespace velmora
