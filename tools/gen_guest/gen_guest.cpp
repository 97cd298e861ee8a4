// gen_guest IMAGE --name NAME --out DIR [--bios] [--product] [--files N] [--verbose] [finder options]
// Translates a code image ahead of time: writes DIR/NAME_functions.h, the function sources
// DIR/NAME_functions_<k>.cpp (k < N) and DIR/NAME_tables.cpp with the dispatch table,
// checked against the dispatch-table rules first (a broken rule writes nothing and fails).
// --bios: the image is a 16 KiB BIOS at address 0, seeded from its vectors, with resume rows
// for every instruction after each entry. --product: tables in namespace velmora itself (the
// program's own set); otherwise in namespace velmora::gen_NAME with a GeneratedSet record.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/digest.h"
#include "common/env.h"
#include "common/file_io.h"
#include "finder_options.h"
#include "generator_output.h"
#include "guest_generator.h"

namespace {

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: gen_guest IMAGE --name NAME --out DIR [--bios] [--product] [--files N] [--verbose] "
               "[finder options]\n%s",
               finder_tools::kFinderOptionsUsage);
}

bool write(const std::string& path, const std::string& text) {
  return guest_generator::generator_write_output("gen_guest", path, text);
}

}  // namespace

int main(int argc, char** argv) {
  std::string image_path, out_dir;
  guest_generator::GeneratorOptions options;
  finder_tools::FinderOptions finder;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    std::string error;
    if (finder_tools::parse_finder_option(argc, argv, i, finder, error)) continue;
    if (!error.empty()) {
      std::fprintf(stderr, "gen_guest: %s\n", error.c_str());
      return 2;
    }
    if (arg == "--name" && i + 1 < argc) {
      options.name = argv[++i];
    } else if (arg == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (arg == "--bios") {
      options.bios = true;
    } else if (arg == "--product") {
      options.wrap_namespace = false;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--files" && i + 1 < argc) {
      const auto n = common::parse_u64_base0(argv[++i]);
      if (!n || *n < 1 || *n > 256) {
        std::fprintf(stderr, "gen_guest: --files needs a count from 1 to 256\n");
        return 2;
      }
      options.files = uint32_t(*n);
    } else if (arg[0] != '-' && image_path.empty()) {
      image_path = arg;
    } else {
      std::fprintf(stderr, "gen_guest: unknown argument %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (image_path.empty() || options.name.empty() || out_dir.empty()) {
    usage(stderr);
    return 2;
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!common::read_file(image_path, image, finder_tools::kMaxImageBytes, &error) || image.empty()) {
    std::fprintf(stderr, "gen_guest: %s\n", error.empty() ? "the image is empty" : error.c_str());
    return 1;
  }
  uint8_t digest[20];
  common::sha1(image.data(), image.size(), digest);
  options.image_sha1 = common::to_hex(digest, sizeof digest);
  options.base = options.bios ? 0 : finder.base;
  options.seeds = finder.seeds;
  options.copies = finder.copies;
  options.excluded = finder.excluded;
  options.literal_pointers = finder.literal_pointers;

  guest_generator::GeneratedSet set;
  if (!guest_generator::generator_build(image, options, set, error)) {
    std::fprintf(stderr, "gen_guest: %s: %s\n", options.name.c_str(), error.c_str());
    return 1;
  }
  if (verbose) {
    for (const std::string& line : set.skipped) std::printf("gen_guest: %s: left out %s\n", options.name.c_str(), line.c_str());
  }
  const std::string stem = out_dir + "/" + options.name;
  if (!write(stem + "_functions.h", set.declarations)) return 1;
  for (size_t k = 0; k < set.function_files.size(); ++k)
    if (!write(stem + "_functions_" + std::to_string(k) + ".cpp", set.function_files[k])) return 1;
  if (!write(stem + "_tables.cpp", set.tables)) return 1;
  // What was written, so a run that succeeds says so.
  const size_t files = set.function_files.size();
  std::string sources = files == 0   ? std::string("no function file")
                        : files == 1 ? stem + "_functions_0.cpp"
                                     : stem + "_functions_0.cpp .. _" + std::to_string(files - 1) + ".cpp";
  std::printf("gen_guest: %s: %zu functions, %u rows, %zu left out; wrote %s_functions.h, %s, %s_tables.cpp\n",
              options.name.c_str(), set.functions.size(), set.rows, set.skipped.size(), stem.c_str(), sources.c_str(),
              stem.c_str());
  return 0;
}
