// kabinet-monitor: shows the machine. Started by the first program with the machine's
// descriptor (terminal), or by a person or a test with a script to run a program under.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "monitor/back_ends.h"
#include "platform/machine.h"

namespace {

int usage() {
  std::fputs(
      "usage: kabinet-monitor window|terminal   (started by a program, with the machine inherited)\n"
      "       kabinet-monitor script FILE [--graphics] -- PROGRAM [ARGS...]\n"
      "         --graphics: the program finds the display in the 640x350 mode, as a program started\n"
      "         from another that uses it does\n",
      stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  const bool window = argc == 2 && std::strcmp(argv[1], "window") == 0;
  if (window || (argc == 2 && std::strcmp(argv[1], "terminal") == 0)) {
    kabinet::Adapter* adapter = kabinet::platform::inherited_machine();
    if (!adapter) {
      std::fputs("kabinet-monitor: no machine to show; start a program instead\n", stderr);
      return 64;
    }
    if (!window) return kabinet::monitor::run_terminal(*adapter);
    const int status = kabinet::monitor::run_window(*adapter);
    // The desktop was only the default and has no window for us: the terminal, if there is one.
    const char* chosen = std::getenv("KABINET_MONITOR");
    if (status == kabinet::monitor::no_window && !(chosen && *chosen) && isatty(STDOUT_FILENO))
      return kabinet::monitor::run_terminal(*adapter);
    return status;
  }
  if (argc >= 5 && std::strcmp(argv[1], "script") == 0) {
    const bool graphics = std::strcmp(argv[3], "--graphics") == 0;
    const int separator = graphics ? 4 : 3;
    if (argc > separator + 1 && std::strcmp(argv[separator], "--") == 0)
      return kabinet::monitor::run_script(argv[2], graphics, argv + separator + 1);
  }
  return usage();
}
