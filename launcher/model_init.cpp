// model_init: the launcher model built from the host's records, in a fixed order of steps
// (copy, sanitise, select the remembered media, check the BIOS, online start values).
#include "launcher/model_init.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "launcher/bios_selection.h"
#include "launcher/host_notes.h"
#include "launcher/launcher_storage.h"
#include "launcher/media_selection.h"
#include "launcher/mods/mods_rules.h"
#include "launcher/play_readiness.h"
#include "launcher/remembered_paths.h"

namespace {

using common::copy_text;

// Shared by every model in the process and atomic, so models started on different threads still
// get different run ids. The first id handed out is 1, which leaves 0 for a model that was zeroed
// but not yet initialised.
std::atomic<uint64_t> g_model_runs{0};

// The lower bound is tested first and the range must not be empty: clamp(0, 0, -1) gives -1, which
// is no valid index. Callers that pass count - 1 therefore check that the count is above zero
// first.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool one_of(int32_t v, std::initializer_list<int32_t> allowed) {
  for (int32_t a : allowed)
    if (v == a) return true;
  return false;
}

// What the host left out filled in, counts kept within their lists (see the model's
// section 1, 2). Everything else stays as the host gave it.
void sanitise_offer(LauncherDescriptor& o) {
  if (!o.title) o.title = "Unknown Game";
  if (!o.region) o.region = "";
  if (!o.media_label) o.media_label = "ROM";
  // 0 means the host left the count out and becomes 2; other values go to the nearest end, so -1
  // gives 1 and 12 gives 8.
  o.player_count = o.player_count == 0 ? 2 : clamp(o.player_count, 1, 8);
  o.pak_slot_count = clamp(o.pak_slot_count, 0, 4);
  o.assist_count = clamp(o.assist_count, 0, 8);
  o.fixed_controller_type = clamp(o.fixed_controller_type, 0, 2);
  // The minimum is settled first because the maximum is raised to meet it: 0 and 0 become 2 and 2.
  // The saved multiplier is later held to this range, which must not be upside down.
  if (o.fast_forward_min < 1) o.fast_forward_min = 2;
  if (o.fast_forward_max < o.fast_forward_min) o.fast_forward_max = o.fast_forward_min;
  // A count without its list drops to 0, so a loop over the count never reads through the null
  // pointer.
  if (!o.expected_sha256) o.expected_sha256_count = 0;
  if (!o.expected_sha1) o.expected_sha1_count = 0;
  // Online play needs both the option and the host's table. This comes before the view sizes,
  // whose count depends on the result.
  o.netplay_option = (o.netplay_option && o.netplay_ops) ? 1 : 0;
  o.netplay_view_size_count =
      (o.netplay_option && o.netplay_view_sizes) ? clamp(o.netplay_view_size_count, 0, 16) : 0;
  // Without a build block its jobs, texts and flags all go. toolchain_required is cleared here
  // too, so the next test also drops the toolchain callbacks.
  if (!o.build_block) {
    o.job_prepare = nullptr;
    o.job_prepare_progress = nullptr;
    o.job_rebuild = nullptr;
    for (int i = 0; i < 2; ++i) {
      o.setup_texts[i] = o.job_texts_prepare[i] = o.job_texts_rebuild[i] = nullptr;
      o.job_flags[i] = 0;
    }
    o.setup_text_3 = nullptr;
    o.disc_convert_option = o.setup_required = o.toolchain_required = 0;
  }
  if (!o.toolchain_required) {
    o.toolchain_present = nullptr;
    o.toolchain_ensure = nullptr;
    o.toolchain_locate = nullptr;
    o.toolchain_status = nullptr;
  }
}

