// Drawing the display in a terminal: the text screen as UTF-8 characters in SGR colours, the
// picture as the console's cells (its text as characters, the rest half blocks: U+2580, the
// upper half in the foreground colour), as half blocks at 4:3 or as an image.
#include "monitor/terminal/screen.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "monitor/terminal/glyphs.h"
#include "platform/cp866.h"

namespace kabinet::monitor {
namespace {

constexpr int64_t blink_phase_ms = 250;     // on, then off: about 2 Hz, as the display blinked
constexpr int64_t image_interval_ms = 100;  // an image costs the terminal much: at most ten a second

constexpr int shortest_console = text_rows - 1;  // a terminal of 24 rows shows 24 of the 25

void append_number(std::string& out, int number) { out += std::to_string(number); }

void append_move(std::string& out, int row, int column) {
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
}

void append_colours(std::string& frame, Terminal_screen& shown, const std::string& colours) {
  if (shown.colours == colours) return;
  frame += colours;
  shown.colours = colours;
}

void hide_cursor(std::string& frame, Terminal_screen& shown) {
  if (shown.cursor_visible) frame += "\x1b[?25l";
  shown.cursor_visible = false;
}

// Makes the screen show something else than before, or at another size or place: cleared,
// once. Returns whether it was, so that everything must be written.
bool begin(std::string& frame, Terminal_screen& shown, Terminal_screen::What what, Terminal_size size,
           const Picture_place& place) {
  if (shown.what == what && shown.size == size && shown.place == place) return false;
  if (shown.kitty_images) frame += kitty_delete_images;
  shown.kitty_images = false;
  shown.image.reset();
  frame += "\x1b[0m\x1b[2J";
  shown.what = what;
  shown.size = size;
  shown.place = place;
  shown.colours.clear();
  return true;
}

// A message in place of the picture, centred line by line and cut to the terminal's width.
void present_notice(std::string& frame, Terminal_screen& shown, Terminal_size size,
                    const std::vector<std::string>& lines) {
  std::string notice;
  for (const std::string& line : lines) notice += line + '\n';
  hide_cursor(frame, shown);
  if (!begin(frame, shown, Terminal_screen::What::notice, size, {}) && shown.notice == notice) return;
  const int top = (size.rows - static_cast<int>(lines.size())) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = std::string_view(lines[i]).substr(0, static_cast<std::size_t>(size.columns));
    append_move(frame, top + static_cast<int>(i), (size.columns - static_cast<int>(line.size())) / 2);
    frame += line;
  }
  shown.notice = notice;
}

bool console_fits(Terminal_size size) { return size.rows >= shortest_console && size.columns >= text_columns; }

// Writes the cells (place.rows x place.columns, row by row) that differ from those shown, or all
// of them, at the place; rows of the place outside the terminal are left out. Returns whether
// any cell was written (the terminal's cursor has moved then).
bool present_cells(std::string& frame, Terminal_screen& shown, bool everything, Terminal_size size,
                   std::vector<Picture_cell> cells, Colour_depth depth) {
  const Picture_place& place = shown.place;
  bool wrote = false;
  const Picture_cell* coloured = nullptr;  // the cell whose colours were last looked up
  std::string colours;
  for (int row = 0; row < place.rows; ++row) {
    const int terminal_row = place.top + row;
    if (terminal_row < 0 || terminal_row >= size.rows) continue;
    bool in_run = false;  // the terminal's cursor stands on this cell already
    for (int column = 0; column < place.columns; ++column) {
      const Picture_cell& cell = cells[static_cast<std::size_t>(row * place.columns + column)];
      if (!everything && shown.cells[static_cast<std::size_t>(row * place.columns + column)] == cell) {
        in_run = false;
        continue;
      }
      if (!in_run) append_move(frame, terminal_row, place.left + column);
      if (!coloured || !same_colour(coloured->foreground, cell.foreground) ||
          !same_colour(coloured->background, cell.background))
        colours = sgr_colours(depth, cell.foreground, cell.background);
      coloured = &cell;
      append_colours(frame, shown, colours);
      append_utf8(frame, cell.character);
      in_run = true;
      wrote = true;
    }
  }
  shown.cells = std::move(cells);
  return wrote;
}

// A terminal of 24 rows hides one of the console's: a mark at the edge where it is, beside the
// console when the terminal is wider, else over its last column.
void mark_hidden_row(std::string& frame, Terminal_screen& shown, bool everything, Terminal_size size,
                     std::vector<Picture_cell>& cells, Colour_depth depth) {
  const Picture_place& place = shown.place;
  const bool first_hidden = place.top < 0;
  if (!first_hidden && place.top + place.rows <= size.rows) return;
  const Picture_cell mark{first_hidden ? U'\u25B2' : U'\u25BC', display_colour(standard_palette[0]),
                          display_colour(standard_palette[7])};
  const int row = first_hidden ? 0 : size.rows - 1, column = place.left + place.columns;
  if (column >= size.columns) {
    cells[static_cast<std::size_t>((row - place.top) * place.columns + place.columns - 1)] = mark;
    return;
  }
  if (!everything) return;
  append_move(frame, row, column);
  append_colours(frame, shown, sgr_colours(depth, mark.foreground, mark.background));
  append_utf8(frame, mark.character);
}

// The console's cells in their place, the mark of a hidden row over or beside them.
bool present_console(std::string& frame, Terminal_screen& shown, Terminal_screen::What what, Terminal_size size,
                     const Picture_place& place, std::vector<Picture_cell> cells, Colour_depth depth) {
  const bool everything = begin(frame, shown, what, size, place);
  mark_hidden_row(frame, shown, everything, size, cells, depth);
  return present_cells(frame, shown, everything, size, std::move(cells), depth) || everything;
}

void present_cursor(std::string& frame, Terminal_screen& shown, const Hardware_cursor& cursor, bool moved,
                    Terminal_size size) {
  const int row = shown.place.top + cursor.row;
  const bool visible = cursor.visible && cursor.row >= 0 && cursor.row < text_rows && cursor.column >= 0 &&
                       cursor.column < text_columns && row >= 0 && row < size.rows;
  if (!visible) return hide_cursor(frame, shown);
  // A cursor over more than half the cell's 14 scan lines is a block, else the usual underline.
  const bool block = cursor.end_line >= cursor.start_line && cursor.end_line - cursor.start_line >= 7;
  const int shape = block ? 1 : 3;  // blinking block, blinking underline: the hardware's blinked
  if (moved || !shown.cursor_visible || shown.cursor_row != cursor.row || shown.cursor_column != cursor.column)
    append_move(frame, row, shown.place.left + cursor.column);
  if (shown.cursor_shape != shape) {
    frame += "\x1b[";
    append_number(frame, shape);
    frame += " q";
  }
  if (!shown.cursor_visible) frame += "\x1b[?25h";
  shown.cursor_visible = true;
  shown.cursor_row = cursor.row;
  shown.cursor_column = cursor.column;
  shown.cursor_shape = shape;
}

void present_text(std::string& frame, Terminal_screen& shown, const Video& video, Terminal_size size,
                  Colour_depth depth, int64_t now_ms) {
  Cell cells[text_rows][text_columns];
  std::memcpy(cells, video.cells, sizeof cells);
  const Hardware_cursor cursor = video.cursor;
  const int64_t phase = now_ms / blink_phase_ms;
  const bool blink_on = phase % 2 == 0;
  bool blinks = false;
  std::vector<Picture_cell> shown_cells;
  shown_cells.reserve(text_rows * text_columns);
  for (const auto& row : cells)
    for (const Cell cell : row) {
      const bool blinking = (cell.attribute & 0x80) != 0;
      blinks = blinks || blinking;
      shown_cells.push_back({cp866_to_unicode[blinking && !blink_on ? ' ' : cell.character],
                             display_colour(standard_palette[cell.attribute & 0x0F]),
                             display_colour(standard_palette[(cell.attribute >> 4) & 7])});
    }
  if (blinks) shown.update_at_ms = (phase + 1) * blink_phase_ms;
  std::string drawn;
  const bool moved = present_console(drawn, shown, Terminal_screen::What::text, size, console_place(size, cursor.row),
                                     std::move(shown_cells), depth);
  // The cursor hides while cells are written, so that it does not run along the screen.
  if (moved) hide_cursor(frame, shown);
  frame += drawn;
  present_cursor(frame, shown, cursor, moved, size);
}

// Once: on the terminal's last row when the picture leaves it free, else owed for later.
void give_picture_note(std::string& frame, Terminal_screen& shown, Terminal_size size) {
  if (shown.note == Terminal_screen::Note::said) return;
  const int row = size.rows - 1;
  if (row < shown.place.top + shown.place.rows) {
    shown.note = Terminal_screen::Note::owed;
    return;
  }
  const std::string_view note = std::string_view(picture_note).substr(0, static_cast<std::size_t>(size.columns));
  append_move(frame, row, (size.columns - static_cast<int>(note.size())) / 2);
  append_colours(frame, shown, "\x1b[0m");
  frame += note;
  shown.note = Terminal_screen::Note::said;
}

// The console's cells when the terminal holds them, else the largest 4:3 picture it holds.
void present_half_blocks(std::string& frame, Terminal_screen& shown, const Picture& picture, int cursor_row,
                         Terminal_size size, Colour_depth depth) {
  if (console_fits(size)) {
    present_console(frame, shown, Terminal_screen::What::half_blocks, size, console_place(size, cursor_row),
                    console_cells(picture), depth);
  } else {
    const Picture_place place = place_picture(size, size.rows);
    const bool everything = begin(frame, shown, Terminal_screen::What::half_blocks, size, place);
    present_cells(frame, shown, everything, size, half_blocks(picture, place), depth);
  }
  give_picture_note(frame, shown, size);
}

// The image is sent again only when the picture differs, and not more often than the interval.
void present_image(std::string& frame, Terminal_screen& shown, const Picture& picture, Terminal_size size,
                   Picture_protocol protocol, int64_t now_ms) {
  // A sixel picture leaves the cursor below itself: it must not reach the last row, or it scrolls.
  const Picture_place place = place_picture(size, protocol == Picture_protocol::sixel ? size.rows - 1 : size.rows);
  // The place depends on the protocol as well as on the size.
  const bool everything = begin(frame, shown, Terminal_screen::What::image, size, place);
  if (!everything && shown.image && std::memcmp(shown.image.get(), &picture, sizeof picture) == 0) return;
  if (!everything && now_ms < shown.image_sent_ms + image_interval_ms) {
    shown.update_at_ms = shown.image_sent_ms + image_interval_ms;
    return;
  }
  append_move(frame, place.top, place.left);
  if (protocol == Picture_protocol::kitty) {
    frame += kitty_picture(picture, place.columns, place.rows);
    shown.kitty_images = true;
  } else {
    Rgb palette[16];
    for (int number = 0; number < 16; ++number) palette[number] = display_colour(picture.palette[number]);
    frame += sixel_picture(scaled_picture(picture, place.width_px, place.height_px), place.width_px, place.height_px,
                           palette);
  }
  if (!shown.image) shown.image = std::make_unique<Picture>();
  std::memcpy(shown.image.get(), &picture, sizeof picture);
  shown.image_sent_ms = now_ms;
}

void present_picture(std::string& frame, Terminal_screen& shown, const Video& video, Terminal_size size,
                     const Terminal_abilities& abilities, int64_t now_ms) {
  hide_cursor(frame, shown);
  const std::unique_ptr<Picture> picture = copy_picture(video);
  if (abilities.pictures == Picture_protocol::half_blocks)
    present_half_blocks(frame, shown, *picture, video.cursor.row, size, abilities.colours);
  else
    present_image(frame, shown, *picture, size, abilities.pictures, now_ms);
}

}  // namespace

