// A setting's short label returned by value ("44100 Hz", "1280 × 720", "144 fps"), so a
// label function keeps no buffer of its own: read .text within the expression that asked.
#pragma once

struct SettingLabel {
  char text[32];
};