// The disc set ends at the first entry without a path; no set without a disc.
void count_disc_set(LauncherModel& m) {
  LauncherDescriptor& o = m.offer;
  int32_t count = 0;
  const int32_t limit = clamp(o.disc_set_count, 0, kMaxDiscs);
  // A gap ends the set even when later entries have paths: "a", "b", null, "d" counts as 2 discs.
  // The limit is tested before the entry is read, so the walk stays inside both the host's count
  // and kMaxDiscs.
  while (o.disc_set && count < limit && o.disc_set[count].default_path &&
         o.disc_set[count].default_path[0])
    ++count;
  if (count == 0) o.disc_set = nullptr;
  m.disc_count = count;
}

// Runs after the offer is sanitised and the discs are counted, since those give the ranges used
// here. The descriptor may be null; it only supplies the default assist bindings.
void sanitise_play_settings(LauncherModel& m, const LauncherDescriptor* d) {
  LauncherSettings& s = m.settings;
  if (s.netplay_view_size < 0 || s.netplay_view_size >= m.offer.netplay_view_size_count)
    s.netplay_view_size = 0;
  // The setting counts discs from 1, the model from 0, with -1 for no disc set. With two discs a
  // saved 3 becomes index 1, and a saved 0 becomes index 0.
  m.selected_disc = m.disc_count <= 0 ? -1 : clamp(s.selected_disc - 1, 0, m.disc_count - 1);
  settings_sanitise_rewind(&s);
  // Patching cannot stay on without a patch file. Where the host does not offer it at all, the
  // saved path is dropped as well.
  if (!m.offer.rom_patch_option) {
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = '\0';
  } else if (!s.rom_patch_path[0]) {
    s.rom_patch_enabled = 0;
  }
  // Results of an earlier patch run are not carried over: the patched path and its digests start
  // empty even if the settings brought some in.
  m.patched_media_path[0] = m.patched_media_sha1[0] = '\0';
  s.patched_rom_sha1[0] = s.patched_rom_crc32[0] = '\0';
  if (s.fast_forward_multiplier <= 0 || s.fast_forward_multiplier < m.offer.fast_forward_min)
    s.fast_forward_multiplier = m.offer.fast_forward_min;
  else if (s.fast_forward_multiplier > m.offer.fast_forward_max)
    s.fast_forward_multiplier = m.offer.fast_forward_max;
  // Both tables are needed. The whole model arrays are copied whatever assist_count says, so the
  // host's tables must be at least that long. A binding of 0 counts as unset and takes the
  // default, while any other value is kept.
  if (d && d->assist_default_keys && d->assist_default_pads) {
    std::memcpy(m.default_assist_keys, d->assist_default_keys, sizeof m.default_assist_keys);
    std::memcpy(m.default_assist_pads, d->assist_default_pads, sizeof m.default_assist_pads);
    for (int32_t i = 0; i < m.offer.assist_count; ++i) {
      if (!s.assist_keys[i]) s.assist_keys[i] = m.default_assist_keys[i];
      if (!s.assist_pads[i]) s.assist_pads[i] = m.default_assist_pads[i];
    }
  } else {
    // With no defaults from the host, the bindings as they came in become the ones to go back to.
    std::memcpy(m.default_assist_keys, s.assist_keys, sizeof m.default_assist_keys);
    std::memcpy(m.default_assist_pads, s.assist_pads, sizeof m.default_assist_pads);
  }
  // The two filters exclude each other and linear wins: with both on, sharp is switched off.
  // Linear is reduced to 0 or 1 first because the next line reads it.
  if (m.offer.scaling_filter_option) {
    s.linear_filter = s.linear_filter != 0;
    s.sharp_filter = s.sharp_filter != 0 && !s.linear_filter;
  }
  if (m.offer.frame_blend_option) s.frame_blend = s.frame_blend != 0;
  if (m.offer.run_ahead_option) s.run_ahead = clamp(s.run_ahead, 0, 4);
}

