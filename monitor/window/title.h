// The window's title: the program that runs now, so the desktop's task list can tell the
// machine's windows apart.
#pragma once

#include <string>

namespace kabinet::monitor {

// "Kabinet - NAME" for the newest program started under the host, which started the monitor
// (as the shell starts a game through the command interpreter), else the host itself; "Kabinet"
// when its name cannot be read, or while the host is the harness and its program has not started.
// ASCII: some window managers read a title as Latin-1.
std::string running_program_title();
// The name alone; empty when there is none.
std::string running_program_name();

}  // namespace kabinet::monitor
