// The machine lives in a memfd: no file name exists, and only processes that inherit the
// descriptor can reach it (the keys typed at a password prompt travel through it).
#include "platform/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/mouse.h"
#include "platform/palette.h"

namespace kabinet::platform {
namespace {

Adapter* map_adapter(int fd) {
  void* memory = mmap(nullptr, sizeof(Adapter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) fail(std::string("cannot map the machine: ") + std::strerror(errno));
  return static_cast<Adapter*>(memory);
}

}  // namespace

void fail(const std::string& message) {
  std::fprintf(stderr, "kabinet: %s\n", message.c_str());
  std::exit(70);
}

Machine create_machine(bool virtual_clock) {
  Machine machine;
  machine.fd = memfd_create("kabinet-adapter", MFD_CLOEXEC);
  if (machine.fd < 0 || ftruncate(machine.fd, sizeof(Adapter)) != 0)
    fail(std::string("cannot create the machine: ") + std::strerror(errno));
  machine.adapter = new (map_adapter(machine.fd)) Adapter{};  // the pages come zeroed
  Adapter& adapter = *machine.adapter;
  adapter.magic = adapter_magic;
  adapter.version = adapter_version;
  adapter.size = sizeof(Adapter);
  adapter.video.mode = text_mode;
  for (auto& row : adapter.video.cells)
    for (Cell& cell : row) cell = Cell{' ', 0x07};
  std::copy(standard_palette.begin(), standard_palette.end(), adapter.video.palette);
  adapter.video.cursor = Hardware_cursor{0, 0, 1, 12, 13};
  reset_pointer(adapter.mouse, text_mode);
  adapter.clock.is_virtual = virtual_clock ? 1 : 0;
  return machine;
}

void export_machine(const Machine& machine) {
  fcntl(machine.fd, F_SETFD, 0);
  setenv(adapter_fd_variable, std::to_string(machine.fd).c_str(), 1);
}

Adapter* inherited_machine() {
  const char* inherited = std::getenv(adapter_fd_variable);
  if (!inherited) return nullptr;
  const int fd = std::atoi(inherited);
  if (fd <= 0 || fcntl(fd, F_GETFD) < 0) fail(std::string(adapter_fd_variable) + " names no open descriptor");
  uint32_t header[3] = {};
  if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) || header[0] != adapter_magic)
    fail("the inherited descriptor is not a Kabinet machine");
  if (header[1] != adapter_version || header[2] != sizeof(Adapter))
    fail("the machine has adapter layout version " + std::to_string(header[1]) + ", this program needs version " +
         std::to_string(adapter_version) + "; rebuild the suite so that all its programs match");
  return map_adapter(fd);
}

bool mouse_wanted() {
  const char* choice = std::getenv("KABINET_MOUSE");
  return !(choice && std::strcmp(choice, "none") == 0);
}

}  // namespace kabinet::platform
