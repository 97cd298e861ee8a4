// The eleven console profiles, the system-id table behind launcher_fill_system_defaults
// and the profile lookup by console name.
#include "launcher/console_profiles.h"

#include "common/text.h"

namespace {

using common::ascii_iequals;
using enum ConsoleFamily;

// Builds the table of console profiles from constant data and finds the right one for a host. Each
// row starts from cartridge(), which sets a common shape, and its maker overrides the differences.
// System ids go through console_of to a family, which launcher_fill_system_defaults turns into
// descriptor options; console names go through console_profile_lookup to a profile. The two meet
// in console_name, which the fill writes in a spelling the lookup knows. The tables have static
// storage, so pointers to them stay valid.
constexpr ConsoleButton kSnesButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11}};
// The number beside a name belongs to its own table: Start is 14 here, 10 on the SNES pad and 8 on
// the GBA, so it cannot be carried from one console to another.
constexpr ConsoleButton kPsxButtons[] = {
    {"Up", 0},           {"Down", 1},          {"Left", 2},           {"Right", 3},
    {"Triangle", 4},     {"Circle", 5},        {"Cross", 6},          {"Square", 7},
    {"L1", 8},           {"L2", 9},            {"R1", 10},            {"R2", 11},
    {"L3", 12},          {"R3", 13},           {"Start", 14},         {"Select", 15},
    {"L-Stick Up", 16},  {"L-Stick Down", 17}, {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21}, {"R-Stick Left", 22},  {"R-Stick Right", 23}};
constexpr ConsoleButton kGbaButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                         {"A", 4},  {"B", 5},    {"L", 6},    {"R", 7},
                                         {"Start", 8}, {"Select", 9}};
constexpr ConsoleButton kN64Buttons[] = {
    {"A", 0},           {"B", 1},           {"Z", 2},           {"Start", 3},
    {"D-Pad Up", 4},    {"D-Pad Down", 5},  {"D-Pad Left", 6},  {"D-Pad Right", 7},
    {"L", 8},           {"R", 9},           {"C-Up", 10},       {"C-Down", 11},
    {"C-Left", 12},     {"C-Right", 13},    {"Stick Up", 14},   {"Stick Down", 15},
    {"Stick Left", 16}, {"Stick Right", 17}};
constexpr ConsoleButton kEightButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                           {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
constexpr ConsoleButton kGenesisButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11}};

// Row order as entries of kN64Buttons: the first row is 4, "D-Pad Up", and the fifth is 0, "A".
// Each of the 18 entries appears once, so a button added to that table needs a place here too.
constexpr int32_t kN64RowOrder[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};
// The last number fits kGenesisButtons read from the top: 8 ends with Start, and 12 takes in X, Y,
// Z and Mode. Start must therefore stay ahead of those four.
constexpr ConsoleControllerType kGenesisTypes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

