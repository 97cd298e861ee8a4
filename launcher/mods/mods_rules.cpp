// The mod manager's rules without drawing (see mods_rules.h).
#include "launcher/mods/mods_rules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "launcher/launcher_model.h"
#include "platform/desktop_open.h"

namespace {

// Holds the mod manager's logic apart from drawing, plus the process-wide pointer through which a
// host hands over its table. Records filled by the host are sealed first, so that the searches,
// the ordering and the author line can read their texts as C strings. The remaining helpers turn
// texts from the host or the player into numbers, patterns and link decisions. Operations that
// change something go through the table in the model, not through this pointer, and leave their
// outcome in mods_status.
const ModOps* g_host_mod_ops = nullptr;

template <size_t N>
void seal(char (&text)[N]) {
  // Taking the array by reference makes N the real buffer size. A text that fills the buffer loses
  // its last byte; a shorter one is unchanged.
  text[N - 1] = '\0';
}

void seal_links(ModAuthorLink* links, int32_t* count) {
  // All eight entries are sealed whatever the count says, and the count is then clamped to 0..8,
  // so a loop up to it stays inside the array.
  for (int32_t i = 0; i < 8; ++i) {
    seal(links[i].name);
    seal(links[i].url);
  }
  if (*count < 0) *count = 0;
  if (*count > 8) *count = 8;
}

bool text_contains(const std::string& haystack, const char* search) {
  if (!search || !*search) return true;
  return common::lower_ascii(haystack).find(common::lower_ascii(search)) != std::string::npos;
}

const char* features_done_text(int32_t enable) {
  return enable ? "All mod features enabled. Changes apply on PLAY."
                : "All mod features disabled. Changes apply on PLAY.";
}

}  // namespace

// Only the pointer is kept, so the table must stay alive for as long as a model uses it.
void launcher_set_mod_ops(const ModOps* table) { g_host_mod_ops = table; }
const ModOps* launcher_mod_ops() { return g_host_mod_ops; }

void mods_seal(ModPackage* p) {
  if (!p) return;
  seal(p->id), seal(p->version), seal(p->name), seal(p->author), seal(p->description);
  seal(p->licence), seal(p->link_label), seal(p->source_url), seal(p->warning);
  seal_links(p->author_links, &p->author_link_count);
}

void mods_seal(ModFeature* f) {
  if (!f) return;
  seal(f->id), seal(f->package_id), seal(f->package_version), seal(f->package_name);
  seal(f->name), seal(f->author), seal(f->description), seal(f->link_label);
  seal(f->source_url), seal(f->group), seal(f->notice);
  seal_links(f->author_links, &f->author_link_count);
}

void mods_seal(ModOption* o) {
  if (!o) return;
  seal(o->id), seal(o->label), seal(o->description), seal(o->group), seal(o->value);
}

void mods_seal(ModChoice* c) {
  if (c) seal(c->value), seal(c->label);
}

void mods_seal(ModVersion* v) {
  if (v) seal(v->version);
}

void mods_seal(ModFileSlot* s) {
  if (!s) return;
  seal(s->id), seal(s->label), seal(s->description), seal(s->path), seal(s->status);
  seal(s->patterns), seal(s->filter_name), seal(s->kind);
}

void mods_seal(ModDiagnostic* d) {
  if (!d) return;
  seal(d->resource), seal(d->message), seal(d->related_package), seal(d->related_feature);
}

bool mods_package_matches(const char* search, const ModPackage* package) {
  if (!search || !*search) return true;
  if (!package) return false;
  // The fields form one text, so a search can also match across the blank between two of them,
  // such as the end of the name and the start of the id.
  std::string text = package->name;
  text += ' ';
  text += package->id;
  text += ' ';
  text += package->author;
  text += ' ';
  text += package->description;
  return text_contains(text, search);
}

