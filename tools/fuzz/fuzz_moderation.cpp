// moderation.ini on any file text: the list read, written and read again is the same list
// (ids and states; the file groups the rows by state, so their order may change), and one
// account set through moderation_set comes back with its state after the next read when the
// change was reported stored. The first input byte is the state to set (0 removes), the next
// bytes up to a NUL the account id, then the file text.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "launcher/online/moderation.h"

namespace {

struct Row {
  std::string id;
  int32_t state;
  bool operator==(const Row& o) const { return id == o.id && state == o.state; }
  bool operator<(const Row& o) const { return id != o.id ? id < o.id : state < o.state; }
};

std::vector<Row> rows(const ModerationList* list) {
  std::vector<Row> out;
  for (int32_t i = 0; i < moderation_count(list); ++i) {
    char id[64] = {}, name[128] = {};
    int32_t state = 0;
    FUZZ_CHECK(moderation_entry(list, i, id, sizeof id, name, sizeof name, &state));
    out.push_back({id, state});
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzz::scratch_folder();
  static const std::string path = folder + "/moderation.ini";
  fuzz::Input in{data, size};
  const int32_t state = in.byte() % 3;
  std::string id;
  while (in.size > 0 && *in.data != 0 && id.size() < 48) id.push_back(char(in.byte()));
  in.byte();
  const std::string_view text = in.rest();

  fuzz::write_scratch(path, text.data(), text.size());
  // Each read starts from a fresh list, as a new launcher window does.
  static ModerationList list;
  list = ModerationList{};
  moderation_load(&list, folder.c_str());
  const std::vector<Row> first = rows(&list);
  if (moderation_save(&list) != 0) return 0;
  list = ModerationList{};
  moderation_load(&list, folder.c_str());
  FUZZ_CHECK(rows(&list) == first);

  // An id the file cannot hold (a header, a comment, '=') is kept for this run only and
  // the call says so (-1): only a change reported stored must come back.
  const int32_t stored = moderation_set(&list, id.c_str(), "fuzz", state);
  const int32_t held = moderation_state(&list, id.c_str());
  list = ModerationList{};
  moderation_load(&list, folder.c_str());
  if (stored == 0) FUZZ_CHECK(moderation_state(&list, id.c_str()) == held);
  return 0;
}
