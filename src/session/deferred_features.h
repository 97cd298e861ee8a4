// Switches of features this build does not contain yet. A user who sets one is told so in
// one line instead of being ignored without a word. One row per switch: a row goes when its
// feature lands.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// A switch counts as asking for its feature by its own rule in the environment registry.
struct DeferredFeature {
  const char* variable;
  const char* feature;
};

// Every row of the table.
const std::vector<DeferredFeature>& deferred_features();

// Whether the current environment asks for the row's feature.
bool deferred_feature_requested(const DeferredFeature& row);

// One line per requested feature:
// "[velmora:runtime] VARIABLE is set: <feature> is not available in this build; ignored".
std::vector<std::string> deferred_feature_lines();

// Prints those lines on standard error.
void session_report_deferred_features();

}  // namespace velmora
