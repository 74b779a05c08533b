// The test script language: one command a line, '#' starts a comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::monitor {

struct Command {
  enum Kind {
    clock,
    type,
    key,
    ctrl_break,
    mouse,
    press,
    release,
    click,
    ticks,
    idle,
    snap,
    power_off,
    ended,
    exit,
    expect_screen
  };
  Kind kind = idle;
  uint64_t number = 0;      // clock: clock units; ticks: count; expect-screen: the screen's check value
  std::vector<Key> keys{};  // type, key
  int16_t x = 0, y = 0;     // mouse: the pointer's position in canvas pixels
  uint16_t button = 0;      // press, release, click: the button's bit in Mouse::buttons
  std::string name{};       // snap
  int line = 0;
};

// A parsed line, or nothing for a blank or comment line; error is set when the line is wrong.
std::optional<Command> parse_command(std::string_view line, std::string& error);

// What a script may hold: a person's or a test's list of commands, never a stream without end.
inline constexpr std::size_t script_size_bound = 1 << 20;  // bytes
inline constexpr std::size_t script_line_bound = 4096;     // bytes of a line, its line feed not counted

struct Script_fault {
  int line = 0;  // 1-based; 0 for the script as a whole
  std::string message;
};

// The commands of a whole script, each with its line, lines ending with a line feed (the last one
// may lack it). On a script longer than the bound, a longer line or a wrong one: nothing, and the
// fault.
std::optional<std::vector<Command>> parse_script(std::string_view text, Script_fault& fault);

// The line that reads back as the command, for the commands a recording holds (all but clock,
// idle, snap, ended and exit): a character key as `type`, a named key by its name, another key by
// its codes.
std::string script_line(const Command& command);

// The keys of the key command by name (Enter, Esc, Up, F1, ...).
std::optional<Key> named_key(std::string_view name);

}  // namespace kabinet::monitor
