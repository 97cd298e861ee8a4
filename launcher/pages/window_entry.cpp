// run_window and launcher_entry_window: the window loop drawing the main frame (see
// window_entry.h).
#include "launcher/pages/window_entry.h"

#include "launcher/pages/main_frame.h"
#include "launcher/window/run_loop.h"

// Joins the window loop to the pages: run_window passes its arguments on unchanged and adds
// page_main_frame as the function that draws, and launcher_entry_window hands run_window out as a
// pointer beside the function that fills the system defaults.
int32_t run_window(const char* title, LauncherSettings* settings,
                   const LauncherDescriptor* descriptor, const char* base_dir,
                   const char* initial_media_path, char* out_media_path, size_t out_capacity) {
  return run_window_drawing(&page_main_frame, title, settings, descriptor, base_dir,
                            initial_media_path, out_media_path, out_capacity);
}

LauncherEntry launcher_entry_window() {
  LauncherEntry entry{};
  entry.fill_system_defaults = &launcher_fill_system_defaults;
  entry.run_window = &run_window;
  return entry;
}
