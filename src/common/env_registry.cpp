/*
 * Keeps one constant table of environment variables, each row giving a name, how its value is
 * read, what applies when it is unset and a help text, and answers lookups and documentation
 * requests from it. env_find searches the table by name; env.cpp uses the returned row to pick the
 * on/off rule and to notice unlisted names. env_registry_markdown walks the same rows and takes
 * the wording of its second column from env_style_text. The table is built at compile time, so
 * these functions share no changing state and need no set-up call.
 */
#include "common/env_registry.h"

#include <algorithm>
#include <array>

namespace common {

namespace {

using S = EnvStyle;

// Sorted by name (a test keeps it so). One row per variable; the README's table is printed
// from these rows by tools/env_table.
constexpr EnvVariable kVariables[] = {
    {"PSX_LAUNCHER_BOOT_TIMING", S::kOnWhenNonZero, "ZPH_BOOT_TIMING",
     "the launcher prints its boot-timing lines (the older name, read first)"},
    {"VANTREL_APPIMAGE_PATH", S::kPath, "none",
     "the launcher's file browser starts in this file's folder when nothing else is chosen"},
    {"VANTREL_DISC_HINT", S::kPath, "none",
     "a file the launcher's picker starts at when no media is chosen"},
    {"VANTREL_RTC_EPOCH", S::kDecimal, "host time",
     "the real-time clock shows this fixed instant (seconds since 1970) instead of local time"},
    {"VANTREL_RTC_OFF", S::kAnyValue, "off", "the cartridge's real-time clock stays disabled"},
    {"VANTREL_SOLAR_FIXED", S::kNumber, "live level", "pins the light sensor's level (0 to 255)"},
    {"VANTREL_SOLAR_OFF", S::kAnyValue, "off", "the cartridge's light sensor stays disabled"},
    {"VANTREL_TRACE_RTC", S::kAnyValue, "off", "prints the real-time clock's serial traffic"},
    {"VANTREL_UI_PICKER_SELFTEST", S::kText, "off",
     "a value other than empty, \"0\" or \"false\" runs the file-picker self-test and exits"},
    {"VELMORA_ABORT_AFTER_BRANCHES", S::kDecimal, "none",
     "tracing on; aborts with a trace dump after this many branch events"},
    {"VELMORA_ABORT_ON_BIOS_WRITE", S::kAnyValue, "off",
     "tracing on; aborts on a generated store below 0x4000"},
    {"VELMORA_ABORT_ON_BRANCH_PC", S::kNumber, "none",
     "tracing on; aborts on a branch from this address"},
    {"VELMORA_ABORT_ON_IRQ_DEPTH", S::kDecimal, "0 (off)", "aborts when interrupts nest this deep"},
    {"VELMORA_ABORT_ON_MEM_READ_HIGH", S::kAnyValue, "off",
     "tracing on; aborts on a read at or above 0x0E000000"},
    {"VELMORA_ABORT_ON_MEM_WRITE_ADDR", S::kNumber, "none",
     "tracing on; aborts on a store to this address"},
    {"VELMORA_ABORT_ON_MEM_WRITE_MIN_FRAME", S::kNumber, "0",
     "VBlank count from which the watched store aborts"},
    {"VELMORA_ABORT_ON_MEM_WRITE_VALUE", S::kNumber, "any value",
     "only this stored value makes the watched store abort"},
    {"VELMORA_ASSIST_SCRIPT", S::kText, "none", "scripted assist events (rewind, fast-forward)"},
    {"VELMORA_AUDIO_DEVICE", S::kText, "system default", "name of the audio output device"},
    {"VELMORA_AUDIO_DIRECT", S::kOnWhenNonZero, "off",
     "queues the samples to SDL as they are instead of through the resampler"},
    {"VELMORA_AUDIO_FIFO_TRACE", S::kOnWhenNonZero, "off", "traces the sound FIFOs"},
    {"VELMORA_AUDIO_PROBE", S::kOnWhenNonZero, "off", "prints periodic audio output statistics"},
    {"VELMORA_AUDIO_SHADOW", S::kOverrideUnlessZero, "the session's choice",
     "arms the sound driver's shadow mixer"},
    {"VELMORA_AUDIO_WAV", S::kPath, "none",
     "not read by this build; the game removes it unless VELMORA_DEBUG_DUMPS is 1"},
    {"VELMORA_BIOS_HLE", S::kOverride, "configuration", "high-level BIOS calls"},
    {"VELMORA_BIOS_HLE_KEEP_INTRO", S::kOverride, "configuration",
     "keeps the BIOS intro with high-level BIOS calls"},
    {"VELMORA_BIOS_SKIP_INTRO", S::kOverride, "configuration", "skips the BIOS intro"},
    {"VELMORA_BOSS_STRATEGY", S::kText, "golem_attempt",
     "boss pattern of the campaign-clear demo input"},
    {"VELMORA_COVERAGE_JSON", S::kPath, "vantrel_coverage_(game code).json",
     "coverage report written at exit (the game presets the null device)"},
    {"VELMORA_CYC_HI", S::kDecimal, "0 (off)", "upper bound of the cycle probe's window"},
    {"VELMORA_CYC_LO", S::kDecimal, "0", "lower bound of the cycle probe's window"},
    {"VELMORA_DEBUG_DUMPS", S::kExactlyOne, "off",
     "the game keeps the dump and record variables instead of removing them"},
    {"VELMORA_DEMO_INPUT", S::kAnyValue, "off",
     "headless runs: keys computed from the frame number; the value names the pattern"},
    {"VELMORA_DMA_WATCH_ADDR", S::kNumber, "none", "prints DMA transfers that touch this address"},
    {"VELMORA_DUMP_STATE", S::kPath, "none",
     "not read by this build; the game removes it unless VELMORA_DEBUG_DUMPS is 1"},
    {"VELMORA_ENABLE_TEST_INPUT", S::kExactlyOne, "off",
     "the game keeps VELMORA_INPUT_REPLAY instead of removing it"},
    {"VELMORA_EWRAM_DUMP", S::kPath, "none", "EWRAM written to this file at exit"},
    {"VELMORA_FLASH_DUMB", S::kAnyValue, "off", "Flash reads as 0xFF (no chip answers)"},
    {"VELMORA_FLASH_ID", S::kText, "the chip's",
     "Flash maker and device IDs as hex \"maker/device\""},
    {"VELMORA_FLASH_LOG", S::kAnyValue, "off", "prints the first 32 Flash writes"},
    {"VELMORA_FORCE_DRAWABLE", S::kText, "the window's",
     "drawable size \"WxH\" used instead of the window's (tests)"},
    {"VELMORA_FORCE_INTERP", S::kOnWhenNonZero, "off",
     "every guest instruction runs on the interpreter"},
    {"VELMORA_FP_SAVE", S::kPath, "none", "instruction-fingerprint ring written at exit"},
    {"VELMORA_FRAMEDUMP_COUNT", S::kDecimal, "200",
     "number of per-frame PNG dumps; the run ends after the last"},
    {"VELMORA_FRAMEDUMP_DIR", S::kPath, "none", "folder of per-frame PNG dumps"},
    {"VELMORA_FRAMEDUMP_START", S::kNumber, "0", "first frame dumped"},
    {"VELMORA_FRAME_PHASE", S::kPath, "none",
     "frame-phase profile of a windowed run, written as CSV at exit"},
    {"VELMORA_GYRO_TEST", S::kText, "none",
     "gyro test input: \"sweep\" or a fixed rotation (number, base 0)"},
    {"VELMORA_HANG_SECONDS", S::kDecimal, "4",
     "seconds without progress before the hang watchdog fires"},
    {"VELMORA_HANG_WATCHDOG", S::kOnWhenNonZero, "off", "hang watchdog (the game presets it off)"},
    {"VELMORA_HEAL_BACKEND", S::kText, "automatic (tcc when there is one)",
     "self-heal compiler: \"tcc\" or \"gcc\""},
    {"VELMORA_HEAL_CACHE", S::kPath, "vantrel_cache", "folder of the self-heal overlay cache"},
    {"VELMORA_HEAL_CXX", S::kPath, "/usr/bin/g++", "g++ used by self-heal (a name is looked up in PATH)"},
    {"VELMORA_HEAL_TCC", S::kPath, "overlay_toolchain/tcc/tcc, else tcc on PATH",
     "tcc used by self-heal (a name is looked up in PATH)"},
    {"VELMORA_IDLE_ELISION", S::kOnUnlessZero, "on", "skips the clock ahead over guest idle loops"},
    {"VELMORA_INPUT_RECORD", S::kPath, "none", "records the keys of the run to this file"},
    {"VELMORA_INPUT_REPLAY", S::kPath, "none", "replays recorded keys from this file"},
    {"VELMORA_INSN_TRACE", S::kOnWhenNonZero, "off", "instruction-fingerprint ring"},
    {"VELMORA_IRQ_LOG", S::kPath, "none", "interrupt log written as CSV at exit"},
    {"VELMORA_IWRAM_DUMP", S::kPath, "none", "IWRAM written to this file at exit"},
    {"VELMORA_JT_REPORT", S::kAnyValue, "off", "prints one line per examined jump table"},
    {"VELMORA_LOG_UNMAPPED", S::kAnyValue, "off", "prints every access to unmapped memory"},
    {"VELMORA_MISS_EWRAM_DUMP", S::kPath, "none",
     "EWRAM captured to this file at the first dispatch miss in EWRAM"},
    {"VELMORA_MISS_FRAG", S::kPath, "vantrel_master_misses_(game code).toml.frag",
     "dispatch-miss proposal written at exit (the game presets the null device)"},
    {"VELMORA_MISS_IWRAM_DUMP", S::kPath, "none",
     "IWRAM captured to this file at the first dispatch miss in IWRAM"},
    {"VELMORA_MMIO_CAP", S::kOnWhenNonZero, "off", "captures I/O register writes in a ring"},
    {"VELMORA_MMIO_DUMP", S::kPath, "none",
     "captures I/O register writes and writes them as CSV at exit"},
    {"VELMORA_NO_JT", S::kAnyValue, "off", "no jump table is armed"},
    {"VELMORA_NO_LAUNCHER", S::kOnWhenNonZero, "off", "the game starts without the launcher"},
    {"VELMORA_NO_VSYNC", S::kOnWhenNonZero, "off", "vertical sync off even with VELMORA_VSYNC"},
    {"VELMORA_PAL_DUMP", S::kPath, "none", "palette RAM written to this file at exit"},
    {"VELMORA_PHASE_PROF", S::kSetNotZero, "off", "scanline render timing, reported at exit"},
    {"VELMORA_PRESENT_CADENCE", S::kOnWhenNonZero, "off", "presentation cadence statistics"},
    {"VELMORA_PRESENT_CADENCE_DUMP", S::kPath, "_present_cadence.csv",
     "file of the presentation cadence samples"},
    {"VELMORA_PRESENT_IN_PLACE", S::kOnUnlessLeadingZero, "on",
     "frames are presented from inside the guest's VBlank (the game presets it off)"},
    {"VELMORA_PRESENT_IN_PLACE_CALL_DEPTH", S::kNumber, "512",
     "call depth (1 to 1023) at which presenting in place yields"},
    {"VELMORA_RAM_OVERLAY_HEAL", S::kOnWhenNonZero, "off",
     "self-heal also compiles code in EWRAM and IWRAM (checked before every call)"},
    {"VELMORA_RESIZE_VIEW", S::kOverride, "configuration", "resize-driven view"},
    {"VELMORA_RUNTIME_TRACE", S::kOnWhenNonZero, "off", "runtime trace ring"},
    {"VELMORA_SAFE_INSETS", S::kText, "0,0,0,0",
     "safe-area insets \"left,top,right,bottom\" in pixels"},
    {"VELMORA_SAMPLE", S::kAnyValue, "off", "sampling profiler of the guest PC"},
    {"VELMORA_SAMPLE_LIVE_SECONDS", S::kDecimal, "0 (none)",
     "seconds between the sampling profiler's live reports"},
    {"VELMORA_SAVE_LOG", S::kAnyValue, "off",
     "prints the battery-save chip's set-up and first accesses"},
    {"VELMORA_SAVE_TYPE", S::kText, "configuration, then the ROM's signature",
     "battery-save chip and size"},
    {"VELMORA_SCREEN", S::kText, "configuration",
     "LCD colour mode (raw, unlit, frontlit, backlit, classic)"},
    {"VELMORA_SELFHEAL_RECOMPILE", S::kOnUnlessOffWord, "on (the game presets 0)",
     "self-heal: a function the tables miss is compiled into an overlay library and called natively"},
    {"VELMORA_SELFHEAL_VERBOSE", S::kOnWhenNonZero, "off",
     "prints the dispatch-miss path's decisions"},
    {"VELMORA_SESSION_DIAGNOSTICS", S::kOnWhenNonZero, "off",
     "JSON diagnostics of the game's hooks at exit and in the background"},
    {"VELMORA_SOLAR", S::kOnWhenNonZero, "off", "light sensor even for a game without one"},
    {"VELMORA_STRICT_STATIC", S::kOnWhenNonZero, "off",
     "strict static mode: forced interpretation is refused and a dispatch miss aborts"},
    {"VELMORA_SWI_LOG", S::kPath, "none", "SWI log on, written as CSV to this file at exit"},
    {"VELMORA_SYNC_OVERLAY_HEAL", S::kOnWhenNonZero, "off",
     "self-heal builds a missed function at once instead of on its background workers"},
    {"VELMORA_TCP_OBSERVE", S::kDecimal, "off",
     "port (1 to 65535) of the observe-mode debug server"},
    {"VELMORA_TOUCH_CONTROLS", S::kOverride, "off", "on-screen touch pad"},
    {"VELMORA_TOUCH_DPI", S::kFraction, "the display's",
     "display density in dots per inch (40 or more)"},
    {"VELMORA_TOUCH_EMULATION", S::kOverride, "configuration", "the mouse stands in for a finger"},
    {"VELMORA_TRACE_DUMP_DEPTH", S::kNumber, "160",
     "trace events dumped by an abort or a traced dispatch miss"},
    {"VELMORA_TRACE_ON_DISPATCH_MISS", S::kText, "off",
     "tracing on; \"1\" or an address dumps the trace at that dispatch miss"},
    {"VELMORA_VCOUNT_SPIN_ELISION", S::kOnUnlessZero, "on",
     "skips the clock ahead over loops that wait on VCOUNT"},
    {"VELMORA_VERBOSE_IO_WARNINGS", S::kSetNotLeadingZero, "off",
     "reports each unhandled I/O register access once"},
    {"VELMORA_VIEW_DENSITY", S::kOverride, "configuration", "view sized by the display's density"},
    {"VELMORA_VIEW_WIDTH", S::kNumber, "configuration", "requested view width (240 or more)"},
    {"VELMORA_VIEW_ZOOM", S::kFraction, "configuration", "view zoom (0.25 to 4)"},
    {"VELMORA_VRAM_DUMP", S::kPath, "none", "VRAM written to this file at exit"},
    {"VELMORA_VSYNC", S::kOnWhenNonZero, "off", "vertical sync"},
    {"VELMORA_WIDESCREEN", S::kDecimal, "configuration",
     "widened view: a margin on each side (view width 240 + 2 x margin)"},
    {"VELMORA_WRAM_TRACE", S::kPath, "off",
     "one JSON line per changed byte of console memory each frame (empty: velmora_trace.jsonl)"},
    {"VELMORA_WRAM_TRACE_HI", S::kNumber, "0xFFFFFFFF",
     "last address of the memory write trace's window"},
    {"VELMORA_WRAM_TRACE_LO", S::kNumber, "0", "first address of the memory write trace's window"},
    {"VELMORA_WS_PROBE_DUMP", S::kPath, "none", "the widescreen probe's report, written at exit"},
    {"VELMORA_WS_PROBE_PAINTBLOCK", S::kNumber, "none (off)",
     "metatile draw routine the widescreen probe watches; arms the probe"},
    {"VELMORA_WS_PROBE_PANVIEW", S::kNumber, "none",
     "widescreen probe: the field-camera record it reports"},
    {"VELMORA_WS_PROBE_ROAMLOOP", S::kNumber, "none",
     "widescreen probe: the roaming-mode frame callback"},
    {"VELMORA_WS_PROBE_STATEREC", S::kNumber, "none",
     "widescreen probe: the engine's main-state record"},
    {"VELMORA_WS_SC_ACTIVE", S::kOnWhenNonZero, "off",
     "the widescreen sidecar draws the margins (else it only watches)"},
    {"VELMORA_WS_SC_C2X", S::kNumber, "12 (0 keeps it)",
     "widescreen sidecar: second camera offset, x"},
    {"VELMORA_WS_SC_C2Y", S::kNumber, "14 (0 keeps it)",
     "widescreen sidecar: second camera offset, y"},
    {"VELMORA_WS_SC_CENTERX", S::kNumber, "14 (0 keeps it)",
     "widescreen sidecar: the camera's centre column"},
    {"VELMORA_WS_SC_CENTERY", S::kNumber, "9 (0 keeps it)",
     "widescreen sidecar: the camera's centre row"},
    {"VELMORA_WS_SC_CURCOORDS", S::kNumber, "none",
     "widescreen sidecar: the camera's metatile coordinates"},
    {"VELMORA_WS_SC_DUMP", S::kPath, "none", "the widescreen sidecar's report, written at exit"},
    {"VELMORA_WS_SC_LOGDM", S::kOnWhenNonZero, "off",
     "the widescreen sidecar prints every metatile draw it sees"},
    {"VELMORA_WS_SC_MAPHEADER", S::kNumber, "none",
     "widescreen sidecar: pointer to the current map layout"},
    {"VELMORA_WS_SC_PAINTBLOCK", S::kNumber, "none",
     "widescreen sidecar: the engine's metatile draw routine"},
    {"VELMORA_WS_SC_ROAMLOOP", S::kNumber, "none",
     "widescreen sidecar: the roaming-mode frame callback"},
    {"VELMORA_WS_SC_STATEREC", S::kNumber, "none",
     "widescreen sidecar: the engine's main-state record"},
    {"VELMORA_WS_SC_TILEMAP_PTRS", S::kNumber, "none",
     "widescreen sidecar: table of the three tile-map buffer pointers"},
    {"VELMORA_WS_SIDECAR", S::kNonZeroNumber, "off",
     "arms the widescreen sidecar (with the VELMORA_WS_SC_ addresses)"},
    {"VELMORA_WS_WIP", S::kOnWhenNonZero, "off", "widened view up to its largest width"},
    {"VELMORA_YIELD_ON_VBLANK", S::kOnUnlessZero, "on",
     "the guest yields to the session at each VBlank in User or System mode"},
    {"ZPH_BOOT_TIMING", S::kOnWhenNonZero, "off", "the launcher prints its boot-timing lines"},
    {"ZPH_FORCE_SCALE", S::kFraction, "the display's",
     "the launcher's UI scale, taken when above 1 and at most 4"},
    {"ZPH_FORCE_USABLE_BOUNDS", S::kText, "the display's",
     "the usable display area the launcher's window fits in, as WxH"},
    {"ZPH_NAV_ALWAYS", S::kText, "off",
     "a value beginning with 1 keeps the launcher's navigation cursor always visible"},
    {"ZPH_SCRIPT", S::kText, "none",
     "launcher automation: commands separated by ';', run frame by frame"},
    {"ZPH_SMOKE_FRAMES", S::kDecimal, "no limit", "the launcher draws this many frames, then closes"},
    {"ZPH_TEST_HIDDEN", S::kAnyValue, "off", "with ZPH_SCRIPT: the launcher's window stays hidden"},
};

}  // namespace

// The span views the constant array itself, so nothing is copied, it stays valid for the whole
// run, and its length follows the table when a row is added.
std::span<const EnvVariable> env_registry() { return kVariables; }

// Returns a pointer into the constant table, so callers may keep it and must not free it; null
// means the name has no row. Matching is exact and case-sensitive, so "velmora_vsync" finds
// nothing.
const EnvVariable* env_find(std::string_view name) {
  const auto* end = std::end(kVariables);
  // Binary search for the first row whose name is not less than the one asked for, which works
  // only while the rows stay in byte order. Underscore sorts after capital letters, so
  // VELMORA_FRAMEDUMP_START comes before VELMORA_FRAME_PHASE: at the first difference, D is less
  // than the underscore. A misplaced row can become impossible to find, and env.cpp would then
  // report a listed variable as not registered.
  const auto* it =
      std::lower_bound(std::begin(kVariables), end, name,
                       [](const EnvVariable& v, std::string_view n) { return v.name < n; });
  // The search gives a position even for a missing name, so both tests are needed. VELMORA_BIOS
  // lands on VELMORA_BIOS_HLE and fails the equality test; ZZZ lands on the end, which must not be
  // dereferenced. An empty name lands on the first row and is refused too.
  return it != end && it->name == name ? it : nullptr;
}

// Turns a style into the phrase printed in the Markdown table. The result is a string literal, so
// it needs no freeing. For the switch styles the phrase has to say what env_value_on does; the two
// are separate code, so a changed rule needs an edit in both places.
const char* env_style_text(EnvStyle style) {
  // There is no default label, so a compiler with switch warnings on can point out a style added
  // to the enum without a phrase here.
  switch (style) {
    // Looks at the first character only: "1" and "no" are on, while "0", "01" and "0x1" are off,
    // although the last two are non-zero numbers.
    case EnvStyle::kOnWhenNonZero:
      return "switch: on when set, not empty and not starting with 0";
    // The whole value is compared: unset, "" and "00" leave the switch on, and "0" is the one
    // value that turns it off.
    case EnvStyle::kOnUnlessZero:
      return "switch: on unless exactly 0";
    // Differs from kOnUnlessZero on longer values: "00" and "0x1" are off here and on there. Unset
    // and empty are on under both.
    case EnvStyle::kOnUnlessLeadingZero:
      return "switch: on unless it starts with 0";
    // Unset is off but empty is on, since "" is not equal to "0"; "00" is on for the same reason.
    case EnvStyle::kSetNotZero:
      return "switch: on when set and not exactly 0";
    // An empty value counts as on, unlike under kOnWhenNonZero, because its first character is the
    // terminator and not the digit 0. "01" is off under both.
    case EnvStyle::kSetNotLeadingZero:
      return "switch: on when set and not starting with 0";
    // Compared whole, with no trimming and no number parsing, so "01", "yes" and a "1" followed by
    // a blank are off.
    case EnvStyle::kExactlyOne:
      return "switch: on only when exactly 1";
    // Presence alone decides, so env_on reports VELMORA_NO_JT=0 as on; to turn such a switch off,
    // the variable has to be unset.
    case EnvStyle::kAnyValue:
      return "switch: on when set, even empty";
    // One character is enough, so "0" is on; only the empty value separates this from kAnyValue.
    case EnvStyle::kSetNotEmpty:
      return "switch: on when set and not empty";
    // Parsed rather than compared: "0x10" and "-1" are on; "0x0", "yes" and "08" are off, the last
    // because a leading 0 selects octal and 8 is no octal digit.
    case EnvStyle::kNonZeroNumber:
      return "switch: on when a number (base 0) other than 0";
    // The words are compared whole and in lower case: "false" is off, but "FALSE", "no" and the
    // empty value are on.
    case EnvStyle::kNotOffWord:
      return "switch: on when set and not 0, false or off";
    // Tests the same three words as kNotOffWord; the one difference is that an unset variable is
    // on.
    case EnvStyle::kOnUnlessOffWord:
      return "switch: on unless 0, false or off";
    // An override has three outcomes, since an unset variable leaves the choice to what the row's
    // third field names, such as the configuration. env_value_on has no case for the two override
    // styles and returns false, so env_on cannot read them: VELMORA_BIOS_HLE=1 would come back as
    // off.
    case EnvStyle::kOverride:
      return "override: empty or starting with 0 turns it off, else on";
    // By its phrase this parts from kOverride on two kinds of value: empty and "01" mean on here,
    // off there.
    case EnvStyle::kOverrideUnlessZero:
      return "override: exactly 0 turns it off, else on";
    // The prefix picks the base: parse_u64_base0 takes "0x10" as 16, "010" as 8 and "10" as 10.
    case EnvStyle::kNumber:
      return "number (decimal, 0x hex, leading-0 octal)";
    // A leading 0 has no effect in base 10: parse_i64_decimal gives 10 for "010", where base 0
    // gives 8, and it refuses "0x10" because parsing stops at the x.
    case EnvStyle::kDecimal:
      return "decimal number";
    // parse_double_c_locale reads this form with a point whatever the process locale is, so "1.5"
    // is accepted and "1,5" is refused.
    case EnvStyle::kFraction:
      return "decimal fraction";
    // Carries no on/off rule: env_on returns false whatever a text or path variable holds, so a
    // reader has to take the string itself, for instance through env_get.
    case EnvStyle::kText:
      return "text";
    case EnvStyle::kPath:
      return "path";
  }
  // Reached only by a value that matches no case, such as an integer cast to EnvStyle; the empty
  // phrase still leaves a well-formed table row.
  return "";
}

// Builds the whole table in memory, with rows in registry order and so sorted by name. For
// VELMORA_VSYNC the cells are the name, "switch: on when set, not empty and not starting with 0",
// "off" and "vertical sync".
std::string env_registry_markdown() {
  // Four headings and four rulers; the loop has to append the same number of cells per row, or the
  // columns no longer line up.
  std::string out = "| variable | read as | when unset | what it does |\n|---|---|---|---|\n";
  for (const EnvVariable& v : kVariables) {
    out += "| `";
    out += v.name;
    out += "` | ";
    out += env_style_text(v.style);
    out += " | ";
    // Descriptive text only: the readers in env.cpp do not apply it as a default, so changing a
    // fallback in calling code means changing this field too.
    out += v.unset;
    out += " | ";
    // Copied without escaping, like the field before it, so neither text may contain a vertical
    // bar or a line break; either would split the row.
    out += v.help;
    out += " |\n";
  }
  return out;
}

}  // namespace common
