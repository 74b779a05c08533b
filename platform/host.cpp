// The host is the program that created the machine. It starts the monitor, reaps it (and only it:
// the programs it launches are reaped where they were launched), and gives the terminal back when
// a killed terminal monitor could not.
#include "platform/host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp866.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/terminal_modes.h"
#include "platform/wake.h"

namespace kabinet::platform {
namespace {

struct Host {
  Adapter* adapter = nullptr;  // set when this program created the machine
  volatile pid_t monitor = -1;
  volatile sig_atomic_t monitor_failed = 0;  // it ended with a failure: it could not go on showing the machine
  int terminal = -1;                         // the terminal it was started from, if any, with its modes then
  termios terminal_modes{};
} host;

Adapter* attached = nullptr;                // the machine this program runs on
char program_name[sizeof(Crash::program)];  // for the crash record, taken before any crash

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
// every program on it ends at its next wait. Any other child is left to whoever launched it.
void on_child_ended(int) {
  const int saved = errno;
  const pid_t monitor = host.monitor;
  int status = 0;
  if (monitor > 0 && waitpid(monitor, &status, WNOHANG) == monitor) {
    host.monitor_failed = WIFEXITED(status) && WEXITSTATUS(status) != 0;
    host.monitor = -1;
    give_terminal_back();
    power_off(*host.adapter);
  }
  errno = saved;
}

// Hang-up, terminate, interrupt: to any program of the machine, the machine's power switch.
void on_end_signal(int) {
  const int saved = errno;
  power_off(*attached);
  errno = saved;
}

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crash_actions_before[NSIG];  // the default, or a sanitizer's report

// The first crash on the machine is kept; the action there was before then ends the program as a
// crash.
void on_crash(int signal_number) {
  Crash& crash = attached->crash;
  if (crash.claimed.exchange(1) == 0) {
    std::memcpy(crash.program, program_name, sizeof program_name);
    crash.signal_number.store(static_cast<uint32_t>(signal_number));
  }
  sigaction(signal_number, &crash_actions_before[signal_number], nullptr);
  raise(signal_number);  // delivered when the handler returns
}

// The program that started this one is gone. At power-off that is the launcher ending its launch,
// and this program ends in order at its next wait as every other does; else it was killed or
// crashed under this one, which ends as a crash.
void on_parent_lost(int signal_number) {
  if (!switched_off(*attached)) on_crash(signal_number);
}

void install_handler(int signal_number, void (*handler)(int), struct sigaction* before = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, before);
}

void take_program_name() {
  const std::string self = own_path();
  const std::string name = self.substr(self.rfind('/') + 1);
  const std::size_t kept = std::min(name.size(), sizeof program_name - 1);
  std::memcpy(program_name, name.data(), kept);
  program_name[kept] = '\0';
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
  if (back_end == "none") {
    // Chosen on purpose, the machine runs headless; by default, nobody could type at it.
    const char* choice = std::getenv("KABINET_MONITOR");
    if (choice && *choice) return;
    fail(
        "nothing can show the machine here: there is no desktop (DISPLAY or WAYLAND_DISPLAY) and standard "
        "output is not a terminal. Start the program from a terminal or a desktop, or set KABINET_MONITOR=none "
        "to run it without a screen");
  }
  if (back_end != "window" && back_end != "terminal")
    fail("KABINET_MONITOR must be window, terminal or none, not " + back_end);
  if (back_end == "terminal" && !isatty(STDOUT_FILENO))
    fail("the terminal monitor needs standard output to be a terminal");

  remember_terminal();
  install_handler(SIGCHLD, on_child_ended);
  const std::string path = own_folder() + "kabinet-monitor";
  Process_start start;
  start.path = path;
  start.arguments = {path, back_end};
  start.kept = machine_descriptor();
  start.ends_with_parent = true;  // it watches this program's end as well, and restores the terminal then
  const Started started = start_process(start);
  if (started.pid < 0) fail("cannot start " + path + ": " + std::strerror(started.error));
  host.monitor = started.pid;
  on_child_ended(SIGCHLD);  // it may have ended before its pid was known
  wait_until_shown(back_end);
}

}  // namespace

std::string chosen_back_end(bool desktop_takes_a_window) {
  const char* choice = std::getenv("KABINET_MONITOR");
  if (choice && *choice) return choice;
  const auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  if (desktop_takes_a_window && (set("DISPLAY") || set("WAYLAND_DISPLAY"))) return "window";
  return isatty(STDOUT_FILENO) ? "terminal" : "none";
}

bool monitor_would_show() {
  if (std::getenv(adapter_fd_variable)) return true;
  const std::string back_end = chosen_back_end();
  return back_end == "window" || (back_end == "terminal" && isatty(STDOUT_FILENO));
}

bool standard_error_unseen() { return !isatty(STDERR_FILENO); }

bool shows_own_machine() { return host.adapter && host.monitor > 0; }

Adapter& attach_or_host() {
  attached = inherited_machine();
  if (!attached) {
    const Machine machine = create_machine(false);
    export_machine(machine);
    attached = host.adapter = machine.adapter;
    start_monitor();
  }
  take_program_name();
  for (int signal_number : crash_signals)
    install_handler(signal_number, on_crash, &crash_actions_before[signal_number]);
  for (int signal_number : {SIGHUP, SIGTERM, SIGINT}) install_handler(signal_number, on_end_signal);
  if (!host.adapter) {
    // The program that started this one is gone, killed or crashed: this one ends as a crash does.
    install_handler(parent_lost_signal, on_parent_lost, &crash_actions_before[parent_lost_signal]);
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, parent_lost_signal);
    if (getppid() != parent) raise(parent_lost_signal);  // it was gone before the signal was asked for
  }
  return *attached;
}

bool switched_off(const Adapter& adapter) { return adapter.sync.power_off.load() != 0; }

void record_report(Adapter& adapter, std::string_view text) {
  Report& report = adapter.report;
  std::memcpy(report.program, program_name, sizeof report.program);
  const std::size_t length = std::min(text.size(), sizeof report.text - 1);
  std::memcpy(report.text, text.data(), length);
  report.text[length] = '\0';
  report.sequence.fetch_add(1);
}

namespace {

// The monitor restores the terminal and ends; give it two seconds before the shell prompt comes
// back.
void let_the_monitor_end() {
  for (int waited = 0; waited < 200 && host.monitor > 0; ++waited) {
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  const pid_t monitor = host.monitor;
  if (monitor > 0) kill(monitor, SIGTERM);  // the handler reaps it
}

void repeat_report(const Report& report) {
  if (report.sequence.load() == 0) return;
  std::string text;
  for (const char* byte = report.text; *byte; ++byte)
    append_utf8(text, cp866_to_unicode[static_cast<unsigned char>(*byte)]);
  text.erase(text.find_last_not_of(' ') + 1);
  std::string program(report.program, strnlen(report.program, sizeof report.program));
  std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
}

}  // namespace

int leave_machine(int exit_status) {
  if (!host.adapter) return exit_status;
  host.adapter->sync.host_status.store(exit_status);
  host.adapter->sync.host_ended.store(1);
  video_changed(*host.adapter);
  let_the_monitor_end();
  repeat_report(host.adapter->report);
  return host.monitor_failed ? 70 : exit_status;  // a failed monitor switched the machine off under the program
}

}  // namespace kabinet::platform
