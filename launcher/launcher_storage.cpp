// Memory cards, transfer paks, password assist and battery saves.
#include "launcher/launcher_storage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/text.h"
#include "launcher/file_helpers.h"
#include "launcher/launcher_model.h"
#include "launcher/memcard_image.h"

namespace {

// Keeps the storage choices of a game in the model and works on the files behind them. The path
// setters check the slot, copy the path into the settings and end in a refresh, which asks the
// host's callback and stores its answer beside a valid flag; later queries read the stored state.
// The password lives in a binary record inside a save file or in a plain text file, the record
// winning when both paths are offered, and saving ends by loading it back. Battery save operations
// write to status_text only when they fail.
constexpr char kPasswordMagic[8] = {'K', 'R', 'V', 'P', 'A', 'S', 'S', '\0'};

bool card_slot(const LauncherModel* m, int32_t slot) { return m && (slot == 0 || slot == 1); }

// The bound is the slot count in force now, so a slot that a changed setting such as multitap has
// removed is refused.
bool pak_slot(const LauncherModel* m, int32_t slot) {
  return m && slot >= 0 && slot < model_pak_slot_count(m);
}

int32_t password_min_size(const LauncherModel* m) {
  return m->offer.password_assist_save_min_size > 0 ? m->offer.password_assist_save_min_size : 2048;
}

int32_t password_offset(const LauncherModel* m) {
  return m->offer.password_assist_record_offset > 0 ? m->offer.password_assist_record_offset : 0;
}

// The twelve digit values of a password text, or false when it is not one.
bool parse_password(const char* text, uint8_t digits[12]) {
  // Blanks, line ends and dashes are skipped, so "1234-5678-1234" and "123456781234" give the same
  // digits. A 0, a 9, a letter or a thirteenth digit fails the whole text; the array may then be
  // partly filled and must not be used.
  int count = 0;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-') continue;
    if (c < '1' || c > '8' || count == 12) return false;
    digits[count++] = uint8_t(c - '0');
  }
  return count == 12;
}

void set_status(LauncherModel* m, const char* text) {
  common::copy_text(m->status_text, sizeof m->status_text, text);
}

}  // namespace

// ---- Memory cards ----------------------------------------------------------------------

void model_set_memcard_path(LauncherModel* model, int32_t slot, const char* path) {
  if (!card_slot(model, slot)) return;
  common::copy_text(model->settings.memcard_path[slot], sizeof model->settings.memcard_path[slot],
                    path);
  // A newly picked card does not count as created in this run; model_create_memcard sets the mark
  // again after this call.
  model->memcard_created[slot] = 0;
  model_refresh_memcard_info(model, slot);
}

void model_create_memcard(LauncherModel* model, int32_t slot, const char* path) {
  if (!card_slot(model, slot) || !path || !*path) return;
  // The slot changes only once the blank image is written, so a failed write keeps the previous
  // card selected.
  if (memcard_write_blank(path) != 0) return;
  model_set_memcard_path(model, slot, path);
  // Set last, because model_set_memcard_path clears it. The mark makes the blocks count as known
  // and empty even when the host offers no check.
  model->memcard_created[slot] = 1;
}

void model_toggle_memcard_slot(LauncherModel* model, int32_t slot) {
  if (!card_slot(model, slot)) return;
  model->settings.memcard_enabled[slot] = model->settings.memcard_enabled[slot] ? 0 : 1;
}

void model_refresh_memcard_info(LauncherModel* model, int32_t slot) {
  if (!card_slot(model, slot)) return;
  // Both flags drop first, so a missing callback, an empty path or a refused card leaves no older
  // answer marked valid.
  model->memcard_info_valid[slot] = 0;
  model->memcard_formatted[slot] = 0;
  if (!model->offer.memcard_info || !model->settings.memcard_path[slot][0]) return;
  MemcardInfo info{};
  if (!model->offer.memcard_info(model->settings.memcard_path[slot], &info)) return;
  // Block b becomes bit b: used blocks 0 and 3 give 0x0009. Bit 15 stays clear.
  uint16_t mask = 0;
  for (int b = 0; b < 15; ++b)
    if (info.block_used[b]) mask = uint16_t(mask | (1u << b));
  model->memcard_block_mask[slot] = mask;
  model->memcard_info_valid[slot] = 1;
  model->memcard_formatted[slot] = info.formatted != 0;
}

bool model_memcard_blocks_known(const LauncherModel* model, int32_t slot) {
  if (!card_slot(model, slot)) return false;
  if (model->memcard_info_valid[slot] || model->memcard_created[slot]) return true;
  // When the host has a check, its refusal is final and the profile hook is not asked.
  if (model->offer.memcard_info) return false;
  return model->profile && model->profile->memcard_block_mask &&
         model->profile->memcard_block_mask(model, slot);
}