void online_start_values(LauncherModel& m) {
  LauncherSettings& s = m.settings;
  std::memset(s.netplay_match, 0, sizeof s.netplay_match);
  const NetplayOps* ops = netplay_table(&m);
  // The host's saved name is used only when the settings hold none. The edit copy and the lobby
  // name are made afterwards so that they pick it up; without any name the lobby name stays empty.
  if (ops && !s.player_name[0] && ops->saved_player_name)
    copy_text(s.player_name, sizeof s.player_name, ops->saved_player_name(ops->user_data), 63);
  copy_text(m.player_name_copy, sizeof m.player_name_copy, s.player_name);
  if (ops && ops->lobby_url)
    copy_text(m.lobby_url_edit, sizeof m.lobby_url_edit, ops->lobby_url(ops->user_data), 255);
  if (s.player_name[0])
    std::snprintf(m.lobby_name, sizeof m.lobby_name, "%.63s's Lobby", s.player_name);
  copy_text(m.host_port, sizeof m.host_port, "7777");
  copy_text(m.advertised_ip, sizeof m.advertised_ip, "Detecting...");
  copy_text(m.direct_host, sizeof m.direct_host, "127.0.0.1");
  copy_text(m.direct_port, sizeof m.direct_port, "7777");
  m.lobby_index = -1;
  m.input_delay = 6;
  m.input_prediction = 10;
  m.rollback = 1;
}

// Needs the console profile to be set already. All eight players are treated, not just those in
// player_count, so raising the number of players later finds valid types.
void controller_types(LauncherModel& m) {
  if (!m.offer.player_assignment_option) return;
  LauncherSettings& s = m.settings;
  const ConsoleProfile* p = m.profile;
  const bool listed = p && p->controller_types && p->controller_type_count > 0;
  for (int player = 0; player < 8; ++player) {
    int32_t& type = s.controller_type[player];
    if (!m.offer.controller_type_option) {
      type = m.offer.fixed_controller_type;
    } else if (listed) {
      // A type the profile does not list is replaced by the first one it does.
      bool known = false;
      for (int32_t i = 0; i < p->controller_type_count; ++i)
        known = known || p->controller_types[i].id == type;
      if (!known) type = p->controller_types[0].id;
    } else {
      // The keyboard test comes second and overrides: a player on the keyboard ends with type 2
      // whatever was saved, while an unset type on another source becomes 1.
      if (type == 0) type = 1;
      if (s.input_source[player] == kInputSourceKeyboard) type = 2;
    }
  }
}

// Relies on player_count already being lowered to the profile's limit. A PlayStation game for four
// without multitap gives 2 slots, and a pak_slot_count of 1 then gives 1, unless the profile has
// paks per player, where pak_slot_count is ignored.
void accessory_slots(LauncherModel& m) {
  int32_t n = clamp(m.offer.player_count, 1, 8);
  const bool psx = console_family(m.profile) == ConsoleFamily::kPsx;
  if (psx && n > 2 && !m.settings.multitap) n = 2;
  if (!(m.profile && m.profile->per_player_paks))
    n = n < m.offer.pak_slot_count ? n : m.offer.pak_slot_count;
  for (int32_t slot = 0; slot < n && slot < 4; ++slot) model_refresh_tpak_info(&m, slot);
}

