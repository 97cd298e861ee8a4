// The product's dispatch tables. No translated set ships with this source tree (the
// generator needs the retail ROM and BIOS), so both tables are empty and every guest address
// takes the dispatch-miss path. The row counts, not the array sizes, are what the
// dispatcher reads.
#include "runtime/dispatch.h"

namespace velmora {

const DispatchEntry kGameDispatchTable[1] = {{0u, 0u, nullptr}};
const uint32_t kGameDispatchTableCount = 0;

const DispatchEntry kBiosDispatchTable[1] = {{0u, 0u, nullptr}};
const uint32_t kBiosDispatchTableCount = 0;

}  // namespace velmora
