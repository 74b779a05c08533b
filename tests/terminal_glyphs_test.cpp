// The console's text read back from the 640x350 picture: which cells are characters and which
// stay half blocks, their colours, and the script of letters whose glyphs Latin and Cyrillic share.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "monitor/terminal/glyphs.h"
#include "platform/console_font.h"
#include "platform/cp866.h"
#include "platform/machine.h"

namespace kabinet::monitor {
namespace {

Video& fresh_graphics() {
  Video& video = platform::create_machine(true).adapter->video;
  video.mode = graphics_mode;
  return video;
}

// Draws one code page 866 character as the console does: its dots in ink, the rest in paper.
void draw(Video& video, int row, int column, uint8_t code, uint8_t ink, uint8_t paper = 0) {
  for (int line = 0; line < 14; ++line)
    for (int dot = 0; dot < 8; ++dot)
      video.pixels[row * 14 + line][column * 8 + dot] = console_font[code][line] & (0x80 >> dot) ? ink : paper;
}

// Draws UTF-8 text from the row's first column.
void write(Video& video, int row, const std::string& text, uint8_t ink, uint8_t paper = 0) {
  int column = 0;
  for (const char* p = text.data(); p < text.data() + text.size();)
    draw(video, row, column++, static_cast<uint8_t>(unicode_to_cp866(next_utf8(p, text.data() + text.size()))), ink,
         paper);
}

// The row's cells as text, a half block as ▀, the blanks at the end left out.
std::string row_text(const std::vector<Picture_cell>& cells, int row) {
  std::string text;
  for (int column = 0; column < text_columns; ++column)
    append_utf8(text, cells[static_cast<std::size_t>(row * text_columns + column)].character);
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::vector<Picture_cell> cells_of(const Video& video) { return console_cells(*copy_picture(video)); }

TEST(ConsoleCells, TextReadsAsItsCharactersWhateverTheScriptsShare) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"the coins prompt", "Введите кол-во кружков:"},
      {"a run-time error report", "Error 5  at pgm-ctr: 12"},
      {"both scripts in one row", "Привет world"},
      {"a twin nearer a Latin letter", "Нажмите Esc"},
      {"lone Cyrillic words of twins", "о том и с тобой, а не о нас"},
      {"only twins in the row: Cyrillic", "ОК"},
      {"a three among digits or alone", "Ход 3, счёт 33:13"},
      {"ze among letters", "ЗАКАЗ"},
      {"box drawing and signs", "╔══╗ │ ░▒▓ № √"},
  };
  for (const auto& c : cases) {
    Video& video = fresh_graphics();
    write(video, 3, c.text, 15);
    EXPECT_EQ(row_text(cells_of(video), 3), c.text) << c.name;
  }
}

TEST(ConsoleCells, ACharactersColoursBlanksAndTheCellsThatStayHalfBlocks) {
  const Rgb yellow = display_colour(standard_palette[14]), blue = display_colour(standard_palette[1]);
  const Rgb black = display_colour(standard_palette[0]), white = display_colour(standard_palette[15]);
  const struct {
    const char* name;
    void (*picture)(Video&);
    Picture_cell cell;  // of row 0, column 0; a half block's colours are the averages, not looked at here
  } cases[] = {
      {"a glyph in two colours", [](Video& v) { draw(v, 0, 0, 'k', 14, 1); }, {U'k', yellow, blue}},
      // The line editor's cursor cell: the glyph's dots in the paper's colour.
      {"an inverted glyph", [](Video& v) { draw(v, 0, 0, 'k', 1, 14); }, {U'k', blue, yellow}},
      {"a cell of one colour is a blank", [](Video& v) { draw(v, 0, 0, ' ', 14, 1); }, {U' ', blue, blue}},
      {"a glyph with a dot more",
       [](Video& v) {
         draw(v, 0, 0, 'k', 15, 0);
         v.pixels[13][7] = 15;
       },
       {upper_half_block}},
      {"a glyph in three colours",
       [](Video& v) {
         draw(v, 0, 0, '-', 15, 0);
         v.pixels[0][0] = 1;
       },
       {upper_half_block}},
      // Colour numbers that the palette shows alike are one colour.
      {"two numbers of one colour",
       [](Video& v) {
         draw(v, 0, 0, 'k', 3, 0);
         v.palette[3] = v.palette[0];
       },
       {U' ', black, black}},
      {"the palette's colours",
       [](Video& v) {
         draw(v, 0, 0, 'k', 2, 0);
         v.palette[2] = 63;
       },
       {U'k', white, black}},
  };
  for (const auto& c : cases) {
    Video& video = fresh_graphics();
    c.picture(video);
    const Picture_cell cell = cells_of(video)[0];
    EXPECT_EQ(cell.character, c.cell.character) << c.name;
    if (cell.character == upper_half_block) continue;
    EXPECT_TRUE(same_colour(cell.foreground, c.cell.foreground)) << c.name;
    EXPECT_TRUE(same_colour(cell.background, c.cell.background)) << c.name;
  }
}

}  // namespace
}  // namespace kabinet::monitor
