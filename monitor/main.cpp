// kabinet-monitor: shows the machine. Started by the first program with the machine's
// descriptor (window or terminal), or by a person or a test with a script to run a program under.
#include <cstdio>
#include <cstring>
#include <optional>

#include "monitor/shared/back_ends.h"
#include "monitor/shared/hand_over.h"
#include "platform/command_line.h"
#include "platform/machine.h"

namespace {

constexpr char usage[] =
    "usage: kabinet-monitor window|terminal   (started by a program, with the machine inherited)\n"
    "       kabinet-monitor script FILE [--graphics] [--dir DIR] [--command-timeout SECONDS]\n"
    "                              -- PROGRAM [ARGS...]\n"
    "         --graphics: the program finds the display in the 640x350 mode, as a program started\n"
    "         from another that uses it does\n"
    "         --dir DIR: the program runs in DIR and keeps its files there, whatever folder the\n"
    "         settings name (PROGRAM is found before the change, snapshots are written where the\n"
    "         harness was started)\n"
    "         --command-timeout SECONDS: the real time each command may take (default 10, a\n"
    "         fraction of one too)\n"
    "         status: the program's exit status; 70 when the script fails, a command takes more\n"
    "         than its real time, the program cannot start, or a program of the machine crashed\n"
    "       kabinet-monitor web [--listen ADDRESS:PORT] [--seats N] [--dir DIR] [--public-origin URL]\n"
    "                           [--idle-minutes M] -- PROGRAM [ARGS...]\n"
    "         a machine of its own for every browser tab that opens the address printed\n"
    "       kabinet-monitor --help | --version\n";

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
  using kabinet::platform::answer_help_or_version;
  // --help and --version alone, or after a word of the harness's own (web answers for itself).
  if (const std::optional<int> status = answer_help_or_version(argc, argv, "kabinet-monitor", usage)) return *status;
  if (argc >= 2 && std::strcmp(argv[1], "web") != 0)
    if (const std::optional<int> status = answer_help_or_version(argc - 1, argv + 1, "kabinet-monitor", usage))
      return *status;
  if (argc == 2 && (std::strcmp(argv[1], "window") == 0 || std::strcmp(argv[1], "terminal") == 0))
    return show(std::strcmp(argv[1], "window") == 0);
  if (argc >= 2 && std::strcmp(argv[1], "web") == 0) {
    kabinet::monitor::hand_over("kabinet-web", argv + 2);  // the HTTP server is linked there only
    return 70;
  }
  if (argc < 5 || std::strcmp(argv[1], "script") != 0) return kabinet::platform::usage_fault(usage);
  kabinet::monitor::Script_setup setup;
  setup.script_path = argv[2];
  enum { graphics, dir, command_timeout };
  constexpr kabinet::platform::Command_option options[] = {
      {"graphics", false}, {"dir", true}, {"command-timeout", true}};
  // The options follow the script's name, which takes the place of the program's name for them.
  const auto take = [&](std::size_t option, const char* value) {
    if (option == graphics) setup.graphics = true;
    if (option == dir) setup.folder = value;
    if (option != command_timeout) return true;
    const std::optional<double> seconds = kabinet::platform::positive_amount(value);
    if (seconds) setup.command_timeout = std::chrono::duration<double>(*seconds);
    return seconds.has_value();
  };
  const auto end = kabinet::platform::read_command_options(argc - 2, argv + 2, options, take);
  if (!end || !end->after_dashes || end->next >= argc - 2) return kabinet::platform::usage_fault(usage);
  setup.program = argv + 2 + end->next;
  return kabinet::monitor::run_script(setup);
}
