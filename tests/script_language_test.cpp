// The harness's script language: what each line means, and the lines it refuses.
#include "monitor/script/script_language.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

using kabinet::Key;
using kabinet::monitor::Command;
using kabinet::monitor::parse_command;
using kabinet::monitor::script_line;

namespace {

// Blank lines and comments give no command and no error. One error string serves all the calls
// here and is checked at the end.
TEST(ScriptLanguage, ReadsCommands) {
  std::string error;
  EXPECT_FALSE(parse_command("   # a comment", error));
  EXPECT_FALSE(parse_command("", error));

  // Typed text becomes one key a character, not one a UTF-8 byte: "Да, 1" is Д, а, the comma, the
  // blank and 1, so five keys, with the blank at index 3. The characters are compared as code page
  // 866 bytes.
  auto typed = parse_command("type Да, 1", error);
  ASSERT_TRUE(typed);
  ASSERT_EQ(typed->keys.size(), 5u);
  EXPECT_EQ(typed->keys[0].character, 0x84);  // Д
  EXPECT_EQ(typed->keys[1].character, 0xA0);  // а
  EXPECT_EQ(typed->keys[3].character, ' ');

  // Names and number pairs meet in the same two values, character first and scan code second: "key
  // Up" and "key 0 72" both give 0 and 72. A key without a character has 0 there and is known by
  // its scan code.
  const struct {
    const char* line;
    uint8_t character, scan;
  } keys[] = {{"key Enter", 13, 0x1C}, {"key Esc", 27, 1},  {"key Up", 0, 72},    {"key PgDn", 0, 81},
              {"key F1", 0, 59},       {"key 0 72", 0, 72}, {"key 65 30", 65, 30}};
  for (const auto& k : keys) {
    const auto command = parse_command(k.line, error);
    ASSERT_TRUE(command) << k.line;
    EXPECT_EQ(command->kind, Command::key) << k.line;
    EXPECT_EQ(command->keys.at(0).character, k.character) << k.line;
    EXPECT_EQ(command->keys.at(0).scan, k.scan) << k.line;
  }
  // Ctrl-Break has a kind of its own, so it is not compared as a character and scan pair with the
  // keys above.
  EXPECT_EQ(parse_command("key Ctrl-Break", error)->kind, Command::ctrl_break);

  // The buttons are single bits: left 1, right 2, middle 4. Lines that name a button leave x and y
  // at 0, and mouse leaves the button at 0. The point 639, 349 is the last one accepted, and the
  // two blanks before 349 show that a wider gap still separates the numbers.
  const struct {
    const char* line;
    Command::Kind kind;
    int16_t x, y;
    uint16_t button;
  } pointer[] = {{"mouse 0 0", Command::mouse, 0, 0, 0},        {"mouse 639  349", Command::mouse, 639, 349, 0},
                 {"press left", Command::press, 0, 0, 1},       {"press right", Command::press, 0, 0, 2},
                 {"release middle", Command::release, 0, 0, 4}, {"click left", Command::click, 0, 0, 1}};
  for (const auto& p : pointer) {
    const auto command = parse_command(p.line, error);
    ASSERT_TRUE(command) << p.line;
    EXPECT_EQ(command->kind, p.kind) << p.line;
    EXPECT_EQ(command->x, p.x) << p.line;
    EXPECT_EQ(command->y, p.y) << p.line;
    EXPECT_EQ(command->button, p.button) << p.line;
  }
  EXPECT_EQ(parse_command("ticks 18", error)->number, 18u);
  // The name of a snap runs on past the blank, so "after step" stays one name.
  EXPECT_EQ(parse_command("snap after step", error)->name, "after step");

  // The expected value comes from the platform's own conversion, with the fraction .62 passed as
  // 62 hundredths, so the test holds no unit count of its own.
  const auto clock = parse_command("clock 2024-03-01 23:59:59.62", error);
  uint64_t units = 0;
  kabinet::platform::clock_units_of(2024, 3, 1, 23, 59, 59, 62, units);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->number, units);
  EXPECT_TRUE(error.empty());
}

