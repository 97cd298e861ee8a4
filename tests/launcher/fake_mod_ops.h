// A mod store for tests: a ModOps table over plain vectors, with three packages (options of
// the four types, two versions of the first, a warning on the second), three features in
// groups "Interface", "Camera" and the empty group at the three tiers (camera controls, a
// required file input with an empty pattern piece, an optional folder input, validation
// results), two packages that failed to load, a file input that refuses, and switches to
// refuse one feature or the Play step. Every call is logged in order.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/mods/mod_ops.h"

namespace launcher_test {

// Keeps an in-memory mod store that stands behind a ModOps table. The FakeMods constructor fills
// plain vectors through the add_ helpers, then wire() points the table at the object, and each
// callback turns its user_data back into that object. Getters copy entries out by index, while
// changes look the entry up by id, so a change shows on the next read. The actions log themselves
// in calls before they can refuse. Packages and features each have companion vectors matched by
// index, which must grow and shrink together. Text goes into the fixed arrays through fake_put,
// which cuts it to N - 1 characters and terminates it.
template <size_t N>
void fake_put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// Every option gets the same 0 to 100 range in steps of 10, whatever its type. Fields not set here
// stay zero.
inline ModOption fake_option(const char* id, const char* label, const char* group, int32_t type,
                             const char* value) {
  ModOption o{};
  fake_put(o.id, id);
  fake_put(o.label, label);
  fake_put(o.group, group);
  fake_put(o.value, value);
  fake_put(o.description, std::string("About ") + label + ".");
  o.type = type;
  o.min = 0;
  o.max = 100;
  o.step = 10;
  // The 2 must match the number of entries in FakeMods::choices, because the choice getters serve
  // that one list for each choice option.
  o.choice_count = type == kModOptionChoice ? 2 : 0;
  return o;
}

// Packages, package_options and versions share one index, and features, feature_options and
// file_slots share another. Code that adds or erases in one vector has to do the same in its
// companions, or options and versions end up on the wrong entry.
struct FakeMods {
  std::vector<ModPackage> packages;
  std::vector<std::vector<ModOption>> package_options;  // per package
  std::vector<std::vector<ModVersion>> versions;        // per package
  std::vector<ModFeature> features;
  std::vector<std::vector<ModOption>> feature_options;  // per feature
  std::vector<std::vector<ModFileSlot>> file_slots;     // per feature
  // One list, handed out for the feature "debug.overlay"; diagnostic_count answers 0 for the other
  // features.
  std::vector<ModDiagnostic> diagnostics;               // of every feature
  std::vector<ModDiagnostic> load_failures;
  std::vector<ModChoice> choices;  // of every choice option
  // Written by fail() and not reset by a later success, so it holds the text of the latest failure
  // that gave one.
  std::string error;               // last_error's text
  // Compared with the feature id alone, without the package id.
  std::string refuse_feature;      // set_feature_enabled refuses this feature id
  bool refuse_apply = false;
  bool refuse_match = false;  // apply_for_match refuses an online match's mods
  bool echo_apply = false;  // prints "mods_apply=<path>" when Play applies the mods
  // One line per action in call order, such as "feature_option opacity=47". Reads are not logged,
  // and refused actions are.
  std::vector<std::string> calls;
  ModOps ops{};

