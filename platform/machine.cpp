// The machine lives in a memfd: no file name exists, and only processes that inherit the
// descriptor can reach it (the keys typed at a password prompt travel through it).
#include "platform/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/mouse.h"
#include "platform/palette.h"

namespace kabinet::platform {
namespace {

// Sealed at its birth: no program of the machine can cut the memory short under the others' feet
// (a mapping's reader would die of SIGBUS) or grow it.
constexpr int adapter_seals = F_SEAL_SHRINK | F_SEAL_GROW;

const std::string rebuild = "; rebuild the suite so that all its programs match";

// The mapping is shared, so a store by one process is seen by every other that maps the same
// descriptor. Callers need no null check: a failed mapping ends the process here.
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

// The adapter is filled in before export_machine names the descriptor, so a program started later
// finds a complete machine.
Machine create_machine(bool virtual_clock) {
  Machine machine;
  machine.fd = memfd_create("kabinet-adapter", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  // The size must be set before the seals, because F_SEAL_GROW would refuse the ftruncate.
  // F_SEAL_SEAL then closes the set, so no holder of the descriptor can add another seal.
  if (machine.fd < 0 || ftruncate(machine.fd, sizeof(Adapter)) != 0 ||
      fcntl(machine.fd, F_ADD_SEALS, adapter_seals | F_SEAL_SEAL) != 0)
    fail(std::string("cannot create the machine: ") + std::strerror(errno));
  machine.adapter = new (map_adapter(machine.fd)) Adapter{};  // the pages come zeroed
  Adapter& adapter = *machine.adapter;
  // These three are what adapter_fault reads back as the first three 32-bit words of the memory,
  // so they must stay at the front of Adapter in this order.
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
  // Clears the close-on-exec flag that create_machine asked for; without this the number in the
  // environment would name a closed descriptor after an exec.
  fcntl(machine.fd, F_SETFD, 0);
  setenv(adapter_fd_variable, std::to_string(machine.fd).c_str(), 1);
}

// The whole text must be the number: "12" gives 12, while "12x", "+3", an empty text and a number
// too large for an int all give -1. "-5" and "0" parse but are refused by the last test.
int descriptor_named(std::string_view text) {
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  return error == std::errc() && end == text.data() + text.size() && fd > 0 ? fd : -1;
}

int machine_descriptor() {
  const char* named = std::getenv(adapter_fd_variable);
  return named ? descriptor_named(named) : -1;
}

std::string adapter_fault(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return "descriptor " + std::to_string(fd) + " is not open";
  if (!S_ISREG(status.st_mode)) return "descriptor " + std::to_string(fd) + " is not a Kabinet machine";
  uint32_t header[3] = {};
  // pread leaves the file offset alone, which all processes that inherited the descriptor share.
  if (status.st_size < static_cast<off_t>(sizeof header) ||
      pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) || header[0] != adapter_magic)
    return "descriptor " + std::to_string(fd) + " is not a Kabinet machine";
  if (header[1] != adapter_version)
    return "the machine has adapter layout version " + std::to_string(header[1]) + ", this program needs version " +
           std::to_string(adapter_version) + rebuild;
  if (header[2] != sizeof(Adapter))
    return "the machine says it holds " + std::to_string(header[2]) + " bytes, the adapter of layout version " +
           std::to_string(adapter_version) + " holds " + std::to_string(sizeof(Adapter)) + rebuild;
  if (status.st_size != static_cast<off_t>(sizeof(Adapter)))
    return "the machine's memory holds " + std::to_string(status.st_size) + " bytes, its adapter " +
           std::to_string(sizeof(Adapter)) + ": it was cut short or grown";
  // A file that does not support sealing makes the call fail, which counts as unsealed. Further
  // seals, such as F_SEAL_SEAL, are accepted.
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & adapter_seals) != adapter_seals)
    return "the machine's memory is not sealed against shrinking and growing" + rebuild;
  return {};
}

// Only an unset variable gives null; a set but empty one is a fault. The memory is mapped as it
// stands, without constructing an Adapter over it, so the running machine's state is kept.
Adapter* inherited_machine() {
  const char* inherited = std::getenv(adapter_fd_variable);
  if (!inherited) return nullptr;
  const int fd = descriptor_named(inherited);
  if (fd < 0) fail(std::string(adapter_fd_variable) + " must name an open descriptor, not \"" + inherited + "\"");
  if (const std::string fault = adapter_fault(fd); !fault.empty()) fail(fault);
  return map_adapter(fd);
}

// Only the exact text "none" refuses the mouse; unset, empty or "None" leaves it wanted.
bool mouse_wanted() {
  const char* choice = std::getenv("KABINET_MOUSE");
  return !(choice && std::strcmp(choice, "none") == 0);
}

}  // namespace kabinet::platform
