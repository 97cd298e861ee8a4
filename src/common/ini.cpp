#include "common/ini.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <functional>

#include "common/file_io.h"
#include "common/text.h"

namespace common {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What the dialect drops behind a key or value, and behind a line. Both sets hold the NUL
// byte: the reader has always dropped NUL bytes there along with the blanks.
constexpr std::string_view kTailBlanks = kIniBlanksAndNul;
constexpr std::string_view kLineTailBlanks{" \t\r\n\0", 5};

// The line as the writers see it: without blanks and tabs in front and white space behind.
std::string_view content_of(std::string_view line) {
  return trim_back(trim_front(line, kSpaceTab), kLineTailBlanks);
}

bool is_comment(std::string_view content) {
  return content.empty() || content[0] == '#' || content[0] == ';';
}

bool same_text(std::string_view a, std::string_view b, bool ignore_case) {
  return ignore_case ? ascii_iequals(a, b) : a == b;
}

// Whether a line (content beginning with '[') is a header at all under the rule.
bool is_header(std::string_view content, const IniHeaderRule& rule) {
  return !rule.needs_close || content.find(']', 1) != std::string_view::npos;
}

// The name a header line gives: up to the first ']', the rest of the line without one.
std::string_view header_name(std::string_view content) {
  const size_t close = content.find(']', 1);
  return close == std::string_view::npos ? content.substr(1) : content.substr(1, close - 1);
}

// Whether a header line (content beginning with '[') opens `section`.
bool header_opens(std::string_view content, std::string_view section, const IniHeaderRule& rule) {
  if (rule.close_ends_line && content.find(']', 1) != content.size() - 1) return false;
  if (rule.whole_name) return same_text(header_name(content), section, rule.ignore_case);
  const size_t n = section.size() + 2;
  return content.size() >= n && content[n - 1] == ']' &&
         same_text(content.substr(1, section.size()), section, rule.ignore_case);
}

// The key of an entry line (content with '='), without the blanks around it.
std::string_view key_of(std::string_view content) {
  return trim_back(content.substr(0, content.find('=')), kTailBlanks);
}

// A file's text, or "" for a file that does not exist. False (with a reason) when it exists
// but cannot be read: a writer must then leave it alone.
bool read_existing(const std::string& path, std::string& text, std::string* error) {
  text.clear();
  if (!path_exists(path)) return true;
  std::string why;
  if (read_text_file(path, text, kIniFileLimit, &why)) return true;
  if (error) *error = "cannot read existing " + path + ": " + why;
  return false;
}

struct Line {
  std::string text;
  std::string end;  // "\n", "\r\n", "\r", or "" for a last line without an end
};

std::vector<Line> split_with_ends(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      lines.push_back({std::string(text.substr(start)), ""});
      break;
    }
    const bool crlf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
    lines.push_back({std::string(text.substr(start, stop - start)),
                     crlf ? "\r\n" : std::string(1, text[stop])});
    start = stop + (crlf ? 2 : 1);
  }
  return lines;
}

