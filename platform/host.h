// The host's own work: the one choice of the back end, the monitor started beside a new machine,
// the signals that switch the machine off, the terminal given back, and the record of a crash.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

#include "platform/adapter.h"

namespace kabinet::platform {

// The back end that shows a new machine: KABINET_MONITOR when it is set (window, terminal or none;
// another value is returned for the caller to refuse), else a window when there is a desktop
// (DISPLAY or WAYLAND_DISPLAY) that can take one, else the terminal when standard output is one,
// else none.
std::string chosen_back_end(bool desktop_takes_a_window = true);

// A monitor would show a machine this program comes to: it inherits one, or one of its own would
// have a window or a terminal (a new machine the monitor cannot show still ends the program).
bool monitor_would_show();

// Nobody reads this program's standard error as it runs: it is no terminal (a desktop launcher's
// log, a file), so a fault meant for the person at the machine is told on its screen as well.
bool standard_error_unseen();

// This program created the machine it runs on and a monitor shows it, until this program ends.
bool shows_own_machine();

// The parent-death signal of a program on an inherited machine. The kernel sends it as the dying
// parent would send a signal of its own (SI_USER, the parent's pid), so it is told apart from a
// terminate from outside, the machine's power switch, only by being another signal.
inline constexpr int parent_lost_signal = SIGUSR1;

// For a program: the inherited machine, or a new one with its monitor started and showing it. A
// machine of another layout, or a monitor that cannot show it, ends the program with a message on
// standard error. Hang-up, terminate and interrupt switch the machine off, and so does the end of
// the monitor (on a new machine). A crash is recorded on the machine under this program's name
// before it goes on as one; so is the death of the program that started this one (on an inherited
// machine: a game whose command interpreter was killed), which ends this program alone, as a crash
// would, and leaves the machine to the program that launched the interpreter; at power-off, when
// the launcher ends its launch, this program ends in order as every other does.
Adapter& attach_or_host();

// The machine is switched off: every program on it ends in the orderly way at its next wait.
bool switched_off(const Adapter& adapter);

// A run-time error report of this program, as its console printed it (code page 866), kept on
// the machine for the host to repeat.
void record_report(Adapter& adapter, std::string_view text);

// For a program at its very end: when it created the machine, tell the monitor and let it
// restore the display before the process exits; then repeat the machine's last run-time error
// report, with the name of the program that made it, on standard error. The status to exit with:
// the program's, or 70 when its monitor failed and so switched the machine off under it (it lost
// the terminal for good).
int leave_machine(int exit_status);

}  // namespace kabinet::platform