constexpr const char* kGbaColourModes[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
constexpr const char* kGbColourModes[] = {
    "DMG",          "Game Boy Pocket", "Game Boy Light",           "Black & White",
    "Amber (Phosphor)", "Super Game Boy", "Super Game Boy (No Border)"};
constexpr const char* kNesRendererLabels[] = {"Accelerated", "Software"};

// The section lists end in a null because no count goes with them. The pattern and colour mode
// lists have no such end and are stored with a count instead.
constexpr const char* kDashGameController[] = {"game", "controller", nullptr};
constexpr const char* kDashPsx[] = {"game", "controller", "save", nullptr};
constexpr const char* kDashN64[] = {"game", "controller", "tpak", nullptr};
constexpr const char* kDashNds[] = {"game", "controller", "identity", nullptr};
constexpr const char* kSetVideoAudioHotkeys[] = {"video", "audio", "hotkeys", nullptr};
constexpr const char* kSetPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
constexpr const char* kSetGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
constexpr const char* kSetVideoAudio[] = {"video", "audio", nullptr};
constexpr const char* kSetNds[] = {"video", "audio", "input", nullptr};
constexpr const char* kSubpages[] = {"controller_config", nullptr};

constexpr const char* kSnesPatterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
constexpr const char* kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
constexpr const char* kGbaPatterns[] = {"*.gba", "*.agb", "*.bin"};
constexpr const char* kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
constexpr const char* kNesPatterns[] = {"*.nes"};
constexpr const char* kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
constexpr const char* kGbPatterns[] = {"*.gb", "*.gbc", "*.sgb"};
constexpr const char* kNdsPatterns[] = {"*.nds", "*.srl"};

// Takes the array by reference, so the length comes from its type and a plain pointer does not
// compile. A pattern added to a table is counted without further edits.
template <typename T, int32_t N>
constexpr int32_t count_of(const T (&)[N]) {
  return N;
}

// The shared shape of a cartridge console row; the table below overrides what differs.
constexpr ConsoleProfile cartridge(const char* id, ConsoleFamily family, const char* name,
                                   const ConsoleButton* buttons, int32_t button_count,
                                   const char* pad, int32_t max_players, int32_t key_slots) {
  // Value-initialised, so a field that neither this function nor a maker sets still has a defined
  // value, as a constant expression requires.
  ConsoleProfile p{};
  p.id = id;
  p.family = family;
  p.display_name = name;
  // The short id follows the id unless a maker clears it, as make_snes and make_no_patterns do.
  p.short_id = id;
  p.media_label = "ROM";
  p.buttons = buttons;
  p.button_count = button_count;
  p.pad_image = pad;
  p.max_players = max_players;
  p.key_slots = key_slots;
  p.save_section_mode = kSaveSectionWithSavePath;
  p.save_slot_count = 1;
  p.dashboard_sections = kDashGameController;
  p.settings_sections = kSetVideoAudio;
  p.subpage_sections = kSubpages;
  return p;
}

constexpr ConsoleProfile make_snes() {
  ConsoleProfile p = cartridge("snes", kSnes, "SUPER NINTENDO", kSnesButtons, 12, "pad.tga", 2, 1);
  p.short_id = nullptr;
  // Three columns by four rows hold exactly the twelve buttons.
  p.grid_columns = 3;
  p.grid_rows = 4;
  p.hotkey_mask = 0xC7FF;
  p.settings_sections = kSetVideoAudioHotkeys;
  p.file_patterns = kSnesPatterns;
  p.file_pattern_count = count_of(kSnesPatterns);
  p.file_description = "SNES ROM (.sfc .smc .fig .swc)";
  return p;
}

constexpr ConsoleProfile make_psx() {
  ConsoleProfile p = cartridge("psx", kPsx, "PLAYSTATION", kPsxButtons, 24, "pad.tga", 8, 2);
  // This is the one maker that replaces the "ROM" label, sets a media kind and gives a second save
  // slot; elsewhere the values from cartridge() stand.
  p.media_label = "Disc";
  p.pad_image_analog = "pad_analog.tga";
  p.pad_image_digital = "pad_digital.tga";
  p.save_section_mode = kSaveSectionAlways;
  p.save_slot_count = 2;
  p.pad_config_option = kPadConfigOffered;
  p.media_kind = kMediaDiscImages;
  p.hotkey_mask = 0x2C391;
  p.brand_image = "brand_psx.tga";
  p.dashboard_sections = kDashPsx;
  p.settings_sections = kSetPsx;
  p.file_patterns = kPsxPatterns;
  p.file_pattern_count = count_of(kPsxPatterns);
  p.file_description = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)";
  return p;
}

constexpr ConsoleProfile make_gba() {
  ConsoleProfile p =
      cartridge("gba", kGba, "GAME BOY ADVANCE", kGbaButtons, 10, "pad_gba.tga", 1, 0);
  p.hotkey_mask = 0x3F5;
  p.skip_launcher_setting = "\"skip_launcher = 0\" under [Launcher]";
  p.colour_modes = kGbaColourModes;
  p.colour_mode_count = count_of(kGbaColourModes);
  p.settings_sections = kSetGba;
  p.file_patterns = kGbaPatterns;
  p.file_pattern_count = count_of(kGbaPatterns);
  p.file_description = "Game Boy Advance ROM (.gba)";
  return p;
}

constexpr ConsoleProfile make_n64() {
  ConsoleProfile p = cartridge("n64", kN64, "NINTENDO 64", kN64Buttons, 18, "pad_n64.tga", 4, 1);
  // Three by six gives the 18 places that kN64Buttons and kN64RowOrder fill, so the grid and both
  // tables change together.
  p.grid_columns = 3;
  p.grid_rows = 6;
  p.row_order = kN64RowOrder;
  p.per_player_paks = 1;
  p.brand_image = "";
  p.wordmark_image = "wordmark_n64.tga";
  p.dashboard_sections = kDashN64;
  p.file_patterns = kN64Patterns;
  p.file_pattern_count = count_of(kN64Patterns);
  p.file_description = "N64 ROM (.z64 .n64 .v64)";
  return p;
}

