// The monitor's back ends: each shows the machine to someone and feeds its input.
#pragma once

#include "platform/adapter.h"

namespace kabinet::monitor {

// A person at a desktop: the machine in a window of its own. Returns the monitor's exit status,
// no_window when none can be opened (no display), so that the caller may try the terminal.
inline constexpr int no_window = 69;
int run_window(Adapter& adapter);

// A person at a UTF-8 terminal. Runs until the program that created the machine ends, or the
// terminal goes away (then the machine is powered off). Returns the monitor's exit status.
int run_terminal(Adapter& adapter);

// A test script driving a program on a machine of its own with a virtual clock, the display in
// text mode or, when asked, in the 640x350 mode. Returns the program's exit status, or non-zero
// with a message when the script or the program fails.
int run_script(const char* script_path, bool graphics, char* const program[]);

}  // namespace kabinet::monitor
