// Starting another program of the suite on this machine.
#pragma once

#include "runtime/text.h"

namespace kabinet {

// Runs the command text through the command interpreter (the POSIX shell that COMSPEC names,
// else /bin/sh, given -c and the text cut to 124 characters) and returns when it has ended. The
// child draws on the same screen and reads the same keyboard queue; what the interpreter writes
// appears on the console. The cursor is visible while the child runs and is put back where this
// program had it. An empty text runs nothing. An interpreter that cannot be started is error 53
// (7 when memory is short); the child's exit status is not looked at.
void run_program(const Text& command, Where where = Where::current());

}  // namespace kabinet
