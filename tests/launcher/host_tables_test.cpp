// The online-play and mod host tables: what the model takes from them at start, the chat
// sources, and the mod listing rules and failure text.
#include "launcher/mods/mod_ops.h"
#include "launcher/online/netplay_ops.h"

#include "launcher_fixture.h"

namespace {

using launcher_test::LauncherFixture;

// Checks what a launcher model makes of a netplay table and a mod table built from small lambdas.
// The lambdas capture nothing and reach their state through user_data, which points at the globals
// g_net and g_mods, so a test changes a table's answers by writing to those globals. The tables
// are locals whose address goes into the descriptor or the model, so they must stay alive while
// that model is used. Nothing here resets the globals between tests.
struct FakeNet {
  bool in_lobby = false;
};
FakeNet g_net;

NetplayOps fake_netplay() {
  NetplayOps ops;
  // Zeroing first leaves each callback not assigned below null, and a null callback is how a table
  // shows that it lacks a feature.
  std::memset(&ops, 0, sizeof ops);
  ops.user_data = &g_net;
  ops.saved_player_name = [](void*) -> const char* { return "Aster"; };
  ops.lobby_url = [](void*) -> const char* { return "wss://lobby.example/game"; };
  ops.in_lobby = [](void* user) -> int32_t { return static_cast<FakeNet*>(user)->in_lobby; };
  ops.input_delay = [](void*) -> int32_t { return 1; };
  ops.rollback_enabled = [](void*) -> int32_t { return 0; };
  ops.lobby_chat_send = [](void*, const char*) -> int32_t { return 0; };
  ops.lobby_chat_count = [](void*) -> int32_t { return 3; };
  ops.lobby_chat_get = [](void*, int32_t, ChatLine*) -> int32_t { return 1; };
  ops.server_chat_send = [](void*, const char*) -> int32_t { return 0; };
  ops.server_chat_count = [](void*) -> int32_t { return 0; };
  return ops;  // no server_chat_get: the server chat is not offered
}

class LauncherHostTables : public LauncherFixture {};

TEST_F(LauncherHostTables, OnlinePlayIsOffWithoutFlagAndTable) {
  NetplayOps ops = fake_netplay();
  auto model = make_model();  // the shell offers neither
  EXPECT_EQ(model->offer.netplay_option, 0);
  EXPECT_EQ(netplay_table(model.get()), nullptr);
  ChatSource chat;
  // A refused source must also leave count null, so a caller can test the pointer as well as the
  // return value.
  EXPECT_FALSE(netplay_room_chat(model.get(), &chat));
  EXPECT_EQ(chat.count, nullptr);
  EXPECT_STREQ(model->lobby_url_edit, "");
  EXPECT_STREQ(model->host_port, "7777");
  EXPECT_STREQ(model->advertised_ip, "Detecting...");
  EXPECT_EQ(model->lobby_index, -1);
  EXPECT_EQ(model->input_delay, 6);
  EXPECT_EQ(model->lobby_max_players, 2);

  descriptor.netplay_ops = &ops;  // a table without the flag stays off
  model = make_model();
  EXPECT_EQ(model->offer.netplay_option, 0);
  // The table would have answered "Aster", so the empty name shows that it was not consulted.
  EXPECT_STREQ(model->settings.player_name, "");
}

TEST_F(LauncherHostTables, ModelTakesItsStartValuesFromTheTable) {
  NetplayOps ops = fake_netplay();
  const char* sizes[3] = {"1x", "2x", "3x"};
  descriptor.netplay_option = 1;
  descriptor.netplay_ops = &ops;
  descriptor.netplay_view_sizes = sizes;
  descriptor.netplay_view_size_count = 3;
  // With three sizes the valid indexes are 0 to 2. A saved 5 falls back to 0 and is not pulled
  // down to 2.
  settings.netplay_view_size = 5;
  auto model = make_model();
  EXPECT_EQ(model->offer.netplay_option, 1);
  EXPECT_EQ(model->offer.netplay_view_size_count, 3);
  EXPECT_EQ(model->settings.netplay_view_size, 0);
  EXPECT_STREQ(model->settings.player_name, "Aster");
  EXPECT_STREQ(model->player_name_copy, "Aster");
  EXPECT_STREQ(model->lobby_url_edit, "wss://lobby.example/game");
  EXPECT_STREQ(model->lobby_name, "Aster's Lobby");
  EXPECT_EQ(model->view, kViewDashboard);

  ChatSource chat;
  ASSERT_TRUE(netplay_room_chat(model.get(), &chat));
  EXPECT_EQ(chat.user_data, &g_net);
  EXPECT_EQ(chat.count(chat.user_data), 3);
  // Sending and counting are both set for the server chat, yet the missing get callback alone is
  // enough to refuse it.
  EXPECT_FALSE(netplay_server_chat(model.get(), &chat));

  // Autostart opens the lobby browser; a room already open is taken over.
  descriptor.netplay_autostart = 1;
  descriptor.netplay_direct_address = "192.168.1.4:7777";
  g_net.in_lobby = true;
  model = make_model();
  // Lowered before the checks, so they show a state taken while the model was built, and later
  // tests find the global as it started.
  g_net.in_lobby = false;
  EXPECT_EQ(model->view, kViewLobbyBrowser);
  EXPECT_EQ(model->lobby_server_contacted, 1);
  EXPECT_EQ(model->room_is_lan, 1);
  EXPECT_STREQ(model->direct_address, "192.168.1.4:7777");
  EXPECT_EQ(model->rollback, 0);
  EXPECT_EQ(model->input_delay, 6);  // an answer below 2 means the default
}

struct FakeMods {
  std::vector<ModFeature> features;
  const char* error = nullptr;
};
FakeMods g_mods;

ModOps fake_mods() {
  ModOps ops;
  std::memset(&ops, 0, sizeof ops);
  ops.user_data = &g_mods;
  ops.feature_count = [](void* user) -> int32_t {
    return int32_t(static_cast<FakeMods*>(user)->features.size());
  };
  // The index is used as it comes, so a caller has to stay below what feature_count returned.
  ops.get_feature = [](void* user, int32_t index, ModFeature* out) -> int32_t {
    *out = static_cast<FakeMods*>(user)->features[size_t(index)];
    return 1;
  };
  ops.last_error = [](void* user) -> const char* { return static_cast<FakeMods*>(user)->error; };
  return ops;
}

// The package id is what ties a feature to a ModPackage with the same id. Fields not set here stay
// zero.
ModFeature feature(const char* package, bool restricted, bool enabled) {
  ModFeature f;
  std::memset(&f, 0, sizeof f);
  std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
  f.restricted = restricted;
  f.enabled = enabled;
  return f;
}

ModPackage package(const char* id) {
  ModPackage p;
  std::memset(&p, 0, sizeof p);
  std::snprintf(p.id, sizeof p.id, "%s", id);
  return p;
}

TEST_F(LauncherHostTables, ModTableIsTheHostsToGive) {
  auto model = make_model();
  model->mod_ops = nullptr;  // a host without mods
  EXPECT_STREQ(mods_package_extension(model->mod_ops), ".orvpak");
  EXPECT_STREQ(mods_package_type_name(nullptr), "Orvane mod package (.orvpak)");
  // With no table there is nobody to ask for a reason, so the general text is used.
  mods_report_failure(model.get());
  EXPECT_STREQ(model->mods_status, "The mod operation failed.");

  // A host that has one hands it over; its failure text then wins when it has one.
  ModOps ops = fake_mods();
  ops.package_extension = ".zip";
  model->mod_ops = &ops;
  EXPECT_STREQ(mods_package_extension(model->mod_ops), ".zip");
  // Null and an empty string both count as having no text, so the status line does not end up
  // blank.
  for (const char* error : {(const char*)nullptr, ""}) {
    g_mods.error = error;
    mods_report_failure(model.get());
    EXPECT_STREQ(model->mods_status, "The mod operation failed.");
  }
  g_mods.error = "Package manifest is damaged.";
  mods_report_failure(model.get());
  EXPECT_STREQ(model->mods_status, "Package manifest is damaged.");
  // g_mods.error still holds the manifest text, so the general message can come only from the
  // missing callback.
  ops.last_error = nullptr;
  mods_report_failure(model.get());
  EXPECT_STREQ(model->mods_status, "The mod operation failed.");
}

TEST(LauncherHostTablesMods, ListingRules) {
  ModOps ops = fake_mods();
  // Listed and hidden are separate answers: a restricted feature that is off, with hide at 0, is
  // neither.
  struct Row {
    int32_t hide;
    bool restricted;
    bool enabled;
    int32_t listed;
    int32_t hidden;
  };
  // With hide at 0 a restricted feature is listed while it is enabled. With hide at 1 even an
  // enabled one drops out and counts as hidden. Unrestricted features are listed under both
  // settings, even when off.
  const Row rows[] = {{0, false, false, 1, 0}, {0, true, true, 1, 0}, {0, true, false, 0, 0},
                      {1, true, true, 0, 1},   {1, false, false, 1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.hide << row.restricted << row.enabled);
    ops.hide_restricted = row.hide;
    const ModFeature f = feature("p", row.restricted, row.enabled);
    EXPECT_EQ(mods_feature_listed(&ops, &f), row.listed);
    EXPECT_EQ(mods_feature_hidden(&ops, &f), row.hidden);
  }
  const ModFeature restricted_on = feature("p", true, true);
  // Without a table the rule is the same as with hide at 0.
  EXPECT_EQ(mods_feature_listed(nullptr, &restricted_on), 1);

  // One listed feature keeps its package listed: "mixed" survives hiding through its second,
  // unrestricted entry, while "only-restricted" has nothing left.
  g_mods.features = {feature("only-restricted", true, true), feature("mixed", true, false),
                     feature("mixed", false, true)};
  const ModPackage only = package("only-restricted"), mixed = package("mixed"),
                   empty = package("no-features");
  ops.hide_restricted = 1;
  EXPECT_EQ(mods_package_listed(&ops, &only), 0);
  EXPECT_EQ(mods_package_listed(&ops, &mixed), 1);
  // A package with no features has nothing to hide and stays listed.
  EXPECT_EQ(mods_package_listed(&ops, &empty), 1);
  ops.hide_restricted = 0;
  EXPECT_EQ(mods_package_listed(&ops, &only), 1);
  ops.hide_restricted = 1;
  // Without get_feature the features cannot be read, so the package is listed although hiding is
  // on and its one feature is restricted.
  ops.get_feature = nullptr;
  EXPECT_EQ(mods_package_listed(&ops, &only), 1);
}

}  // namespace
