// The host's notes (see host_notes.h).
#include "launcher/host_notes.h"

namespace {

LauncherHostNotes g_host_notes{};

}  // namespace

void launcher_set_host_notes(const LauncherHostNotes& notes) { g_host_notes = notes; }
LauncherHostNotes launcher_host_notes() { return g_host_notes; }
