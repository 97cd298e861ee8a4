// Fonts the desktop provides, for the launcher when its own asset fonts are missing.
// Linux: DejaVu Sans from the fonts-dejavu-core package (it draws the launcher's "…", "×",
// "✓" and "—"); a Windows build would name its system UI font here.
#pragma once

#include <string>

namespace platform {

// The path of the system's sans-serif UI font when it exists and opens; "" otherwise.
std::string system_ui_font_path();

}  // namespace platform
