// The words of the 640x350 picture, written by the runtime as it draws and read back as a monitor
// reads them: titles and printed lines, dropped when their ink changes, the full table, and a
// table that a hostile program wrote.
#include "monitor/shared/words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/words.h"
#include "runtime/kabinet.h"
#include "runtime/state.h"
#include "runtime/words.h"
#include "tests/bytes.h"
#include "tests/machine.h"

using namespace kabinet;
using kabinet::testing::cp866;
using kabinet::testing::fresh_canvas;

namespace {

// The words as "x y width height colour text", the text in code page 866.
std::vector<std::string> words(const Adapter& adapter) {
  std::vector<std::string> lines;
  for (const monitor::Screen_word& word : monitor::read_words(adapter))
    lines.push_back(std::to_string(word.x) + " " + std::to_string(word.y) + " " + std::to_string(word.width) + " " +
                    std::to_string(word.height) + " " + std::to_string(word.colour) + " " + word.text);
  return lines;
}

std::vector<std::string> texts(const Adapter& adapter) {
  std::vector<std::string> lines;
  for (const monitor::Screen_word& word : monitor::read_words(adapter)) lines.push_back(word.text);
  return lines;
}

Adapter& fresh_titles() {
  Adapter& adapter = fresh_canvas();
  fill_glyph_table();
  return adapter;
}

// The check as it is defined: FNV-1a over each row's bits in bytes, the first pixel in the
// highest bit, a row's last byte filled from the low end.
uint32_t defined_check(const Video& video, int x, int y, int width, int height, int colour) {
  uint32_t check = 2166136261u;
  for (int row = y; row < y + height; ++row) {
    uint8_t bits = 0;
    for (int column = 0; column < width; ++column) {
      bits = static_cast<uint8_t>(bits << 1 | ((video.pixels[row][x + column] & 15) == colour));
      if (column % 8 == 7 || column == width - 1) check = (check ^ bits) * 16777619u, bits = 0;
    }
  }
  return check == 0 ? 1 : check;
}

TEST(Words, TheInkCheckIsTheDefinedOneAtAnyPlaceAndWidth) {
  auto video = std::make_unique<Video>();
  std::mt19937 random(866);
  for (auto& row : video->pixels)
    for (uint8_t& pixel : row) pixel = static_cast<uint8_t>(random() % 3 == 0 ? random() : 5);  // a fill's mark too
  for (int width = 1; width <= 27; ++width)
    for (const int x : {0, 3, 8, 640 - width})
      for (const int colour : {0, 5, 11}) {
        SCOPED_TRACE(std::to_string(width) + " at " + std::to_string(x) + " in " + std::to_string(colour));
        EXPECT_EQ(platform::ink_check(*video, x, 336, width, 14, colour),
                  defined_check(*video, x, 336, width, 14, colour));
      }
}

TEST(Words, ATitleIsItsInkBoxColourAndTextAndDropsWhenItsInkChanges) {
  Adapter& adapter = fresh_titles();
  draw_title(100, 50, 12, 1, "  Да  "_t, false);
  const std::vector<std::string> read = words(adapter);
  ASSERT_EQ(read.size(), 1u);
  const monitor::Screen_word word = monitor::read_words(adapter).at(0);
  EXPECT_EQ(word.text, cp866("Да"));  // the blanks carry no ink
  EXPECT_EQ(word.colour, 12);
  // The box is the smallest around the title's pixels.
  int left = 640, right = -1, top = 350, bottom = -1;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      if (adapter.video.pixels[y][x] == 12)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_EQ(word.x, left);
  EXPECT_EQ(word.y, top);
  EXPECT_EQ(word.width, right - left + 1);
  EXPECT_EQ(word.height, bottom - top + 1);
  // Another colour on the box's blank pixels leaves the ink as it was; the word's colour there does not.
  std::vector<std::pair<int, int>> blanks;
  for (int y = word.y; y < word.y + word.height; ++y)
    for (int x = word.x; x < word.x + word.width; ++x)
      if (adapter.video.pixels[y][x] == 0) blanks.emplace_back(x, y);
  ASSERT_GE(blanks.size(), 2u);
  for (const auto& [x, y] : blanks) pset(x, y, 3);
  EXPECT_EQ(texts(adapter), std::vector<std::string>{cp866("Да")});
  pset(blanks.back().first, blanks.back().second, 12);
  EXPECT_EQ(texts(adapter), std::vector<std::string>{});
}

TEST(Words, ANewerTitleDropsTheOlderItsBoxOverlaps) {
  Adapter& adapter = fresh_titles();
  draw_title(100, 50, 10, 1, "Старый"_t, false);
  draw_title(300, 50, 10, 1, "Сосед"_t, false);
  draw_title(140, 52, 11, 1, "Новый"_t, false);
  EXPECT_EQ(texts(adapter), (std::vector<std::string>{cp866("Новый"), cp866("Сосед")}));
  EXPECT_EQ(adapter.words.dropped.load(), 0u);
}

// A monitor wakes on the screen's changes and reads the words with the picture: one that looked
// after a title's last stroke, before its word was in the table, is woken again by the word.
TEST(Words, ATitlesWordWakesTheMonitor) {
  Adapter& adapter = fresh_titles();
  draw_title(100, 50, 12, 1, "Да"_t, false);
  const monitor::Screen_word title = monitor::read_words(adapter).at(0);
  const uint32_t seen = adapter.video.generation.load();
  detail::record_title({title.x, title.y, title.x + title.width - 1, title.y + title.height - 1}, 12, "Да"_t);
  EXPECT_NE(adapter.video.generation.load(), seen);
}

TEST(Words, APrintedLineReadsWholeByItsCellsUntilItsInkChangesOrItScrollsAway) {
  Adapter& adapter = fresh_canvas();
  color(14);
  locate(3, 5);
  print({"Введите"_t}, stay);
  for (const char* typed : {" и", "мя"}) print({Text(cp866(typed))}, stay);
  color(9);
  print({"  ок  "_t});
  EXPECT_EQ(words(adapter),
            (std::vector<std::string>{"32 28 88 14 14 " + cp866("Введите имя"), "136 28 16 14 9 " + cp866("ок")}));
  // A pixel of the first cell's ink changed: the rest of the line still reads.
  int dot_x = 32, dot_y = 28;
  while (adapter.video.pixels[dot_y][dot_x] != 14) dot_x = dot_x == 39 ? (++dot_y, 32) : dot_x + 1;
  pset(dot_x, dot_y, 0);
  EXPECT_EQ(texts(adapter), (std::vector<std::string>{cp866("ведите имя"), cp866("ок")}));
  for (int row = 0; row < 24; ++row) print({Text(std::to_string(row))});
  // Four rows scrolled away: row 1 holds what row 5 held, row 23 the last line, row 24 nothing.
  const std::vector<std::string> scrolled = texts(adapter);
  ASSERT_EQ(scrolled.size(), 23u);
  EXPECT_EQ(scrolled.front(), "1");
  EXPECT_EQ(scrolled.back(), "23");
  cls();
  EXPECT_EQ(texts(adapter), std::vector<std::string>{});
}

TEST(Words, AFullTableDropsTheOldestTitlesAndCountsThem) {
  Adapter& adapter = fresh_titles();
  const int titles = words_at_most + 88;
  for (int k = 0; k < titles; ++k)
    draw_title(8 * (k % 80), 16 * (k / 80) + 12, 10, 1, Text(std::to_string(k % 10)), false);
  const std::vector<monitor::Screen_word> read = monitor::read_words(adapter);
  ASSERT_EQ(read.size(), std::size_t{words_at_most});
  EXPECT_EQ(adapter.words.dropped.load(), 88u);
  std::vector<std::string> expected;
  for (int k = 88; k < titles; ++k) expected.push_back(std::to_string(k % 10));
  EXPECT_EQ(texts(adapter), expected);
  EXPECT_TRUE(read.front().x >= 64 && read.front().x < 72 && read.front().y > 16 && read.front().y <= 28);
}

// A program that starts on a table another writer filled with slots no runtime writes (boxes off
// the picture) frees them, rather than reading their ink off the picture when the table is full.
TEST(Words, SlotsNoRuntimeWritesAreFreedByTheNextProgram) {
  Adapter& adapter = fresh_titles();
  auto* table = reinterpret_cast<unsigned char*>(&adapter.words.used);
  std::memset(table, 0x5A, sizeof(Words) - offsetof(Words, used));
  detail::runtime.words = detail::Words_writer{};  // as a program that starts on that machine
  draw_title(100, 50, 10, 1, "Да"_t, false);
  EXPECT_EQ(texts(adapter), std::vector<std::string>{cp866("Да")});
  EXPECT_EQ(adapter.words.dropped.load(), 0u);
}

// A program may write anything in its table: every field out of range is refused, the ink of
// what is in range checked, and a table always being written says nothing.
TEST(Words, WhatAHostileProgramWroteIsReadIntoRangeOrNotAtAll) {
  Adapter& adapter = fresh_titles();
  std::mt19937 random(20);
  for (const int byte : {0x00, 0x5A, 0x80, 0xFF, -1}) {
    SCOPED_TRACE(byte);
    auto* table = reinterpret_cast<unsigned char*>(&adapter.words.used);
    const std::size_t length = sizeof(Words) - offsetof(Words, used);
    for (std::size_t at = 0; at < length; ++at) table[at] = static_cast<unsigned char>(byte >= 0 ? byte : random());
    for (const monitor::Screen_word& word : monitor::read_words(adapter)) {
      EXPECT_TRUE(word.x >= 0 && word.y >= 0 && word.width >= 1 && word.height >= 1 && word.x + word.width <= 640 &&
                  word.y + word.height <= 350 && word.colour >= 1 && word.colour <= 15 && !word.text.empty() &&
                  word.text.size() <= 80);
    }
  }
  cls();
  draw_title(100, 50, 10, 1, "Да"_t, false);
  adapter.words.slots[0].length = 81;
  EXPECT_EQ(texts(adapter), std::vector<std::string>{});
  adapter.words.slots[0].length = 2;
  adapter.words.slots[0].ink_check ^= 1;
  EXPECT_EQ(texts(adapter), std::vector<std::string>{});
  adapter.words.slots[0].ink_check ^= 1;
  EXPECT_EQ(texts(adapter), std::vector<std::string>{cp866("Да")});
  adapter.words.sequence.fetch_or(1);
  EXPECT_EQ(texts(adapter), std::vector<std::string>{});
}

}  // namespace
