// The machine lives in a memfd: no file name exists, and only processes that inherit the
// descriptor can reach it (the keys typed at a password prompt travel through it).
#include "platform/machine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "platform/mouse.h"
#include "platform/palette.h"
#include "platform/terminal_modes.h"
#include "platform/wake.h"

namespace kabinet::platform {
namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "kabinet: %s\n", message.c_str());
  std::exit(70);
}

Adapter* map_adapter(int fd) {
  void* memory = mmap(nullptr, sizeof(Adapter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) fail(std::string("cannot map the machine: ") + std::strerror(errno));
  return static_cast<Adapter*>(memory);
}

struct Host {
  Adapter* adapter = nullptr;  // set when this program created the machine
  volatile pid_t monitor = -1;
  int terminal = -1;      // the terminal it was started from, if any, with its modes then
  termios terminal_modes{};
} host;

Adapter* attached = nullptr;           // the machine this program runs on
volatile sig_atomic_t end_asked = 0;   // a signal asked this program to end

// The person's desktop when there is one, else the terminal the program was started from.
std::string chosen_back_end() {
  const char* choice = std::getenv("KABINET_MONITOR");
  if (choice && *choice) return choice;
  const auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return "window";
  return isatty(STDOUT_FILENO) ? "terminal" : "none";
}

void remember_terminal() {
  host.terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (host.terminal >= 0 && tcgetattr(host.terminal, &host.terminal_modes) != 0) {
    close(host.terminal);
    host.terminal = -1;
  }
}

// A terminal monitor that was killed left the terminal raw, on its alternate screen: the host
// gives it back, while it is the terminal's foreground. Safe in a signal handler.
void give_terminal_back() {
  termios now{};
  if (host.terminal < 0 || tcgetpgrp(host.terminal) != getpgrp() || tcgetattr(host.terminal, &now) != 0) return;
  constexpr tcflag_t line_editing = ICANON | ECHO | ISIG;
  if ((now.c_lflag & line_editing) == (host.terminal_modes.c_lflag & line_editing)) return;
  tcsetattr(host.terminal, TCSADRAIN, &host.terminal_modes);
  [[maybe_unused]] const ssize_t written =
      write(host.terminal, terminal_restore_sequence, sizeof terminal_restore_sequence - 1);
}

// Nobody would see the programs or type at them any more: the machine is switched off, and
// every program on it ends at its next wait.
void on_child_ended(int) {
  const int saved = errno;
  const pid_t monitor = host.monitor;
  if (monitor > 0 && waitpid(monitor, nullptr, WNOHANG) == monitor) {
    host.monitor = -1;
    give_terminal_back();
    power_off(*host.adapter);
  }
  errno = saved;
}

// Hang-up, terminate, interrupt: this program ends in the orderly way at its next wait.
void on_end_signal(int) {
  const int saved = errno;
  end_asked = 1;
  notify_input(*attached);
  errno = saved;
}

void install_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void wait_until_shown(const std::string& back_end) {
  for (int waited = 0; waited < 100; ++waited) {  // ten seconds to open a window or a terminal
    if (wait_for_monitor(*host.adapter, 100'000'000)) return;
    if (host.monitor <= 0) fail("the " + back_end + " monitor ended before it showed the machine");
  }
  fail("the " + back_end + " monitor did not show the machine within ten seconds");
}

void start_monitor() {
  const std::string back_end = chosen_back_end();
  if (back_end == "none") return;
  if (back_end != "window" && back_end != "terminal")
    fail("KABINET_MONITOR must be window, terminal or none, not " + back_end);
  if (back_end == "terminal" && !isatty(STDOUT_FILENO))
    fail("the terminal monitor needs standard output to be a terminal");

  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) fail("cannot find this program's own folder");
  std::string path(self, static_cast<size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + "kabinet-monitor";

  remember_terminal();
  install_handler(SIGCHLD, on_child_ended);
  const pid_t child = fork();
  if (child < 0) fail(std::string("cannot start the monitor: ") + std::strerror(errno));
  if (child == 0) {
    execl(path.c_str(), path.c_str(), back_end.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "kabinet: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    _exit(127);
  }
  host.monitor = child;
  on_child_ended(SIGCHLD);  // it may have ended before its pid was known
  wait_until_shown(back_end);
}

}  // namespace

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

Adapter& attach_or_host() {
  attached = inherited_machine();
  if (!attached) {
    const Machine machine = create_machine(false);
    export_machine(machine);
    attached = host.adapter = machine.adapter;
    start_monitor();
  }
  for (int signal_number : {SIGHUP, SIGTERM, SIGINT}) install_handler(signal_number, on_end_signal);
  return *attached;
}

bool mouse_wanted() {
  const char* choice = std::getenv("KABINET_MOUSE");
  return !(choice && std::strcmp(choice, "none") == 0);
}

bool asked_to_end(const Adapter& adapter) { return end_asked != 0 || adapter.sync.power_off.load() != 0; }

void leave_machine(int exit_status) {
  if (!host.adapter) return;
  host.adapter->sync.host_status.store(exit_status);
  host.adapter->sync.host_ended.store(1);
  video_changed(*host.adapter);
  // The monitor restores the terminal and ends; give it two seconds before the shell prompt
  // comes back.
  for (int waited = 0; waited < 200; ++waited) {
    if (host.monitor <= 0) return;
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  const pid_t monitor = host.monitor;
  if (monitor > 0) kill(monitor, SIGTERM);  // the handler reaps it
}

}  // namespace kabinet::platform
