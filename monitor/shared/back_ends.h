// The monitor's back ends: each shows the machine to someone and feeds its input.
#pragma once

#include <chrono>

#include "platform/adapter.h"

namespace kabinet::monitor {

// A person at a desktop: the machine in a window of its own (kabinet-window, the one program that
// links SDL). Returns the monitor's exit status, no_window when none can be opened (no display),
// so that the caller may try the terminal.
inline constexpr int no_window = 69;
int run_window(Adapter& adapter);

// A person at a UTF-8 terminal. Runs until the program that created the machine ends, or the
// terminal goes away (then the machine is powered off). Returns the monitor's exit status.
int run_terminal(Adapter& adapter);

// A test script driving a program on a machine of its own with a virtual clock, the display in
// text mode or, when asked, in the 640x350 mode, the program in its own working folder when one
// is given. Returns the program's exit status, or 70 with a message when the script fails (a
// command that takes more than its real time included), the program cannot start, or a program of
// the machine crashed. With a movie path, the run on the clock as an animated GIF
// (monitor/script/movie.h).
struct Script_setup {
  const char* script_path = nullptr;
  bool graphics = false;
  std::chrono::duration<double> command_timeout{10};  // of real time, for each command
  const char* folder = nullptr;                       // the program's working folder; null: the harness's
  const char* movie_path = nullptr;                   // the run as an animated GIF there; null: none
  char* const* program = nullptr;                     // its argument vector, ended by a null pointer
};
int run_script(const Script_setup& setup);

// A person's session at the window, else the terminal, recorded as a script (script_path, made
// with mode 0600) that replays it exactly: the program runs on the harness's machine, its clock
// moved tick by tick with real time, and takes the person's input where the program settles.
// Returns the program's exit status, or 70 as run_script does.
int run_record(const Script_setup& setup);

}  // namespace kabinet::monitor
