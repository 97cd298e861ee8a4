// Returns every process-wide runtime state to its start value, so each test begins clean.
#pragma once

namespace velmora {

void runtime_reset_for_tests();

}  // namespace velmora
