// Creating the shared machine, and finding it: a program started by another program (or by the
// harness) inherits the adapter's descriptor; the first program creates the machine and starts
// the monitor beside it.
#pragma once

#include "platform/adapter.h"

namespace kabinet::platform {

inline constexpr const char* adapter_fd_variable = "KABINET_ADAPTER_FD";

struct Machine {
  Adapter* adapter = nullptr;
  int fd = -1;
};

// A new machine in anonymous shared memory: text mode, a blank screen in attribute 7, the
// cursor visible at the top left, the standard palette, no mouse.
Machine create_machine(bool virtual_clock);

// Makes the descriptor inheritable and names it in the environment, for every program started
// from this process.
void export_machine(const Machine& machine);

// The machine named by the environment, or null when none is; a machine of another layout
// ends the process with a message on standard error.
Adapter* inherited_machine();

// For a program: the inherited machine, or a new one with its monitor started and showing it
// (KABINET_MONITOR: window, terminal or none; by default a window when there is a desktop, else
// the terminal when standard output is one). A machine of another layout, or a monitor that
// cannot show it, ends the program with a message on standard error. A monitor that ends while
// the program runs switches the machine off.
Adapter& attach_or_host();

// Whether the monitor should give the machine a mouse driver (not when KABINET_MOUSE is none).
bool mouse_wanted();

// The machine is switched off, or a signal (hang-up, terminate, interrupt) asked this program to
// end: it ends in the orderly way.
bool asked_to_end(const Adapter& adapter);

// For a program at its very end: when it created the machine, tell the monitor and let it
// restore the display before the process exits.
void leave_machine(int exit_status);

}  // namespace kabinet::platform