bool mods_feature_matches(const char* search, const ModFeature* feature) {
  if (!search || !*search) return true;
  if (!feature) return false;
  std::string text = feature->name;
  for (const char* part : {feature->id, feature->group, feature->author, feature->description,
                           feature->package_name, feature->package_id, feature->notice}) {
    text += ' ';
    text += part;
  }
  // The tier is a number in the record; adding its word lets a search for "experimental" or
  // "developer" find the feature.
  if (feature->tier == kModTierExperimental) text += " EXPERIMENTAL";
  if (feature->tier == kModTierDeveloper) text += " DEVELOPER";
  return text_contains(text, search);
}

bool mods_feature_order(const ModFeature& a, const ModFeature& b) {
  const char* const keys_a[] = {a.group, a.name, a.package_id, a.id};
  const char* const keys_b[] = {b.group, b.name, b.package_id, b.id};
  for (size_t i = 0; i < 4; ++i) {
    const int order = std::strcmp(keys_a[i], keys_b[i]);
    if (order != 0) return order < 0;
  }
  // Equal keys must give false, because a sort needs a strict order.
  return false;
}

int64_t mods_integer_value(const char* text, int64_t min, int64_t max) {
  int64_t value = min;
  // strtoll skips leading white space by itself, so a text starting with a blank, tab or newline
  // is turned away here and gives min.
  if (text && *text && *text != ' ' && *text != '\t' && *text != '\n') {
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // The whole text must be consumed: in the range 0..100, "12x" gives 0, while "250" parses and
    // is then clamped to 100.
    if (errno == 0 && end && *end == '\0') value = parsed;
  }
  if (value > max) value = max;
  // min is applied last, so it wins if the bounds are crossed.
  if (value < min) value = min;
  return value;
}

int64_t mods_integer_snap(int64_t value, int64_t min, int64_t max, int64_t step) {
  if (value > max) value = max;
  if (value < min) value = min;
  const uint64_t grid = step < 1 ? 1u : uint64_t(step);
  const uint64_t offset = uint64_t(value) - uint64_t(min);  // value >= min: no wrap
  // With min 5, max 50 and step 5, the value 17 has offset 12 and remainder 2, giving 15. The
  // remainder never exceeds the offset, so the result cannot fall below min.
  return int64_t(uint64_t(value) - offset % grid);
}

