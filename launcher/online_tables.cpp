// The model's side of the two host tables: when the online table is live, the two chat
// sources it offers, and the mod listing rules and failure text.
#include <cstring>

#include "common/text.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mod_ops.h"
#include "launcher/online/netplay_ops.h"

namespace {

// Answers questions about online play and mods from two tables of host callbacks, coping with a
// table or callback that is absent. Both chat sources go through netplay_table, so with the online
// option off they come back blank with a false result, and a source is filled completely or not at
// all. The mod half falls back to built-in names and text, and works out which restricted features
// and packages are listed.
bool fill_chat(const NetplayOps* ops, NetplaySendTextFn send, NetplayIntFn count,
               NetplayChatGetFn get, ChatSource* out) {
  *out = ChatSource{};
  if (!ops || !send || !count || !get) return false;
  *out = ChatSource{ops->user_data, send, count, get};
  return true;
}

}  // namespace

const NetplayOps* netplay_table(const LauncherModel* model) {
  return (model && model->offer.netplay_option && model->offer.netplay_ops)
             ? model->offer.netplay_ops
             : nullptr;
}

bool netplay_room_chat(const LauncherModel* model, ChatSource* out) {
  if (!out) return false;
  const NetplayOps* ops = netplay_table(model);
  // With no live table the null callbacks still reach fill_chat, so the caller's source is cleared
  // and not left with old pointers.
  return fill_chat(ops, ops ? ops->lobby_chat_send : nullptr, ops ? ops->lobby_chat_count : nullptr,
                   ops ? ops->lobby_chat_get : nullptr, out);
}

bool netplay_server_chat(const LauncherModel* model, ChatSource* out) {
  if (!out) return false;
  const NetplayOps* ops = netplay_table(model);
  return fill_chat(ops, ops ? ops->server_chat_send : nullptr,
                   ops ? ops->server_chat_count : nullptr, ops ? ops->server_chat_get : nullptr,
                   out);
}

const char* mods_package_extension(const ModOps* ops) {
  return (ops && ops->package_extension && *ops->package_extension) ? ops->package_extension
                                                                    : kModPackageExtension;
}

const char* mods_package_type_name(const ModOps* ops) {
  return (ops && ops->package_type_name && *ops->package_type_name) ? ops->package_type_name
                                                                    : kModPackageTypeName;
}

void mods_report_failure(LauncherModel* model) {
  if (!model) return;
  const ModOps* ops = model->mod_ops;
  const char* text = (ops && ops->last_error) ? ops->last_error(ops->user_data) : nullptr;
  common::copy_text(model->mods_status, sizeof model->mods_status,
                    (text && *text) ? text : "The mod operation failed.");
}

// The host's hide flag outranks the feature's state: a restricted feature that is enabled is still
// dropped while hiding is on. With hiding off, a restricted feature is listed only once enabled.
int32_t mods_feature_listed(const ModOps* ops, const ModFeature* feature) {
  if (!feature) return 0;
  if (!feature->restricted) return 1;
  if (ops && ops->hide_restricted) return 0;
  return feature->enabled ? 1 : 0;
}

int32_t mods_feature_hidden(const ModOps* ops, const ModFeature* feature) {
  return feature && feature->restricted && ops && ops->hide_restricted ? 1 : 0;
}

// A package disappears only when hiding is on and every feature read for it is restricted; one
// unrestricted feature settles it as listed.
int32_t mods_package_listed(const ModOps* ops, const ModPackage* package) {
  if (!ops || !ops->feature_count || !ops->get_feature || !package || !ops->hide_restricted)
    return 1;
  bool restricted_seen = false;
  const int32_t count = ops->feature_count(ops->user_data);
  for (int32_t i = 0; i < count; ++i) {
    ModFeature feature;
    std::memset(&feature, 0, sizeof feature);
    if (!ops->get_feature(ops->user_data, i, &feature)) continue;
    feature.package_id[sizeof feature.package_id - 1] = '\0';
    if (std::strncmp(feature.package_id, package->id, sizeof package->id) != 0) continue;
    if (!feature.restricted) return 1;
    restricted_seen = true;
  }
  // A package that matched no feature stays listed, since nothing marked it restricted.
  return restricted_seen ? 0 : 1;
}
