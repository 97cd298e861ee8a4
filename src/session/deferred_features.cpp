/*
 * Turns a table of environment switches into warnings: each row whose variable is on gives one
 * line, built separately from the printing so that callers can also get the text alone.
 */
#include "session/deferred_features.h"

#include <cstdio>

#include "common/env.h"

namespace velmora {

const std::vector<DeferredFeature>& deferred_features() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<DeferredFeature> rows = {
      {"VELMORA_SELFHEAL_RECOMPILE", "the self-heal recompiler"},
  };
  return rows;
}

bool deferred_feature_requested(const DeferredFeature& row) { return common::env_on(row.variable); }

std::vector<std::string> deferred_feature_lines() {
  std::vector<std::string> lines;
  for (const DeferredFeature& row : deferred_features()) {
    if (!deferred_feature_requested(row)) continue;
    lines.push_back(std::string("[velmora:runtime] ") + row.variable + " is set: " + row.feature +
                    " is not available in this build; ignored");
  }
  return lines;
}

void session_report_deferred_features() {
  for (const std::string& line : deferred_feature_lines()) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace velmora
