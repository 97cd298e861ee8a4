// The network settings file and the local address list (see net_settings.h).
#include "launcher/online/net_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/file_io.h"
#include "common/text.h"
#include "launcher/launcher_model.h"
#include "launcher/online/netplay_ops.h"
#include "platform/platform.h"

namespace {

// Keeps the lobby URL, the advertised address and the host port in a key=value text file, and
// rebuilds the list of local addresses from the back-end. Loading fills the model's fields and
// then passes the URL on; saving writes the same three keys. netplay_local_address matches the
// preferred address against the fresh list, so the stored choice counts only when the file was
// loaded before it runs.
std::string netplay_folder() {
  const std::string base = platform::executable_folder();
  std::string folder;
  common::appendf(folder, "%s%ssaves/netplay", base.empty() ? "." : base.c_str(),
                  (!base.empty() && base.back() == '/') ? "" : "/");
  return folder;
}

// Cuts the line in place at its first '=', so a value may contain further '=' signs. A line
// without '=', an empty value or an unknown key leaves the model as it was.
void apply_line(LauncherModel* model, char* line) {
  if (char* lf = std::strchr(line, '\n')) *lf = '\0';
  if (char* cr = std::strchr(line, '\r')) *cr = '\0';
  char* eq = std::strchr(line, '=');
  if (!eq) return;
  *eq = '\0';
  const char* value = eq + 1;
  if (!*value) return;
  if (std::strcmp(line, "lobby_url") == 0) {
    common::copy_text(model->lobby_url_edit, sizeof model->lobby_url_edit, value);
  } else if (std::strcmp(line, "preferred_ip") == 0) {
    // Both fields take the value: one is the address in use, the other is what
    // netplay_local_address looks for first.
    common::copy_text(model->advertised_ip, sizeof model->advertised_ip, value);
    common::copy_text(model->preferred_ip, sizeof model->preferred_ip, value);
  } else if (std::strcmp(line, "preferred_port") == 0) {
    common::copy_text(model->host_port, sizeof model->host_port, value);
  }
}

bool contains_address(const LauncherModel* model, const char* address) {
  for (int32_t i = 0; i < model->local_address_count; ++i)
    if (std::strcmp(model->local_addresses[i].address, address) == 0) return true;
  return false;
}

void append_address(LauncherModel* model, const char* address, const char* label) {
  // The same limit of eight as the query loop in netplay_local_address.
  if (model->local_address_count >= 8) return;
  LocalAddress& row = model->local_addresses[model->local_address_count++];
  common::copy_text(row.address, sizeof row.address, address);
  common::copy_text(row.label, sizeof row.label, label);
}

}  // namespace

std::string netplay_settings_path() {
  std::string path = netplay_folder();
  path.append("/network settings");
  return path;
}

void netplay_settings_load(LauncherModel* model) {
  if (!model) return;
  if (std::FILE* file = std::fopen(netplay_settings_path().c_str(), "rb")) {
    char line[320];
    // A line longer than the buffer is skipped whole: a value cut short (a URL without its
    // end) would be worse than the value kept from before.
    bool long_line = false;
    while (std::fgets(line, sizeof line, file)) {
      // The feof test accepts a last line without a line break. With a 400-character line, the
      // first piece sets long_line, and the second piece, though it ends in a line break, is still
      // skipped before the flag clears.
      const bool complete = std::strchr(line, '\n') != nullptr || std::feof(file);
      if (!long_line && complete) apply_line(model, line);
      long_line = !complete;
    }
    std::fclose(file);
  }
  // This also runs when the file is missing, so a URL already in the model still reaches the
  // back-end.
  const NetplayOps* ops = netplay_table(model);
  if (ops && ops->set_lobby_url && model->lobby_url_edit[0])
    ops->set_lobby_url(ops->user_data, model->lobby_url_edit);
}

bool netplay_settings_save(const LauncherModel* model) {
  if (!model) return false;
  std::error_code ec;
  // The error-code form does not throw for a folder that cannot be made; the write below then
  // reports the failure.
  std::filesystem::create_directories(netplay_folder(), ec);
  // A value ends at its first line break, so no text can add a line of its own.
  const auto line = [](std::string& out, const char* key, const char* value, size_t limit) {
    // The limits keep each line within the loader's 320-byte buffer: the longest is "lobby_url="
    // plus 255 characters and the line break, 266 bytes.
    const size_t len = std::min(std::strcspn(value, "\r\n"), limit);
    out.append(key).append("=").append(value, len).append("\n");
  };
  std::string text;
  line(text, "lobby_url", model->lobby_url_edit, 255);
  line(text, "preferred_ip", model->preferred_ip[0] ? model->preferred_ip : model->advertised_ip,
       63);
  line(text, "preferred_port", model->host_port, 15);
  return common::safe_write_file(netplay_settings_path(), text, nullptr);
}

void netplay_local_address(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops) return;
  model->local_address_count = 0;
  std::memset(model->local_addresses, 0, sizeof model->local_addresses);
  if (ops->get_local_address) {
    for (int32_t i = 0; i < 8; ++i) {
      LocalAddress answer;
      std::memset(&answer, 0, sizeof answer);
      if (!ops->get_local_address(ops->user_data, i, &answer)) break;
      // The back-end filled these texts, so they are ended here before strcmp reads them.
      answer.address[63] = '\0';
      answer.label[63] = '\0';
      if (!answer.address[0] || contains_address(model, answer.address)) continue;
      append_address(model, answer.address, answer.label);
    }
  }
  // The single-address call is only a fallback for a list that stayed empty.
  if (model->local_address_count == 0 && ops->local_address) {
    char address[64] = {};
    if (ops->local_address(ops->user_data, address, sizeof address) && address[0]) {
      address[63] = '\0';
      append_address(model, address, "Local network");
    }
  }
  if (model->local_address_count == 0) {
    // preferred_ip is left alone, so a later rebuild can still find the player's choice.
    common::copy_text(model->advertised_ip, sizeof model->advertised_ip, "Unavailable");
    return;
  }
  const char* wanted = model->preferred_ip[0] ? model->preferred_ip : model->advertised_ip;
  // Without a match the first row wins. Both address fields then take it, so the next save stores
  // that address in place of the old one.
  int32_t chosen = 0;
  for (int32_t i = 0; i < model->local_address_count; ++i)
    if (std::strcmp(model->local_addresses[i].address, wanted) == 0) {
      chosen = i;
      break;
    }
  char address[64];
  common::copy_text(address, sizeof address, model->local_addresses[chosen].address);
  common::copy_text(model->advertised_ip, sizeof model->advertised_ip, address);
  common::copy_text(model->preferred_ip, sizeof model->preferred_ip, address);
}

void netplay_open_network_settings(LauncherModel* model) {
  if (!model) return;
  const NetplayOps* ops = netplay_table(model);
  const char* url = (ops && ops->lobby_url) ? ops->lobby_url(ops->user_data) : nullptr;
  common::copy_text(model->lobby_url_edit, sizeof model->lobby_url_edit, url);
  model->network_settings_open = 1;
}
