// The console on the text screen: deferred scroll, the fit rule, zones, control codes, row 25,
// and the argument errors with their report.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/kabinet.h"
#include "tests/machine.h"

using namespace kabinet;
using kabinet::testing::attribute_row;
using kabinet::testing::fresh_machine;
using kabinet::testing::screen_row;

namespace {

// Fills the text up to a full screen row for comparison with screen_row; anything beyond 80
// characters would be cut off.
std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// Row 12, which no case prints on, carries a mark in column 1: how far it moved up counts the
// scrolls.
void mark_row_12(Adapter& adapter) { adapter.video.cells[11][0].character = '@'; }
// The mark starts at index 11, so finding it at index 10 means one scroll. The result is -1 once
// the mark is gone, after twelve scrolls or a cleared screen, so no case may scroll further than
// eleven rows.
int scrolls(const Adapter& adapter) {
  for (int row = 0; row < 12; ++row)
    if (adapter.video.cells[row][0].character == '@') return 11 - row;
  return -1;
}

struct Cursor_case;
// GoogleTest finds this by the parameter's type and shows the case's name in messages instead of
// the bytes of the struct.
void PrintTo(const Cursor_case& c, std::ostream* out);

struct Cursor_case {
  const char* name;
  int row, column;  // where printing starts
  std::function<void()> action;
  // Scrolls already carried out when the action returns; a deferred one does not count.
  int scrolls;
  int expected_row, expected_column;  // the console cursor after it
};

void PrintTo(const Cursor_case& c, std::ostream* out) { *out << c.name; }

class Console : public ::testing::TestWithParam<Cursor_case> {};

// The mark must be set after the machine is renewed and before the action. The adapter keeps the
// cursor from 0 while the cases count from 1 as locate does, hence the added 1.
TEST_P(Console, MovesTheCursorAndScrollsAsTheRulesSay) {
  Adapter& adapter = fresh_machine();
  mark_row_12(adapter);
  const Cursor_case& c = GetParam();
  locate(c.row, c.column);
  c.action();
  EXPECT_EQ(scrolls(adapter), c.scrolls);
  EXPECT_EQ(adapter.video.cursor.row + 1, c.expected_row);
  EXPECT_EQ(adapter.video.cursor.column + 1, c.expected_column);
}

// One text fills a row exactly and the other is longer than any row, so the second can never be
// made to fit by moving down a line.
const Text eighty(std::string(80, 'x'));
const Text hundred(std::string(100, 'y'));

// A text that does not fit in the rest of the row but fits in a whole one moves down first: ten
// characters from column 75 would need column 84, so they go to row 6 and leave the cursor in
// column 11. Zones are 14 wide and start at 1, 15, 29, 43 and 57; a zone step from the last starts
// a new line. The names become parts of test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Console,
    ::testing::Values(
        Cursor_case{"full_row_wraps_to_next", 1, 1, [] { print({eighty}, stay); }, 0, 2, 1},
        Cursor_case{"full_bottom_row_defers_scroll", 24, 1, [] { print({eighty}, stay); }, 0, 24, 1},
        Cursor_case{"byte_after_full_bottom_row_scrolls_once", 24, 1,
                    [] {
                      print({eighty}, stay);
                      // The deferred scroll happens before this byte is drawn, so "z" stands in
                      // column 1 of row 24 and the cursor in column 2.
                      print({"z"_t}, stay);
                    },
                    1, 24, 2},
        Cursor_case{"locate_drops_pending_scroll", 24, 1,
                    [] {
                      print({eighty}, stay);
                      // Moving the cursor cancels the deferred scroll, so the next byte goes to
                      // row 3 and the mark stays where it was.
                      locate(3, 3);
                      print({"z"_t}, stay);
                    },
                    0, 3, 4},
        Cursor_case{"new_line_on_row_25_scrolls", 25, 1, [] { print({}); }, 1, 24, 1},
        Cursor_case{"new_line_on_row_24_scrolls", 24, 5, [] { print({}); }, 1, 24, 1},
        Cursor_case{"full_row_25_defers_scroll", 25, 1, [] { print({eighty}, stay); }, 0, 25, 1},
        Cursor_case{"short_text_past_edge_moves_down_first", 5, 75, [] { print({"0123456789"_t}, stay); }, 0, 6, 11},
        Cursor_case{"long_text_wraps_inside", 5, 75, [] { print({hundred}, stay); }, 0, 7, 15},
        Cursor_case{"text_ending_on_column_80_fits", 5, 73, [] { print({"12345678"_t}, stay); }, 0, 6, 1},
        Cursor_case{"number_takes_three_cells", 5, 1, [] { print({5}, stay); }, 0, 5, 4},
        Cursor_case{"number_past_edge_moves_down_first", 5, 79, [] { print({5}, stay); }, 0, 6, 4},
        Cursor_case{"zone_from_column_1", 5, 1, [] { print({zone}, stay); }, 0, 5, 15},
        Cursor_case{"zone_from_column_14", 5, 14, [] { print({zone}, stay); }, 0, 5, 15},
        Cursor_case{"zone_from_column_57_is_new_line", 5, 57, [] { print({zone}, stay); }, 0, 6, 1},
        Cursor_case{"newline_end_after_text", 5, 1, [] { print({"ab"_t}); }, 0, 6, 1},
        Cursor_case{"tab_to_column_9", 5, 1, [] { print({chr(9)}, stay); }, 0, 5, 9},
        Cursor_case{"tab_from_column_9_to_17", 5, 9, [] { print({chr(9)}, stay); }, 0, 5, 17},
        Cursor_case{"home", 5, 7, [] { print({chr(11)}, stay); }, 0, 1, 1},
        Cursor_case{"right_left_up_down", 5, 7,
                    [] { print({chr(28) + chr(28) + chr(30) + chr(31) + chr(31) + chr(29)}, stay); }, 0, 6, 8},
        Cursor_case{"left_at_column_1_goes_to_row_above", 5, 1, [] { print({chr(29)}, stay); }, 0, 4, 80},
        Cursor_case{"line_feed_is_new_line", 5, 7, [] { print({chr(10)}, stay); }, 0, 6, 1},
        Cursor_case{"carriage_return_on_row_24_scrolls", 24, 7, [] { print({chr(13)}, stay); }, 1, 24, 1},
        Cursor_case{"bell_keeps_cursor", 5, 7, [] { print({chr(7)}, stay); }, 0, 5, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Every row is labelled first, so that each row's origin can be read after the scroll. The 80
// characters overwrite the label of row 24 and only the next byte moves rows 1 to 24 up, while row
// 25 takes no part.
TEST(ConsoleScreen, ScrollMovesRowsUpAndKeepsRow25) {
  fresh_machine();
  for (int row = 1; row <= 25; ++row) {
    locate(row, 1);
    print({Text("row " + std::to_string(row))}, stay);
  }
  locate(24, 1);
  print({eighty}, stay);
  EXPECT_EQ(screen_row(23), padded("row 23"));  // not yet scrolled
  print({"z"_t}, stay);
  EXPECT_EQ(screen_row(1), padded("row 2"));
  EXPECT_EQ(screen_row(22), padded("row 23"));
  EXPECT_EQ(screen_row(23), std::string(80, 'x'));
  EXPECT_EQ(screen_row(24), padded("z"));
  EXPECT_EQ(screen_row(25), padded("row 25"));
}

TEST(ConsoleScreen, TextWrapsAndShiftsToNextLineByTheFitRule) {
  fresh_machine();
  locate(5, 75);
  print({"0123456789"_t}, stay);
  // The short text moved down before its first character, so nothing of it is left on row 5.
  EXPECT_EQ(screen_row(5), padded(""));
  EXPECT_EQ(screen_row(6), padded("0123456789"));
  locate(8, 75);
  print({hundred}, stay);
  // Columns 75 to 80 take 6 of the 100 characters, the next row 80 and the last one 14.
  EXPECT_EQ(screen_row(8), std::string(74, ' ') + std::string(6, 'y'));
  EXPECT_EQ(screen_row(9), std::string(80, 'y'));
  EXPECT_EQ(screen_row(10), padded(std::string(14, 'y')));
}

TEST(ConsoleScreen, NumbersZonesAndGlyphsOfControlCodes) {
  fresh_machine();
  print({5, -12, 2.5}, stay);
  // A number has a blank or a minus sign in front and a blank behind, so two blanks stand between
  // -12 and 2.5.
  EXPECT_EQ(screen_row(1), padded(" 5 -12  2.5 "));
  locate(2, 1);
  print({"a"_t, zone, "b"_t, zone, zone, "c"_t});
  // The letters stand in columns 1, 15 and 43: the two zone steps after "b" pass over column 29.
  EXPECT_EQ(screen_row(2), padded("a             b                           c"));
  locate(3, 1);
  print({chr(8) + chr(1) + chr(127) + chr(255)}, stay);  // shown as glyphs, not acted on
  EXPECT_EQ(screen_row(3).substr(0, 4), std::string("\x08\x01\x7F\xFF"));
}

TEST(ConsoleScreen, FormFeedClearsAndBellRings) {
  Adapter& adapter = fresh_machine();
  print({"junk"_t});
  // Only the difference is checked, so the count the machine starts with does not matter.
  const uint32_t bells = adapter.video.bells.load();
  print({chr(12) + "after"_t + chr(7)}, stay);
  // "junk" ended with a new line, so "after" on row 1 shows that the form feed also took the
  // cursor home.
  EXPECT_EQ(screen_row(1), padded("after"));
  EXPECT_EQ(screen_row(2), padded(""));
  EXPECT_EQ(adapter.video.bells.load(), bells + 1);
}

TEST(ConsoleScreen, ColorSetsTheAttributeOfPrintedCells) {
  fresh_machine();
  color(14, 1);
  print({"a"_t}, stay);
  color(17);  // foreground 1 with blink, background kept
  print({"b"_t}, stay);
  color(std::nullopt, 12);  // only the low three bits of the background count; blink stays
  print({"c"_t}, stay);
  color(4);
  print({"d"_t}, stay);
  // Background and blink make the high digit, the text colour the low one. Colour 17 is 16 + 1,
  // blink and colour 1, which gives 91 on background 1; background 12 keeps its low bits, 4, and
  // gives C1; color(4) has no 16 in it, so blink goes off and 44 is left.
  EXPECT_EQ(attribute_row(1).substr(0, 4), std::string("\x1E\x91\xC1\x44"));
}

TEST(ConsoleScreen, ClsBlanksInTheCurrentAttributeAndHomesTheCursor) {
  Adapter& adapter = fresh_machine();
  locate(10, 10);
  color(7, 1);
  cls();
  // Unlike a scroll, cls reaches row 25 too; 17 is background 1 with text colour 7.
  EXPECT_EQ(attribute_row(25), std::string(80, '\x17'));
  EXPECT_EQ(adapter.video.cursor.row, 0);
  EXPECT_EQ(adapter.video.cursor.column, 0);
}

TEST(ConsoleScreen, LocateAcceptsRow25) {
  Adapter& adapter = fresh_machine();
  locate(25, 1);
  EXPECT_EQ(adapter.video.cursor.row, 24);
  locate(std::nullopt, 80);
  EXPECT_EQ(adapter.video.cursor.column, 79);
}

// The child of a death test writes into the same shared machine, so its error report can be
// read back here.
TEST(ConsoleErrors, OutOfRangeArgumentsReportErrorFiveAtTheCallingLine) {
  struct Bad_call {
    const char* name;
    std::function<void()> call;
  };
  const Bad_call calls[] = {
      {"foreground 32", [] { color(32); }}, {"background 16", [] { color(1, 16); }},
      {"foreground -1", [] { color(-1); }}, {"row 26", [] { locate(26, 1); }},
      {"column 81", [] { locate(1, 81); }}, {"row 0", [] { locate(0); }},
  };
  // Each call runs in a child process that ends with the error's number as its status, so the loop
  // goes on here. The values lie just outside their ranges. The machine is renewed for each
  // because the child's report lands in the shared screen.
  for (const Bad_call& bad : calls) {
    SCOPED_TRACE(bad.name);
    fresh_machine();
    EXPECT_EXIT(bad.call(), ::testing::ExitedWithCode(5), "");
  }
}

TEST(ConsoleErrors, ReportIsPrintedInLightGreyOnANewLine) {
  Adapter& adapter = fresh_machine();
  color(14, 1);
  locate(5, 10);
  print({"before"_t}, stay);
  // The report names the line of the call, so the EXPECT_EXIT must stay on the very next line:
  // anything put between the two, even a comment, breaks the expected text.
  const int line = __LINE__ + 1;  // the line of the failing call
  EXPECT_EXIT(locate(26), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(screen_row(5), padded("         before"));
  // The two blanks after the 5 are the one behind the number and the one that begins the text
  // after it.
  EXPECT_EQ(screen_row(6), padded("Error 5  at pgm-ctr: " + std::to_string(line) + " "));
  // 07 although color(14, 1) was in force: the report does not use the program's colours.
  EXPECT_EQ(attribute_row(6)[0], '\x07');
  EXPECT_EQ(adapter.video.cursor.row + 1, 7);  // left where the report's new line put it
}

}  // namespace

// Guards the start on a display that another writer of the shared memory left out of range: the
// console starts inside the screen, at the nearest cell, and the display's mode is a mode.
TEST(ConsoleScreen, StartsInsideTheScreenWhateverTheDisplayHeld) {
  // Row and column are brought in range separately: 30000 and -7 become row 25 and column 1. The
  // last case is the bottom right cell, already valid, and must stay as it is.
  const struct {
    int16_t row, column;
    int printed_row, printed_column;  // 1-based
  } cases[] = {{30000, -7, 25, 1}, {-1, 500, 1, 80}, {-32768, 32767, 1, 80}, {24, 79, 25, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + ", " + std::to_string(c.column));
    Adapter& adapter = fresh_machine();
    adapter.video.mode = 77;
    adapter.video.cursor.row = c.row;
    adapter.video.cursor.column = c.column;
    // The bad values have to be in place before this call, since it is the start that corrects
    // them.
    detail::start_runtime(adapter);
    EXPECT_EQ(adapter.video.mode, text_mode);
    // The character shows where the console really begins to write, beyond what the cursor fields
    // say.
    print({"@"_t}, stay);
    EXPECT_EQ(screen_row(c.printed_row)[c.printed_column - 1], '@');
  }
}