std::string update_screen(Terminal_screen& shown, const Video& video, Terminal_size size,
                          const Terminal_abilities& abilities, int64_t now_ms) {
  std::string frame;
  shown.update_at_ms = -1;
  if (video.mode != text_mode && size.rows > 0 && size.columns > 0) {
    present_picture(frame, shown, video, size, abilities, now_ms);
  } else if (!console_fits(size)) {
    present_notice(frame, shown, size,
                   {"This screen needs a terminal of at least " + std::to_string(text_columns) + " x " +
                        std::to_string(shortest_console) + " characters;",
                    "this one is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                        ". Please make it larger."});
  } else {
    present_text(frame, shown, video, size, abilities.colours, now_ms);
  }
  const uint32_t bells = video.bells.load();
  if (bells != shown.bells) frame += '\a';
  shown.bells = bells;
  return frame;
}

void forget_shown(Terminal_screen& shown) {
  shown.what = Terminal_screen::What::nothing;
  shown.kitty_images = false;
  shown.image.reset();
  shown.colours.clear();
  shown.cursor_visible = false;
  shown.cursor_row = shown.cursor_column = -1;
  shown.cursor_shape = 0;
  if (shown.note == Terminal_screen::Note::said) shown.note = Terminal_screen::Note::unsaid;
}

Picture_place console_place(Terminal_size size, int cursor_row) {
  const int top = size.rows >= text_rows ? (size.rows - text_rows) / 2 : cursor_row == text_rows - 1 ? -1 : 0;
  return {top, (size.columns - text_columns) / 2, text_rows, text_columns};
}

platform::Pair pointer_at(const Terminal_screen& shown, int column, int row, platform::Pair space) {
  const Picture_place& place = shown.place;
  if (place.columns <= 0 || place.rows <= 0) return {space.low / 2, space.high / 2};
  // The centre of the cell, in halves of cells, scaled to the driver's space.
  const int x = (2 * (column - place.left) + 1) * space.low / (2 * place.columns);
  const int y = (2 * (row - place.top) + 1) * space.high / (2 * place.rows);
  return {std::clamp(x, 0, space.low - 1), std::clamp(y, 0, space.high - 1)};
}

}  // namespace kabinet::monitor