uint16_t model_memcard_block_mask(const LauncherModel* model, int32_t slot) {
  if (!card_slot(model, slot)) return 0;
  if (model->memcard_info_valid[slot]) return model->memcard_block_mask[slot];
  // Zero has two meanings here: a created card is blank, while a host check without a valid answer
  // leaves the blocks unknown. model_memcard_blocks_known tells them apart.
  if (model->memcard_created[slot] || model->offer.memcard_info) return 0;
  // A profile hook may have filled the stored mask; without one the blocks are unknown.
  return model_memcard_blocks_known(model, slot) ? model->memcard_block_mask[slot] : 0;
}

// ---- Transfer paks ---------------------------------------------------------------------

int32_t model_pak_slot_count(const LauncherModel* model) {
  if (!model) return 0;
  // Players are held to 1..8 before the console's limits apply. Eight players with per-player paks
  // give 4 slots; four players with pak_slot_count 2 give 2.
  int32_t n = model->offer.player_count < 1
                  ? 1
                  : (model->offer.player_count > 8 ? 8 : model->offer.player_count);
  const bool psx = console_family(model->profile) == ConsoleFamily::kPsx;
  // Turning multitap off hides the higher slots but leaves their stored paths and states alone.
  if (psx && n > 2 && !model->settings.multitap) n = 2;
  if (model->profile && model->profile->per_player_paks) return n > 4 ? 4 : n;
  int32_t limit = model->offer.pak_slot_count < 0 ? 0 : model->offer.pak_slot_count;
  if (limit > 4) limit = 4;
  return n < limit ? n : limit;
}

void model_set_tpak_cartridge(LauncherModel* model, int32_t slot, const char* path) {
  if (!pak_slot(model, slot)) return;
  LauncherSettings& s = model->settings;
  common::copy_text(s.tpak_rom_path[slot], sizeof s.tpak_rom_path[slot], path);
  // Picking a cartridge also inserts the pak, even one the player had switched off. An empty path
  // leaves the state as it was.
  if (s.tpak_rom_path[slot][0]) s.tpak_inserted[slot] = 1;
  model_refresh_tpak_info(model, slot);
}

void model_set_tpak_save(LauncherModel* model, int32_t slot, const char* path) {
  if (!pak_slot(model, slot)) return;
  LauncherSettings& s = model->settings;
  common::copy_text(s.tpak_save_path[slot], sizeof s.tpak_save_path[slot], path);
  model_refresh_tpak_info(model, slot);
}

void model_remove_tpak_cartridge(LauncherModel* model, int32_t slot) {
  if (!pak_slot(model, slot)) return;
  LauncherSettings& s = model->settings;
  s.tpak_rom_path[slot][0] = '\0';
  s.tpak_save_path[slot][0] = '\0';
  s.tpak_inserted[slot] = 0;
  model_refresh_tpak_info(model, slot);
}

void model_toggle_tpak(LauncherModel* model, int32_t slot) {
  if (!pak_slot(model, slot)) return;
  // The state has three values: 1 is on, -1 is off by choice, and 0 lets the ROM path decide.
  // Switching off must store -1, since 0 with a ROM path set would read as active again.
  model->settings.tpak_inserted[slot] = model_tpak_active(model, slot) ? -1 : 1;
}

bool model_tpak_active(const LauncherModel* model, int32_t slot) {
  if (!pak_slot(model, slot)) return false;
  const int32_t state = model->settings.tpak_inserted[slot];
  return state == 1 || (state == 0 && model->settings.tpak_rom_path[slot][0]);
}

void model_refresh_tpak_info(LauncherModel* model, int32_t slot) {
  // Checks the array range 0..3 rather than the current slot count, so a slot hidden by the
  // settings can still be refreshed.
  if (!model || slot < 0 || slot > 3) return;
  std::memset(&model->tpak_info[slot], 0, sizeof model->tpak_info[slot]);
  model->tpak_info_valid[slot] = 0;
  const LauncherSettings& s = model->settings;
  if (!model->offer.pak_info || !s.tpak_rom_path[slot][0]) return;
  // The host fills a local record, so a refused cartridge leaves the zeroed one in the model.
  LauncherPakInfo info{};
  const char* save = s.tpak_save_path[slot][0] ? s.tpak_save_path[slot] : nullptr;
  if (!model->offer.pak_info(s.tpak_rom_path[slot], save, &info)) return;
  model->tpak_info[slot] = info;
  model->tpak_info_valid[slot] = 1;
}

// ---- Password assist -------------------------------------------------------------------

uint8_t password_check_byte(const uint8_t digits[12]) {
  // The multiplication makes the byte depend on digit order as well as values. With a first digit
  // of 1, 0x9A becomes 0x9B, and 155 * 33 modulo 256 gives 0xFB. Changing the start value or
  // factor would make existing records fail to load.
  uint8_t value = 0x9A;
  for (int i = 0; i < 12; ++i) {
    value = uint8_t(value ^ digits[i]);
    if (i < 11) value = uint8_t(value * 33);
  }
  return value;
}