void display_settings(LauncherModel& m) {
  LauncherSettings& s = m.settings;
  if (m.offer.aspect_names && m.offer.aspect_count > 0) {
    s.aspect_index = clamp(s.aspect_index, 0, m.offer.aspect_count - 1);
  } else if (m.offer.aspect_mask != 0) {
    // Bit i of the mask allows aspect i. A choice that is not allowed steps down to the next lower
    // allowed one: index 2 with only bit 0 set passes 1 and ends at 0. The walk stops at 0 without
    // testing its bit.
    s.aspect_index = clamp(s.aspect_index, 0, 2);
    while (s.aspect_index > 0 && !(m.offer.aspect_mask & (1 << s.aspect_index))) --s.aspect_index;
  }
  s.screen_layout =
      m.offer.layout_count > 0 ? clamp(s.screen_layout, 0, m.offer.layout_count - 1) : 0;
  if (m.offer.window_size_option && !one_of(s.window_width, {960, 1280, 1600, 1920}))
    s.window_width = 960;
  if (m.offer.supersampling_option) s.supersampling = clamp(s.supersampling, 1, 4);
  if (m.offer.screen_model_option) {
    // The highest valid model depends on the console's colour modes; without a count from the
    // profile there are four, so 0 to 3.
    const int32_t modes =
        (m.profile && m.profile->colour_mode_count > 0) ? m.profile->colour_mode_count : 4;
    s.screen_model = clamp(s.screen_model, 0, modes - 1);
  }
  if (m.offer.texture_filter_option) s.texture_filter = s.texture_filter != 0;
  if (m.offer.fmv_filter_option && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
  if (m.offer.renderer_option) {
    if (m.offer.renderer_ids && m.offer.renderer_count > 0) {
      // Where the host gives ids, the saved id decides and the index follows from it, so a
      // reordered list still finds the same renderer. An empty or unknown id falls back to entry
      // 0, and the id is then rewritten so that both agree.
      int32_t index = 0;
      for (int32_t i = 0; i < m.offer.renderer_count && s.renderer_id[0]; ++i)
        if (m.offer.renderer_ids[i] && std::strcmp(m.offer.renderer_ids[i], s.renderer_id) == 0) {
          index = i;
          break;
        }
      s.renderer_index = index;
      copy_text(s.renderer_id, sizeof s.renderer_id, m.offer.renderer_ids[index], 63);
    } else if (m.offer.renderer_names && m.offer.renderer_count > 0) {
      // With names only, an index in range is kept. Otherwise the first name containing "OpenGL"
      // is taken, or entry 0 if none does.
      if (s.renderer_index < 0 || s.renderer_index >= m.offer.renderer_count) {
        s.renderer_index = 0;
        for (int32_t i = 0; i < m.offer.renderer_count; ++i)
          if (m.offer.renderer_names[i] && std::strstr(m.offer.renderer_names[i], "OpenGL")) {
            s.renderer_index = i;
            break;
          }
      }
    } else {
      s.renderer_index = clamp(s.renderer_index, 0, 1);
    }
  }
  if (m.offer.frame_interpolation_option && !one_of(s.present_target, {0, 90, 120, 144, 165, 240}))
    s.present_target = 0;
  if (m.offer.vsync_option && (s.vsync < 1 || s.vsync > 3)) s.vsync = 1;
  if (m.offer.language_count > 0)
    s.language_index = clamp(s.language_index, 0, m.offer.language_count - 1);
}

void input_settings(LauncherModel& m) {
  LauncherSettings& s = m.settings;
  if (m.offer.shared_deadzone) {
    // Rounded down to a multiple of 5 and held to 0 to 50, then shared by both entries: 23 gives
    // 20, 57 gives 50, a negative value gives 0. Only the first entry's saved value counts.
    const int32_t zone = s.deadzone[0] < 0 ? 0 : (s.deadzone[0] / 5) * 5;
    s.deadzone[0] = s.deadzone[1] = zone > 50 ? 50 : zone;
  }
  if (m.offer.mouse_option) {
    // Written as a negated test so that NaN is caught along with 0 and below. Such a sensitivity
    // means the mouse was never set up, so the whole group gets start values, including the first
    // player's input source. A positive value out of range is only clamped and leaves the rest
    // alone.
    if (!(s.mouse_sensitivity > 0.0f)) {
      s.input_source[0] = kInputSourceKeyboard;
      s.mouse_enabled = 1;
      s.mouse_sensitivity = 0.06f;
      s.mouse_invert_x = 0;
      s.mouse_invert_y = 1;
      s.mouse_button_row[0] = 0;
      s.mouse_button_row[1] = 2;
      s.mouse_button_row[2] = -1;
    } else if (s.mouse_sensitivity < 0.01f) {
      s.mouse_sensitivity = 0.01f;
    } else if (s.mouse_sensitivity > 0.5f) {
      s.mouse_sensitivity = 0.5f;
    }
  }
  if (m.offer.gyro_sensitivity_option) {
    const float g = s.gyro_sensitivity;
    // Unset, negative or NaN becomes 1.0; a positive value is held to 0.25 to 4, so 0.1 gives 0.25
    // and not 1.0.
    s.gyro_sensitivity = !(g > 0.0f) ? 1.0f : (g < 0.25f ? 0.25f : (g > 4.0f ? 4.0f : g));
  }
  if (m.profile && m.profile->count_setting_option) {
    int32_t& count = s.console_count_setting;
    // 0 stands for unset and becomes 8; other values are clamped, so 40 gives 16 and -3 gives 1.
    count = count == 0 ? 8 : clamp(count, 1, 16);
  }
}

void select_media(LauncherModel& m, const LauncherDescriptor* d, const char* initial) {
  char remembered[1024] = {};
  // A remembered path wins over the one passed in, but only when the load returns exactly 1; any
  // other result uses the initial path.
  const bool found = remembered_paths_load(d, initial, remembered, sizeof remembered) == 1;
  model_set_media_path(&m, found ? remembered : initial);
  model_load_password(&m);
  model_refresh_memcard_info(&m, 0);
  model_refresh_memcard_info(&m, 1);
}

// Must run after the dashboard view and the online start values are set, because it replaces them:
// the lobby browser opens, and inside a lobby the host's current rollback and delay take over.
void online_autostart(LauncherModel& m, const LauncherDescriptor* d) {
  const NetplayOps* ops = netplay_table(&m);
  if (!d || !d->netplay_autostart || !ops) return;
  m.view = kViewLobbyBrowser;
  m.lobby_server_contacted = 1;
  if (ops->in_lobby && ops->in_lobby(ops->user_data)) {
    const char* address = d->netplay_direct_address;
    // A direct address from the host marks the room as LAN; without one the address text is left
    // empty.
    m.room_is_lan = address && *address;
    copy_text(m.direct_address, sizeof m.direct_address, m.room_is_lan ? address : "", 95);
    if (ops->rollback_enabled) m.rollback = ops->rollback_enabled(ops->user_data) != 0;
    if (ops->input_delay) {
      const int32_t delay = ops->input_delay(ops->user_data);
      // Delays below 2 are not taken over but replaced by the usual 6, so 1 gives 6 while 2 and 3
      // stay.
      m.input_delay = delay < 2 ? 6 : delay;
    }
  } else {
    m.room_is_lan = 0;
    m.direct_address[0] = '\0';
  }
}

// Must run after the media selection and the BIOS check, whose results it reads. Without a build
// block first_run_setup keeps its 0.
void build_setup(LauncherModel& m, const LauncherDescriptor* d) {
  if (!m.offer.build_block) return;
  // A media path of "--" counts as no media.
  const bool no_media = !m.has_media || std::strcmp(m.media_path, "--") == 0;
  // A required BIOS that failed its check opens the setup, except when it only needs a rebuild.
  if ((d && d->force_first_run_setup) || no_media ||
      (m.offer.bios_required && !m.bios_ok && !m.bios_needs_rebuild))
    m.first_run_setup = 1;
  if (!m.offer.toolchain_required) return;
  // Replaces the 1 set in model_init, which stands when no toolchain is required. A missing
  // callback counts as not ready.
  m.toolchain_ready = m.offer.toolchain_present && m.offer.toolchain_present();
  if (m.toolchain_ready) {
    if (m.offer.toolchain_locate) {
      // The callback is told no size, so it must keep each text within 64 bytes. The last byte of
      // both is then set to zero, which ends a text that fills its buffer.
      char first[64] = {}, second[64] = {};
      m.offer.toolchain_locate(first, second);
      first[63] = second[63] = '\0';
      copy_text(m.toolchain_installed_version, sizeof m.toolchain_installed_version, first);
      copy_text(m.toolchain_available_version, sizeof m.toolchain_available_version, second);
      // Compared as plain text, with no ordering: an update is reported when both versions are
      // known and differ in any way.
      m.toolchain_update_available = first[0] && second[0] && std::strcmp(first, second) != 0;
    }
  } else if (m.offer.toolchain_status) {
    copy_text(m.toolchain_status_text, sizeof m.toolchain_status_text, m.offer.toolchain_status(),
              255);
  }
}

void copy_host_notes(LauncherModel& m) {
  const LauncherHostNotes notes = launcher_host_notes();
  copy_text(m.host_start_note, sizeof m.host_start_note, notes.start ? notes.start : "");
  copy_text(m.host_media_note, sizeof m.host_media_note, notes.media ? notes.media : "");
  copy_text(m.host_bios_note, sizeof m.host_bios_note, notes.bios ? notes.bios : "");
}

void label_caches(LauncherModel& m) {
  static constexpr const char* kDefaultKeys[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                                   "S",  "A",    "D",    "C",     "Enter", "RShift"};
  // Without a profile the 12 default rows are used; with one, its button count, capped at
  // kBindingRows. A profile with 14 buttons gets default keys for rows 0 to 11 and "(unbound)" for
  // 12 and 13. The bindings in the settings are not consulted.
  int32_t rows = 12;
  if (m.profile) rows = m.profile->button_count < kBindingRows ? m.profile->button_count : kBindingRows;
  for (int32_t row = 0; row < rows; ++row) {
    copy_text(m.key_labels[0][row], kLabelCapacity, row < 12 ? kDefaultKeys[row] : "(unbound)");
    copy_text(m.key_labels[1][row], kLabelCapacity, "(unbound)");
    copy_text(m.pad_labels[0][row], kLabelCapacity, "(unbound)");
    copy_text(m.pad_labels[1][row], kLabelCapacity, "(unbound)");
  }
}

}  // namespace

