// The card grid rule (see card_grid.h).
#include "launcher/pages/card_grid.h"

// Each column's share of the width, gap included, is at least 300: two cards side by side
// from 600 pixels, each (600 - 16) / 2 wide.
int32_t card_grid_columns(int32_t cards, float width, float gap) {
  (void)gap;
  int32_t fit = static_cast<int32_t>(width / 300.0f);
  if (fit < 1) fit = 1;
  return cards < fit ? (cards < 1 ? 1 : cards) : fit;
}

float card_grid_width(int32_t columns, float width, float gap) {
  const float w = (width - float(columns - 1) * gap) / float(columns);
  return w < 1.0f ? width : w;
}
