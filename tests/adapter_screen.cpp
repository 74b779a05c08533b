// adapter_screen: prints the text screen of the machine that a running program holds, as the
// harness's text snapshot has it (25 lines of UTF-8), for the tests of monitors that show the screen
// only as a picture. The machine is reached through /proc/PID/fd, as its owner may reach it.
// Usage: adapter_screen PID
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "monitor/script/snapshot.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: adapter_screen PID\n", stderr);
    return 64;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::string("/proc/") + argv[1] + "/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable).string().rfind("/memfd:kabinet-adapter", 0) != 0)
      continue;
    const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    setenv(kabinet::platform::adapter_fd_variable, std::to_string(fd).c_str(), 1);
    const kabinet::Adapter* machine = kabinet::platform::inherited_machine();
    for (const auto& file : kabinet::monitor::snapshot_files(machine->video))
      if (file.extension == ".txt") std::fputs(file.content.c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "adapter_screen: process %s holds no machine\n", argv[1]);
  return 1;
}