// Settings and descriptor may each be null; their parts then start from zero and the fallbacks.
// The steps build on each other, so a moved call may read a range, profile or check result that is
// not there yet.
void model_init(LauncherModel* model, const LauncherSettings* settings,
                const LauncherDescriptor* descriptor, const char* initial_media_path) {
  if (!model) return;
  LauncherModel& m = *model;
  // Wipes whatever the model held, so a field that no later step sets is 0 or empty.
  std::memset(&m, 0, sizeof m);
  m.run_id = ++g_model_runs;
  const LauncherDescriptor* d = descriptor;
  // Copies the record but not what its pointers lead to: the host's texts, lists and tables must
  // stay valid as long as the model uses them.
  if (d) m.offer = *d;
  sanitise_offer(m.offer);
  count_disc_set(m);
  if (settings) m.settings = *settings;
  sanitise_play_settings(m, d);
  online_start_values(m);
  m.mod_ops = launcher_mod_ops();  // a host's mod table, handed in through the host entry
  if (d && d->defaults) {
    m.defaults = *d->defaults;
    m.has_defaults = 1;
  }
  if (!m.offer.adaptive_view_option) m.settings.adaptive_view = 0;
  // On the way in a negative value means off and 0, as unset, means on; from here on 0 means off
  // and 1 means on.
  for (int32_t& enabled : m.settings.memcard_enabled) enabled = enabled < 0 ? 0 : 1;
  m.profile = console_profile_lookup(d);
  // The profile can only lower the host's count, and 0 sets no limit. This comes before the lobby
  // size and the accessory slots, which use the result.
  if (m.profile->max_players > 0 && m.profile->max_players < m.offer.player_count)
    m.offer.player_count = m.profile->max_players;
  // A lobby holds at least two, even for a game with one player.
  m.lobby_max_players = clamp(m.offer.player_count, 2, 8);
  controller_types(m);
  accessory_slots(m);
  display_settings(m);
  input_settings(m);
  select_media(m, d, initial_media_path);
  m.view = kViewDashboard;
  m.exit_request = kExitNone;
  m.toolchain_ready = 1;
  m.job_progress = -1.0f;
  // Comes before build_setup, which decides from the BIOS result whether the first-run setup
  // opens.
  model_check_bios(&m);
  online_autostart(m, d);
  build_setup(m, d);
  label_caches(m);
  copy_host_notes(m);
}
