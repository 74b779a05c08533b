// kabinet-window: the window back end in a program of its own, the only one that links SDL.
// `kabinet-monitor window` hands the machine to it; when no window can be opened and the host's
// choice falls back to the terminal, it hands the machine on to the terminal back end.
#include <cstdio>
#include <cstring>
#include <optional>

#include "monitor/shared/back_ends.h"
#include "monitor/shared/hand_over.h"
#include "platform/command_line.h"
#include "platform/host.h"
#include "platform/machine.h"

#if defined(__SANITIZE_ADDRESS__)
// The desktop's libraries keep a few allocations to the end of the process; the leak check of a
// sanitized build is about the suite's own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

constexpr char usage[] =
    "usage: kabinet-window window   (started by kabinet-monitor, with the machine inherited)\n"
    "       kabinet-window --help | --version\n";

int main(int argc, char** argv) {
  if (const std::optional<int> status = kabinet::platform::answer_help_or_version(argc, argv, "kabinet-window", usage))
    return *status;
  if (argc != 2 || std::strcmp(argv[1], "window") != 0) return kabinet::platform::usage_fault(usage);
  kabinet::Adapter* adapter = kabinet::platform::inherited_machine();
  if (!adapter) {
    std::fputs("kabinet-window: no machine to show; start a program instead\n", stderr);
    return 64;
  }
  const int status = kabinet::monitor::run_window(*adapter);
  // The desktop has no window for us: the terminal, when that is what the choice falls back to.
  if (status == kabinet::monitor::no_window && kabinet::platform::chosen_back_end(false) == "terminal") {
    kabinet::monitor::hand_over("kabinet-monitor", "terminal");
    return 70;
  }
  return status;
}
