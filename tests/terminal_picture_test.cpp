// The 640x350 picture in a terminal: its place at 4:3, half blocks of a known picture, the sixel
// and graphics-protocol forms, and the mouse's point under a cell.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "monitor/terminal/picture.h"
#include "monitor/terminal/screen.h"
#include "platform/console_font.h"
#include "platform/machine.h"

namespace kabinet::monitor {
namespace {

Video& fresh_graphics() {
  Video& video = platform::create_machine(true).adapter->video;
  video.mode = graphics_mode;
  return video;
}

void fill(Video& video, int x0, int y0, int x1, int y1, uint8_t colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) video.pixels[y][x] = colour;
}

// The colour number whose standard display colour this is, as a hex digit; ? for a mixture.
char number_of(Rgb colour) {
  for (int number = 0; number < 16; ++number) {
    const Rgb standard = display_colour(standard_palette[number]);
    if (standard.red == colour.red && standard.green == colour.green && standard.blue == colour.blue)
      return "0123456789ABCDEF"[number];
  }
  return '?';
}

TEST(PicturePlace, LargestFourByThreeRectangleCentred) {
  const struct {
    Terminal_size size;
    int rows_available;
    Picture_place place;
  } cases[] = {
      // Cells of 8x16 when the terminal does not tell: 80x25 cells are 640x400, so 533x400.
      {{25, 80}, 25, {0, 6, 25, 67, 533, 400}},
      {{3, 16}, 3, {0, 4, 3, 8, 64, 48}},
      {{60, 80}, 60, {15, 0, 30, 80, 640, 480}},  // narrow: the width decides
      // Cells of 10x20 pixels, told by the terminal.
      {{50, 160, 1600, 1000}, 50, {0, 13, 50, 133, 1333, 1000}},
      {{50, 160, 1600, 1000}, 49, {0, 14, 49, 131, 1306, 980}},  // a sixel picture keeps the last row free
  };
  for (const auto& c : cases) EXPECT_EQ(place_picture(c.size, c.rows_available), c.place) << c.size.columns;
}

TEST(HalfBlocks, UpperHalfOverLowerHalfOfAKnownPicture) {
  Video& video = fresh_graphics();
  fill(video, 0, 0, 320, 175, 1);  // blue over yellow on the left
  fill(video, 0, 175, 320, 350, 14);
  fill(video, 320, 0, 640, 350, 4);  // red on the right
  const std::unique_ptr<Picture> picture = copy_picture(video);
  const std::vector<Picture_cell> blocks = half_blocks(*picture, {0, 4, 3, 8, 64, 48});
  ASSERT_EQ(blocks.size(), 24u);
  std::string rows;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    rows += number_of(blocks[i].foreground);
    rows += number_of(blocks[i].background);
    rows += i % 8 == 7 ? '\n' : ' ';
  }
  EXPECT_EQ(rows,
            "11 11 11 11 44 44 44 44\n"
            "1E 1E 1E 1E 44 44 44 44\n"
            "EE EE EE EE 44 44 44 44\n");
}

TEST(HalfBlocks, AreaAverageAndThePalette) {
  Video& video = fresh_graphics();
  for (int y = 0; y < pixel_height; ++y)
    for (int x = 0; x < pixel_width; ++x) video.pixels[y][x] = (x + y) % 2 ? 15 : 0;
  video.palette[0] = 4;  // colour 0 shown as red (AA0000), as color's background makes it
  const std::unique_ptr<Picture> picture = copy_picture(video);
  const std::vector<Picture_cell> blocks = half_blocks(*picture, {0, 0, 1, 2, 16, 16});
  // Half white, half red, rounded: (255 + 170) / 2, 255 / 2.
  EXPECT_EQ(blocks[0].foreground.red, 213);
  EXPECT_EQ(blocks[0].foreground.green, 128);
  EXPECT_EQ(blocks[0].background.blue, 128);
}

TEST(TerminalScreenPicture, HalfBlocksWriteOnlyTheCellsThatChanged) {
  Video& video = fresh_graphics();
  fill(video, 0, 0, 640, 350, 1);
  Terminal_screen shown;
  const std::string first = update_screen(shown, video, {3, 16});
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("\x1b[1;5H\x1b[0;34;44m▀▀▀▀▀▀▀▀"), std::string::npos);
  EXPECT_EQ(update_screen(shown, video, {3, 16}), "");
  fill(video, 560, 233, 640, 350, 2);  // all that the last cell of the last row covers
  EXPECT_EQ(update_screen(shown, video, {3, 16}), "\x1b[3;12H\x1b[0;32;42m▀");
  video.palette[2] = 63;  // the palette counts too
  EXPECT_EQ(update_screen(shown, video, {3, 16}), "\x1b[3;12H\x1b[0;97;107m▀");
}

