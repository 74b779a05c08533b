// Drawing the text screen with SGR colours and UTF-8 characters.
#include "monitor/terminal_screen.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cp866.h"

namespace kabinet::monitor {
namespace {

// The adapter's colour numbers (blue 1, red 4) in the terminal's ANSI order (red 1, blue 4).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int number) { out += std::to_string(number); }

void append_move(std::string& out, int row, int column) {
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
}

void append_colours(std::string& out, uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  out += "\x1b[0;";
  append_number(out, (foreground < 8 ? 30 : 90) + ansi_colour[foreground & 7]);
  out += ';';
  append_number(out, 40 + ansi_colour[(attribute >> 4) & 7]);
  if (attribute & 0x80) out += ";5";
  out += 'm';
}

// A message in place of the picture, centred line by line and cut to the terminal's width.
void present_notice(std::string& frame, Terminal_screen& shown, Terminal_size size,
                    const std::vector<std::string>& lines) {
  std::string notice;
  for (const std::string& line : lines) notice += line + '\n';
  if (shown.what == Terminal_screen::What::notice && shown.size == size && shown.notice == notice) return;
  frame += "\x1b[0m\x1b[2J";
  const int top = (size.rows - static_cast<int>(lines.size())) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = std::string_view(lines[i]).substr(0, static_cast<std::size_t>(size.columns));
    append_move(frame, top + static_cast<int>(i), (size.columns - static_cast<int>(line.size())) / 2);
    frame += line;
  }
  shown.what = Terminal_screen::What::notice;
  shown.size = size;
  shown.notice = notice;
  shown.attribute = -1;
}

// Returns whether any cell was written (the terminal's cursor has moved then).
bool present_cells(std::string& frame, Terminal_screen& shown, Terminal_size size,
                   const Cell (&cells)[text_rows][text_columns]) {
  const bool everything = shown.what != Terminal_screen::What::picture || !(shown.size == size);
  if (everything) {
    frame += "\x1b[0m\x1b[2J";
    shown.attribute = -1;
  }
  const int top = (size.rows - text_rows) / 2;
  const int left = (size.columns - text_columns) / 2;
  bool wrote = false;
  for (int row = 0; row < text_rows; ++row) {
    bool in_run = false;  // the terminal's cursor stands on this cell already
    for (int column = 0; column < text_columns; ++column) {
      const Cell cell = cells[row][column];
      Cell& old = shown.cells[row][column];
      if (!everything && old.character == cell.character && old.attribute == cell.attribute) {
        in_run = false;
        continue;
      }
      if (!in_run) append_move(frame, top + row, left + column);
      if (shown.attribute != cell.attribute) append_colours(frame, cell.attribute);
      append_utf8(frame, cp866_to_unicode[cell.character]);
      shown.attribute = cell.attribute;
      old = cell;
      in_run = true;
      wrote = true;
    }
  }
  shown.what = Terminal_screen::What::picture;
  shown.size = size;
  return wrote;
}

void present_cursor(std::string& frame, Terminal_screen& shown, Terminal_size size, const Hardware_cursor& cursor,
                    bool moved) {
  const bool visible =
      cursor.visible && cursor.row >= 0 && cursor.row < text_rows && cursor.column >= 0 && cursor.column < text_columns;
  if (!visible) {
    if (shown.cursor_visible) frame += "\x1b[?25l";
    shown.cursor_visible = false;
    return;
  }
  // A cursor over more than half the cell's 14 scan lines is a block, else the usual underline.
  const bool block = cursor.end_line >= cursor.start_line && cursor.end_line - cursor.start_line >= 7;
  const int shape = block ? 1 : 3;  // blinking block, blinking underline: the hardware's blinked
  if (moved || !shown.cursor_visible || shown.cursor_row != cursor.row || shown.cursor_column != cursor.column)
    append_move(frame, (size.rows - text_rows) / 2 + cursor.row, (size.columns - text_columns) / 2 + cursor.column);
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

}  // namespace

std::string update_screen(Terminal_screen& shown, const Video& video, Terminal_size size) {
  std::string frame;
  if (size.rows < text_rows || size.columns < text_columns) {
    if (shown.cursor_visible) frame += "\x1b[?25l";
    shown.cursor_visible = false;
    present_notice(frame, shown, size,
                   {"This screen needs a terminal of at least " + std::to_string(text_columns) + " x " +
                        std::to_string(text_rows) + " characters;",
                    "this one is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                        ". Please make it larger."});
  } else if (video.mode != text_mode) {
    if (shown.cursor_visible) frame += "\x1b[?25l";
    shown.cursor_visible = false;
    present_notice(frame, shown, size, {"graphics mode: not shown in this terminal yet"});
  } else {
    Cell cells[text_rows][text_columns];
    std::memcpy(cells, video.cells, sizeof cells);
    const Hardware_cursor cursor = video.cursor;
    std::string drawn;
    const bool moved = present_cells(drawn, shown, size, cells);
    // The cursor hides while cells are written, so that it does not run along the screen.
    if (moved && shown.cursor_visible) {
      frame += "\x1b[?25l";
      shown.cursor_visible = false;
    }
    frame += drawn;
    present_cursor(frame, shown, size, cursor, moved);
  }
  const uint32_t bells = video.bells.load();
  if (bells != shown.bells) frame += '\a';
  shown.bells = bells;
  return frame;
}

}  // namespace kabinet::monitor
