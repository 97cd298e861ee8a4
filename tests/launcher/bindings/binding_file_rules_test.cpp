// Each binding file's own reading rules, which the game runtime reading the same file shares:
// one row per file and rule, the file's text, and what the store reads from it. The same
// probe entry stands in every file of a store (player 1's cross, A or a button); a row
// expects the probe's value when its line is taken and the default when it is skipped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/binding_stores.h"
#include "launcher/bindings/gb_bindings.h"
#include "launcher/bindings/genesis_bindings.h"
#include "launcher/bindings/n64_bindings.h"
#include "launcher/bindings/nes_bindings.h"
#include "launcher/bindings/psx_bindings.h"
#include "launcher/bindings/psx_n64_pads.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

enum class Store { kPsx, kN64, kNes, kGenesis, kGb, kPads };

// Taken: the probe's value; skipped: the store's default.
constexpr const char* kQ = "20";       // SDL_SCANCODE_Q, the key every probe line sets
constexpr const char* kPsxX = "27";    // cross defaults to X
constexpr const char* kN64X = "27";    // kb.A.0 defaults to X
constexpr const char* kNesZ = "29";    // a defaults to Z
constexpr const char* kGenZ = "29";    // key.A defaults to Z
constexpr const char* kGbZ = "29";     // keyboard.a.0 defaults to Z
constexpr const char* kPadA = "a";     // cross defaults to the a button

class BindingFileRules : public LauncherFixture {
 public:
  // The probe entry as the store reads it from the file.
  std::string probe(Store store, const std::string& path) {
    testing::internal::CaptureStderr();
    std::string value;
    switch (store) {
      case Store::kPsx: {
        PsxBindings s{};
        psx_bindings_set_defaults(&s);
        psx_bindings_read(&s, path.c_str());
        value = std::to_string(s.keys[0][0][6]);
        break;
      }
      case Store::kN64: {
        N64Bindings s{};
        n64_bindings_read(&s, path.c_str());
        value = std::to_string(s.table[0][0][0].code);
        break;
      }
      case Store::kNes: {
        NesBindings s{};
        nes_bindings_load(&s, path.c_str());
        value = std::to_string(s.keys[0][4]);
        break;
      }
      case Store::kGenesis: {
        GenesisBindings s{};
        genesis_bindings_load(&s, path.c_str());
        value = std::to_string(s.keys[0][4]);
        break;
      }
      case Store::kGb: {
        GbBindings s{};
        gb_bindings_load(&s, path.c_str());
        value = std::to_string(s.keys[4][0]);
        break;
      }
      case Store::kPads: {
        auto pads = std::make_unique<PadStores>();
        const PadStore* s = psx_n64_pads_open(pads.get(), &kDiscPadLayout, path.c_str());
        value = s ? s->mapping[6] : "(no store)";
        break;
      }
    }
    testing::internal::GetCapturedStderr();
    return value;
  }
};

