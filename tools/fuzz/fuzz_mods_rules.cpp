// The mod manager's rules on records and texts from a host: a package record filled with any
// bytes (no text need end inside its buffer, any link count), sealed, then searched and its
// author line split; the integer editor's arithmetic on any bounds; a file input's patterns.
// Every text read stays inside its record, the author pieces put together give the author
// line, and every number lands inside its bounds.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "launcher/mods/mods_rules.h"

namespace {

int64_t i64(fuzz::Input& in) { return int64_t(uint64_t(in.u32()) << 32 | in.u32()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const int64_t min = i64(in), max = i64(in), step = i64(in), value = i64(in);
  const std::string_view rest = in.rest();

  // The record: the input's bytes laid over it as a host might fill it.
  ModPackage package;
  std::memset(&package, 0, sizeof package);
  std::memcpy(&package, rest.data(), std::min(rest.size(), sizeof package));
  mods_seal(&package);
  FUZZ_CHECK(package.author_link_count >= 0 && package.author_link_count <= 8);
  FUZZ_CHECK(std::memchr(package.author, 0, sizeof package.author) != nullptr);
  FUZZ_CHECK(mods_package_matches("", &package));
  FUZZ_CHECK(mods_package_matches(package.name, &package));
  std::string joined;
  for (const ModsAuthorPiece& piece : mods_author_pieces(package.author, package.author_links,
                                                        package.author_link_count)) {
    FUZZ_CHECK(piece.link >= -1 && piece.link < package.author_link_count);
    joined += piece.text;
  }
  FUZZ_CHECK(joined == package.author);
  if (mods_link_openable(package.source_url))
    FUZZ_CHECK(std::strncmp(package.source_url, "http", 4) == 0);

  // The integer editor.
  const std::string text(rest.substr(0, std::min<size_t>(rest.size(), 40)));
  if (min <= max) {
    const int64_t typed = mods_integer_value(text.c_str(), min, max);
    FUZZ_CHECK(typed >= min && typed <= max);
    const int64_t snapped = mods_integer_snap(value, min, max, step);
    FUZZ_CHECK(snapped >= min && snapped <= max);
    const uint64_t grid = step < 1 ? 1 : uint64_t(step);
    FUZZ_CHECK((uint64_t(snapped) - uint64_t(min)) % grid == 0);
  }

  // A file input's patterns: the pieces between the commas, none empty.
  const std::string patterns(rest.substr(0, std::min<size_t>(rest.size(), 200)));
  if (patterns.find('\0') == std::string::npos) {
    size_t total = 0;
    for (const std::string& piece : mods_split_patterns(patterns.c_str())) {
      FUZZ_CHECK(!piece.empty() && piece.find(',') == std::string::npos);
      total += piece.size();
    }
    FUZZ_CHECK(total <= patterns.size());
  }
  return 0;
}
