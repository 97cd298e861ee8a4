// The grid the controller cards stand in, shared by the player cards and the dashboard.
#pragma once

#include <cstdint>

// The grid rule: columns for n cards in width w (a column's share at least 300), and each
// card's width with gaps g between them.
int32_t card_grid_columns(int32_t cards, float width, float gap);
float card_grid_width(int32_t columns, float width, float gap);