TEST_F(BindingFileRules, EachFileReadsByItsOwnRules) {
  struct Row {
    Store store;
    const char* what;
    std::string text;
    const char* expected;
  };
  const std::string pad254(254 - std::string("cross = Q").size(), ' ');
  const Row rows[] = {
      // The disc console's keybinds.ini: [playerN] by its number, keys in any case, C's
      // white space trimmed at both ends of a line, a key and a value.
      {Store::kPsx, "plain", "[player1]\ncross = Q\n", kQ},
      {Store::kPsx, "CR LF and a lone CR", "[player1]\r\nup = W\rcross = Q\r\n", kQ},
      {Store::kPsx, "key in capitals", "[player1]\nCROSS = Q\n", kQ},
      {Store::kPsx, "blanks and tabs around", "[player1]\n \t cross\t=\t Q \t\n", kQ},
      {Store::kPsx, "form feed and vertical tab around", "[player1]\n\fcross\v=\fQ\v\n", kQ},
      {Store::kPsx, "no blanks", "[player1]\ncross=Q\n", kQ},
      {Store::kPsx, "'#' line", "[player1]\n#cross = Q\n", kPsxX},
      {Store::kPsx, "';' line", "[player1]\n;cross = Q\n", kPsxX},
      {Store::kPsx, "a comment after the value names no key", "[player1]\ncross = Q # q\n", "0"},
      {Store::kPsx, "a 254-character line is read", "[player1]\ncross = Q" + pad254 + "\n", kQ},
      {Store::kPsx, "a 256-character line is skipped",
       "[player1]\ncross = Q" + pad254 + "  \n", kPsxX},
      {Store::kPsx, "the later line wins", "[player1]\ncross = W\ncross = Q\n", kQ},
      {Store::kPsx, "before any header", "cross = Q\n", kPsxX},
      {Store::kPsx, "[Player1] is no player", "[Player1]\ncross = Q\n", kPsxX},
      {Store::kPsx, "[player01] is player 1", "[player01]\ncross = Q\n", kQ},
      {Store::kPsx, "[player1 note] is player 1", "[player1 note]\ncross = Q\n", kQ},
      {Store::kPsx, "a header without ']'", "[player1\ncross = Q\n", kQ},
      {Store::kPsx, "a '[' line ends the player", "[player1]\n[note\ncross = Q\n", kPsxX},
      {Store::kPsx, "another player's line", "[player2]\ncross = Q\n", kPsxX},

      // The N64 input.cfg: "<dev>.<input>.<slot>=<field>" anywhere in the file, spelt
      // exactly, nothing trimmed.
      {Store::kN64, "plain", "kb.A.0=key:20\n", kQ},
      {Store::kN64, "CR LF", "kb.A.0=key:20\r\n", kQ},
      {Store::kN64, "under any header", "[x]\nkb.A.0=key:20\n", kQ},
      {Store::kN64, "a blank before the name", " kb.A.0=key:20\n", kN64X},
      {Store::kN64, "a tab before the name", "\tkb.A.0=key:20\n", kN64X},
      {Store::kN64, "blanks around '='", "kb.A.0 = key:20\n", kN64X},
      {Store::kN64, "a blank after the value", "kb.A.0=key:20 \n", kN64X},
      {Store::kN64, "'#' line", "#kb.A.0=key:20\n", kN64X},
      {Store::kN64, "input in lower case", "kb.a.0=key:20\n", kN64X},
      {Store::kN64, "the later line wins", "kb.A.0=key:5\nkb.A.0=key:20\n", kQ},
      {Store::kN64, "a 255-character line is read",
       "kb.A.0=key:" + std::string(242, '0') + "20\n", kQ},
      {Store::kN64, "a 256-character line is skipped",
       "kb.A.0=key:" + std::string(243, '0') + "20\n", kN64X},

      // The NES keybinds.ini: [player1] spelt exactly up to ']', keys in any case, blanks and
      // tabs trimmed.
      {Store::kNes, "plain", "[player1]\na = Q\n", kQ},
      {Store::kNes, "CR LF", "[player1]\r\na = Q\r\n", kQ},
      {Store::kNes, "key in capitals", "[player1]\nA = Q\n", kQ},
      {Store::kNes, "blanks and tabs around", "[player1]\n \t a\t=\t Q \t\n", kQ},
      {Store::kNes, "a form feed is no blank", "[player1]\n\fa = Q\n", kNesZ},
      {Store::kNes, "';' line", "[player1]\n;a = Q\n", kNesZ},
      {Store::kNes, "[Player1] is another section", "[Player1]\na = Q\n", kNesZ},
      {Store::kNes, "[player1] with a note after ']'", "[player1] # one\na = Q\n", kQ},
      {Store::kNes, "a header without ']'", "[player1\na = Q\n", kQ},
      {Store::kNes, "a '[' line ends the section", "[player1]\n[note\na = Q\n", kNesZ},
      {Store::kNes, "before any header", "a = Q\n", kNesZ},
      {Store::kNes, "a 256-character line is skipped",
       "[player1]\na = Q" + std::string(251, ' ') + "\n", kNesZ},

      // Genesis settings.ini: [input.p1] spelt exactly, needing its ']'; keys spelt exactly;
      // lines of up to 511 characters.
      {Store::kGenesis, "plain", "[input.p1]\nkey.A = 20\n", kQ},
      {Store::kGenesis, "key in another case", "[input.p1]\nkey.a = 20\n", kGenZ},
      {Store::kGenesis, "[INPUT.P1] is another section", "[INPUT.P1]\nkey.A = 20\n", kGenZ},
      {Store::kGenesis, "a header without ']' is no header", "[input.p1\nkey.A = 20\n", kGenZ},
      {Store::kGenesis, "a '[' line without ']' keeps the section",
       "[input.p1]\n[note\nkey.A = 20\n", kQ},
      {Store::kGenesis, "blanks and tabs around", "[input.p1]\n\t key.A \t= \t20\t\n", kQ},
      {Store::kGenesis, "a 511-character line is read",
       "[input.p1]\nkey.A = 20" + std::string(501, ' ') + "\n", kQ},
      {Store::kGenesis, "a 512-character line is skipped",
       "[input.p1]\nkey.A = 20" + std::string(502, ' ') + "\n", kGenZ},

      // runtime_prefs.ini of the Game Boy profiles: "keyboard.<action>.<slot>" anywhere in the
      // file, spelt exactly; blanks and tabs trimmed in front, C's white space behind.
      {Store::kGb, "plain", "keyboard.a.0=key:20\n", kQ},
      {Store::kGb, "under any header", "[video]\nscale=3\nkeyboard.a.0=key:20\n", kQ},
      {Store::kGb, "blanks and tabs around", " \tkeyboard.a.0 \t= \tkey:20 \t\n", kQ},
      {Store::kGb, "a form feed behind the name", "keyboard.a.0\f=key:20\n", kQ},
      {Store::kGb, "a form feed in front is no blank", "\fkeyboard.a.0=key:20\n", kGbZ},
      {Store::kGb, "'#' and ';' lines", "#keyboard.a.0=key:20\n;keyboard.a.0=key:20\n", kGbZ},
      {Store::kGb, "the action in capitals", "keyboard.A.0=key:20\n", kGbZ},
      {Store::kGb, "the later line wins", "keyboard.a.0=key:5\nkeyboard.a.0=key:20\n", kQ},
      {Store::kGb, "a 256-character line is skipped",
       "keyboard.a.0=key:20" + std::string(237, ' ') + "\n", kGbZ},

      // input.ini's gamepad mapping: sections and keys in any case, a header needing its ']',
      // C's white space trimmed at both ends.
      {Store::kPads, "plain", "[mapping]\ncross = b\n", "b"},
      {Store::kPads, "section and key in capitals", "[MAPPING]\nCROSS = B\n", "b"},
      {Store::kPads, "form feed and tabs around", "[mapping]\n\f\tcross\v=\fb\t\n", "b"},
      {Store::kPads, "a header without ']' keeps the section", "[mapping]\n[note\ncross = b\n",
       "b"},
      {Store::kPads, "another section", "[controller]\ncross = b\n", kPadA},
      {Store::kPads, "';' line", "[mapping]\n;cross = b\n", kPadA},
      {Store::kPads, "a 256-character line is skipped",
       "[mapping]\ncross = b" + std::string(247, ' ') + "\n", kPadA},
  };
  const std::string path = path_in_work("bindings.ini");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(path);
    write_text(path, row.text);
    EXPECT_EQ(probe(row.store, path), row.expected) << int(row.store);
  }
}

}  // namespace
}  // namespace launcher_test