std::string header_line(std::string_view section) {
  std::string line(1, '[');
  line.append(section);
  line.push_back(']');
  return line;
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::vector<std::string> ini_split_lines(std::string_view text) {
  std::vector<std::string> out;
  for (Line& line : split_with_ends(text)) out.push_back(std::move(line.text));
  return out;
}

namespace {

// A line as a reader's rules see it: without the blank rule's white space at either end.
std::string_view content_by(std::string_view line, const IniBlankRule& blanks) {
  return trim_back(trim_front(line, blanks.leading), blanks.trailing);
}

// What a reader does with each line the rules keep: the header lines (content beginning with
// '[' that the rule takes for a header) and the other lines that are no comment. The walk
// stops when `header` says so.
struct IniWalk {
  std::function<bool(std::string_view content, int line_number)> header;  // true: stop
  std::function<void(std::string_view content, int line_number)> body;
};

enum class LineKind { kTooLong, kComment, kHeader, kBody };

// What one line is under the rules, and its content (the part the rules read).
LineKind line_kind(std::string_view line, const IniReadOptions& options, std::string_view* content) {
  if (options.max_line && line.size() > options.max_line) {
    if (!options.cut_long_lines) return LineKind::kTooLong;
    line = line.substr(0, options.max_line);
  }
  *content = content_by(line, options.blanks);
  if (is_comment(*content)) return LineKind::kComment;
  if ((*content)[0] != '[') return LineKind::kBody;
  return is_header(*content, options.header) ? LineKind::kHeader : LineKind::kComment;
}

void walk_lines(std::string_view text, const IniReadOptions& options, const IniWalk& walk,
                const IniSkipHandler& skip) {
  const std::vector<std::string> lines = ini_split_lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const int line_number = int(n + 1);
    std::string_view content;
    switch (line_kind(lines[n], options, &content)) {
      case LineKind::kTooLong:
        if (skip) skip(line_number, IniSkip::kTooLong);
        break;
      case LineKind::kComment:
        break;
      case LineKind::kHeader:
        if (walk.header(content, line_number)) return;
        break;
      case LineKind::kBody:
        walk.body(content, line_number);
        break;
    }
  }
}

// An entry line split by the rules, or false (and the reason to `skip`) for a line that
// cannot be one.
bool split_entry(std::string_view content, int line_number, const IniReadOptions& options,
                 const IniSkipHandler& skip, std::string* key, std::string* value) {
  size_t eq = content.find('=');
  if (eq == std::string_view::npos && options.bare_keys) eq = content.size();
  if (eq == std::string_view::npos) {
    if (skip) skip(line_number, IniSkip::kNoEquals);
    return false;
  }
  const IniBlankRule& blanks = options.blanks;
  const std::string_view name = trim_back(content.substr(0, eq), blanks.trailing);
  std::string_view text = trim_front(content.substr(std::min(eq + 1, content.size())), blanks.leading);
  if (options.value_comment && *options.value_comment)
    text = text.substr(0, std::min(text.size(), text.find_first_of(options.value_comment)));
  text = trim_back(text, blanks.trailing);
  if (name.empty()) {
    if (skip) skip(line_number, IniSkip::kNoKey);
    return false;
  }
  key->assign(name);
  value->assign(text);
  return true;
}

}  // namespace

void ini_read_text(std::string_view text, std::string_view section, const IniReadOptions& options,
                   const IniEntryHandler& entry, const IniSkipHandler& skip) {
  bool active = false;
  bool seen = false;
  IniWalk walk;
  walk.header = [&](std::string_view content, int) {
    if (active && options.first_section_only) return true;
    active =
        header_opens(content, section, options.header) && !(seen && options.first_section_only);
    seen = seen || active;
    return false;
  };
  walk.body = [&](std::string_view content, int line_number) {
    std::string key, value;
    if (active && split_entry(content, line_number, options, skip, &key, &value))
      entry(key, value, line_number);
  };
  walk_lines(text, options, walk, skip);
}

IniFileRead ini_read_file(const std::string& path, std::string_view section,
                          const IniReadOptions& options, const IniEntryHandler& entry,
                          const IniSkipHandler& skip, std::string* error) {
  if (!path_exists(path)) return IniFileRead::kMissing;
  std::string text;
  if (!read_text_file(path, text, kIniFileLimit, error)) return IniFileRead::kUnreadable;
  ini_read_text(text, section, options, entry, skip);
  return IniFileRead::kRead;
}

void ini_read_all_text(std::string_view text, const IniReadOptions& options,
                       const IniSectionEntryHandler& entry, const IniSectionHandler& header,
                       const IniSkipHandler& skip) {
  std::string section;
  IniWalk walk;
  walk.header = [&](std::string_view content, int line_number) {
    section.assign(header_name(content));
    if (header) header(section, line_number);
    return false;
  };
  walk.body = [&](std::string_view content, int line_number) {
    std::string key, value;
    if (split_entry(content, line_number, options, skip, &key, &value))
      entry(section, key, value, line_number);
  };
  walk_lines(text, options, walk, skip);
}

bool ini_line_header(std::string_view line, const IniReadOptions& options, std::string* name) {
  std::string_view content;
  if (line_kind(line, options, &content) != LineKind::kHeader) return false;
  if (name) name->assign(header_name(content));
  return true;
}

IniFileRead ini_read_all_file(const std::string& path, const IniReadOptions& options,
                              const IniSectionEntryHandler& entry, const IniSectionHandler& header,
                              const IniSkipHandler& skip, std::string* error) {
  if (!path_exists(path)) return IniFileRead::kMissing;
  std::string text;
  if (!read_text_file(path, text, kIniFileLimit, error)) return IniFileRead::kUnreadable;
  ini_read_all_text(text, options, entry, header, skip);
  return IniFileRead::kRead;
}

