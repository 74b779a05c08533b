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
  if (shown.note == Terminal_screen::Note::said) shown.note = Terminal_screen::Note::unsaid;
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

// On the terminal's last row while the picture holds more than words and leaves the row free,
// else owed for when the terminal is given back; taken away again once the picture holds words
// alone. A picture read while the program drew it, its ink before its words, owes nothing once
// the next shows it whole.
void give_picture_note(std::string& frame, Terminal_screen& shown, Terminal_size size, bool needed) {
  const int row = size.rows - 1;
  if (row < shown.place.top + shown.place.rows) {
    shown.note = needed ? Terminal_screen::Note::owed : Terminal_screen::Note::unsaid;
    return;
  }
  if (needed == (shown.note == Terminal_screen::Note::said)) return;
  append_move(frame, row, 0);
  append_colours(frame, shown, "\x1b[0m");
  frame += "\x1b[2K";
  if (needed) {
    std::u32string characters;
    for (const char *at = picture_note, *end = at + sizeof picture_note - 1; at != end;)
      characters += next_utf8(at, end);
    const int length = std::min(static_cast<int>(characters.size()), size.columns);
    append_move(frame, row, (size.columns - length) / 2);
    for (int at = 0; at < length; ++at) append_utf8(frame, characters[static_cast<std::size_t>(at)]);
  }
  shown.note = needed ? Terminal_screen::Note::said : Terminal_screen::Note::unsaid;
}

// The colour most of the cell's pixels show, the one aside (16: none) left out.
uint8_t paper_of(const Picture& picture, int row, int column, int aside) {
  int counts[17] = {};
  for (int line = 0; line < cell_height; ++line)
    for (int dot = 0; dot < cell_width; ++dot)
      ++counts[picture.pixels[row * cell_height + line][column * cell_width + dot] & 15];
  counts[aside] = -1;
  return static_cast<uint8_t>(std::max_element(counts, counts + 16) - counts);
}

// Whether the cell shows anything but colour 0; the line editor's cursor, a cell of one colour
// at the cursor's place, shows nothing.
bool shows_something(const Picture& picture, int row, int column, const Hardware_cursor& cursor) {
  const uint8_t first = picture.pixels[row * cell_height][column * cell_width] & 15;
  bool one_colour = true;
  for (int line = 0; line < cell_height; ++line)
    for (int dot = 0; dot < cell_width; ++dot)
      one_colour = one_colour && (picture.pixels[row * cell_height + line][column * cell_width + dot] & 15) == first;
  if (one_colour) return first != 0 && !(row == cursor.row && column == cursor.column);
  return true;
}

// The console's cells with each word written in them as text, in its colour on what its cells
// show besides; the other cells under its box as they are without its ink, which is taken out of
// the picture. Whether the picture holds anything besides the words.
bool cells_with_words(Picture& bare, const std::vector<Screen_word>& words, const Hardware_cursor& cursor,
                      std::vector<Picture_cell>& cells) {
  for (const Screen_word& word : words)
    for (int row = word.y / cell_height; row <= (word.y + word.height - 1) / cell_height; ++row)
      for (int column = word.x / cell_width; column <= (word.x + word.width - 1) / cell_width; ++column) {
        const uint8_t paper = paper_of(bare, row, column, word.colour);
        for (int y = std::max(word.y, row * cell_height); y < std::min(word.y + word.height, (row + 1) * cell_height);
             ++y)
          for (int x = std::max(word.x, column * cell_width);
               x < std::min(word.x + word.width, (column + 1) * cell_width); ++x)
            if ((bare.pixels[y][x] & 15) == word.colour) bare.pixels[y][x] = paper;
      }
  cells = console_cells(bare);
  for (const Screen_word& word : words) {
    const int row = (word.y + word.height / 2) / cell_height, first = word.x / cell_width;
    const int length = std::min(static_cast<int>(word.text.size()), text_columns - first);
    for (int at = 0; at < length; ++at) {
      const int column = first + at;
      cells[row * text_columns + column] = Picture_cell{
          cp866_to_unicode[static_cast<uint8_t>(word.text[static_cast<std::size_t>(at)])],
          display_colour(bare.palette[word.colour]), display_colour(bare.palette[paper_of(bare, row, column, 16)])};
    }
  }
  for (int row = 0; row < text_rows; ++row)
    for (int column = 0; column < text_columns; ++column)
      if (shows_something(bare, row, column, cursor)) return true;
  return false;
}

// The console's cells when the terminal holds them (the words' ink taken out of the picture),
// else the largest 4:3 picture it holds.
void present_half_blocks(std::string& frame, Terminal_screen& shown, Picture& picture, const Hardware_cursor& cursor,
                         Terminal_size size, Colour_depth depth, const std::vector<Screen_word>& words) {
  bool more_than_words = true;
  if (console_fits(size)) {
    std::vector<Picture_cell> cells;
    more_than_words = cells_with_words(picture, words, cursor, cells);
    present_console(frame, shown, Terminal_screen::What::half_blocks, size, console_place(size, cursor.row),
                    std::move(cells), depth);
  } else {
    const Picture_place place = place_picture(size, size.rows);
    const bool everything = begin(frame, shown, Terminal_screen::What::half_blocks, size, place);
    present_cells(frame, shown, everything, size, half_blocks(picture, place), depth);
  }
  give_picture_note(frame, shown, size, more_than_words);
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
                     const Terminal_abilities& abilities, int64_t now_ms, const std::vector<Screen_word>& words) {
  hide_cursor(frame, shown);
  const std::unique_ptr<Picture> picture = copy_picture(video);
  if (abilities.pictures == Picture_protocol::half_blocks)
    present_half_blocks(frame, shown, *picture, video.cursor, size, abilities.colours, words);
  else
    present_image(frame, shown, *picture, size, abilities.pictures, now_ms);
}

}  // namespace

std::string update_screen(Terminal_screen& shown, const Video& video, Terminal_size size,
                          const Terminal_abilities& abilities, int64_t now_ms, const std::vector<Screen_word>& words) {
  std::string frame;
  shown.update_at_ms = -1;
  if (video.mode != text_mode && size.rows > 0 && size.columns > 0) {
    present_picture(frame, shown, video, size, abilities, now_ms, words);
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
