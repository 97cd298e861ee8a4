/*
 * Settles which BIOS and ROM the session will use and refuses the start when either fails its
 * checks. Each path is searched for in a fixed order and the first non-empty answer is final; the
 * BIOS is verified before the ROM is looked for. The argument list changes only at the very end,
 * after both files have passed, so a refused start leaves it as it came. A return of true means
 * stop throughout.
 */
#include "shell/preflight.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "common/digest.h"
#include "common/identity.h"
#include "common/text.h"
#include "gba/bios_image_load.h"
#include "shell/shell_paths.h"

namespace velmora {

namespace {

const char* const kBiosDefaultNames[] = {"gba_bios.bin", "bios/gba_bios.bin"};
const char* const kRomDefaultNames[] = {"Morvessa - Lumetide(US)(Tervano)(64Mb).gba",
                                        "Morvessa - Lumetide (USA).gba"};

// First existing default: each name beside the program, then each relative to the
// working folder.
template <size_t N>
std::string first_existing_default(const std::string& shell_folder, const char* const (&names)[N]) {
  // With shell_folder "/opt/g" the BIOS order is /opt/g/gba_bios.bin, /opt/g/bios/gba_bios.bin,
  // gba_bios.bin, bios/gba_bios.bin.
  for (const char* name : names) {
    const std::string beside = shell_folder + "/" + name;
    if (shell_path_exists(beside)) return beside;
  }
  for (const char* name : names)
    if (shell_path_exists(name)) return name;
  return "";
}

// Returns true so that a caller can set the message and stop in one statement; a null message is
// allowed.
bool stop(std::string* message, const std::string& text) {
  if (message) *message = text;
  return true;
}

}  // namespace

bool preflight_check(std::vector<std::string>& args, const RunOptions& options,
                     const std::string& expected_bios_sha1, std::string* message) {
  std::string bios_path;
  std::string rom_path;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return false;
    // Option and value are consumed together, so a value that looks like an option is not read as
    // one, and a later --bios replaces an earlier one. An option at the very end, without a value,
    // is passed over here.
    if (i + 1 < args.size() && args[i] == "--bios") {
      bios_path = args[++i];
    } else if (i + 1 < args.size() && args[i] == "--rom") {
      rom_path = args[++i];
    }
  }

  const std::string shell_folder = shell_program_folder(args);
  if (bios_path.empty())
    bios_path = shell_read_first_line(
        shell_config_file_path(shell_folder, options.bios_cfg_name, "bios.cfg"));
  if (bios_path.empty()) bios_path = first_existing_default(shell_folder, kBiosDefaultNames);
  if (bios_path.empty())
    return stop(message,
                "[lmt] Retail GBA BIOS required: select it in the launcher or pass --bios.");

  {
    // The image serves only this check and is released on both outcomes; the session gets the
    // path. The preset error text is shown when the digest is empty, because the load is then not
    // called.
    auto image = std::make_unique<gba::BiosImage>();
    gba::bios_image_init(image.get());
    std::string error = "this build carries no retail BIOS digest";
    // An empty digest would accept any 16 KiB file.
    const bool ok = !expected_bios_sha1.empty() && gba::bios_image_load(image.get(), bios_path, expected_bios_sha1, &error);
    gba::bios_image_destroy(image.get());
    if (!ok) return stop(message, "[lmt] BIOS identity rejected: " + error);
  }

  if (rom_path.empty())
    rom_path = shell_read_first_line(
        shell_config_file_path(shell_folder, options.rom_cfg_name, "rom.cfg"));
  if (rom_path.empty()) rom_path = first_existing_default(shell_folder, kRomDefaultNames);
  if (rom_path.empty())
    return stop(message, "[lmt] ROM required: select it in the launcher or pass --rom.");

  const char* size_message =
      "[lmt] Expected the 8 MiB USA KW7E ROM; select it in the launcher or pass --rom.";
  // Opened at the end so that tellg gives the size; the read further down has to seek back to 0
  // first.
  std::ifstream rom(rom_path, std::ios::binary | std::ios::ate);
  if (!rom) return stop(message, size_message);
  const std::streamoff size = rom.tellg();
  // A failed tellg gives -1, so the sign is tested before the cast to unsigned. The file must have
  // exactly 8388608 bytes.
  if (size < 0 || uint64_t(size) != kGameRomSize) return stop(message, size_message);
  std::vector<uint8_t> data(kGameRomSize, 0);
  rom.seekg(0);
  if (!rom.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size())))
    return stop(message, "[lmt] Failed reading ROM header.");

  // Compares the four bytes from offset 172, without the terminating zero of kGameCode. Coming
  // before the digest, it gives another game of the same size a clearer message.
  if (std::memcmp(data.data() + kGameCodeOffset, kGameCode, 4) != 0)
    return stop(message, "[lmt] Game code mismatch at 0xAC; expected 'KW7E'.");

  // Without an expected digest the ROM cannot be verified: refuse plainly rather than
  // report a mismatch against nothing.
  const std::string expected = options.expected_rom_sha1 ? options.expected_rom_sha1 : "";
  if (expected.empty())
    return stop(message,
                "[lmt] This build carries no expected ROM SHA-1; the ROM cannot be verified.");
  uint8_t digest[20];
  common::sha1(data.data(), data.size(), digest);
  const std::string actual = common::to_hex(digest, sizeof digest);
  // The expected digest is lowered so that its letter case does not matter; the 20 digest bytes
  // make 40 hex digits.
  if (common::lower_ascii(expected) != actual)
    return stop(message, "[lmt] ROM SHA-1 mismatch; expected " + expected + ", got " + actual + ".");

  args.push_back("--rom");
  args.push_back(rom_path);
  args.push_back("--bios");
  args.push_back(bios_path);
  args.push_back("--rom-sha1");
  args.push_back(expected);
  return false;
}

bool preflight_bios_and_rom(std::vector<std::string>& args, const RunOptions& options,
                            const std::string& expected_bios_sha1) {
  std::string message;
  // The message is filled only when the check says stop, so nothing is printed after a pass or for
  // --help.
  if (!preflight_check(args, options, expected_bios_sha1, &message)) return false;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return true;
}

bool preflight_bios_and_rom(std::vector<std::string>& args, const RunOptions& options) {
  return preflight_bios_and_rom(args, options, common::kRetailBiosSha1);
}

}  // namespace velmora