constexpr ConsoleProfile make_nes() {
  ConsoleProfile p =
      cartridge("nes", kNes, "NINTENDO ENTERTAINMENT SYSTEM", kEightButtons, 8, "pad_nes.tga", 4,
                0);
  p.renderer_labels = kNesRendererLabels;
  p.hide_sample_rate = 1;
  p.brand_image = "brand_nes.tga";
  p.file_patterns = kNesPatterns;
  p.file_pattern_count = count_of(kNesPatterns);
  p.file_description = "NES ROM (.nes)";
  return p;
}

constexpr ConsoleProfile make_genesis() {
  ConsoleProfile p =
      cartridge("genesis", kGenesis, "SEGA GENESIS", kGenesisButtons, 12, "pad_genesis.tga", 4, 1);
  // The button count passed above stays at 12, the larger of the two types.
  p.controller_types = kGenesisTypes;
  p.controller_type_count = count_of(kGenesisTypes);
  p.grid_columns = 3;  // a grid in table order
  p.grid_rows = 4;
  p.count_setting_option = 1;
  p.brand_image = "brand_genesis.tga";
  p.file_patterns = kGenesisPatterns;
  p.file_pattern_count = count_of(kGenesisPatterns);
  p.file_description = "Sega Genesis ROM (.bin/.md/.gen/.smd)";
  return p;
}

// One maker for both Game Boy rows, which differ in id, family, name, images and description. They
// share the pattern list, so either one accepts both .gb and .gbc.
constexpr ConsoleProfile make_gb(const char* id, ConsoleFamily family, const char* name,
                                 const char* pad, const char* brand, const char* description) {
  ConsoleProfile p = cartridge(id, family, name, kEightButtons, 8, pad, 1, 2);
  p.colour_modes = kGbColourModes;
  p.colour_mode_count = count_of(kGbColourModes);
  p.brand_image = brand;
  p.file_patterns = kGbPatterns;
  p.file_pattern_count = count_of(kGbPatterns);
  p.file_description = description;
  return p;
}

constexpr ConsoleProfile make_nds() {
  // Borrows the SNES button table, so a change to kSnesButtons shows here and in make_no_patterns
  // as well.
  ConsoleProfile p = cartridge("nds", kNds, "NINTENDO DS", kSnesButtons, 12, "pad_nds.tga", 1, 0);
  p.save_section_mode = kSaveSectionNever;
  p.hide_sample_rate = 1;
  p.brand_image = "brand_nds.tga";
  p.dashboard_sections = kDashNds;
  p.settings_sections = kSetNds;
  p.file_patterns = kNdsPatterns;
  p.file_pattern_count = count_of(kNdsPatterns);
  p.file_description = "Nintendo DS ROM (.nds .srl)";
  return p;
}

// Leaves the file patterns, their count and the description unset, so code that builds a file
// filter must allow for a profile without patterns.
constexpr ConsoleProfile make_no_patterns(const char* id, ConsoleFamily family, const char* name,
                                          uint32_t hotkeys) {
  ConsoleProfile p = cartridge(id, family, name, kSnesButtons, 12, "pad.tga", 2, 0);
  p.short_id = nullptr;
  p.save_section_mode = kSaveSectionNever;
  p.hotkey_mask = hotkeys;
  p.settings_sections = kSetVideoAudioHotkeys;
  return p;
}

}  // namespace

// The rows must match kConsoleProfileCount: one too many does not compile, while one too few
// leaves an empty profile at the end for console_profile_by_id to run into.
const ConsoleProfile kConsoleProfiles[kConsoleProfileCount] = {
    make_snes(),
    make_psx(),
    make_gba(),
    make_n64(),
    make_nes(),
    make_genesis(),
    make_gb("gb", kGb, "GAME BOY", "pad_gb.tga", "brand_gb.tga", "Game Boy ROM (.gb/.gbc)"),
    make_gb("gbc", kGbc, "GAME BOY COLOR", "pad_gbc.tga", "brand_gbc.tga",
            "Game Boy Color ROM (.gbc/.gb)"),
    make_nds(),
    make_no_patterns("smsgg", kSmsGg, "MASTER SYSTEM", 0x7FF),
    make_no_patterns("vb", kVb, "VIRTUAL BOY", 0x7FF),
};

