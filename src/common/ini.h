// The one INI dialect of the program's settings files (config.ini, keybinds.ini, the other
// binding files and moderation.ini): a reader that hands over the entries of one section (or of every
// section at once), a writer that sets keys in place, and a writer that rewrites one whole
// section at the end of the file.
// The files are shared between parts whose rules differ in small ways (how a header names
// its section, whether '#' starts a comment inside a value, whether a commented-out key is
// revived, which white space a line loses, one section or all of them); each caller states
// its rules as options, so the parsing lives here once. The binding files the launcher keeps
// for other consoles' runtimes state those runtimes' rules the same way (launcher/bindings).
//
// Shared by every rule set: lines end at LF, CR LF or a lone CR; the blank rule's white space
// in front of and behind a line is ignored (blanks and tabs unless a caller says otherwise);
// empty lines and lines beginning with '#' or ';' are comments; a line beginning with '[' is
// a header; "key = value" splits at the first '=' with the blank rule's white space around
// both sides dropped.
// The writers go through the crash-safe write and never rewrite a file they could not read
// (its other sections would be lost): they refuse with a one-line reason instead.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"

namespace common {

// The white-space sets of IniBlankRule: text.h's blanks and C's white space, each also with
// the NUL byte, and nothing.
inline constexpr std::string_view kIniBlanks = kSpaceTab;
inline constexpr std::string_view kIniBlanksAndNul{" \t\0", 3};
inline constexpr std::string_view kIniCSpace = kWhiteSpace;
inline constexpr std::string_view kIniCSpaceAndNul{" \t\r\n\f\v\0", 7};
inline constexpr std::string_view kIniNoBlanks;

// How a header line names the section looked for.
struct IniHeaderRule {
  // True: the name is the text between '[' and the first ']' (the rest of the line when
  // there is none) and must equal the section name in full. False: the line need only begin
  // with "[name]"; anything after the ']' is ignored.
  bool whole_name = true;
  bool ignore_case = true;
  // True: a line beginning with '[' but holding no ']' is no header; it is skipped and the
  // section before it goes on (the readers of the Genesis settings.ini and of input.ini).
  bool needs_close = false;
  // True: the ']' must end the line; a header with anything after it, or without a ']',
  // opens no section (the moderation list's reader).
  bool close_ends_line = false;
};

// Which white space a line, a key and a value lose at their ends. `leading` goes in front of a
// line and of a value, `trailing` behind a line, a key and a value. The settings files'
// readers trim blanks and tabs (and, behind, NUL bytes). Other consoles' runtimes read their
// binding files otherwise: C's white-space set at both ends (the disc console's keybinds.ini
// and input.ini), blanks and tabs in front and C's set and NUL behind (runtime_prefs.ini),
// nothing at all (the N64 input.cfg).
struct IniBlankRule {
  std::string_view leading = kIniBlanks;
  std::string_view trailing = kIniBlanksAndNul;
};

struct IniReadOptions {
  IniHeaderRule header;
  IniBlankRule blanks;
  const char* value_comment = "";   // a value ends at the first of these characters
  size_t max_line = 0;              // longer lines are skipped (0: no limit)
  bool cut_long_lines = false;      // ... or read as their first max_line bytes instead
  bool first_section_only = false;  // later copies of the section are not read
  bool bare_keys = false;           // a line without '=' is a key with an empty value
};

enum class IniSkip { kTooLong, kNoEquals, kNoKey };

using IniEntryHandler =
    std::function<void(const std::string& key, const std::string& value, int line_number)>;
// Told about each line of the section that cannot be an entry.
using IniSkipHandler = std::function<void(int line_number, IniSkip why)>;

// The entries of `section` in the text, in file order (every copy of the section unless
// first_section_only).
void ini_read_text(std::string_view text, std::string_view section, const IniReadOptions& options,
                   const IniEntryHandler& entry, const IniSkipHandler& skip = {});

enum class IniFileRead { kRead, kMissing, kUnreadable };
// The same for a file of at most kIniFileLimit bytes. A missing file reads nothing; an
// unreadable one reads nothing and gives its reason in `error`.
IniFileRead ini_read_file(const std::string& path, std::string_view section,
                          const IniReadOptions& options, const IniEntryHandler& entry,
                          const IniSkipHandler& skip = {}, std::string* error = nullptr);

// Every section at once, for a file whose reader looks at several sections or at none: each
// header as it comes (its name is the text between '[' and the first ']', the rest of the
// line without one, as written), then every entry of the text in file order with the name of
// the section it stands in ("" before the first header). Of the header rule only needs_close
// applies, and first_section_only not at all: the handlers compare names by the file's rule.
using IniSectionHandler = std::function<void(const std::string& section, int line_number)>;
using IniSectionEntryHandler =
    std::function<void(const std::string& section, const std::string& key,
                       const std::string& value, int line_number)>;
void ini_read_all_text(std::string_view text, const IniReadOptions& options,
                       const IniSectionEntryHandler& entry, const IniSectionHandler& header = {},
                       const IniSkipHandler& skip = {});
IniFileRead ini_read_all_file(const std::string& path, const IniReadOptions& options,
                              const IniSectionEntryHandler& entry,
                              const IniSectionHandler& header = {},
                              const IniSkipHandler& skip = {}, std::string* error = nullptr);

// Whether a line of a text is a header under the reader's rules (a line too long for them, a
// comment or a '[' line the header rule takes for none is not), and the name
// ini_read_all_text hands over for it: for a writer that keeps the lines of some sections
// and must see the sections its reader sees.
bool ini_line_header(std::string_view line, const IniReadOptions& options, std::string* name);

// Far above any real settings file; a larger one is refused, never cut.
inline constexpr size_t kIniFileLimit = 16u << 20;

using IniEntries = std::vector<std::pair<std::string, std::string>>;

struct IniSetOptions {
  IniHeaderRule header;
  size_t max_line = 0;  // longer lines are none of the section's (0: no limit), as for reading
  bool key_exact_case = false;  // keys compared with case (a reader that does so)
  bool first_section_only = false;     // keys are replaced in the first copy of the section only
  bool revive_commented_key = false;   // "# key = ..." becomes the live line when none exists
  bool before_trailing_blanks = true;  // new keys go above the blank lines ending the section
  bool keep_crlf = true;        // lines keep their ends and new ones follow the file; false: all LF
  const char* separator = "=";  // between key and value in the lines written
  const char* refused_value_chars = "";  // values holding one of these are refused
};

// Sets each key of `entries` (compared without regard to case unless key_exact_case) in `section`: every live line
// of the key in every copy the reader would open is replaced where it stands (only in the
// first copy with first_section_only), so a reader that lets the first or the last line win
// reads the new value; a key without one is added to the section's first copy; a missing section is appended at the end, after an empty line. Every other line of
// the file stays as it was. False with a reason when the file cannot be read or written, or
// when a key or value would not read back as written.
bool ini_set_values(const std::string& path, std::string_view section, const IniEntries& entries,
                    const IniSetOptions& options, std::string* error);

struct IniRewriteOptions {
  IniHeaderRule header;  // the headers whose sections are replaced (every copy)
  const char* separator = " = ";
  // Entries of the old section that travel after the new ones, unchanged (null: none).
  std::function<bool(const std::string& key)> keep_old_entry;
};

// Replaces `section`: every copy of it goes, the other lines stay in order with LF line ends
// and without the empty lines that ended the file, then one empty line, the header "[name]"
// and one line per entry follow at the end. A value is cut at its first line break.
bool ini_rewrite_section(const std::string& path, std::string_view section,
                         const IniEntries& entries, const IniRewriteOptions& options,
                         std::string* error);

// The lines of a text with their ends removed: LF, CR LF and a lone CR each end a line; a
// last line without an end is kept, an empty text has no lines.
std::vector<std::string> ini_split_lines(std::string_view text);

// Numbers as the settings readers take them: optional leading blanks and a sign, then the
// digits (or the decimal form) that follow; the rest is ignored and a value without digits
// reads as 0. Integers saturate at the int range; floats read in the C locale, out of range
// as 0 (tiny) or infinity, and "nan" as 0.
int ini_int(std::string_view text);
float ini_float(std::string_view text);

}  // namespace common