std::vector<std::string> mods_split_patterns(const char* patterns) {
  std::vector<std::string> out;
  if (!patterns) return out;
  const char* start = patterns;
  for (const char* p = patterns;; ++p) {
    if (*p == ',' || *p == '\0') {
      // "*.a,,*.b" gives two pieces, since an empty stretch has p equal to start. The last piece
      // is taken at the terminator, before the loop ends.
      if (p > start) out.emplace_back(start, size_t(p - start));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return out;
}

std::vector<ModsAuthorPiece> mods_author_pieces(const char* author, const ModAuthorLink* links,
                                                int32_t link_count) {
  std::vector<ModsAuthorPiece> pieces;
  if (!author) return pieces;
  if (!links || link_count < 0) link_count = 0;
  const char* cursor = author;
  while (*cursor) {
    const char* best = nullptr;
    int32_t best_link = -1;
    for (int32_t i = 0; i < link_count; ++i) {
      // An empty name would be found at the cursor with length 0, and the outer loop would never
      // advance.
      if (!links[i].name[0] || !links[i].url[0]) continue;
      const char* found = std::strstr(cursor, links[i].name);
      // The strict comparison keeps the earlier link when two names start at the same place.
      if (found && (!best || found < best)) {
        best = found;
        best_link = i;
      }
    }
    if (!best) {
      pieces.push_back({cursor, -1});
      break;
    }
    // With the single link name "Bob", the author "Ann and Bob" becomes "Ann and " with link -1,
    // then "Bob" with link 0.
    if (best > cursor) pieces.push_back({std::string(cursor, size_t(best - cursor)), -1});
    pieces.push_back({links[best_link].name, best_link});
    cursor = best + std::strlen(links[best_link].name);
  }
  return pieces;
}

bool mods_link_openable(const char* url) {
  if (!url || (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0))
    return false;
  return !platform::desktop_open_args(url).empty();
}

bool mods_set_all_features(LauncherModel* model, int32_t enable) {
  if (!model) return false;
  const ModOps* ops = model->mod_ops;
  if (!ops || !ops->feature_count || !ops->get_feature || !ops->set_feature_enabled) return false;
  const int32_t want = enable ? 1 : 0;
  const int32_t count = ops->feature_count(ops->user_data);
  // Every feature is read before the first switch, so a failed read leaves nothing to undo. The
  // snapshot also keeps the original states for the undo; a negative count is treated as no
  // features.
  std::vector<ModFeature> snapshot(size_t(count > 0 ? count : 0));
  for (size_t i = 0; i < snapshot.size(); ++i) {
    std::memset(&snapshot[i], 0, sizeof snapshot[i]);
    if (!ops->get_feature(ops->user_data, int32_t(i), &snapshot[i])) {
      mods_report_failure(model);
      return false;
    }
    mods_seal(&snapshot[i]);
  }
  std::vector<size_t> changed;
  for (size_t i = 0; i < snapshot.size(); ++i) {
    ModFeature& f = snapshot[i];
    if (mods_feature_hidden(ops, &f) || (f.enabled ? 1 : 0) == want) continue;
    // The host gets a writable pointer, so it works on a copy and the snapshot keeps the state to
    // go back to.
    ModFeature call = f;
    if (ops->set_feature_enabled(ops->user_data, call.package_id, &call, want)) {
      changed.push_back(i);
      continue;
    }
    // The refusal's text is copied before the undo, because those further host calls may replace
    // it.
    std::string kept;
    if (ops->last_error) {
      const char* text = ops->last_error(ops->user_data);
      if (text) kept = text;
    }
    // Enabling A (off), B (on) and C (off) with C refused: B was skipped, so only A is in the list
    // and is set back to off.
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
      ModFeature undo = snapshot[*it];
      ops->set_feature_enabled(ops->user_data, undo.package_id, &undo, undo.enabled ? 1 : 0);
    }
    if (!kept.empty())
      common::copy_text(model->mods_status, sizeof model->mods_status, kept.c_str());
    else
      mods_report_failure(model);
    return false;
  }
  common::copy_text(model->mods_status, sizeof model->mods_status, features_done_text(want));
  return true;
}

void mods_on_installed(LauncherModel* model, const char* path) {
  if (!model || !path) return;
  const ModOps* ops = model->mod_ops;
  // A missing table or slot takes the same failure path as a refusal by the host.
  if (ops && ops->install_package && ops->install_package(ops->user_data, path) != 0)
    common::copy_text(model->mods_status, sizeof model->mods_status,
                      "Package installed. Changes apply when you press PLAY.");
  else
    mods_report_failure(model);
}

namespace {

void set_file_slot(LauncherModel* model, const char* package_id, const char* feature_id,
                   const char* slot_id, const char* label, const char* path, const char* done) {
  // done: what follows the input's label in the status line
  const ModOps* ops = model->mod_ops;
  // Null ids reach the host as empty texts. The path is passed as it is, so callers must supply
  // one; an empty path clears the input.
  if (!ops || !ops->set_file_slot ||
      ops->set_file_slot(ops->user_data, package_id ? package_id : "", feature_id ? feature_id : "",
                         slot_id ? slot_id : "", path) == 0) {
    mods_report_failure(model);
    return;
  }
  const std::string text = std::string(label ? label : "") + done;
  common::copy_text(model->mods_status, sizeof model->mods_status, text.c_str());
}

}  // namespace

void mods_on_verified(LauncherModel* model, const char* package_id, const char* feature_id,
                      const char* slot_id, const char* label, const char* path) {
  // A null path must stop here, since an empty one means clearing the input.
  if (!model || !path) return;
  set_file_slot(model, package_id, feature_id, slot_id, label, path,
                " verified. Changes apply on PLAY.");
}

void mods_clear_file_slot(LauncherModel* model, const char* package_id, const char* feature_id,
                          const char* slot_id, const char* label) {
  if (!model) return;
  set_file_slot(model, package_id, feature_id, slot_id, label, "",
                " selection cleared. Changes apply on PLAY.");
}