void model_save_password(LauncherModel* model, const char* text_in) {
  if (!model) return;
  const char* text = text_in ? text_in : "";
  if (model->offer.password_assist_paths[1] && *model->offer.password_assist_paths[1]) {
    uint8_t digits[12];
    // Text that is not a full password leaves the record untouched, so an empty entry cannot erase
    // it. The text-file branch does accept an empty text and writes a bare line end.
    if (!*text || !parse_password(text, digits)) return;
    const uint64_t offset = uint64_t(password_offset(model));
    // The file must reach the end of the record as well as the minimum size: offset 4000 needs
    // 4022 bytes, offset 0 with the default minimum needs 2048.
    const uint64_t needed = std::max<uint64_t>(uint64_t(password_min_size(model)),
                                               offset + kPasswordRecordSize);
    if (needed > kLauncherReadLimit) return;
    // The save is rewritten whole through a temporary file; one that exists but cannot be
    // read is left alone rather than replaced by zeros.
    std::vector<uint8_t> save;
    const std::string path = model->offer.password_assist_paths[1];
    if (common::is_regular_file(path) && !file_read_all(path.c_str(), save)) return;
    // The save only ever grows; a longer one keeps its length and the bytes outside the record.
    if (save.size() < needed) save.resize(size_t(needed), 0);
    uint8_t* record = save.data() + offset;
    std::memcpy(record, kPasswordMagic, 8);
    record[8] = 1;
    // Digits are stored as values 1..8, not as characters, which is what the check byte and the
    // loader work on.
    std::memcpy(record + 9, digits, 12);
    record[21] = password_check_byte(digits);
    if (!common::safe_write_file(path, save, nullptr)) return;
  } else if (model->offer.password_assist_paths[0] && *model->offer.password_assist_paths[0]) {
    if (!common::safe_write_file(model->offer.password_assist_paths[0], std::string(text) + "\n",
                                 nullptr))
      return;
  } else {
    return;
  }
  // Reading back shows what was stored: "123456781234" returns from a record as "1234-5678-1234".
  // A failed write returns earlier and keeps the shown text.
  model_load_password(model);
}

void model_load_password(LauncherModel* model) {
  if (!model) return;
  // Cleared first, so a missing file or a refused record shows no password.
  model->password_text[0] = '\0';
  if (model->offer.password_assist_paths[1] && *model->offer.password_assist_paths[1]) {
    std::FILE* f = std::fopen(model->offer.password_assist_paths[1], "rb");
    if (!f) return;
    uint8_t record[kPasswordRecordSize];
    const bool got = std::fseek(f, long(password_offset(model)), SEEK_SET) == 0 &&
                     std::fread(record, 1, sizeof record, f) == sizeof record;
    std::fclose(f);
    if (!got || std::memcmp(record, kPasswordMagic, 8) != 0 || record[8] != 1) return;
    const uint8_t* digits = record + 9;
    // The range check also keeps the text below at fourteen characters, as each value then prints
    // as one digit.
    for (int i = 0; i < 12; ++i)
      if (digits[i] < 1 || digits[i] > 8) return;
    if (record[21] != password_check_byte(digits)) return;
    std::snprintf(model->password_text, sizeof model->password_text,
                  "%u%u%u%u-%u%u%u%u-%u%u%u%u", digits[0], digits[1], digits[2], digits[3],
                  digits[4], digits[5], digits[6], digits[7], digits[8], digits[9], digits[10],
                  digits[11]);
    return;
  }
  if (model->offer.password_assist_paths[0] && *model->offer.password_assist_paths[0]) {
    std::string line;
    if (!file_read_first_line(model->offer.password_assist_paths[0], line)) return;
    common::copy_text(model->password_text, sizeof model->password_text, line.c_str(), 127);
  }
}

// ---- Battery save ----------------------------------------------------------------------

void model_import_battery_save(LauncherModel* model, const char* path) {
  if (!model || !model->offer.save_path || !*model->offer.save_path || !path || !*path) return;
  const std::string save = model->offer.save_path;
  // Without a current save there is nothing to back up and the import goes on.
  if (common::is_regular_file(save) && !file_copy(save.c_str(), (save + ".bak").c_str())) {
    set_status(model, "The battery save could not be backed up; nothing was imported.");
    return;
  }
  if (!file_copy(path, save.c_str()))
    set_status(model, "The battery save could not be imported.");
}

void model_clear_save_file(LauncherModel* model) {
  if (!model || !model->offer.save_path || !*model->offer.save_path) return;
  const std::string save = model->offer.save_path;
  if (!common::is_regular_file(save)) return;
  if (std::rename(save.c_str(), (save + ".bak").c_str()) != 0)
    set_status(model, "The battery save could not be cleared.");
}
