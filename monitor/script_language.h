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
  enum Kind { clock, type, key, ctrl_break, mouse, press, release, ticks, idle, snap, power_off, ended, exit };
  Kind kind = idle;
  uint64_t number = 0;    // clock: clock units; ticks: count
  std::vector<Key> keys;  // type, key
  int16_t x = 0, y = 0;   // mouse: the pointer's position in canvas pixels
  uint16_t button = 0;    // press, release: the button's bit in Mouse::buttons
  std::string name;       // snap
  int line = 0;
};

// A parsed line, or nothing for a blank or comment line; error is set when the line is wrong.
std::optional<Command> parse_command(std::string_view line, std::string& error);

// The keys of the key command by name (Enter, Esc, Up, F1, ...).
std::optional<Key> named_key(std::string_view name);

}  // namespace kabinet::monitor
