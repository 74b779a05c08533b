// Printing on the console: character output with its deferred scroll, print items, cls, color
// and locate.
#include <cstring>

#include "platform/console_font.h"
#include "platform/wake.h"
#include "runtime/console.h"
#include "runtime/console_output.h"
#include "runtime/print_item.h"
#include "runtime/state.h"
#include "runtime/words.h"

namespace kabinet {
namespace detail {
namespace {

// Turns bytes into characters at a cursor, written as text cells or as dots on the pixel plane,
// whichever the video mode asks for. print hands its items to print_items, whose bytes go through
// output to output_one; that acts on the control codes and sends other bytes to draw_character,
// which advances the cursor. Row and column count from 1 in the shared console state. An output
// that ends by filling the last scrolling row only sets scroll_pending, and the next byte output
// scrolls first.
constexpr int scroll_bottom = 24;  // row 25 is outside the scrolling area

Console_state& console() { return runtime.console; }

bool on_canvas() { return machine().video.mode == graphics_mode; }

// The pointer may be used past its own cell: blank_row and scroll start at column 1 and run on
// through whole pixel rows, which lie one after another in the plane.
uint8_t* cell_pixels(int row, int column, int line) {
  return &machine().video.pixels[(row - 1) * cell_height + line][(column - 1) * cell_width];
}

// The character's dots in the text colour, everything else in colour 0.
void draw_glyph(uint8_t character) {
  const uint8_t ink = static_cast<uint8_t>(runtime.graphics.drawing_colour & 15);
  for (int line = 0; line < cell_height; ++line) {
    uint8_t* pixel = cell_pixels(console().row, console().column, line);
    const uint8_t dots = console_font[character][line];
    // The top bit is the leftmost dot: a row of 0xC0 inks the first two dots and clears the rest.
    for (int dot = 0; dot < cell_width; ++dot) pixel[dot] = dots & (0x80 >> dot) ? ink : 0;
  }
  record_cell(console().row, console().column, character, ink);
}

// Foreground in bits 0 to 3, background in bits 4 to 6, blink in bit 7: foreground 14 on
// background 1 with blink is 14 + 16 + 128 = 158.
uint8_t attribute() {
  const Console_state& state = console();
  return static_cast<uint8_t>((state.foreground & 15) | (state.background & 7) << 4 | (state.blink ? 0x80 : 0));
}

void draw_cell(uint8_t character) {
  if (on_canvas())
    draw_glyph(character);
  else
    machine().video.cells[console().row - 1][console().column - 1] = Cell{character, attribute()};
}

void blank_row(int row) {
  if (on_canvas()) {
    std::memset(cell_pixels(row, 1, 0), 0, std::size_t{pixel_width} * cell_height);
    blank_cells(row);
  } else {
    // In text mode a blank takes the current attribute, so a row scrolled in shows the current
    // background colour; on the canvas it is colour 0.
    for (Cell& cell : machine().video.cells[row - 1]) cell = Cell{' ', attribute()};
  }
}

// Rows 2 to 24 move up one row; row 24 becomes blank.
void scroll() {
  if (on_canvas()) {
    // Source and destination overlap by all but one row, so this has to be memmove.
    std::memmove(cell_pixels(1, 1, 0), cell_pixels(2, 1, 0),
                 std::size_t{pixel_width} * cell_height * (scroll_bottom - 1));
    scroll_cells(scroll_bottom);
  } else {
    auto& cells = machine().video.cells;
    std::memmove(cells[0], cells[1], sizeof(cells[0]) * (scroll_bottom - 1));
  }
  blank_row(scroll_bottom);
}

void draw_character(uint8_t character, bool last_of_output) {
  Console_state& state = console();
  draw_cell(character);
  if (++state.column <= 80) return;
  state.column = 1;
  if (state.row + 1 < 25) {
    ++state.row;
  } else if (last_of_output) {
    // The row stays where it is and only the column goes back to 1; rub_out_last_cell relies on
    // this to find the character just written at column 80.
    state.scroll_pending = true;
  } else {
    scroll();
    state.row = scroll_bottom;
  }
}

void new_line() {
  Console_state& state = console();
  state.column = 1;
  // Row 25 can be reached through locate; a new line there scrolls the rows above and puts the
  // cursor on row 24.
  if (state.row >= scroll_bottom) {
    scroll();
    state.row = scroll_bottom;
  } else {
    ++state.row;
  }
}

void output_one(uint8_t byte, bool last_of_output) {
  Console_state& state = console();
  // Settled before the byte is looked at, so control codes trigger it too; a new line arriving
  // here scrolls a second time.
  if (state.scroll_pending) {
    scroll();
    state.row = scroll_bottom;
    state.column = 1;
    state.scroll_pending = false;
  }
  switch (byte) {
    case 7:
      machine().video.bells.fetch_add(1);
      break;
    // From column 5 that is 8 - 4 = 4 blanks, ending at column 9. Only the final blank counts as
    // the last of the output, so a wrap before it scrolls at once.
    case 9:  // blanks up to the next column 8k+1
      for (int blanks = 8 - (state.column - 1) % 8; blanks > 0; --blanks)
        draw_character(' ', last_of_output && blanks == 1);
      break;
    case 10:
    case 13:
      new_line();
      break;
    case 11:
      state.row = state.column = 1;
      break;
    case 12:
      cls();
      break;
    case 28:  // right, on to the next row at the edge
      if (state.column < 80)
        ++state.column;
      else if (state.row < scroll_bottom)
        state.column = 1, ++state.row;
      break;
    case 29:  // left, back to the previous row at the edge
      if (state.column > 1)
        --state.column;
      else if (state.row > 1)
        state.column = 80, --state.row;
      break;
    case 30:
      if (state.row > 1) --state.row;
      break;
    case 31:
      if (state.row < scroll_bottom) ++state.row;
      break;
    default:
      draw_character(byte, last_of_output);
  }
}

// Moves a text to a fresh line when it would cross the right edge but fits in a row: at column 75,
// 6 bytes end at column 80 and stay, 7 bytes move. Longer than 80, it starts where the cursor is
// and wraps.
void fit(std::size_t length) {
  if (length <= 80 && console().column + static_cast<int>(length) - 1 > 80) output_new_line();
}

}  // namespace

void output(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) output_one(static_cast<uint8_t>(bytes[i]), i + 1 == bytes.size());
}

void output_byte(uint8_t byte) { output_one(byte, true); }

void output_new_line() { output_one(13, true); }

void rub_out_last_cell() {
  Console_state& state = console();
  if (state.scroll_pending) {
    state.scroll_pending = false;
    state.column = 80;
  } else if (state.column > 1) {
    --state.column;
  } else if (state.row > 1) {
    --state.row;
    state.column = 80;
  }
  draw_cell(' ');
}

// Inverting is its own inverse (4 becomes 11, then 4 again), so the two calls must find the cursor
// on the same cell with nothing drawn there in between.
void invert_cursor_cell() {
  for (int line = 0; line < cell_height; ++line) {
    uint8_t* pixel = cell_pixels(console().row, console().column, line);
    for (int dot = 0; dot < cell_width; ++dot) pixel[dot] = static_cast<uint8_t>(15 - (pixel[dot] & 15));
  }
  platform::video_changed(machine());
}

// The drawing steps above change video memory without announcing it; print_items, cls and locate
// end with this call, which does so even when the cursor stays hidden.
void place_hardware_cursor(bool visible) {
  Hardware_cursor& cursor = machine().video.cursor;
  cursor.row = static_cast<int16_t>(console().row - 1);
  cursor.column = static_cast<int16_t>(console().column - 1);
  cursor.visible = visible ? 1 : 0;
  platform::video_changed(machine());
}

}  // namespace detail

