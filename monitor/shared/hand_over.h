// One back end handing the machine to another: the monitor's process becomes the other's program,
// found beside it, so that it keeps its process id (the host watches the monitor by it) and the
// machine's descriptor. The window's program alone links SDL; the terminal's and the harness's
// never load it.
#pragma once

namespace kabinet::monitor {

// Runs PROGRAM BACK_END from the monitor's own folder in place of this process; returns only
// when it cannot, with the reason printed.
void hand_over(const char* program, const char* back_end);
// The same with the arguments given (ended by a null pointer) after the program's name.
void hand_over(const char* program, char* const* arguments);

}  // namespace kabinet::monitor