namespace {

// What ini_set_values refuses before it reads the file: a section, key or value that would
// not read back as written.
bool set_entries_problem(std::string_view section, const IniEntries& entries,
                         const IniSetOptions& options, std::string* error) {
  if (section.empty() || section.find_first_of("[]\r\n") != std::string_view::npos)
    return fail(error, "invalid section name");
  const char* refused = options.refused_value_chars ? options.refused_value_chars : "";
  for (const auto& [key, value] : entries) {
    if (key.empty() || key.find_first_of("=[#;\r\n") != std::string::npos ||
        is_blank(key.front()) || is_blank(key.back()))
      return fail(error, "invalid key name: " + key);
    if (value.find_first_of("\r\n") != std::string::npos ||
        (*refused && value.find_first_of(refused) != std::string::npos))
      return fail(error, "value of " + key + " cannot be stored in a settings line");
  }
  return true;
}

// One edit of a file's lines by ini_set_values: where the section's first copy is and which
// entries found a line of their own.
struct IniSetEdit {
  const IniEntries& entries;
  const IniSetOptions& options;
  std::vector<Line> lines;
  std::vector<bool> written;
  std::string file_end;  // new lines end the way the file's first line does
  std::string separator;
  bool seen = false;  // the section exists
  size_t body_start = 0, body_end = 0;  // the first copy's body

  bool counted(size_t n) const {
    return !options.max_line || lines[n].text.size() <= options.max_line;
  }
  bool is_key(std::string_view candidate, size_t i) const {
    return same_text(candidate, entries[i].first, !options.key_exact_case);
  }
  Line entry_line(size_t i) const { return Line{entries[i].first + separator + entries[i].second, file_end}; }
  // Line n becomes entry i's, keeping the line's own end.
  void put(size_t n, size_t i) {
    const std::string end = lines[n].end;
    lines[n] = entry_line(i);
    if (options.keep_crlf && !end.empty()) lines[n].end = end;
    written[i] = true;
  }
};

IniSetEdit set_edit_of(std::string_view text, const IniEntries& entries, const IniSetOptions& options) {
  std::vector<Line> lines = split_with_ends(text);
  std::string file_end = "\n";
  if (options.keep_crlf && !lines.empty() && !lines.front().end.empty()) file_end = lines.front().end;
  return IniSetEdit{entries,  options, std::move(lines), std::vector<bool>(entries.size(), false),
                    file_end, options.separator ? options.separator : "="};
}

// Every live line of an entry's key in every copy the reader opens takes the new value, and
// the first copy's body is found.
void replace_live_keys(IniSetEdit& edit, std::string_view section) {
  bool active = false;
  for (size_t n = 0; n < edit.lines.size(); ++n) {
    if (!edit.counted(n)) continue;
    const std::string_view content = content_of(edit.lines[n].text);
    if (!content.empty() && content[0] == '[' && !is_header(content, edit.options.header)) continue;
    if (!content.empty() && content[0] == '[') {
      if (active && edit.body_end == 0) edit.body_end = n;
      active = header_opens(content, section, edit.options.header) &&
               !(edit.seen && edit.options.first_section_only);
      if (active && !edit.seen) edit.body_start = n + 1;
      edit.seen = edit.seen || active;
      continue;
    }
    if (!active || is_comment(content) || content.find('=') == std::string_view::npos) continue;
    // A copy: replacing the line frees the text `content` views, and a later entry of the
    // same key (the last one wins) is still compared with it.
    const std::string key(key_of(content));
    for (size_t i = 0; i < edit.entries.size(); ++i)
      if (edit.is_key(key, i)) edit.put(n, i);
  }
  if (active && edit.body_end == 0) edit.body_end = edit.lines.size();
}

// "# key = ..." in the first copy becomes the live line of a key that has none.
void revive_commented_keys(IniSetEdit& edit) {
  for (size_t n = edit.body_start; n < edit.body_end; ++n) {
    if (!edit.counted(n)) continue;
    std::string_view content = content_of(edit.lines[n].text);
    if (content.empty() || content[0] != '#') continue;
    content = trim_front(content.substr(1), kSpaceTab);
    if (content.find('=') == std::string_view::npos) continue;
    for (size_t i = 0; i < edit.entries.size(); ++i) {
      if (edit.written[i] || !edit.is_key(key_of(content), i)) continue;
      edit.put(n, i);
      break;
    }
  }
}

// Keys with no line go to the first copy (above its trailing blank lines when asked), or to
// a new section at the end, after an empty line.
void add_missing_keys(IniSetEdit& edit, std::string_view section) {
  std::vector<Line> added;
  for (size_t i = 0; i < edit.entries.size(); ++i)
    if (!edit.written[i]) added.push_back(edit.entry_line(i));
  std::vector<Line>& lines = edit.lines;
  if (!edit.seen) {
    if (!lines.empty() && !content_of(lines.back().text).empty()) lines.push_back({"", edit.file_end});
    lines.push_back({header_line(section), edit.file_end});
    lines.insert(lines.end(), added.begin(), added.end());
  } else if (!added.empty()) {
    size_t at = edit.body_end;
    if (edit.options.before_trailing_blanks)
      while (at > edit.body_start && content_of(lines[at - 1].text).empty()) --at;
    lines.insert(lines.begin() + long(at), added.begin(), added.end());
  }
}

std::string joined_lines(const std::vector<Line>& lines, bool keep_crlf) {
  std::string out;
  for (const Line& line : lines) {
    out += line.text;
    out += (keep_crlf && !line.end.empty()) ? line.end : "\n";
  }
  return out;
}

}  // namespace

