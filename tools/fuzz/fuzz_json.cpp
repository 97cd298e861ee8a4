// The JSON reader of debug requests on any text: the parse ends with a verdict, a refusal
// names its reason, and an accepted tree keeps its promises (object members sorted by key and
// unique, nesting within the limit); the member accessors answer on any tree.
#include <string>

#include "common/json_reader.h"
#include "fuzz_support.h"

namespace {

int depth_of(const common::JsonValue& v) {
  int deepest = 0;
  for (const common::JsonValue& item : v.items) deepest = std::max(deepest, 1 + depth_of(item));
  for (size_t i = 0; i < v.members.size(); ++i) {
    if (i > 0) FUZZ_CHECK(v.members[i - 1].key < v.members[i].key);
    deepest = std::max(deepest, 1 + depth_of(v.members[i].value));
  }
  FUZZ_CHECK(v.items.empty() || v.kind == common::JsonValue::kArray);
  FUZZ_CHECK(v.members.empty() || v.kind == common::JsonValue::kObject);
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  common::JsonValue value;
  std::string error;
  if (!common::json_parse_text(text, value, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(depth_of(value) <= common::kJsonMaxDepth + 1);
  for (const char* key : {"cmd", "n", "addr", "path", ""}) {
    const common::JsonValue* member = common::json_member(value, key);
    FUZZ_CHECK(!member || value.kind == common::JsonValue::kObject);
    (void)common::json_member_int(value, key, -1);
    (void)common::json_member_number(value, key);
  }
  return 0;
}