  FakeMods() {
    add_package("lumetide.hud", "Better HUD", "1.2.0", "Ann and Bob", 1);
    // This reference points into packages, so it must not be used after the next add_package,
    // whose push_back may move the elements.
    ModPackage& hud = packages.back();
    // Link 0 is Bob although the author text names Ann first, so pairing names with links by
    // position would give each the other's link.
    fake_put(hud.author_links[0].name, "Bob");
    fake_put(hud.author_links[0].url, "https://bob.example/");
    fake_put(hud.author_links[1].name, "Ann");
    fake_put(hud.author_links[1].url, "https://ann.example/");
    hud.author_link_count = 2;
    fake_put(hud.description, "Cleaner status bars.");
    fake_put(hud.licence, "MIT");
    fake_put(hud.source_url, "https://example.org/hud");
    package_options.back() = four_options();
    versions.back().push_back(version("1.2.0", 1));
    versions.back().push_back(version("1.1.0", 0));
    // Added disabled, yet its feature further down is enabled, since add_feature does not look at
    // the package's state.
    add_package("lumetide.cam", "Free Camera", "0.3.0", "cara", 0);
    packages.back().has_warning = 1;
    fake_put(packages.back().warning, "Needs a newer runtime.");
    add_package("lumetide.debug", "Debug Tools", "0.1.0", "dev", 1);
    // Overrides the 1 that add_package sets. The flag is only reported: the remove_package
    // callback does not check it.
    packages.back().removable = 0;

    add_feature("lumetide.hud", "hud.bars", "Status Bars", "Interface", kModTierNormal);
    feature_options.back() = four_options();
    add_feature("lumetide.cam", "cam.free", "Free Camera", "Camera", kModTierExperimental);
    features.back().camera_controls = 1;
    // Split at the commas, the patterns give three pieces: "*.a", an empty one and "*.b".
    file_slots.back().push_back(slot("rom", "Camera data", "*.a,,*.b", 1, "file"));
    // The id itself is the switch: set_file_slot refuses any slot called "refuse".
    file_slots.back().push_back(slot("refuse", "Extra folder", "", 0, "folder"));
    // Written straight into the slot, so the path is present while verified stays 0 and status
    // stays empty, a state that set_file_slot does not produce for a non-empty path.
    fake_put(file_slots.back().back().path, "/data/extra");
    add_feature("lumetide.debug", "debug.overlay", "Overlay", "", kModTierDeveloper);

    ModDiagnostic d{};
    d.severity = 2;
    fake_put(d.message, "Overlay conflicts with Status Bars.");
    fake_put(d.resource, "hud/layout.toml");
    // These ids match the first package and its feature, so the diagnostic refers to an entry that
    // exists in the store.
    fake_put(d.related_package, "lumetide.hud");
    fake_put(d.related_feature, "hud.bars");
    diagnostics.push_back(d);
    for (const char* name : {"broken.orvpak", "old.orvpak"}) {
      ModDiagnostic f{};
      fake_put(f.message, std::string("Manifest missing in ") + name);
      fake_put(f.resource, std::string("/mods/") + name);
      load_failures.push_back(f);
    }
    // The value "compact" is also the starting value of the "layout" option, so that option begins
    // on a listed choice.
    ModChoice compact{}, wide{};
    fake_put(compact.value, "compact");
    fake_put(compact.label, "Compact");
    fake_put(wide.value, "wide");
    fake_put(wide.label, "Wide");
    choices = {compact, wide};
    wire();
  }
  // ops.user_data holds this object's address, so the table in a copy would still act on the
  // original. Declaring these also leaves the class without implicit moves.
  FakeMods(const FakeMods&) = delete;
  FakeMods& operator=(const FakeMods&) = delete;

  // Used for both the first package and the first feature. Each gets its own copy, so changing
  // "opacity" on one leaves the other at 37. That 37 also lies between the steps of 10 counted
  // from 0.
  static std::vector<ModOption> four_options() {
    std::vector<ModOption> o;
    o.push_back(fake_option("show_clock", "Show clock", "", kModOptionSwitch, "true"));
    o.push_back(fake_option("layout", "Layout", "Look", kModOptionChoice, "compact"));
    o.push_back(fake_option("opacity", "Opacity", "Look", kModOptionInteger, "37"));
    o.push_back(fake_option("title", "Title", "Look", kModOptionText, "Hello"));
    return o;
  }
  static ModVersion version(const char* text, int32_t current) {
    ModVersion v{};
    fake_put(v.version, text);
    v.is_current = current;
    return v;
  }
  // The path, status and verified fields start empty or zero. The filter name is the same for each
  // slot, whatever its label.
  static ModFileSlot slot(const char* id, const char* label, const char* patterns,
                          int32_t required, const char* kind) {
    ModFileSlot s{};
    fake_put(s.id, id);
    fake_put(s.label, label);
    fake_put(s.patterns, patterns);
    fake_put(s.filter_name, "Camera data");
    fake_put(s.kind, kind);
    s.required = required;
    return s;
  }
  // Appends to all three package vectors, which keeps their indexes aligned. Ids are not checked
  // for duplicates.
  void add_package(const char* id, const char* name, const char* version_text,
                   const char* author, int32_t enabled) {
    ModPackage p{};
    fake_put(p.id, id);
    fake_put(p.name, name);
    fake_put(p.version, version_text);
    fake_put(p.author, author);
    p.enabled = enabled;
    p.removable = 1;
    packages.push_back(p);
    package_options.emplace_back();
    // The arguments are a count and a value, so the new package starts with a list of one version,
    // marked current.
    versions.emplace_back(1, version(version_text, 1));
  }
  // Add the package first: its name and version are copied into the feature here, and they stay
  // empty if no package has that id. They are a snapshot, so select_version does not change them
  // later.
  void add_feature(const char* package_id, const char* id, const char* name, const char* group,
                   int32_t tier) {
    ModFeature f{};
    fake_put(f.package_id, package_id);
    fake_put(f.id, id);
    fake_put(f.name, name);
    fake_put(f.group, group);
    f.tier = tier;
    f.enabled = 1;
    for (const ModPackage& p : packages)
      if (std::strcmp(p.id, package_id) == 0) {
        fake_put(f.package_name, p.name);
        fake_put(f.package_version, p.version);
      }
    features.push_back(f);
    feature_options.emplace_back();
    file_slots.emplace_back();
  }

