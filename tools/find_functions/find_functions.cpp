// find_functions IMAGE [options]: runs the function finder over a binary code image and
// prints every function found (name, set, extent, load address, targets, labels) and the
// "[jt]" line of every jump table it examined, in the order they were examined.
#include <cstdio>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "finder_options.h"
#include "recompiler/finder.h"

namespace {

// Loads an image, turns the command line into finder settings, runs the finder and prints what it
// left in the context. Lines the finder logs are written while it runs, so they come before the
// function list and the closing totals. The exit status is 2 for bad arguments and 1 for an
// unreadable or empty image.
void usage() {
  std::fprintf(stderr, "usage: find_functions IMAGE [options]\n%s", finder_tools::kFinderOptionsUsage);
}

// An empty list becomes "-" so that no field of a printed row is blank; 16 and 32 give
// 0x00000010,0x00000020.
std::string hex_list(const std::vector<uint32_t>& values) {
  std::string out;
  for (uint32_t v : values) {
    char text[16];
    std::snprintf(text, sizeof text, "%s0x%08X", out.empty() ? "" : ",", v);
    out += text;
  }
  return out.empty() ? "-" : out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string image_path;
  finder_tools::FinderOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string error;
    if (finder_tools::parse_finder_option(argc, argv, i, options, error)) continue;
    // A false result with no error text means the argument is not a finder option, so it is taken
    // as the image path unless it starts with a dash or a path was already given.
    if (!error.empty() || argv[i][0] == '-' || !image_path.empty()) {
      std::fprintf(stderr, "find_functions: %s\n", error.empty() ? (std::string("unknown argument ") + argv[i]).c_str()
                                                                 : error.c_str());
      usage();
      return 2;
    }
    image_path = argv[i];
  }
  if (image_path.empty()) {
    usage();
    return 2;
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!common::read_file(image_path, image, finder_tools::kMaxImageBytes, &error) || image.empty()) {
    std::fprintf(stderr, "find_functions: %s\n", error.empty() ? "the image is empty" : error.c_str());
    return 1;
  }

  armv4t::EmitContext ctx = finder_tools::make_finder_context(image, options);
  ctx.jump_table_report = true;
  ctx.log = [](const std::string& line) { std::fputs(line.c_str(), stdout); };
  armv4t::finder_run(ctx, options.max_functions);

  for (const armv4t::FoundFunction& f : ctx.functions) {
    std::printf("%s %s 0x%08X-0x%08X load=0x%08X targets=%s labels=%s\n", f.name.c_str(), f.thumb ? "thumb" : "arm",
                f.start, f.end, f.load_address, hex_list(f.targets).c_str(), hex_list(f.labels).c_str());
  }
  // Counts tables by how far the excluded list outgrew the ranges given as options: 7 entries with
  // 2 given prints 5.
  std::printf("functions=%zu jump_tables=%zu\n", ctx.functions.size(), ctx.excluded.size() - options.excluded.size());
  return 0;
}
