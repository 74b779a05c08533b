// The program-wide state of the runtime services (internal to the runtime).
#pragma once

#include <array>
#include <cstdint>

#include "platform/adapter.h"
#include "runtime/text.h"

namespace kabinet::detail {

struct Console_state {
  int row = 1;
  int column = 1;
  bool scroll_pending = false;  // column 80 of the bottom line was just filled; scroll on the next output
  int foreground = 7;
  int background = 0;
  bool blink = false;
};

struct Point {
  int x = 0, y = 0;
};

// The canvas's settings: the drawing colour of line, pset, circle and paint, the pen that
// every graphics operation and DRAW share, and DRAW's own colour and scale (in quarters).
struct Graphics_state {
  int drawing_colour = 15;
  Point pen{320, 175};
  int draw_colour = 15;
  int draw_scale = 4;
};

struct Startup_record {
  uint32_t mode = text_mode;
  Hardware_cursor cursor{};
};

struct Key_poll {
  bool last_was_empty = false;  // the previous inkey found no key ...
  uint32_t generation = 0;      // ... and the screen has not changed since
};

struct Mouse_use {
  bool reset = false;          // this program reset the mouse driver ...
  uint32_t in_use_before = 0;  // ... and found it in use as this, given back at its end
};

struct Runtime {
  Adapter* adapter = nullptr;
  Console_state console;
  Graphics_state graphics;
  Startup_record startup;
  Key_poll key_poll;
  Mouse_use mouse_use;
  uint32_t random_state = 0xFFFFFFFF;
  std::array<Text, 256> glyphs;  // the title font, filled at start-up by the programs that draw titles
};

extern Runtime runtime;

inline Adapter& machine() { return *runtime.adapter; }

// Takes the start-up record and the console's place from the display found.
void start_runtime(Adapter& adapter);

// Sleeps until input arrives, as the given wait, and ends the program at power off. On a real
// clock, a sleep until_tick also ends at the next tick: a program that polls inkey and the
// clock sees every tick, and delay counts them.
enum class Sleep { for_input, until_tick };
void sleep_until_input(Wait_kind kind, uint32_t seen_epoch, Sleep sleep);

// Waits until the clock has moved on by the units (less than a tick), without looking at keys.
void pause_for(uint64_t clock_units);

// Ends the program with the given exit status after the orderly end.
[[noreturn]] void finish_program(int exit_status);

}  // namespace kabinet::detail
