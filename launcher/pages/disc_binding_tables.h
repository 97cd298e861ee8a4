// The disc console's binding card: two fixed three-column tables, one for gamepad players and
// one for keyboard players with a primary and an alternate key per button. Captures start
// here and end in the capture handler; the labels come from the disc console's stores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_disc_binding_tables(LauncherModel* model, const UiTheme* theme);

// The row shown in table row j and column c of a table of `columns` columns (3: rows 0..7,
// 2: rows 0..11, 1: rows 0..23): the "Map All Bindings" order read column by column; -1
// outside the table.
int32_t bind_psx_cell_row(int32_t j, int32_t column, int32_t columns = 3);
// How many of the player's 24 primary and 24 alternate key labels equal `label` (0 for an
// empty label).
int32_t bind_psx_label_uses(const LauncherModel* model, int32_t player, const char* label);
// The names of the other rows bound to the same key as (row, slot), in row order, the same
// row's other slot included, joined by ", "; stops at the first name that does not fit.
void bind_psx_also_bound(const LauncherModel* model, int32_t player, int32_t row, int32_t slot,
                          char* out, size_t capacity);
// The keyboard table's slot button width: 112, narrowed (to 56 at least) so `columns` columns
// of name, two slots and their gaps fit the card's width.
float disc_key_slot_width(float available, float label_width, float cell_padding,
                          int32_t columns = 3);
// How many columns the keyboard table takes: three, or fewer where three would need slots
// narrower than 56 (a narrow window), so no column is cut at the card's edge.
int32_t disc_key_columns(float available, float label_width, float cell_padding);
