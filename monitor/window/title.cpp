// The running program's name from /proc: the host is the monitor's parent, and each program
// started on the machine is a child of the one that started it.
#include "monitor/window/title.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/process.h"

namespace kabinet::monitor {

std::string running_program_name() {
  const auto proc = [](pid_t pid, const std::string& file) { return "/proc/" + std::to_string(pid) + "/" + file; };
  pid_t program = getppid();
  for (int depth = 0; depth < 16; ++depth) {
    std::ifstream children(proc(program, "task/" + std::to_string(program) + "/children"));
    pid_t child = 0, newest = 0;
    while (children >> child)
      if (child != getpid()) newest = child;
    if (newest == 0) break;
    program = newest;
  }
  // A host that is the harness (a recording shown in this window) has no program yet, or its
  // watcher is its newest child: none of them is the machine's program.
  static const std::filesystem::path harness = platform::own_folder() + "kabinet-monitor";
  std::error_code error;
  if (std::filesystem::read_symlink(proc(program, "exe"), error) == harness) return {};
  std::ifstream comm(proc(program, "comm"));
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string running_program_title() {
  const std::string name = running_program_name();
  return name.empty() ? "Kabinet" : "Kabinet - " + name;
}

}  // namespace kabinet::monitor
