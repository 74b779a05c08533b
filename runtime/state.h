// The program-wide state of the runtime services (internal to the runtime).
#pragma once

#include <cstdint>

#include "platform/adapter.h"

namespace kabinet::detail {

struct Console_state {
  int row = 1;
  int column = 1;
  bool scroll_pending = false;  // column 80 of the bottom line was just filled; scroll on the next output
  int foreground = 7;
  int background = 0;
  bool blink = false;
};

struct Startup_record {
  uint32_t mode = text_mode;
  Hardware_cursor cursor{};
};

struct Key_poll {
  bool last_was_empty = false;  // the previous inkey found no key ...
  uint32_t generation = 0;      // ... and the screen has not changed since
};

struct Runtime {
  Adapter* adapter = nullptr;
  Console_state console;
  Startup_record startup;
  Key_poll key_poll;
  uint32_t random_state = 0xFFFFFFFF;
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

// Ends the program with the given exit status after the orderly end.
[[noreturn]] void finish_program(int exit_status);

}  // namespace kabinet::detail