// The returned command is ignored and the error is what counts: a blank line gives no command
// either, so a missing command alone would not show a refusal.
TEST(ScriptLanguage, RefusesWrongLines) {
  // Several lines sit just past a limit: 640 and 350 are one beyond the last point, 300 does not
  // fit a byte, and February has no day 30. "release Left" fails on its capital letter, and the
  // euro sign has no code in code page 866. expect-screen needs exactly 16 hexadecimal digits: the
  // samples have 15, 17, a final g, and a plus sign that brings 15 digits to 16 characters.
  for (const char* line : {"jump",
                           "ticks",
                           "ticks -3",
                           "ticks 1x",
                           "key Hyper",
                           "key 300 1",
                           "snap",
                           "clock 2024-02-30 10:00:00.00",
                           "clock 10:00",
                           "idle now",
                           "type \u20AC",
                           "mouse",
                           "mouse 5",
                           "mouse 640 0",
                           "mouse 0 350",
                           "mouse -1 5",
                           "mouse 1 2 3",
                           "press",
                           "press both",
                           "release Left",
                           "click",
                           "expect-screen",
                           "expect-screen 0123456789abcde",
                           "expect-screen 0123456789abcdef0",
                           "expect-screen 0123456789abcdeg",
                           "expect-screen +123456789abcdef"}) {
    // A new string each turn keeps the message of one line from passing for that of the next.
    std::string error;
    parse_command(line, error);
    EXPECT_FALSE(error.empty()) << line;
  }
  // Guards the overlong form of "/", which was typed as "/".
  std::string error;
  // Bytes are counted from 1 after "type ", so a is byte 1 and C0 byte 2. Decoded loosely, C0 AF
  // would give 0x2F, the code of "/".
  parse_command("type a\xC0\xAF", error);
  EXPECT_EQ(error, "type: byte 2 of the text (C0) is not well-formed UTF-8");
}

// A recording's lines read back as the commands they were written from, whatever key the person
// typed: a character (a space and a Cyrillic letter among them), a named key, a control key.
TEST(ScriptLanguage, WritesLinesThatReadBack) {
  const Command commands[] = {
      {.kind = Command::key, .keys = {{'a', 0}}},
      {.kind = Command::key, .keys = {{' ', 0}}},
      {.kind = Command::key, .keys = {{0xA0, 0}}},  // а
      {.kind = Command::key, .keys = {{'#', 0}}},
      {.kind = Command::key, .keys = {{13, 0x1C}}},
      {.kind = Command::key, .keys = {{0, 59}}},
      {.kind = Command::key, .keys = {{1, 30}}},    // Ctrl+A
      {.kind = Command::key, .keys = {{'a', 30}}},  // a letter with its scan code
      {.kind = Command::key, .keys = {{13, 0}}},    // a carriage return without one
      {.kind = Command::ctrl_break},
      {.kind = Command::mouse, .x = 639, .y = 199},
      {.kind = Command::press, .button = 1},
      {.kind = Command::release, .button = 4},
      {.kind = Command::click, .button = 2},
      {.kind = Command::ticks, .number = 1234},
      {.kind = Command::power_off},
      {.kind = Command::expect_screen, .number = 0x00F0'0000'0000'00ABu},
  };
  for (const Command& command : commands) {
    const std::string line = script_line(command);
    std::string error;
    const auto read = parse_command(line, error);
    ASSERT_TRUE(read) << line;
    EXPECT_TRUE(error.empty()) << line << ": " << error;
    // A character without a scan code is written as a type line, so it comes back as kind type; it
    // is counted as key here, and the keys themselves are compared below.
    EXPECT_EQ(read->kind == Command::type ? Command::key : read->kind, command.kind) << line;  // the same keys
    // The sizes must agree before the loop, which indexes both lists by the count of the command
    // written.
    ASSERT_EQ(read->keys.size(), command.keys.size()) << line;
    for (std::size_t i = 0; i < command.keys.size(); ++i) {
      EXPECT_EQ(read->keys[i].character, command.keys[i].character) << line;
      EXPECT_EQ(read->keys[i].scan, command.keys[i].scan) << line;
    }
    EXPECT_EQ(read->number, command.number) << line;
    EXPECT_EQ(read->x, command.x) << line;
    EXPECT_EQ(read->y, command.y) << line;
    EXPECT_EQ(read->button, command.button) << line;
  }
  // Every character key, whatever its code, as the one key it was.
  for (int code = 0; code < 256; ++code) {
    // The codes include the blank, "#" and the control characters, which a line could lose or take
    // for syntax. Code 13 must come back with scan code 0, not as Enter with 0x1C.
    const std::string line = script_line({.kind = Command::key, .keys = {{static_cast<uint8_t>(code), 0}}});
    std::string error;
    const auto read = parse_command(line, error);
    ASSERT_TRUE(read && error.empty()) << code << ": " << line;
    ASSERT_EQ(read->keys.size(), 1u) << code;
    EXPECT_EQ(read->keys[0].character, code);
    EXPECT_EQ(read->keys[0].scan, 0) << code;
  }
  // The round trip would also pass if writer and reader changed together, so these lines pin the
  // exact text: UTF-8 for a character, the name for a known pair, and zeros in front up to the 16
  // digits the parser demands.
  EXPECT_EQ(script_line({.kind = Command::key, .keys = {{0xA0, 0}}}), "type а");
  EXPECT_EQ(script_line({.kind = Command::key, .keys = {{13, 0x1C}}}), "key Enter");
  EXPECT_EQ(script_line({.kind = Command::expect_screen, .number = 0xAB}), "expect-screen 00000000000000ab");
}

}  // namespace