  // Returns the first match, or -1. If the same id was added twice, changes by id reach the
  // earlier entry.
  int package_index(const char* id) const {
    for (size_t i = 0; i < packages.size(); ++i)
      if (std::strcmp(packages[i].id, id) == 0) return int(i);
    return -1;
  }
  // Both ids must match, so two packages may use the same feature id.
  int feature_index(const char* package_id, const char* id) const {
    for (size_t i = 0; i < features.size(); ++i)
      if (std::strcmp(features[i].package_id, package_id) == 0 && std::strcmp(features[i].id, id) == 0)
        return int(i);
    return -1;
  }
  // Stores the text for last_error and returns the 0 that means refusal, so a callback can refuse
  // with a single return statement. A callback that returns a plain 0 leaves the previous text in
  // place.
  int32_t fail(const std::string& text) {
    error = text;
    return 0;
  }
  static FakeMods& of(void* user_data) { return *static_cast<FakeMods*>(user_data); }

  // Counts and option counts follow the vectors; fills every slot of the table.
  void wire() {
    // The callbacks capture nothing and reach the store through user_data. They read the vectors
    // when called, so a test may edit the vectors afterwards without wiring again.
    ops = ModOps{};
    ops.user_data = this;
    ops.package_count = [](void* u) { return int32_t(of(u).packages.size()); };
    ops.get_package = [](void* u, int32_t i, ModPackage* out) -> int32_t {
      FakeMods& f = of(u);
      if (i < 0 || size_t(i) >= f.packages.size()) return 0;
      *out = f.packages[size_t(i)];
      // The count is worked out on the copy handed to the caller. The option_count inside the
      // stored package is not kept up to date.
      out->option_count = int32_t(f.package_options[size_t(i)].size());
      return 1;
    };
    ops.get_package_option = [](void* u, ModPackage* p, int32_t i, ModOption* out) -> int32_t {
      FakeMods& f = of(u);
      // The package is found by its id, not by the position the caller read it from, so a copy
      // taken before a removal still reaches the right options.
      const int k = f.package_index(p->id);
      if (k < 0 || i < 0 || size_t(i) >= f.package_options[size_t(k)].size()) return 0;
      *out = f.package_options[size_t(k)][size_t(i)];
      return 1;
    };
    // The package and option arguments are ignored, and the shared choices list answers for all of
    // them.
    ops.get_package_option_choice = [](void* u, ModPackage*, ModOption*, int32_t i,
                                       ModChoice* out) -> int32_t {
      FakeMods& f = of(u);
      if (i < 0 || size_t(i) >= f.choices.size()) return 0;
      *out = f.choices[size_t(i)];
      return 1;
    };
    ops.version_count = [](void* u, ModPackage* p) -> int32_t {
      FakeMods& f = of(u);
      const int k = f.package_index(p->id);
      return k < 0 ? 0 : int32_t(f.versions[size_t(k)].size());
    };
    ops.get_version = [](void* u, ModPackage* p, int32_t i, ModVersion* out) -> int32_t {
      FakeMods& f = of(u);
      const int k = f.package_index(p->id);
      if (k < 0 || i < 0 || size_t(i) >= f.versions[size_t(k)].size()) return 0;
      *out = f.versions[size_t(k)][size_t(i)];
      return 1;
    };
    ops.install_package = [](void* u, const char* path) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("install ") + path);
      // Any path containing "bad" fails, after the attempt has been logged.
      if (std::strstr(path, "bad")) return f.fail("Package manifest is damaged.");
      // The path serves as both id and name: installing "x.orvpak" adds an enabled package with
      // the id "x.orvpak" at version 1.0.0. Long paths are cut to fit the fields.
      f.add_package(path, path, "1.0.0", "", 1);
      return 1;
    };
    // Drops the whole package whichever version is named; the version text is only logged.
    ops.remove_package = [](void* u, ModPackage* p, const char* version_text) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("remove ") + p->id + " " + version_text);
      const int k = f.package_index(p->id);
      if (k < 0) return f.fail("No such package.");
      // The three erases use the same k, which keeps the package vectors aligned. Later packages
      // move down by one index.
      f.packages.erase(f.packages.begin() + k);
      f.package_options.erase(f.package_options.begin() + k);
      f.versions.erase(f.versions.begin() + k);
      return 1;
    };
    ops.set_package_enabled = [](void* u, ModPackage* p, int32_t enabled) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("package_enabled ") + p->id + " " + std::to_string(enabled));
      const int k = f.package_index(p->id);
      if (k < 0) return 0;
      f.packages[size_t(k)].enabled = enabled;
      return 1;
    };
    ops.select_version = [](void* u, ModPackage* p, ModVersion* v) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("select_version ") + p->id + " " + v->version);
      const int k = f.package_index(p->id);
      if (k < 0) return 0;
      // Sets the flag on matching entries and clears it on the rest. The package's own version
      // text is then updated to agree with the choice.
      for (ModVersion& each : f.versions[size_t(k)])
        each.is_current = std::strcmp(each.version, v->version) == 0;
      fake_put(f.packages[size_t(k)].version, v->version);
      return 1;
    };
    ops.set_package_option = [](void* u, ModPackage* p, ModOption* o, const char* value) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("package_option ") + o->id + "=" + value);
      const int k = f.package_index(p->id);
      if (k < 0) return 0;
      // The value is stored as given, with no check against type, range or choices. An unknown
      // option id changes nothing but still returns 1.
      for (ModOption& each : f.package_options[size_t(k)])
        if (std::strcmp(each.id, o->id) == 0) fake_put(each.value, value);
      return 1;
    };
    // Logs the media path, with null logged as an empty path, and changes no package or feature.
    ops.apply_for_play = [](void* u, const char* media) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("apply ") + (media ? media : ""));
      if (f.echo_apply) {
        std::printf("mods_apply=%s refused=%d\n", media ? media : "", f.refuse_apply ? 1 : 0);
        // Flushes at once, so a process reading this output through a pipe sees the line without
        // waiting for the buffer to fill.
        std::fflush(stdout);
      }
      return f.refuse_apply ? f.fail("Free Camera needs a newer runtime.") : 1;
    };
    // Has its own refusal switch, so a test can let Play through and refuse a match, or the
    // reverse. This one prints nothing.
    ops.apply_for_match = [](void* u, const char* media) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("apply_match ") + (media ? media : ""));
      return f.refuse_match ? f.fail("Free Camera needs a newer runtime.") : 1;
    };
    // The pointer leads into the error string, so it is good only until the next failure changes
    // that text.
    ops.last_error = [](void* u) -> const char* { return of(u).error.c_str(); };
    ops.feature_count = [](void* u) { return int32_t(of(u).features.size()); };
    ops.get_feature = [](void* u, int32_t i, ModFeature* out) -> int32_t {
      FakeMods& f = of(u);
      if (i < 0 || size_t(i) >= f.features.size()) return 0;
      *out = f.features[size_t(i)];
      out->option_count = int32_t(f.feature_options[size_t(i)].size());
      return 1;
    };
    ops.get_feature_option = [](void* u, const char* pid, ModFeature* ft, int32_t i,
                                ModOption* out) -> int32_t {
      FakeMods& f = of(u);
      const int k = f.feature_index(pid, ft->id);
      if (k < 0 || i < 0 || size_t(i) >= f.feature_options[size_t(k)].size()) return 0;
      *out = f.feature_options[size_t(k)][size_t(i)];
      return 1;
    };
    ops.get_feature_option_choice = [](void* u, const char*, ModFeature*, ModOption*, int32_t i,
                                       ModChoice* out) -> int32_t {
      FakeMods& f = of(u);
      if (i < 0 || size_t(i) >= f.choices.size()) return 0;
      *out = f.choices[size_t(i)];
      return 1;
    };
    ops.set_feature_enabled = [](void* u, const char* pid, ModFeature* ft, int32_t on) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("feature_enabled ") + ft->id + " " + std::to_string(on));
      // Refuses before the lookup and leaves enabled as it was. For "hud.bars" the error reads
      // "Status Bars cannot be switched."
      if (f.refuse_feature == ft->id) return f.fail(std::string(ft->name) + " cannot be switched.");
      const int k = f.feature_index(pid, ft->id);
      if (k < 0) return 0;
      f.features[size_t(k)].enabled = on;
      return 1;
    };
    ops.set_feature_option = [](void* u, const char* pid, ModFeature* ft, ModOption* o,
                                const char* value) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("feature_option ") + o->id + "=" + value);
      const int k = f.feature_index(pid, ft->id);
      if (k < 0) return 0;
      for (ModOption& each : f.feature_options[size_t(k)])
        if (std::strcmp(each.id, o->id) == 0) fake_put(each.value, value);
      return 1;
    };
    ops.diagnostic_count = [](void* u, const char*, ModFeature* ft) -> int32_t {
      return std::strcmp(ft->id, "debug.overlay") == 0 ? int32_t(of(u).diagnostics.size()) : 0;
    };
    // Ignores the feature and checks only the index; diagnostic_count is what limits the list to
    // one feature.
    ops.get_diagnostic = [](void* u, const char*, ModFeature*, int32_t i,
                            ModDiagnostic* out) -> int32_t {
      FakeMods& f = of(u);
      if (i < 0 || size_t(i) >= f.diagnostics.size()) return 0;
      *out = f.diagnostics[size_t(i)];
      return 1;
    };
    ops.package_extension = ".orvpak";
    ops.package_type_name = nullptr;
    ops.file_slot_count = [](void* u, const char* pid, ModFeature* ft) -> int32_t {
      FakeMods& f = of(u);
      const int k = f.feature_index(pid, ft->id);
      return k < 0 ? 0 : int32_t(f.file_slots[size_t(k)].size());
    };
    ops.get_file_slot = [](void* u, const char* pid, ModFeature* ft, int32_t i,
                           ModFileSlot* out) -> int32_t {
      FakeMods& f = of(u);
      const int k = f.feature_index(pid, ft->id);
      if (k < 0 || i < 0 || size_t(i) >= f.file_slots[size_t(k)].size()) return 0;
      *out = f.file_slots[size_t(k)][size_t(i)];
      return 1;
    };
    ops.set_file_slot = [](void* u, const char* pid, const char* fid, const char* sid,
                           const char* path) -> int32_t {
      FakeMods& f = of(u);
      f.calls.push_back(std::string("file_slot ") + sid + "=" + path);
      // Refuses before any lookup, so the slot keeps the path it started with.
      if (std::strcmp(sid, "refuse") == 0) return f.fail("");
      const int k = f.feature_index(pid, fid);
      if (k < 0) return 0;
      for (ModFileSlot& each : f.file_slots[size_t(k)])
        if (std::strcmp(each.id, sid) == 0) {
          fake_put(each.path, path);
          // Any non-empty path counts as verified, and no file is opened. An empty path clears
          // both the flag and the status text.
          each.verified = path[0] != '\0';
          fake_put(each.status, each.verified ? "Verified" : "");
        }
      return 1;
    };
    ops.load_failure_count = [](void* u) { return int32_t(of(u).load_failures.size()); };
    ops.get_load_failure = [](void* u, int32_t i, ModDiagnostic* out) -> int32_t {
      FakeMods& f = of(u);
      if (i < 0 || size_t(i) >= f.load_failures.size()) return 0;
      *out = f.load_failures[size_t(i)];
      return 1;
    };
  }
};

}  // namespace launcher_test