namespace {

// A row holds at most three ids, so that the fourth slot stays null; where a row lists three, the
// language fills that slot in.
struct SystemIds {
  ConsoleFamily console;
  const char* ids[4];  // null-terminated
};

// Tried in this order; the first console with a matching id wins.
constexpr SystemIds kSystemIds[] = {
    {kPsx, {"psx", "playstation", nullptr}},
    {kSnes, {"snes", "supernintendo", nullptr}},
    {kGba, {"gba", "gameboyadvance", nullptr}},
    {kN64, {"n64", "nintendo64", nullptr}},
    {kNes, {"nes", "famicom", "nintendoentertainmentsystem"}},
    {kGenesis, {"genesis", "megadrive", "segagenesis"}},
    {kGbc, {"gbc", "gameboycolor", nullptr}},
    {kGb, {"gb", "gameboy", "dmg"}},
    {kNds, {"nds", "nintendods", nullptr}},
    {kSmsGg, {"smsgg", "sms", "gg"}},
    {kVb, {"vb", "virtualboy", nullptr}},
};

// Compares whole ids without regard to letter case, so "GBC" cannot match the "gb" row. A null id
// and an unknown one both give kNone.
ConsoleFamily console_of(const char* id) {
  if (!id) return kNone;
  for (const SystemIds& row : kSystemIds)
    for (const char* candidate : row.ids)
      if (candidate && ascii_iequals(id, candidate)) return row.console;
  return kNone;
}

// The descriptor gets pointers to these three arrays, so they must keep static storage. The
// assist_count of 2 set in the fill matches the two names and has to change with them.
constexpr const char* kNdsAssistNames[] = {"Virtual Stylus", "Virtual Stylus Tap"};
constexpr int32_t kNdsAssistKeys[8] = {43, 0, 0, 0, 0, 0, 0, 0};
constexpr int32_t kNdsAssistPads[8] = {109, 1, 0, 0, 0, 0, 0, 0};

// Turns four options off even if the host had set them, then turns sixteen on through a list of
// pointers; another int32_t flag needs only one more entry there.
void fill_psx(LauncherDescriptor& d) {
  d.media_label = "Disc";
  d.widescreen_option = 0;
  d.aspect_mask = 0;
  d.frame_interpolation_option = 0;
  d.skip_fmv_option = 0;
  for (int32_t* flag :
       {&d.player_assignment_option, &d.controller_type_option, &d.window_size_option,
        &d.renderer_option, &d.supersampling_option, &d.antialiasing_option,
        &d.texture_filter_option, &d.screen_model_option, &d.spu_option, &d.reserved_option,
        &d.bios_required, &d.shared_deadzone, &d.fmv_filter_option, &d.scanlines_option,
        &d.rewind_option, &d.vsync_option})
    *flag = 1;
}

}  // namespace

// Writes only the fields the console calls for and leaves the rest as the caller had them, so the
// descriptor must be initialised beforehand. An unknown id returns 0 but still sets media_label
// and clears system_id.
int32_t launcher_fill_system_defaults(const char* system_id, LauncherDescriptor* descriptor) {
  if (!descriptor) return 0;
  LauncherDescriptor& d = *descriptor;
  const ConsoleFamily console = console_of(system_id);
  // Set ahead of the switch so that fill_psx can replace it with "Disc".
  d.media_label = "ROM";
  switch (console) {
    case kPsx:
      d.system_id = "psx";
      d.console_name = "PLAYSTATION";
      fill_psx(d);
      return 1;
    case kSnes:
      // A null system_id goes with success here and for the Master System and Virtual Boy, so
      // callers must judge by the return value and not by this field.
      d.system_id = nullptr;
      d.console_name = "SUPER NINTENDO";
      d.widescreen_option = 1;
      return 1;
    case kGba:
      d.system_id = "gba";
      d.console_name = "GAME BOY ADVANCE";
      d.player_count = 1;
      d.screen_model_option = 1;
      d.bios_required = 1;
      return 1;
    case kN64:
      d.system_id = "n64";
      d.console_name = "NINTENDO 64";
      d.renderer_option = d.supersampling_option = d.antialiasing_option = 1;
      return 1;
    case kNes:
      d.system_id = "nes";
      d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
      d.integer_scaling_option = d.hd_textures_option = d.renderer_option = 1;
      return 1;
    case kGenesis:
      d.system_id = "genesis";
      d.console_name = "SEGA GENESIS";
      d.player_assignment_option = d.controller_type_option = d.widescreen_option = 1;
      return 1;
    case kGbc:
    case kGb:
      // Both families take the same options; only the id and the name depend on which one
      // console_of found.
      d.system_id = console == kGbc ? "gbc" : "gb";
      d.console_name = console == kGbc ? "GAME BOY COLOR" : "GAME BOY";
      d.player_count = 1;
      d.screen_model_option = 1;
      return 1;
    case kNds:
      d.system_id = "nds";
      d.console_name = "NINTENDO DS";
      d.player_count = 1;
      d.supersampling_option = d.antialiasing_option = d.bios_required = 1;
      d.stylus_option = d.assist_table_option = 1;
      d.assist_names = kNdsAssistNames;
      d.assist_count = 2;
      d.assist_default_keys = kNdsAssistKeys;
      d.assist_default_pads = kNdsAssistPads;
      return 1;
    case kSmsGg:
    case kVb:
      d.system_id = nullptr;
      d.console_name = console == kSmsGg ? "MASTER SYSTEM" : "VIRTUAL BOY";
      return 1;
    case kNone:
      break;
  }
  d.system_id = nullptr;
  return 0;
}

