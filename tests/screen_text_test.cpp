// The screen's text as it is copied and read aloud: the text screen's rows as they show, and the
// picture's words a line of words a line.
#include "monitor/shared/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/machine.h"
#include "tests/bytes.h"

namespace kabinet::monitor {
namespace {

using kabinet::testing::cp866;

void put(Cell (&cells)[text_rows][text_columns], int row, int column, std::string_view utf8, uint8_t attribute) {
  for (const char c : cp866(utf8)) cells[row][column++] = {static_cast<uint8_t>(c), attribute};
}

TEST(ScreenText, TheTextScreenAsItShows) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  Video& video = adapter.video;
  EXPECT_EQ(screen_text(adapter), "");
  put(video.cells, 0, 0, "Введите имя пользователя:", 0x0A);
  put(video.cells, 1, 0, "секрет", 0x00);  // typed in its background's colour: not shown
  put(video.cells, 1, 6, "    ", 0x0A);
  video.cells[3][2] = {'A', 0x07};
  video.cells[3][4] = {0x00, 0x07};  // code 0 and 0xFF show as blanks
  video.cells[3][5] = {0xFF, 0x07};
  put(video.cells, 3, 6, "Б☺╔", 0x8F);  // blinking, the symbol pictures and the boxes as they look
  put(video.cells, 4, 75, "конец", 0x1E);
  video.cells[4][79] = {' ', 0x70};  // a blank in any colour is no text
  EXPECT_EQ(screen_text(adapter), "Введите имя пользователя:\n\n\n  A   Б☺╔\n" + std::string(75, ' ') + "коне");
}

TEST(ScreenText, WordsALineOfWordsALine) {
  const auto word = [](int x, int y, int width, int height, std::string_view utf8) {
    return Screen_word{x, y, width, height, 15, cp866(utf8)};
  };
  EXPECT_EQ(text_of_words({}), "");
  EXPECT_EQ(text_of_words({
                word(200, 15, 240, 16, "Введите пороль:"),  // a line of its own
                word(190, 40, 40, 14, "Счёт:"),             // below it
                word(240, 44, 16, 8, "25"),                 // overlaps the line's rows: on it
                word(300, 30, 8, 12, "Ё"),                  // overlaps the line as it has grown
                word(100, 56, 8, 14, "1"),                  // below it
                word(90, 60, 8, 14, "2"),                   // left of the last: a line of its own
            }),
            "Введите пороль:\nСчёт: 25 Ё\n1\n2");
}

}  // namespace
}  // namespace kabinet::monitor
