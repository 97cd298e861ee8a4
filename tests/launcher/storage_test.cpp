// Memory cards, transfer paks, password assist and the battery save.
#include "launcher/launcher_storage.h"

#include "launcher/memcard_image.h"
#include "launcher_fixture.h"

namespace {

using launcher_test::LauncherFixture;
using launcher_test::read_text;
using launcher_test::write_text;
namespace fs = std::filesystem;

// Checks what the launcher writes to disk for passwords, memory cards and the battery save, and
// how it tracks card and pak slots. The tests call the model, then read the files back as raw
// bytes, since the exact layout and the survival of old data are what matter. Descriptor paths and
// callbacks are set before the model that uses them is built. Failures are provoked with damaged
// records, missing files or a folder standing where a file should go.
class LauncherStorage : public LauncherFixture {};

TEST_F(LauncherStorage, PasswordRecordRoundTrips) {
  const std::string save = path_in_work("password.sav");
  // Entry 1 receives the binary record, entry 0 (tested below) a text line. Only the pointer is
  // kept, so the string must stay alive while the model is used.
  descriptor.password_assist_paths[1] = save.c_str();
  launcher_test::write_bytes(save, std::vector<uint8_t>(100, 0x77));
  auto model = make_model();
  model_save_password(model.get(), "1234-5678-1234");
  EXPECT_STREQ(model->password_text, "1234-5678-1234");
  const std::vector<uint8_t> bytes = test_support::read_binary(save);
  ASSERT_EQ(bytes.size(), 2048u);  // grown to the minimum size
  EXPECT_EQ(std::memcmp(bytes.data(), "KRVPASS\0", 8), 0);
  EXPECT_EQ(bytes[8], 1);
  const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
  // The digits are stored as numbers, not characters, and the dashes are dropped.
  EXPECT_EQ(std::memcmp(bytes.data() + 9, digits, 12), 0);
  EXPECT_EQ(bytes[21], password_check_byte(digits));
  // The record takes 8 + 1 + 12 + 1 = 22 bytes, offsets 0 to 21, so this is the first byte it must
  // not touch.
  EXPECT_EQ(bytes[22], 0x77);  // the rest of the save is kept
  EXPECT_EQ(bytes[100], 0);    // zero-filled growth

  // Texts that are not a password write nothing.
  for (const char* bad : {"1234-5678-1239", "1234-5678-1230", "1234-5678-123", "1234-5678-12345",
                          "1234-5678-123x", ""}) {
    SCOPED_TRACE(bad);
    model_save_password(model.get(), bad);
    // The refused texts hold a 9, a 0, a letter, 11 or 13 digits, or nothing. The digits 9 and 0
    // fail because a password uses only 1 to 8.
    EXPECT_EQ(test_support::read_binary(save), bytes);
  }

  // A damaged record loads as no password.
  std::vector<uint8_t> damaged = bytes;
  // The check byte still fits the digits, so this byte alone must be enough to reject the record.
  damaged[8] = 2;
  launcher_test::write_bytes(save, damaged);
  model_load_password(model.get());
  EXPECT_STREQ(model->password_text, "");
  // Starts again from the good record, so that the check byte is the only damage.
  damaged = bytes;
  damaged[21] ^= 0xFF;
  launcher_test::write_bytes(save, damaged);
  model_load_password(model.get());
  EXPECT_STREQ(model->password_text, "");
}

TEST_F(LauncherStorage, PasswordTextFile) {
  const std::string text_file = path_in_work("password.txt");
  descriptor.password_assist_paths[0] = text_file.c_str();
  auto model = make_model();
  model_save_password(model.get(), "8888-1111-2222");
  EXPECT_EQ(read_text(text_file), "8888-1111-2222\n");
  EXPECT_STREQ(model->password_text, "8888-1111-2222");
}

TEST_F(LauncherStorage, BlankMemoryCard) {
  const std::string card = path_in_work("card.mcd");
  ASSERT_EQ(memcard_write_blank(card.c_str()), 0);
  const std::vector<uint8_t> image = test_support::read_binary(card);
  // 16 blocks of 8192 bytes, each made of 64 frames of 128 bytes.
  ASSERT_EQ(image.size(), 131072u);
  EXPECT_EQ(image[0], 'M');
  EXPECT_EQ(image[1], 'C');
  // The last byte of a frame is the XOR of the 127 before it. Here only 'M' and 'C' count: 0x4D ^
  // 0x43 = 0x0E.
  EXPECT_EQ(image[127], 0x0E);
  // Byte 8191 ends frame 63 (63 * 128 = 8064), which closes the first block with the same check
  // value as frame 0.
  EXPECT_EQ(image[8191], 0x0E);
  EXPECT_EQ(image[8192], 0xFF);
  EXPECT_EQ(image.back(), 0xFF);
  auto frame_xor = [&](int frame) {
    uint8_t x = 0;
    // The check byte is included, so an intact frame gives 0.
    for (int i = 0; i < 128; ++i) x ^= image[size_t(frame) * 128 + size_t(i)];
    return x;
  };
  for (int frame = 0; frame <= 35; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(frame_xor(frame), 0);
    if (frame >= 1 && frame <= 15) {
      // Frames 1 to 15 are the directory, one for each data block; 0xA0 marks the block as free.
      EXPECT_EQ(image[size_t(frame) * 128], 0xA0);
    }
  }
  EXPECT_EQ(frame_xor(63), 0);
  EXPECT_EQ(memcard_write_blank(""), -1);
  EXPECT_EQ(memcard_write_blank(nullptr), -1);
}

TEST_F(LauncherStorage, MemoryCardBlocksAreNeverInvented) {
  auto model = make_model();
  // Without information the blocks are unknown: no placeholder mask.
  EXPECT_FALSE(model_memcard_blocks_known(model.get(), 1));
  // A mask of 0 also stands for an empty card, so callers must ask model_memcard_blocks_known
  // before trusting it.
  EXPECT_EQ(model_memcard_block_mask(model.get(), 1), 0);
  EXPECT_EQ(model_memcard_block_mask(model.get(), 0), 0);
  EXPECT_EQ(model_memcard_block_mask(model.get(), 2), 0);
  // A card created in this run is known to be empty.
  const std::string card = path_in_work("new.mcd");
  model_create_memcard(model.get(), 0, card.c_str());
  EXPECT_TRUE(fs::exists(card));
  EXPECT_EQ(std::string(model->settings.memcard_path[0]), card);
  EXPECT_TRUE(model_memcard_blocks_known(model.get(), 0));
  EXPECT_EQ(model_memcard_block_mask(model.get(), 0), 0);
  // The host's answer gives the mask.
  descriptor.memcard_info = [](const char*, MemcardInfo* info) -> int32_t {
    info->formatted = 1;
    // Block n sets bit n of the mask, so blocks 0 and 3 give 1 + 8 = 9.
    info->block_used[0] = info->block_used[3] = 1;
    return 1;
  };
  // The model is built anew so that it starts with the callback in the descriptor.
  model = make_model();
  model_set_memcard_path(model.get(), 1, card.c_str());
  EXPECT_TRUE(model_memcard_blocks_known(model.get(), 1));
  EXPECT_EQ(model_memcard_block_mask(model.get(), 1), 9);
  EXPECT_EQ(model->memcard_formatted[1], 1);
  model_toggle_memcard_slot(model.get(), 1);
  EXPECT_EQ(model->settings.memcard_enabled[1], 0);
}

TEST_F(LauncherStorage, TransferPaks) {
  LauncherDescriptor n64{};
  launcher_fill_system_defaults("n64", &n64);
  n64.player_count = 4;
  // Built without make_model, because the fixture's descriptor is for another console.
  auto model = std::make_unique<LauncherModel>();
  model_init(model.get(), nullptr, &n64, nullptr);
  EXPECT_EQ(model_pak_slot_count(model.get()), 4);  // every N64 player has a pak
  EXPECT_FALSE(model_tpak_active(model.get(), 0));
  model_toggle_tpak(model.get(), 0);
  EXPECT_EQ(model->settings.tpak_inserted[0], 1);
  model_set_tpak_cartridge(model.get(), 1, "/carts/red.gb");
  // Choosing a cartridge is enough to make the pak active; no toggle is needed.
  EXPECT_TRUE(model_tpak_active(model.get(), 1));
  model_toggle_tpak(model.get(), 1);
  // Toggling an active pak off stores -1, which differs from 0, the state of a slot nobody has
  // touched.
  EXPECT_EQ(model->settings.tpak_inserted[1], -1);
  model_remove_tpak_cartridge(model.get(), 1);
  // Removing the cartridge also drops the -1, so the slot is back at its starting value.
  EXPECT_EQ(model->settings.tpak_inserted[1], 0);
  EXPECT_FALSE(model_tpak_active(model.get(), 1));
  // This product's GBA profile has no pak slots.
  auto gba = make_model();
  EXPECT_EQ(model_pak_slot_count(gba.get()), 0);
  // Without pak slots the toggle must leave the setting alone.
  model_toggle_tpak(gba.get(), 0);
  EXPECT_EQ(gba->settings.tpak_inserted[0], 0);
}

TEST_F(LauncherStorage, ImportBacksUpFirstAndNeverLosesTheSave) {
  const std::vector<uint8_t> original(32768, 0x42);
  launcher_test::write_bytes(save_path, original);
  const std::string picked = path_in_work("other.sav");
  launcher_test::write_bytes(picked, std::vector<uint8_t>(32768, 0x99));
  auto model = make_model();

  // The backup cannot be written (a folder stands at "<save>.bak"): nothing changes.
  fs::create_directories(save_path + ".bak");
  model_import_battery_save(model.get(), picked.c_str());
  // The backup comes before the import, so a failed backup stops everything while the save is
  // still whole.
  EXPECT_EQ(test_support::read_binary(save_path), original);
  EXPECT_STREQ(model->status_text,
               "The battery save could not be backed up; nothing was imported.");
  fs::remove_all(save_path + ".bak");

  // Emptied so that the check below shows that a successful import reports nothing.
  model->status_text[0] = '\0';
  model_import_battery_save(model.get(), picked.c_str());
  EXPECT_EQ(test_support::read_binary(save_path + ".bak"), original);
  EXPECT_EQ(test_support::read_binary(save_path), std::vector<uint8_t>(32768, 0x99));
  EXPECT_STREQ(model->status_text, "");

  // A picked file that cannot be read leaves the save as it was.
  model_import_battery_save(model.get(), path_in_work("missing.sav").c_str());
  // 0x99 is what the import before this one wrote; the failed import must not truncate or replace
  // it.
  EXPECT_EQ(test_support::read_binary(save_path), std::vector<uint8_t>(32768, 0x99));
  EXPECT_STREQ(model->status_text, "The battery save could not be imported.");
}

TEST_F(LauncherStorage, ClearMovesTheSaveAside) {
  auto model = make_model();
  model_clear_save_file(model.get());  // no save: nothing happens
  EXPECT_FALSE(fs::exists(save_path + ".bak"));
  const std::vector<uint8_t> original(8192, 0x13);
  launcher_test::write_bytes(save_path, original);
  // An older backup is in the way: clearing must replace it, so that the .bak file holds the save
  // just removed.
  launcher_test::write_bytes(save_path + ".bak", {1, 2, 3});
  model_clear_save_file(model.get());
  EXPECT_FALSE(fs::exists(save_path));
  EXPECT_EQ(test_support::read_binary(save_path + ".bak"), original);
}

}  // namespace