// Returns a pointer into the table, which the caller must not free, or null when no row has the
// id.
const ConsoleProfile* console_profile_by_id(const char* id) {
  for (const ConsoleProfile& p : kConsoleProfiles)
    if (ascii_iequals(id, p.id)) return &p;
  return nullptr;
}

// Always ends on a row of the table: the profile ids in kNames and the two fallback ids all exist
// there. A known console name outranks the options.
const ConsoleProfile* console_profile_lookup(const LauncherDescriptor* descriptor) {
  if (!descriptor) return console_profile_by_id("snes");
  struct NameRow {
    const char* name;
    const char* profile;
  };
  // "GENESIS" and "NINTENDO" are second names for their consoles. Names are compared whole, so
  // "NINTENDO" does not catch "NINTENDO 64".
  static constexpr NameRow kNames[] = {
      {"PLAYSTATION", "psx"},          {"SUPER NINTENDO", "snes"},
      {"NINTENDO 64", "n64"},          {"SEGA GENESIS", "genesis"},
      {"GENESIS", "genesis"},          {"GAME BOY ADVANCE", "gba"},
      {"NINTENDO ENTERTAINMENT SYSTEM", "nes"}, {"NINTENDO", "nes"},
      {"GAME BOY COLOR", "gbc"},       {"GAME BOY", "gb"},
      {"NINTENDO DS", "nds"},          {"MASTER SYSTEM", "smsgg"},
      {"VIRTUAL BOY", "vb"}};
  const char* name = descriptor->console_name;
  if (name && *name)
    for (const NameRow& row : kNames)
      if (ascii_iequals(name, row.name)) return console_profile_by_id(row.profile);
  const LauncherDescriptor& d = *descriptor;
  // With an empty or unknown name, any one of these five options points to the disc console. The
  // NES and N64 defaults set renderer_option too, but the names written with them match above, so
  // they reach this test only if the host changes console_name to an unknown one.
  const bool disc_console = d.player_assignment_option || d.window_size_option ||
                            d.renderer_option || d.bios_required || d.supersampling_option;
  return console_profile_by_id(disc_console ? "psx" : "snes");
}

// Goes by the name alone. A descriptor with an unknown name and none of the five options gets the
// "snes" profile from console_profile_lookup, yet 0 here.
int32_t descriptor_is_snes(const LauncherDescriptor* descriptor) {
  return descriptor && ascii_iequals(descriptor->console_name, "SUPER NINTENDO") ? 1 : 0;
}

// Uses the same lookup as launcher_fill_system_defaults, so an id means the same family in both.
ConsoleFamily console_family_of_system_id(const char* id) { return console_of(id); }

// These tests go by family and not by spelling: "dmg" passes here, while "gbc" fails here and
// passes the next one. An unknown or null id fails them all, since none asks for kNone.
int32_t system_id_is_gb(const char* id) { return console_of(id) == kGb; }
int32_t system_id_is_gbc(const char* id) { return console_of(id) == kGbc; }
int32_t system_id_is_genesis(const char* id) { return console_of(id) == kGenesis; }
int32_t system_id_is_nds(const char* id) { return console_of(id) == kNds; }
int32_t system_id_is_nes(const char* id) { return console_of(id) == kNes; }
int32_t system_id_is_psx(const char* id) { return console_of(id) == kPsx; }
int32_t system_id_is_snes(const char* id) { return console_of(id) == kSnes; }
