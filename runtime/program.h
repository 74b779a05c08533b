// The program's frame: its routine, pauses on the clock-tick grid, and its one orderly end.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/text.h"

// Each program defines its routine; the runtime takes the start-up record before it runs and
// ends the program through end_program when it returns.
void program();

// What a program must read from outside before the machine shows anything, so that a fault there
// is told before anything else: its command line (read_command_line), on standard error alone, and
// the shell's settings (end_before_start).
void before_start(int argc, char** argv);

namespace kabinet {

// An option a program takes: a long one, `--name` or `--name VALUE`; take says whether the value
// (null for an option that takes none) is one the program can use.
struct Program_option {
  const char* name;  // without its "--"
  bool takes_value;
  std::function<bool(const char* value)> take;
};

// The program's command line, read the one way every command of the suite reads its own: --help
// prints the usage and --version the command's name and the suite's version, and the process ends
// with 0; otherwise the options, each taken in order, and nothing after them. A command line the
// program cannot take (an option unknown or refused, an argument) shows the usage on standard
// error and ends the process with 64. A program the shell launches gets no options at all.
void read_command_line(int argc, char** argv, std::string_view command, std::string_view usage,
                       std::span<const Program_option> options = {});

// Waits the number of seconds, rounded to whole clock ticks (18.2065 a second); the first tick
// ends at the next tick boundary. Keys typed meanwhile stay queued. Outside 0..86400: error 5.
void delay(double seconds, Where where = Where::current());

// Closes the program's files, puts the display's cursor at the console's with the shape found
// at start, switches the display back when the program changed its mode, and exits with the status. A
// file that cannot be closed is reported as a run-time error of this call.
[[noreturn]] void end_program(int exit_status = 0, Where where = Where::current());

// Ends the program with the exit status for a fault that keeps it from running (the shell's
// settings), found before the machine shows anything and already told on standard error. When
// nobody reads that (see standard_error_unseen) and a monitor would show the machine, the screen
// tells the fault (the host's UTF-8) under the heading, until a key or the machine's power-off.
[[noreturn]] void end_before_start(int exit_status, const Text& heading, std::string_view fault);

}  // namespace kabinet
