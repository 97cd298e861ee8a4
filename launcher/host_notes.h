// What the host has to tell the player before the launcher opens: why the last start
// stopped, and a ROM or BIOS it was handed (on its command line) that it could not use. A
// host sets them before opening the launcher and clears them after; the next model_init
// copies them into the model, and the pages show each where they show that file (the game
// card for the start and the ROM, the BIOS row for the BIOS). Process-wide, like the mod
// table; a null or empty text is no note.
#pragma once

struct LauncherHostNotes {
  const char* start;  // why the game did not start
  const char* media;  // about a ROM or per-game file the host was given
  const char* bios;   // about a BIOS the host was given
};

void launcher_set_host_notes(const LauncherHostNotes& notes);
LauncherHostNotes launcher_host_notes();