bool ini_set_values(const std::string& path, std::string_view section, const IniEntries& entries,
                    const IniSetOptions& options, std::string* error) {
  if (!set_entries_problem(section, entries, options, error)) return false;
  std::string text;
  if (!read_existing(path, text, error)) return false;
  IniSetEdit edit = set_edit_of(text, entries, options);
  replace_live_keys(edit, section);
  if (edit.seen && options.revive_commented_key) revive_commented_keys(edit);
  add_missing_keys(edit, section);
  return safe_write_file(path, joined_lines(edit.lines, options.keep_crlf), error);
}

bool ini_rewrite_section(const std::string& path, std::string_view section,
                         const IniEntries& entries, const IniRewriteOptions& options,
                         std::string* error) {
  std::string text;
  if (!read_existing(path, text, error)) return false;
  std::vector<std::string> kept, kept_inside;
  bool inside = false;
  for (std::string& line : ini_split_lines(text)) {
    const std::string_view lead = trim_front(line, kSpaceTab);
    if (!lead.empty() && lead[0] == '[') {
      inside = header_opens(content_of(line), section, options.header);
      if (inside) continue;
    }
    if (!inside) {
      kept.push_back(std::move(line));
      continue;
    }
    if (options.keep_old_entry && lead.find('=') != std::string_view::npos &&
        options.keep_old_entry(std::string(key_of(lead))))
      kept_inside.push_back(std::move(line));
  }
  while (!kept.empty() && kept.back().empty()) kept.pop_back();

  std::string out;
  for (const std::string& line : kept) out += line + "\n";
  if (!kept.empty()) out += "\n";
  out += header_line(section);
  out += '\n';
  const std::string separator = options.separator ? options.separator : " = ";
  for (const auto& [key, value] : entries)
    out += key + separator + value.substr(0, value.find_first_of("\r\n")) + "\n";
  for (const std::string& line : kept_inside) out += line + "\n";
  return safe_write_file(path, out, error);
}

int ini_int(std::string_view text) {
  text = trim_front(text, kSpaceTab);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 1ll << 32) value = 1ll << 32;  // saturated; clamped below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

float ini_float(std::string_view text) {
  text = trim_front(text, kSpaceTab);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  float value = 0.0f;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(begin, end, value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond a float: a negative exponent means "almost 0", anything else "huge".
    const std::string_view matched(begin, size_t(res.ptr - begin));
    const bool tiny = matched.find("e-") != std::string_view::npos ||
                      matched.find("E-") != std::string_view::npos;
    value = tiny ? 0.0f : INFINITY;
  } else if (res.ec != std::errc() || std::isnan(value)) {
    value = 0.0f;
  }
  return negative ? -value : value;
}

}  // namespace common