void draw_glyph(Video& video, int row, int column, uint8_t code, uint8_t ink) {
  for (int line = 0; line < 14; ++line)
    for (int dot = 0; dot < 8; ++dot)
      video.pixels[row * 14 + line][column * 8 + dot] = console_font[code][line] & (0x80 >> dot) ? ink : 0;
}

// In a terminal that holds the console, the picture is the console's cells there, its text as
// characters; the note where the picture is seen in full is said on a free row, else on leaving.
TEST(TerminalScreenPicture, TheConsolesCellsWithTheirTextAndTheNoteOnce) {
  Video& video = fresh_graphics();
  draw_glyph(video, 0, 0, 'H', 14);
  draw_glyph(video, 0, 1, 'i', 14);
  Terminal_screen shown;
  const std::string first = update_screen(shown, video, {30, 100});
  EXPECT_NE(first.find("[3;11H[0;93;40mHi[0;30;40m "), std::string::npos);
  EXPECT_NE(first.find(std::string("[30;1H[0m[2K[30;20H") + picture_note), std::string::npos);
  EXPECT_EQ(shown.note, Terminal_screen::Note::said);
  draw_glyph(video, 0, 1, 'k', 14);
  EXPECT_EQ(update_screen(shown, video, {30, 100}), "[3;12H[0;93;40mk");

  Terminal_screen filled;
  EXPECT_EQ(update_screen(filled, video, {25, 80}).find(picture_note), std::string::npos);
  EXPECT_EQ(filled.note, Terminal_screen::Note::owed);
}

// A word is written as its text in its colour on the row of its box's middle; the rest of its box
// is the picture without its ink, and the note stands only while the picture holds more.
TEST(TerminalScreenPicture, TheWordsAsTextAndTheNoteOnlyWhileThePictureHoldsMore) {
  Video& video = fresh_graphics();
  fill(video, 16, 10, 32, 18, 12);  // a word's ink across the cells of rows 0 and 1
  for (int x = 16; x < 32; x += 2) video.pixels[12][x] = 0;
  const std::vector<Screen_word> words{{16, 10, 16, 8, 12, "\x84\xA0"}};  // "Да"
  Terminal_screen shown;
  const std::string first = update_screen(shown, video, {30, 100}, {}, 0, words);
  EXPECT_NE(first.find("\x1b[4;11H  \x1b[0;91;40mДа"), std::string::npos) << first;
  EXPECT_EQ(first.find("▀"), std::string::npos);  // nothing of its ink on row 0
  EXPECT_EQ(first.find(picture_note), std::string::npos);
  video.pixels[300][300] = 9;  // something that is not a word
  EXPECT_NE(update_screen(shown, video, {30, 100}, {}, 0, words).find(picture_note), std::string::npos);
  video.pixels[300][300] = 0;
  EXPECT_NE(update_screen(shown, video, {30, 100}, {}, 0, words).find("\x1b[30;1H\x1b[0m\x1b[2K"), std::string::npos);
  EXPECT_EQ(shown.note, Terminal_screen::Note::unsaid);
  // Without a free row the note is owed for the end, but only while the last picture holds more.
  Terminal_screen filled;
  video.pixels[300][300] = 9;
  update_screen(filled, video, {25, 80}, {}, 0, words);
  EXPECT_EQ(filled.note, Terminal_screen::Note::owed);
  video.pixels[300][300] = 0;
  update_screen(filled, video, {25, 80}, {}, 0, words);
  EXPECT_EQ(filled.note, Terminal_screen::Note::unsaid);
}

TEST(TerminalScreenPicture, ImagesOnlyWhenThePictureChangesAtMostTenASecond) {
  Video& video = fresh_graphics();
  Terminal_screen shown;
  const Terminal_abilities sixel{Colour_depth::truecolor, Picture_protocol::sixel};
  const std::string first = update_screen(shown, video, {25, 80}, sixel, 1000);
  EXPECT_NE(first.find("\x1b[1;9H\x1bP9;1q\"1;1;512;384"), std::string::npos);  // 24 rows: the last stays free
  EXPECT_EQ(update_screen(shown, video, {25, 80}, sixel, 1010), "");
  video.pixels[0][0] = 15;
  EXPECT_EQ(update_screen(shown, video, {25, 80}, sixel, 1050), "");
  EXPECT_EQ(shown.update_at_ms, 1100);
  EXPECT_NE(update_screen(shown, video, {25, 80}, sixel, 1100).find("\x1bP9;1q"), std::string::npos);
  EXPECT_EQ(shown.update_at_ms, -1);

  const Terminal_abilities kitty{Colour_depth::truecolor, Picture_protocol::kitty};
  const std::string image = update_screen(shown, video, {25, 80}, kitty, 2000);
  EXPECT_NE(image.find("\x1b[1;7H\x1b_Ga=T,f=24,s=640,v=350,i=1,p=1,c=67,r=25,C=1,q=2,m=1;"), std::string::npos);
  video.mode = text_mode;
  EXPECT_EQ(update_screen(shown, video, {25, 80}, kitty, 2010).find(kitty_delete_images), 0u)
      << "the image must leave the text screen";
}

