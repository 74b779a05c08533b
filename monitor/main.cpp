// kabinet-monitor: shows the machine. Started by the first program with the machine's
// descriptor (window or terminal), or by a person or a test with a script to run a program under.
#include <cstdio>
#include <cstring>

#include "monitor/shared/back_ends.h"
#include "monitor/shared/hand_over.h"
#include "platform/machine.h"

namespace {

int usage() {
  std::fputs(
      "usage: kabinet-monitor window|terminal   (started by a program, with the machine inherited)\n"
      "       kabinet-monitor script FILE [--graphics] [--dir DIR] -- PROGRAM [ARGS...]\n"
      "         --graphics: the program finds the display in the 640x350 mode, as a program started\n"
      "         from another that uses it does\n"
      "         --dir DIR: the program runs in DIR (PROGRAM is found before the change, snapshots are\n"
      "         written where the harness was started)\n"
      "         status: the program's exit status; 70 when the script fails, a command takes more\n"
      "         than 10 seconds, the program cannot start, or a program of the machine crashed\n"
      "       kabinet-monitor web [--listen ADDRESS:PORT] [--seats N] [--dir DIR] [--public-origin URL]\n"
      "                           [--idle-minutes M] -- PROGRAM [ARGS...]\n"
      "         a machine of its own for every browser tab that opens the address printed\n",
      stderr);
  return 64;
}

int show(bool window) {
  kabinet::Adapter* adapter = kabinet::platform::inherited_machine();
  if (!adapter) {
    std::fputs("kabinet-monitor: no machine to show; start a program instead\n", stderr);
    return 64;
  }
  if (!window) return kabinet::monitor::run_terminal(*adapter);
  kabinet::monitor::hand_over("kabinet-window", "window");  // SDL is loaded there only
  return 70;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "window") == 0 || std::strcmp(argv[1], "terminal") == 0))
    return show(std::strcmp(argv[1], "window") == 0);
  if (argc >= 2 && std::strcmp(argv[1], "web") == 0) {
    kabinet::monitor::hand_over("kabinet-web", argv + 2);  // the HTTP server is linked there only
    return 70;
  }
  if (argc < 5 || std::strcmp(argv[1], "script") != 0) return usage();
  kabinet::monitor::Script_setup setup;
  setup.script_path = argv[2];
  int next = 3;
  for (; next < argc && std::strcmp(argv[next], "--") != 0; ++next) {
    if (std::strcmp(argv[next], "--graphics") == 0)
      setup.graphics = true;
    else if (std::strcmp(argv[next], "--dir") == 0 && next + 1 < argc)
      setup.folder = argv[++next];
    else
      return usage();
  }
  if (next + 1 >= argc) return usage();
  setup.program = argv + next + 1;
  return kabinet::monitor::run_script(setup);
}
