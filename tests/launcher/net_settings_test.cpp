// The network settings file, the local address list, the port texts and the UDP port search
// (probed with test sockets bound on loopback), and the lobby error texts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/online/net_ports.h"
#include "launcher/online/net_settings.h"
#include "launcher/online/netplay_errors.h"
#include "launcher/online/netplay_flow.h"
#include "netplay_fixture.h"

namespace launcher_test {
namespace {

// The settings file lives below the fixture's exe folder, and its name contains a blank and has no
// extension.
class LauncherNetSettings : public NetplayModelFixture {
 public:
  std::string settings_file() const { return (exe / "saves/netplay/network settings").string(); }
};

// These add nothing but a suite name. GoogleTest requires all tests of one suite to share one
// fixture class, so separate names need separate classes.
class LauncherNetPort : public LauncherNetSettings {};
class LauncherNetErrors : public LauncherNetSettings {};

TEST_F(LauncherNetSettings, FileRoundTripAndBadLines) {
  EXPECT_EQ(netplay_settings_path(), settings_file());
  std::snprintf(model->lobby_url_edit, sizeof model->lobby_url_edit, "wss://a.example/x");
  std::snprintf(model->advertised_ip, sizeof model->advertised_ip, "10.0.0.9");
  std::snprintf(model->host_port, sizeof model->host_port, "7800");
  // The password is filled in solely to show that saving leaves it out of the file.
  std::snprintf(model->host_password, sizeof model->host_password, "hunter2-secret");
  ASSERT_TRUE(netplay_settings_save(model.get()));
  const std::string text = read_text(settings_file());
  EXPECT_EQ(text, "lobby_url=wss://a.example/x\npreferred_ip=10.0.0.9\npreferred_port=7800\n");
  EXPECT_EQ(text.find("hunter2"), std::string::npos);

  // CRLF, unknown keys, an over-long line, empty values and a key met twice.
  write_text(settings_file(), std::string("lobby_url=\r\nbogus=1\r\npreferred_port=7788\r\n") +
                                  "lobby_url=" + std::string(400, 'z') + "=tail\n"
                                  "preferred_ip=a\npreferred_ip=10.1.1.1\n"
                                  "Lobby_url=wrong-case\nno equals sign\n");
  // A new model shows what the file alone provides, since the first one already holds the values
  // saved above.
  auto fresh = make_model();
  fresh->offer.netplay_option = 1;
  fresh->offer.netplay_ops = &ops;
  // Counting starts afresh here, so the set_lobby_url check below concerns this load and nothing
  // before it.
  server.calls.clear();
  netplay_settings_load(fresh.get());
  EXPECT_STREQ(fresh->host_port, "7788");
  // Of two lines with the same key the later one decides, and the result goes into both the
  // preferred and the advertised address.
  EXPECT_STREQ(fresh->preferred_ip, "10.1.1.1");
  EXPECT_STREQ(fresh->advertised_ip, "10.1.1.1");
  // Neither the over-long line, its "=tail" end, nor the key with a capital letter may reach this
  // field.
  EXPECT_STREQ(fresh->lobby_url_edit, "");
  EXPECT_EQ(server.calls["set_lobby_url"], 0);  // an empty URL is not handed on

  write_text(settings_file(), "lobby_url=wss://b.example\n");
  netplay_settings_load(fresh.get());
  // A URL that is not empty goes on to the server during the load.
  EXPECT_EQ(server.url, "wss://b.example");
  // A missing file changes nothing.
  std::filesystem::remove(settings_file());
  // The port is still 7788 from two loads ago: the file in between had no port line, and keys that
  // are absent leave their fields alone.
  netplay_settings_load(fresh.get());
  EXPECT_STREQ(fresh->host_port, "7788");
}

TEST_F(LauncherNetSettings, LocalAddressList) {
  auto address = [](const char* a, const char* label) {
    LocalAddress l{};
    std::snprintf(l.address, sizeof l.address, "%s", a);
    std::snprintf(l.label, sizeof l.label, "%s", label);
    return l;
  };
  server.local_addresses = {address("10.0.0.5", "eth0"), address("10.0.0.5", "eth1"),
                            address("", "empty"), address("192.168.2.2", "wlan0")};
  // A preferred address that is in the list wins over the first entry.
  std::snprintf(model->preferred_ip, sizeof model->preferred_ip, "192.168.2.2");
  netplay_local_address(model.get());
  ASSERT_EQ(model->local_address_count, 2);
  EXPECT_STREQ(model->local_addresses[1].label, "wlan0");
  EXPECT_STREQ(model->advertised_ip, "192.168.2.2");

  // With no preference and an advertised address that is not in the list, the first entry is taken
  // and becomes the preference as well.
  model->preferred_ip[0] = '\0';
  std::snprintf(model->advertised_ip, sizeof model->advertised_ip, "1.2.3.4");  // not listed
  netplay_local_address(model.get());
  EXPECT_STREQ(model->advertised_ip, "10.0.0.5");
  EXPECT_STREQ(model->preferred_ip, "10.0.0.5");

  // An empty list falls back to the single-address call, whose result is stored as one entry with
  // a general label.
  server.local_addresses.clear();  // the single-address fallback
  netplay_local_address(model.get());
  ASSERT_EQ(model->local_address_count, 1);
  EXPECT_STREQ(model->local_addresses[0].label, "Local network");

  ops.local_address = nullptr;  // nothing at all
  netplay_local_address(model.get());
  EXPECT_EQ(model->local_address_count, 0);
  // This field now holds a word and not an address, so it must not be copied into the preferred
  // one, where it would replace a usable choice.
  EXPECT_STREQ(model->advertised_ip, "Unavailable");
  EXPECT_STREQ(model->preferred_ip, "192.168.1.20");  // the preferred address stays

  // Opening the dialog fills the URL field, which was left blank until now.
  netplay_open_network_settings(model.get());
  EXPECT_TRUE(model->network_settings_open);
  EXPECT_STREQ(model->lobby_url_edit, "wss://lobby.test");
}

// The port is read after the last colon, so "a:b:9001" gives 9001, and reading stops at the first
// character that is no digit, so "12x" gives 12. No colon, no digits or a number outside 1 to
// 65535 gives the default 7777. "07777" must not be taken as octal, which would be 4095.
TEST_F(LauncherNetPort, ParseAndFormat) {
  const struct {
    const char* text;
    int32_t port;
  } parse[] = {{nullptr, 7777},
               {"", 7777},
               {"10.0.0.1", 7777},
               {"10.0.0.1:", 7777},
               {":", 7777},
               {":8000", 8000},
               {"a:b:9001", 9001},
               {"h:70000", 7777},
               {"h:0", 7777},
               {"h:07777", 7777},
               {"h:-5", 7777},
               {"h:12x", 12},
               {"h:99999999999999999999", 7777}};
  for (const auto& c : parse) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(net_parse_port(c.text), c.port);
  }
  // The host part is kept, the port replaced or added, and an empty host becomes 0.0.0.0. A bad
  // port leaves the text as it was. The last two rows are too small for the result: "ab:9000"
  // needs 8 bytes with its NUL and gets 3. A null out means the text after the failure is not laid
  // down.
  const struct {
    const char* in;
    int32_t port;
    size_t capacity;
    int32_t result;
    const char* out;
  } format[] = {{":", 9000, 64, 0, "0.0.0.0:9000"},
                {"", 9000, 64, 0, "0.0.0.0:9000"},
                {"10.0.0.5:7800", 7801, 64, 0, "10.0.0.5:7801"},
                {"host", 80, 64, 0, "host:80"},
                {"host:1", 0, 64, -1, "host:1"},
                {"host:1", 70000, 64, -1, "host:1"},
                {"ab", 9000, 3, -1, "ab"},
                {"abcdef", 9000, 8, -1, nullptr}};
  for (const auto& c : format) {
    SCOPED_TRACE(c.in);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.in);
    EXPECT_EQ(net_format_address(buffer, c.capacity, c.port), c.result);
    if (c.out) {
      EXPECT_STREQ(buffer, c.out);
    }
    // Even after a failure the text must end within the capacity the caller named, not just within
    // the larger array used here.
    if (c.result != 0) {
      EXPECT_LT(std::strlen(buffer), c.capacity);
    }
  }
  EXPECT_EQ(net_format_address(nullptr, 64, 9000), -1);
}

