// The terminal's picture: what update_screen writes for a change, the colours, the place of the
// picture in a larger terminal and in one of 24 rows, the cursor, the bell and the notice of a
// terminal too small.
#include <gtest/gtest.h>

#include <string>

#include "monitor/terminal/screen.h"
#include "platform/machine.h"

namespace kabinet::monitor {
namespace {

constexpr Terminal_size exact{25, 80};

Video& fresh_video() { return platform::create_machine(true).adapter->video; }

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

TEST(TerminalScreen, DrawsEverythingOnceThenOnlyWhatChanged) {
  Video& video = fresh_video();
  video.cursor.visible = 0;
  Terminal_screen shown;
  const std::string first = update_screen(shown, video, exact);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(count(first, " "), 80u * 25u);
  EXPECT_EQ(update_screen(shown, video, exact), "");

  video.cells[4][9] = Cell{0x8F, 0x1E};   // П, yellow on blue
  video.cells[4][10] = Cell{0xE0, 0x1E};  // р, right after it
  EXPECT_EQ(update_screen(shown, video, exact), "\x1b[5;10H\x1b[0;93;44mПр");
}

TEST(TerminalScreen, ColoursAtEachDepth) {
  using enum Colour_depth;
  const struct {
    uint8_t attribute;
    Colour_depth depth;
    const char* sgr;
  } cases[] = {
      {0x70, sixteen, "\x1b[0;30;47m"},  // in the terminal's order: black on light grey
      {0x01, sixteen, "\x1b[0;34;40m"},
      {0x04, sixteen, "\x1b[0;31;40m"},
      {0x06, sixteen, "\x1b[0;33;40m"},
      {0x0C, sixteen, "\x1b[0;91;40m"},
      {0x0F, sixteen, "\x1b[0;97;40m"},
      {0x8E, sixteen, "\x1b[0;93;40m"},  // blink is the monitor's own, not the terminal's
      {0xF9, sixteen, "\x1b[0;94;47m"},  // the background has three bits
      // 256 colours: the cube's levels 0, 95, 135, 175, 215, 255 and the greys 8 + 10 n (232 + n)
      {0x1E, indexed_256, "\x1b[0;38;5;227;48;5;19m"},   // FFFF55 as 255,255,95; 0000AA as 0,0,175
      {0x06, indexed_256, "\x1b[0;38;5;130;48;5;16m"},   // brown AA5500 as 175,95,0
      {0x78, indexed_256, "\x1b[0;38;5;240;48;5;248m"},  // 555555 as grey 88, AAAAAA as grey 168
      {0x0F, indexed_256, "\x1b[0;38;5;231;48;5;16m"},
      {0x06, truecolor, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {0x4B, truecolor, "\x1b[0;38;2;85;255;255;48;2;170;0;0m"},
  };
  for (const auto& c : cases) {
    Video& video = fresh_video();
    Terminal_screen shown;
    update_screen(shown, video, exact, {c.depth});
    video.cells[0][0].attribute = c.attribute;
    const std::string frame = update_screen(shown, video, exact, {c.depth});
    EXPECT_NE(frame.find(c.sgr), std::string::npos)
        << int{c.attribute} << " " << static_cast<int>(c.depth) << ": " << frame;
  }
}

TEST(TerminalScreen, ColourDepthFromTheEnvironment) {
  using enum Colour_depth;
  const struct {
    const char *term, *colorterm;
    Colour_depth depth;
  } cases[] = {
      {"xterm-256color", "truecolor", truecolor},
      {"xterm", "24bit", truecolor},
      {"tmux-256color", nullptr, indexed_256},
      {"screen-256color", "", indexed_256},
      {"xterm", nullptr, sixteen},
      {"linux", nullptr, sixteen},
      {nullptr, nullptr, sixteen},
      {"xterm-256color", "yes", indexed_256},
  };
  for (const auto& c : cases)
    EXPECT_EQ(colour_depth(c.term, c.colorterm), c.depth)
        << (c.term ? c.term : "-") << " " << (c.colorterm ? c.colorterm : "-");
}

TEST(TerminalScreen, BlinkingCharactersAreBlankInTheOffPhaseAndOnlyThenIsThereATimer) {
  Video& video = fresh_video();
  video.cursor.visible = 0;
  Terminal_screen shown;
  update_screen(shown, video, exact, {}, 0);
  EXPECT_EQ(shown.update_at_ms, -1) << "nothing blinks: no timer";
  video.cells[0][0] = Cell{'A', 0x87};
  EXPECT_EQ(update_screen(shown, video, exact, {}, 10), "\x1b[1;1HA");  // the same colours as 0x07
  EXPECT_EQ(shown.update_at_ms, 250);
  EXPECT_EQ(update_screen(shown, video, exact, {}, 250), "\x1b[1;1H ");
  EXPECT_EQ(shown.update_at_ms, 500);
  EXPECT_EQ(update_screen(shown, video, exact, {}, 499), "");
  EXPECT_EQ(update_screen(shown, video, exact, {}, 500), "\x1b[1;1HA");
  video.cells[0][0].attribute = 0x07;
  update_screen(shown, video, exact, {}, 600);
  EXPECT_EQ(shown.update_at_ms, -1);
}

TEST(TerminalScreen, CentresThePictureInALargerTerminal) {
  Video& video = fresh_video();
  Terminal_screen shown;
  update_screen(shown, video, {30, 100});
  video.cells[0][0].character = 'A';
  video.cells[24][79].character = 'Z';
  const std::string frame = update_screen(shown, video, {30, 100});
  EXPECT_NE(frame.find("\x1b[3;11HA"), std::string::npos);
  EXPECT_NE(frame.find("\x1b[27;90HZ"), std::string::npos);
}

TEST(TerminalScreen, ShowsTheCursorWhereTheAdapterHasItAndRingsTheBell) {
  Video& video = fresh_video();
  Terminal_screen shown;
  video.cursor = Hardware_cursor{2, 5, 1, 12, 13};
  const std::string shown_cursor = update_screen(shown, video, exact);
  EXPECT_NE(shown_cursor.rfind("\x1b[3;6H"), std::string::npos);
  EXPECT_NE(shown_cursor.find("\x1b[?25h"), std::string::npos);
  video.cursor.visible = 0;
  video.bells.fetch_add(1);
  EXPECT_EQ(update_screen(shown, video, exact), "\x1b[?25l\a");
}

TEST(TerminalScreen, TheConsolesPlaceCentredOrTheRowsThatHoldTheCursor) {
  const struct {
    Terminal_size size;
    int cursor_row;
    int top, left;
  } cases[] = {
      {{25, 80}, 24, 0, 0},  {{30, 100}, 24, 2, 10},  {{31, 81}, 0, 3, 0},
      {{24, 80}, 0, 0, 0},   {{24, 80}, 23, 0, 0},     // rows 1-24, row 25 hidden
      {{24, 80}, 24, -1, 0}, {{24, 100}, 24, -1, 10},  // rows 2-25 while the cursor is on row 25
  };
  for (const auto& c : cases) {
    const Picture_place place = console_place(c.size, c.cursor_row);
    EXPECT_EQ(place.top, c.top) << c.size.rows << "x" << c.size.columns << " cursor on " << c.cursor_row;
    EXPECT_EQ(place.left, c.left) << c.size.rows << "x" << c.size.columns;
    EXPECT_EQ(place.rows, 25);
    EXPECT_EQ(place.columns, 80);
  }
}

// The hidden row's mark: over the last column of the edge row in a terminal of 80 columns,
// beside it in a wider one.
TEST(TerminalScreen, TwentyFourRowsShowTheRowsThatHoldTheCursorAndMarkTheHiddenOne) {
  Video& video = fresh_video();
  video.cells[0][0].character = 'A';
  video.cells[23][0].character = 'Y';
  video.cells[23][79].character = 'y';
  video.cells[24][0].character = 'Z';
  video.cursor = Hardware_cursor{0, 5, 1, 12, 13};
  Terminal_screen shown;
  const std::string rows_1_to_24 = update_screen(shown, video, {24, 80});
  EXPECT_NE(rows_1_to_24.find("[1;1H[0;37;40mA"), std::string::npos);
  EXPECT_NE(rows_1_to_24.find("[24;1HY"), std::string::npos);
  EXPECT_EQ(rows_1_to_24.find('Z'), std::string::npos);
  EXPECT_EQ(rows_1_to_24.find('y'), std::string::npos);
  EXPECT_NE(rows_1_to_24.find("[0;30;47m▼"), std::string::npos);
  EXPECT_NE(rows_1_to_24.rfind("[1;6H"), std::string::npos) << "the cursor";

  video.cursor.row = 24;
  const std::string rows_2_to_25 = update_screen(shown, video, {24, 80});
  EXPECT_EQ(rows_2_to_25.find('A'), std::string::npos);
  EXPECT_NE(rows_2_to_25.find("[23;1HY"), std::string::npos);
  EXPECT_NE(rows_2_to_25.find("[24;1HZ"), std::string::npos);
  EXPECT_NE(rows_2_to_25.find("▲"), std::string::npos);
  EXPECT_NE(rows_2_to_25.rfind("[24;6H"), std::string::npos) << "the cursor";
  EXPECT_EQ(pointer_at(shown, 0, 0, {640, 200}), (platform::Pair{4, 12})) << "the first row shown is row 2";

  Terminal_screen wide;
  const std::string beside = update_screen(wide, video, {24, 100});
  EXPECT_NE(beside.find("[1;91H[0;30;47m▲"), std::string::npos);
}

TEST(TerminalScreen, ATerminalTooSmallGetsANoticeAndThePictureComesBack) {
  Video& video = fresh_video();
  video.cursor.visible = 0;
  Terminal_screen shown;
  const std::string notice = update_screen(shown, video, {20, 60});
  EXPECT_NE(notice.find("at least 80 x 24"), std::string::npos);
  EXPECT_NE(notice.find("60 x 20"), std::string::npos);
  EXPECT_EQ(update_screen(shown, video, {20, 60}), "");
  EXPECT_EQ(count(update_screen(shown, video, exact), " "), 80u * 25u);
}

// After the terminal was the shell's (the job stopped and brought back), the screen is written
// whole again: the text with its cursor, or the picture with its note.
TEST(TerminalScreen, AForgottenScreenIsWrittenAsAFreshOne) {
  Video& video = fresh_video();
  video.cells[0][0] = Cell{'A', 0x1E};
  video.cursor.visible = 1;
  video.cursor.row = 3;
  video.cursor.column = 7;
  for (const uint32_t mode : {text_mode, graphics_mode}) {
    video.mode = mode;
    Terminal_screen fresh, shown;
    const std::string whole = update_screen(fresh, video, {30, 100});
    update_screen(shown, video, {30, 100});
    EXPECT_EQ(update_screen(shown, video, {30, 100}), "") << "mode " << mode;
    forget_shown(shown);
    EXPECT_EQ(update_screen(shown, video, {30, 100}), whole) << "mode " << mode;
  }
}

}  // namespace
}  // namespace kabinet::monitor
