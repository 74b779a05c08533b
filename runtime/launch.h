// Starting another program of the suite on this machine.
#pragma once

#include <string>
#include <vector>

#include "runtime/text.h"

namespace kabinet {

// Runs the command text through the command interpreter (the POSIX shell that COMSPEC names,
// else /bin/sh, given -c and the text cut to 124 characters) and returns when it has ended. The
// child draws on the same screen and reads the same keyboard queue; what the interpreter writes
// appears on the console. The cursor is visible while the child runs and is put back where this
// program had it. An empty text runs nothing. An interpreter that cannot be started is error 53
// (7 when memory is short); the child's exit status is not looked at.
void run_program(const Text& command, Where where = Where::current());

// How a run of this program's own, started by run_again, ended.
struct Run_end {
  int status = 0;             // its exit status, or 128 + the number of the signal that ended it
  bool error_report = false;  // a program of the machine made a run-time error report meanwhile
};

// Runs this program's own executable again on this machine, with the arguments, as a fresh process
// that keeps this one's standard output and error, and returns once it has ended. Its run-time
// error report, if it made one, is told on the screen as well when nobody reads standard error.
// The machine's power-off ends the run (in order, as every program of the machine ends) and then
// this program. An executable that cannot be started is error 53 (7 when memory is short).
Run_end run_again(const std::vector<std::string>& arguments, Where where = Where::current());

}  // namespace kabinet