// A UDP socket bound on loopback, as another program holding the port would be.
struct HeldPort {
  int fd = -1;
  // If the port cannot be bound, fd stays -1, which tells a test that something else has it. The
  // destructor frees a port that was bound, so the object's lifetime is the time the port is
  // taken.
  explicit HeldPort(int port) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~HeldPort() {
    if (fd >= 0) ::close(fd);
  }
};

TEST_F(LauncherNetPort, ProbeSkipsTakenPorts) {
  {
    HeldPort held(7778);
    // The checks below name exact ports, so they hold only if this test owns 7778 and 7779 is
    // free.
    if (held.fd < 0 || !net_udp_port_free(7779)) GTEST_SKIP() << "ports 7778-7779 are in use here";
    // A socket on loopback alone is enough for the probe to call the port taken.
    EXPECT_FALSE(net_udp_port_free(7778));
    char address[64];
    EXPECT_EQ(net_free_udp_bind_address(address, sizeof address), 0);
    EXPECT_STREQ(address, "0.0.0.0:7779");
    EXPECT_EQ(net_free_udp_bind_address(address, 15), -1);  // too small a buffer
    // The second argument is a count, not a last port: 7778 and 2 cover 7778 and 7779.
    EXPECT_EQ(net_find_free_udp_port(7778, 2), 7779);
  }
  // Port 0 would let the system pick any port and so look free. 70000 cut to 16 bits would be
  // 4464, a different port, so it has to be refused before any bind.
  EXPECT_FALSE(net_udp_port_free(0));
  EXPECT_FALSE(net_udp_port_free(70000));
  // The search must stop at 65535 even though five ports were asked for. Whether that port is free
  // depends on the machine, so both answers pass.
  EXPECT_EQ(net_find_free_udp_port(65535, 5) == 65535 || net_find_free_udp_port(65535, 5) == -1,
            true);
}

