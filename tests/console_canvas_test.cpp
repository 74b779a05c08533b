// The console on the 640x350 canvas: characters as the font's dots in the text colour on colour
// 0, scrolling by pixels with row 25 kept, cls, color's rules in this mode and the error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_font.h"
#include "runtime/console_output.h"
#include "runtime/kabinet.h"
#include "runtime/state.h"
#include "tests/machine.h"

using namespace kabinet;
using kabinet::testing::canvas_region;
using kabinet::testing::fresh_canvas;
using kabinet::testing::fresh_machine;
using kabinet::testing::pixels_of_colour;
using Picture = std::vector<std::string>;

namespace {

// The cell at (row, column) as the font draws the character in the colour, one hex digit a pixel.
Picture glyph_cell(uint8_t character, char colour) {
  Picture cell;
  for (const uint8_t dots : console_font[character]) {
    std::string line;
    for (int dot = 0; dot < 8; ++dot) line += dots & (0x80 >> dot) ? colour : '0';
    cell.push_back(line);
  }
  return cell;
}

Picture cell_at(int row, int column) { return canvas_region((column - 1) * 8, (row - 1) * 14, 8, 14); }

TEST(ConsoleOnCanvas, DrawsTheFontsDotsInTheTextColourOnColourZero) {
  fresh_canvas();
  line(0, 0, 639, 349, 9, Line_form::filled_box);
  color(14);
  locate(3, 5);
  print({"Жy"_t}, stay);  // Ж is 134 in code page 866
  EXPECT_EQ(cell_at(3, 5), glyph_cell(134, 'E'));
  EXPECT_EQ(cell_at(3, 6), glyph_cell('y', 'E'));
  EXPECT_EQ(cell_at(3, 7), Picture(14, "99999999"));  // the next cell untouched
  color(17);                                          // only the low four bits: colour 1, no error
  print({"A"_t}, stay);
  EXPECT_EQ(cell_at(3, 7), glyph_cell('A', '1'));
  EXPECT_EQ(detail::runtime.graphics.drawing_colour, 1);
  color(32);
  EXPECT_EQ(detail::runtime.graphics.drawing_colour, 0);
}

TEST(ConsoleOnCanvas, ScrollingMovesThePixelsAndKeepsRow25) {
  fresh_canvas();
  locate(2, 1);
  print({"top"_t}, stay);
  line(0, 340, 639, 340, 4);  // in row 25
  locate(24, 1);
  print({"last"_t});  // the new line on row 24 scrolls
  EXPECT_EQ(cell_at(1, 1), glyph_cell('t', 'F'));
  EXPECT_EQ(cell_at(23, 1), glyph_cell('l', 'F'));
  EXPECT_EQ(canvas_region(0, 322, 640, 14), Picture(14, std::string(640, '0')));  // row 24 blank
  EXPECT_EQ(canvas_region(0, 340, 3, 1), Picture{"444"});
}

TEST(ConsoleOnCanvas, ClsClearsEverythingAndCentresThePen) {
  fresh_canvas();
  line(0, 0, 639, 349, 9, Line_form::filled_box);
  color(2, 1);
  cls();
  EXPECT_EQ(pixels_of_colour(0), 640 * 350);
  EXPECT_EQ(detail::runtime.graphics.pen.x, 320);
  EXPECT_EQ(detail::runtime.graphics.pen.y, 175);
  EXPECT_EQ(detail::machine().video.palette[1], 1);  // the palette is cls's to keep
}

TEST(ConsoleOnCanvas, TheBackgroundChoosesTheDisplayColourOfColourZero) {
  Adapter& adapter = fresh_canvas();
  adapter.video.border = 5;
  color(std::nullopt, 71);  // the low six bits: 7, light grey
  EXPECT_EQ(adapter.video.palette[0], 7);
  EXPECT_EQ(adapter.video.border, 0);
  EXPECT_EQ(adapter.video.palette[15], 63);
  screen(9);  // selecting the active mode again keeps the palette
  EXPECT_EQ(adapter.video.palette[0], 7);
}

TEST(ConsoleOnCanvas, TheLineEditorsCursorInvertsTheCell) {
  fresh_canvas();
  color(3);
  print({"q"_t}, stay);
  locate(1, 1);
  detail::invert_cursor_cell();
  Picture inverted = glyph_cell('q', 'C');  // 3 shown as 12, 0 as 15
  for (std::string& line : inverted)
    for (char& pixel : line) pixel = pixel == 'C' ? 'C' : 'F';
  EXPECT_EQ(cell_at(1, 1), inverted);
  detail::invert_cursor_cell();
  EXPECT_EQ(cell_at(1, 1), glyph_cell('q', '3'));
}

TEST(ConsoleOnCanvas, TheErrorReportIsWhiteAndStaysWhenTheProgramFoundTheMode) {
  Adapter& adapter = fresh_machine();
  adapter.video.mode = graphics_mode;  // as a program started from another that uses the mode
  detail::start_runtime(adapter);
  screen(9);
  color(4);
  EXPECT_EXIT(locate(26), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(cell_at(2, 1), glyph_cell('E', 'F'));  // on the new line after row 1
  EXPECT_EQ(adapter.video.mode, graphics_mode);

  Adapter& standalone = fresh_canvas();  // started in text mode: back to it, cleared
  standalone.video.cells[0][0].character = 'x';
  EXPECT_EXIT(locate(26), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(standalone.video.mode, text_mode);
  EXPECT_EQ(standalone.video.cells[0][0].character, ' ');
}

}  // namespace
