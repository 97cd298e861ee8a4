/*
 * Checks how a cartridge's save chip and save size are settled before a game runs. Text is first
 * parsed to a chip code; resolution then picks one kind from the environment, the game's
 * configuration or the ROM's signature, in that order, and tests the configured size against the
 * winner. Failed calls must leave the caller's output alone, so the tests fill it with marker
 * values beforehand.
 */
#include "session/config/save_type.h"

#include <gtest/gtest.h>

#include "gba/rom_header.h"

namespace velmora {
namespace {

TEST(SaveType, NamesParseInAnyCaseWithoutBlanks) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t code;
  };
  // The flash names count bits while the constants count bytes: 512 Kbit is 64 KB and 1 Mbit is
  // 128 KB. Plain "flash" is refused because it does not say which of the two is meant.
  const Case cases[] = {
      {"sram", true, gba::kSaveTypeSram},         {"EEPROM", true, gba::kSaveTypeEeprom},
      {"Flash512", true, gba::kSaveTypeFlash64},  {"FLASH1M", true, gba::kSaveTypeFlash128},
      {" sram", false, 0},                        {"sram2", false, 0},
      {"", false, 0},                             {"flash", false, 0},
  };
  for (const Case& c : cases) {
    // 99 stands for "not written": a refused name must leave it in place.
    uint32_t out = 99;
    EXPECT_EQ(parse_save_type(std::string(c.text), &out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.code : 99u) << c.text;
  }
  EXPECT_FALSE(parse_save_type(std::string("sram"), nullptr));
}

TEST(SaveType, ResolutionPrecedenceAndSizes) {
  using Env = std::optional<std::string>;
  // An absent variable falls through to the configuration or the ROM, whereas a present but empty
  // one is parsed and refused.
  const Env unset;
  struct Case {
    const char* what;
    uint32_t detected;
    std::optional<uint32_t> type;
    uint64_t size;
    Env env;
    std::string error;  // empty: success with the three values below
    uint32_t want_type;
    uint64_t want_size;
    uint32_t want_source;
  };
  // Size 0 asks for the default of the chosen kind, such as 8192 for EEPROM. Any other size must
  // fit the kind that won, not the source it came from: 65536 with "flash1m" fails because that
  // chip needs 131072.
  const Case cases[] = {
      {"environment beats file and ROM", gba::kSaveTypeSram, gba::kSaveTypeEeprom, 0,
       Env("FlAsH1m"), "", gba::kSaveTypeFlash128, 131072, kSaveSourceEnvironment},
      {"file beats ROM", gba::kSaveTypeSram, gba::kSaveTypeEeprom, 512, unset, "",
       gba::kSaveTypeEeprom, 512, kSaveSourceGameConfig},
      {"file type, default size", gba::kSaveTypeSram, gba::kSaveTypeEeprom, 0, unset, "",
       gba::kSaveTypeEeprom, 8192, kSaveSourceGameConfig},
      {"ROM signature alone", gba::kSaveTypeFlash64, std::nullopt, 0, unset, "",
       gba::kSaveTypeFlash64, 65536, kSaveSourceRomSignature},
      {"nothing names a kind", gba::kSaveTypeUnknown, std::nullopt, 0, unset, "",
       gba::kSaveTypeUnknown, 0, kSaveSourceRomSignature},
      {"empty environment value is present and wrong", gba::kSaveTypeSram, std::nullopt, 0,
       Env(""), "unknown VELMORA_SAVE_TYPE=\"\" (expected sram|eeprom|flash512|flash1m)", 0, 0, 0},
      {"configured size applies to the environment's kind", gba::kSaveTypeSram, std::nullopt,
       65536, Env("flash1m"),
       "save size 65536 is incompatible with Flash 128KB (1 Mbit) (expected 131072)", 0, 0, 0},
      {"configured size against the ROM's kind", gba::kSaveTypeSram, std::nullopt, 65536, unset,
       "save size 65536 is incompatible with SRAM (expected 32768)", 0, 0, 0},
      {"a size without any kind", gba::kSaveTypeUnknown, std::nullopt, 8192, unset,
       "save size 8192 is incompatible with unknown (expected 0)", 0, 0, 0},
      {"EEPROM accepts only its two sizes", gba::kSaveTypeEeprom, std::nullopt, 1024, unset,
       "save size 1024 is incompatible with EEPROM (expected 512 or 8192)", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveConfig out;
    out.type = 77;
    std::string error;
    const bool ok = resolve_save_config(c.detected, c.type, c.size, c.env, &out, &error);
    if (c.error.empty()) {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(out.type, c.want_type);
      EXPECT_EQ(out.size, c.want_size);
      EXPECT_EQ(out.source, c.want_source);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(out.type, 77u);  // untouched on failure
    }
  }
  std::string error;
  EXPECT_FALSE(resolve_save_config(0, std::nullopt, 0, std::nullopt, nullptr, &error));
  EXPECT_EQ(error, "save configuration output is null");
}

// Raw numbers are used on purpose of the lookup's contract: 0, 1 and 2 have names, and a code
// outside them, here 7, reads "unknown".
TEST(SaveType, SourceNames) {
  EXPECT_STREQ(save_config_source_name(0), "rom-signature");
  EXPECT_STREQ(save_config_source_name(1), "game-config");
  EXPECT_STREQ(save_config_source_name(2), "environment");
  EXPECT_STREQ(save_config_source_name(7), "unknown");
}

}  // namespace
}  // namespace velmora