// Bands of six rows; in each, one row of sixels for every colour present (63 + its rows as bits,
// the top row as bit 0), runs of more than three as !count, colours overlaid with $, bands ended
// with -, trailing empty sixels left out.
TEST(Sixel, ATinyPicture) {
  std::vector<uint8_t> colours(5 * 7, 0);
  for (int x = 0; x < 5; ++x) colours[static_cast<std::size_t>(x)] = 1;  // the top row blue
  colours[6 * 5 + 2] = 4;                                                // one red pixel in the second band
  Rgb palette[16];
  for (int number = 0; number < 16; ++number) palette[number] = display_colour(standard_palette[number]);
  EXPECT_EQ(sixel_picture(colours, 5, 7, palette),
            "\x1bP9;1q\"1;1;5;7"
            "#0;2;0;0;0#1;2;0;0;67#2;2;0;67;0#3;2;0;67;67#4;2;67;0;0#5;2;67;0;67#6;2;67;33;0#7;2;67;67;67"
            "#8;2;33;33;33#9;2;33;33;100#10;2;33;100;33#11;2;33;100;100#12;2;100;33;33#13;2;100;33;100"
            "#14;2;100;100;33#15;2;100;100;100"
            "#0!5}$#1!5@-"
            "#0@@?@@$#4??@-"
            "\x1b\\");
}

TEST(Base64, Table) {
  const struct {
    const char *plain, *encoded;
  } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& c : cases) EXPECT_EQ(base64(c.plain), c.encoded) << c.plain;
}

TEST(KittyPicture, ChunksOfRawRgb) {
  Video& video = fresh_graphics();
  video.pixels[0][0] = 14;  // yellow: FF FF 55, then black
  const std::unique_ptr<Picture> picture = copy_picture(video);
  const std::string out = kitty_picture(*picture, 67, 25);
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < out.size();) {
    ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0);
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    chunks.push_back(out.substr(at + 3, end - at - 3));
    at = end + 2;
  }
  const std::size_t encoded = 640 * 350 * 3 / 3 * 4;
  ASSERT_EQ(chunks.size(), (encoded + 4095) / 4096);
  EXPECT_EQ(chunks[0].substr(0, chunks[0].find(';') + 9),
            "a=T,f=24,s=640,v=350,i=1,p=1,c=67,r=25,C=1,q=2,m=1;//9VAAAA");
  std::size_t payload = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::string& chunk = chunks[i];
    if (i > 0) {
      EXPECT_EQ(chunk.substr(0, 4), i + 1 < chunks.size() ? "m=1;" : "m=0;") << i;
    }
    payload += chunk.size() - chunk.find(';') - 1;
  }
  EXPECT_EQ(payload, encoded);
}

TEST(PointerAt, TheCellsCentreThroughWhereTheDisplayIsShown) {
  Video& text = platform::create_machine(true).adapter->video;
  Terminal_screen shown;
  update_screen(shown, text, {30, 100});  // the text screen at rows 3-27, columns 11-90
  const platform::Pair text_space{640, 200};
  EXPECT_EQ(pointer_at(shown, 10, 2, text_space), (platform::Pair{4, 4}));
  EXPECT_EQ(pointer_at(shown, 11, 3, text_space), (platform::Pair{12, 12}));
  EXPECT_EQ(pointer_at(shown, 89, 26, text_space), (platform::Pair{636, 196}));
  EXPECT_EQ(pointer_at(shown, 0, 0, text_space), (platform::Pair{0, 0}));  // beside: the edge
  EXPECT_EQ(pointer_at(shown, 99, 29, text_space), (platform::Pair{639, 199}));

  Video& graphics = fresh_graphics();
  update_screen(shown, graphics, {3, 16});  // half blocks over columns 5-12 of 3 rows
  const platform::Pair graphics_space{640, 350};
  EXPECT_EQ(pointer_at(shown, 4, 0, graphics_space), (platform::Pair{40, 58}));
  EXPECT_EQ(pointer_at(shown, 11, 2, graphics_space), (platform::Pair{600, 291}));
}

}  // namespace
}  // namespace kabinet::monitor
