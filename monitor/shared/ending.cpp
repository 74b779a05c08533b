// The crash handler and the host's pidfd, shared by the window and the terminal.
#include "monitor/shared/ending.h"

#include <signal.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

// Written before the handler is installed.
struct {
  Adapter* adapter = nullptr;
  void (*restore_display)() = nullptr;
} crash;

// A lock-free store and a futex wake: both safe here.
void on_crash(int signal_number) {
  if (crash.restore_display) crash.restore_display();
  platform::power_off(*crash.adapter);
  raise(signal_number);  // SA_RESETHAND put the default action back: the crash goes on as one
}

}  // namespace

void power_off_on_crash(Adapter& adapter, void (*restore_display)()) {
  crash.adapter = &adapter;
  crash.restore_display = restore_display;
  struct sigaction action {};
  action.sa_handler = on_crash;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(signal_number, &action, nullptr);
}

Parent open_parent() {
  const pid_t parent = getppid();
  Parent watched{platform::open_pidfd(parent), false};
  watched.gone = getppid() != parent;  // it may have ended before the descriptor was opened
  return watched;
}

}  // namespace kabinet::monitor
