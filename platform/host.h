// The host's own work: the one choice of the back end, the monitor started beside a new machine,
// the signals that switch the machine off, the terminal given back, and the record of a crash.
#pragma once

#include <string>

#include "platform/adapter.h"

namespace kabinet::platform {

// The back end that shows a new machine: KABINET_MONITOR when it is set (window, terminal or none;
// another value is returned for the caller to refuse), else a window when there is a desktop
// (DISPLAY or WAYLAND_DISPLAY) that can take one, else the terminal when standard output is one,
// else none.
std::string chosen_back_end(bool desktop_takes_a_window = true);

// For a program: the inherited machine, or a new one with its monitor started and showing it. A
// machine of another layout, or a monitor that cannot show it, ends the program with a message on
// standard error. Hang-up, terminate and interrupt switch the machine off, and so does the death of
// the program that started this one (on an inherited machine) or the end of the monitor (on a new
// one). A crash is recorded on the machine under this program's name before it goes on as one.
Adapter& attach_or_host();

// The machine is switched off: every program on it ends in the orderly way at its next wait.
bool switched_off(const Adapter& adapter);

// For a program at its very end: when it created the machine, tell the monitor and let it
// restore the display before the process exits.
void leave_machine(int exit_status);

}  // namespace kabinet::platform
