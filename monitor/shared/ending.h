// How a monitor's life ends without the machine being left on: the host that started it, watched
// for its end, and a crash of the monitor, which switches the machine off so that no program
// waits on a keyboard that nobody feeds.
#pragma once

#include <string>

#include "platform/adapter.h"

namespace kabinet::monitor {

// On a crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL): restore_display, when given (it must be
// safe in a signal handler), then the machine is powered off and the crash goes on as one.
void power_off_on_crash(Adapter& adapter, void (*restore_display)());

// The host, which started the monitor: when it is gone without saying so, nobody draws any more.
struct Parent {
  int fd = -1;  // readable once it has ended; -1 when the kernel cannot tell (then never)
  bool gone = false;
};

Parent open_parent();

}  // namespace kabinet::monitor