using detail::console;

void cls() {
  detail::Console_state& state = console();
  if (detail::on_canvas()) {
    std::memset(detail::machine().video.pixels, 0, sizeof detail::machine().video.pixels);
    detail::clear_words();
    detail::runtime.graphics.pen = {pixel_width / 2, pixel_height / 2};
  } else {
    for (int row = 1; row <= 25; ++row) detail::blank_row(row);
  }
  state.row = state.column = 1;
  state.scroll_pending = false;
  detail::place_hardware_cursor(false);
}

// Each range check comes before the settings it guards, so a rejected call changes nothing. An
// omitted colour keeps its value.
void color(std::optional<int> foreground, std::optional<int> background, Where where) {
  if ((foreground && *foreground < 0) || (background && *background < 0)) runtime_error(illegal_function_call, where);
  if (detail::on_canvas()) {
    Video& video = detail::machine().video;
    if (foreground) detail::runtime.graphics.drawing_colour = *foreground & 15;
    if (background) {
      // On the canvas the background is palette entry 0, so pixels already drawn in colour 0
      // change with it and nothing is redrawn.
      video.palette[0] = static_cast<uint8_t>(*background & 63);
      video.border = 0;
      platform::video_changed(detail::machine());
    }
    return;
  }
  if ((foreground && *foreground > 31) || (background && *background > 15)) runtime_error(illegal_function_call, where);
  detail::Console_state& state = console();
  if (foreground) {
    // 16 to 31 are the colours 0 to 15 with blink: 20 gives foreground 4, blinking.
    state.foreground = *foreground & 15;
    state.blink = *foreground > 15;
  }
  if (background) state.background = *background & 7;
}

void locate(std::optional<int> row, std::optional<int> column, Where where) {
  if ((row && (*row < 1 || *row > 25)) || (column && (*column < 1 || *column > 80)))
    runtime_error(illegal_function_call, where);
  detail::Console_state& state = console();
  if (row) state.row = *row;
  if (column) state.column = *column;
  // Left pending, the scroll would run at the next byte and move the cursor to row 24, column 1,
  // losing the position set here.
  state.scroll_pending = false;
  detail::place_hardware_cursor(false);
}

void detail::print_items(std::initializer_list<Item> items, End end) {
  for (const Item& item : items) {
    if (const std::optional<Text> bytes = detail::item_bytes(item)) {
      detail::fit(bytes->size());
      detail::output(*bytes);
    } else if (console().column < 57) {
      // Zones start at columns 1, 15, 29, 43 and 57: from column 10 this writes 14 - 9 = 5 blanks
      // and stops at 15. From column 57 on, the separator starts a new line instead.
      detail::output(std::string(static_cast<std::size_t>(14 - (console().column - 1) % 14), ' '));
    } else {
      detail::output_new_line();
    }
  }
  if (end == newline) detail::output_new_line();
  detail::place_hardware_cursor(false);
}

void print(std::initializer_list<Item> items, End end) {
  detail::check_break();
  detail::print_items(items, end);
}

}  // namespace kabinet
