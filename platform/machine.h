// Creating the shared machine, and finding it: a program started by another program (or by the
// harness) inherits the adapter's descriptor; the first program creates the machine (host.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/adapter.h"

namespace kabinet::platform {

inline constexpr const char* adapter_fd_variable = "KABINET_ADAPTER_FD";

struct Machine {
  Adapter* adapter = nullptr;
  int fd = -1;
};

// A new machine in anonymous shared memory, sealed against shrinking and growing: text mode, a
// blank screen in attribute 7, the cursor visible at the top left, the standard palette, no mouse.
Machine create_machine(bool virtual_clock);

// Makes the descriptor inheritable and names it in the environment, for every program started
// from this process.
void export_machine(const Machine& machine);

// The machine named by the environment, or null when none is; a descriptor that is not a machine
// of this layout ends the process with the message of adapter_fault on standard error.
Adapter* inherited_machine();

// The descriptor of the machine this process runs on, as the environment names it (inherited or
// exported): what a program it starts is given; -1 when none is named.
int machine_descriptor();

// The descriptor a value of KABINET_ADAPTER_FD names: a whole decimal number above 0; else -1.
int descriptor_named(std::string_view text);

// What keeps the descriptor from being mapped as a machine of this layout, checked before any
// byte of it is mapped: not open, not a machine (its magic number), another layout version, another
// size said in its header, a real size other than the adapter's, or memory not sealed against
// shrinking and growing. Empty when it can be mapped and used.
std::string adapter_fault(int fd);

// Whether the monitor should give the machine a mouse driver (not when KABINET_MOUSE is none).
bool mouse_wanted();

// Ends the process with status 70 and the message on standard error, for a machine that cannot
// be made or found.
[[noreturn]] void fail(const std::string& message);

}  // namespace kabinet::platform
