// Character output, the step under print, input_line's prompt and echo, and the error report
// (internal to the runtime).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/console.h"

namespace kabinet::detail {

// Outputs the bytes as one output: only its last byte leaves a scroll pending.
void output(std::string_view bytes);
void output_byte(uint8_t byte);
void output_new_line();

// The line editor's rub-out: one cell left (back over the row edge too), a blank there, the
// cursor left on it. Never scrolls, not even with a scroll pending.
void rub_out_last_cell();

// print without the Ctrl-Break check, for the error report.
void print_items(std::initializer_list<Item> items, End end);

// The line editor's cursor in the 640x350 mode: every pixel of the cell under the cursor shown
// as 15 - n; a second call takes it away again.
void invert_cursor_cell();

// The display's cursor follows the console's; shown by the line editor only.
void place_hardware_cursor(bool visible);

// Checks for Ctrl-Break: the keys waiting are discarded and the program ends.
void check_break();

}  // namespace kabinet::detail
