// Command-line options shared by the finder's developer tools: seeds and the offline options
// of the function finder, parsed into one record and applied to an EmitContext.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recompiler/finder.h"

namespace finder_tools {

// Largest image the tools read (twice the largest cartridge).
inline constexpr size_t kMaxImageBytes = 64u << 20;

struct FinderOptions {
  uint32_t base = 0x08000000;
  std::vector<armv4t::FinderSeed> seeds;  // empty: the image base, ARM
  std::vector<armv4t::CodeCopyMapping> copies;
  std::vector<armv4t::ExcludedRange> excluded;
  std::vector<uint32_t> drops;
  uint32_t pointer_low = 0, pointer_high = 0;
  bool literal_pointers = true;
  bool label_every = false;
  bool no_jump_tables = false;
  uint64_t max_functions = 1u << 20;
};

// The option lines of the usage text.
extern const char* const kFinderOptionsUsage;

// Consumes argv[i] (and its value) when it is a finder option. False with `error` set for a
// malformed one; false with `error` empty when argv[i] is not a finder option.
bool parse_finder_option(int argc, char** argv, int& i, FinderOptions& options, std::string& error);

// A context over the image with the options applied and the seeds added.
armv4t::EmitContext make_finder_context(const std::vector<uint8_t>& image, const FinderOptions& options);

}  // namespace finder_tools
