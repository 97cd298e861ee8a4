// The launcher's entry for a host: the window loop (launcher/window/run_loop.h) with the
// pages' main frame drawing each frame. It sits with the pages, the top floor, so the
// window folder below never reaches up to a page.
#pragma once

#include "launcher/launcher_entry_seam.h"

// The real launcher entry: launcher_fill_system_defaults and run_window.
LauncherEntry launcher_entry_window();