TEST_F(LauncherNetPort, AllJoinPortsTaken) {
  // Pointers keep the sockets in place while the vector grows; a copied HeldPort would close its
  // port when the old one is destroyed.
  std::vector<std::unique_ptr<HeldPort>> held;
  // A bind that fails here needs no check, because the port is then held by another program and is
  // just as taken.
  for (int p = kJoinPortFirst; p < kJoinPortFirst + kJoinPortCount; ++p)
    held.push_back(std::make_unique<HeldPort>(p));
  char address[64] = "untouched";
  EXPECT_EQ(net_free_udp_bind_address(address, sizeof address), -1);
  EXPECT_EQ(net_find_free_udp_port(kJoinPortFirst, kJoinPortCount), -1);
  // Joining says so and never calls the host.
  server.add_lobby("abc", "Open", 1, 2, 0);
  model->lobby_index = 0;
  // The port is looked for before the server is asked, so a failure ends the join with a message
  // and no join_lobby call.
  netplay_join_selected(model.get());
  EXPECT_STREQ(model->netplay_status, "No free UDP port near 7778. Try again.");
  EXPECT_EQ(server.calls["join_lobby"], 0);
}

// Codes are compared with their case, so "Need_players" is unknown and falls to the general text
// with the code attached. "cooldown" shows its built-in wording here because the server has given
// no message of its own.
TEST_F(LauncherNetErrors, CodesMapToTheirTexts) {
  const struct {
    const char* code;
    const char* status;
  } cases[] = {
      {"need_players", "Need two players before starting."},
      {"missing_endpoints",
       "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
      {"not_host", "Only the host can start the match."},
      {"game_mismatch", "This lobby is for a different game."},
      {"mod_offer_too_large",
       "Too many mods installed to announce to the lobby. Remove some and try again."},
      {"Need_players", "Lobby error: Need_players"},
      {"weird_code", "Lobby error: weird_code"},
      {"cooldown", "Matchmaking: Cooldown For Declining"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    server.server_error = c.code;
    server.calls.clear();
    model->netplay_status[0] = '\0';
    netplay_error_text(model.get(), &ops);
    EXPECT_STREQ(model->netplay_status, c.status);
    // A code that was reported is cleared once, so the same error is not shown again on the next
    // pass.
    EXPECT_EQ(server.calls["clear_server_error"], 1);
  }
  // The server's own message now takes the place of the built-in cooldown wording.
  server.last_error = "Declined twice; wait 60 s";
  server.server_error = "cooldown";
  netplay_error_text(model.get(), &ops);
  EXPECT_STREQ(model->netplay_status, "Matchmaking: Declined twice; wait 60 s");

  // Codes that open dialogs.
  std::snprintf(model->settings.player_name, sizeof model->settings.player_name, "Bad");
  server.server_error = "name_rejected";
  netplay_error_text(model.get(), &ops);
  EXPECT_STREQ(model->name_error, "That name can't be used. Please pick another one.");
  EXPECT_STREQ(model->settings.player_name, "");
  EXPECT_TRUE(model->name_dialog_open && model->name_prompted);
  server.server_error = "lobby_name_rejected";
  netplay_error_text(model.get(), &ops);
  EXPECT_STREQ(model->host_name_error, "That lobby name can't be used. Please rename the lobby.");
  EXPECT_TRUE(model->host_dialog_open);

  // No code: nothing changes and nothing is cleared.
  server.server_error.clear();
  server.calls.clear();
  std::snprintf(model->netplay_status, sizeof model->netplay_status, "kept");
  netplay_error_text(model.get(), &ops);
  EXPECT_STREQ(model->netplay_status, "kept");
  EXPECT_EQ(server.calls["clear_server_error"], 0);
  // A null table and a table without the server_error slot must both be put up with; getting
  // through these calls is the whole check.
  netplay_error_text(model.get(), nullptr);
  ops.server_error = nullptr;
  netplay_error_text(model.get(), &ops);
}

// The other status-line codes, each with its whole text as the player reads it.
TEST_F(LauncherNetErrors, EveryOtherStatusCodeHasItsText) {
  const struct {
    const char* code;
    const char* status;
  } cases[] = {
      {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
      {"relay_unavailable",
       "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
      {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
      {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy tallyhall main."},
      {"connect_timeout_ice",
       "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
      {"connect_timeout_lan",
       "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
      {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
      {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
      {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
      {"disc_mismatch",
       "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
      {"version_mismatch", "Game version does not match the lobby."},
      {"peer_needs_mods",
       "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
      {"need_mods",
       "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    server.server_error = c.code;
    server.calls.clear();
    // The old text shows that the new one replaces it completely. The dialog flags are reset as
    // well, so a dialog found open below was opened by this very code.
    std::snprintf(model->netplay_status, sizeof model->netplay_status, "earlier");
    model->name_dialog_open = model->host_dialog_open = 0;
    netplay_error_text(model.get(), &ops);
    EXPECT_STREQ(model->netplay_status, c.status);
    EXPECT_EQ(server.calls["clear_server_error"], 1);
    EXPECT_FALSE(model->name_dialog_open || model->host_dialog_open) << "a status line, no dialog";
  }
}

}  // namespace
}  // namespace launcher_test
