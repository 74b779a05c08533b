// The terminal's picture: what update_screen writes for a change, the colours, the place of the
// picture in a larger terminal, the cursor, the bell and the notice of a terminal too small.
#include "monitor/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(TerminalScreen, ColoursInTheTerminalsOrderWithBlink) {
  const struct {
    uint8_t attribute;
    const char* sgr;
  } cases[] = {{0x70, "\x1b[0;30;47m"}, {0x01, "\x1b[0;34;40m"}, {0x04, "\x1b[0;31;40m"}, {0x06, "\x1b[0;33;40m"},
               {0x0C, "\x1b[0;91;40m"}, {0x0F, "\x1b[0;97;40m"}, {0x71, "\x1b[0;34;47m"}, {0x8E, "\x1b[0;93;40;5m"}};
  for (const auto& c : cases) {
    Video& video = fresh_video();
    Terminal_screen shown;
    update_screen(shown, video, exact);
    video.cells[0][0].attribute = c.attribute;
    EXPECT_NE(update_screen(shown, video, exact).find(c.sgr), std::string::npos) << int{c.attribute};
  }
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

TEST(TerminalScreen, ATerminalTooSmallGetsANoticeAndThePictureComesBack) {
  Video& video = fresh_video();
  video.cursor.visible = 0;
  Terminal_screen shown;
  const std::string notice = update_screen(shown, video, {20, 60});
  EXPECT_NE(notice.find("at least 80 x 25"), std::string::npos);
  EXPECT_NE(notice.find("60 x 20"), std::string::npos);
  EXPECT_EQ(update_screen(shown, video, {20, 60}), "");
  EXPECT_EQ(count(update_screen(shown, video, exact), " "), 80u * 25u);
}

}  // namespace
}  // namespace kabinet::monitor
