// The terminal's modes and the job's turn at it. The terminal is put back as it was on every end,
// a crash of the host or of the monitor included, since a person's shell lives in it afterwards;
// and a job in the background leaves it alone, as a shell's job control expects.
#include "monitor/terminal/tty.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/terminal_modes.h"

namespace kabinet::monitor {

Tty tty;

namespace {

// Alternate screen, no line wrap, no cursor, pastes bracketed so that their text is told apart.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h";

bool ending_signal_pending() {
  sigset_t pending;
  sigpending(&pending);
  for (int signal_number : ending_signals)
    if (sigismember(&pending, signal_number)) return true;
  return false;
}

// A job in the background must not set the terminal's modes nor ask it anything (the answers
// would land in the shell): it says so and stops, as a program that reads the terminal there is
// stopped, until the shell brings it to the foreground (fg). A job ended while it was stopped (a
// shell's kill continues it too) ends rather than waits again.
Turn wait_for_foreground() {
  bool said = false;
  for (;;) {
    if (ending_signal_pending()) return Turn::ending;
    const pid_t foreground = tcgetpgrp(tty.fd);
    if (foreground == getpgrp()) return Turn::ours;
    if (foreground < 0) {
      cannot_use_terminal();
      return Turn::never;
    }
    if (!said)
      std::fprintf(stderr,
                   "kabinet-monitor: the machine needs the terminal's foreground: stopped until fg brings it there\n");
    said = true;
    if (!stop_job(SIGTTOU)) {
      std::fprintf(stderr,
                   "kabinet-monitor: the machine needs the terminal's foreground, and nothing can bring it there\n");
      return Turn::never;
    }
  }
}

// The shell's modes are taken the first time and are what every return gives back.
bool set_raw_modes() {
  if (!tty.original_taken && tcgetattr(tty.fd, &tty.original) != 0) return false;
  tty.original_taken = true;
  tty.changed = 1;
  if (!platform::set_raw_modes(tty.fd, tty.original)) return false;
  write_all(tty.fd, enter_sequence, sizeof enter_sequence - 1);
  return true;
}

}  // namespace

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      pollfd writable{fd, POLLOUT, 0};
      if (errno == EINTR || (errno == EAGAIN && poll(&writable, 1, -1) >= 0 && (writable.revents & POLLOUT))) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// The modes first: once the main screen is back, whatever is typed is for the shell and must
// meet its line editing, not raw mode.
void restore_terminal() {
  if (!tty.changed) return;
  tty.changed = 0;
  tcsetattr(tty.fd, TCSADRAIN, &tty.original);
  if (tty.kitty_images) write_all(tty.fd, kitty_delete_images, sizeof kitty_delete_images - 1);
  write_all(tty.fd, platform::terminal_restore_sequence, sizeof platform::terminal_restore_sequence - 1);
}

void cannot_use_terminal() {
  std::fprintf(stderr, "kabinet-monitor: cannot use the terminal: %s\n", std::strerror(errno));
}

bool stop_job(int stop_signal) {
  sigset_t stop, continued;
  sigemptyset(&stop);
  sigaddset(&stop, stop_signal);
  sigemptyset(&continued);
  sigaddset(&continued, SIGCONT);
  kill(0, stop_signal);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // here the signal, pending, stops this process too
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const timespec no_wait{0, 0};
  return sigtimedwait(&continued, nullptr, &no_wait) == SIGCONT;
}

Turn take_terminal() {
  const Turn turn = wait_for_foreground();
  if (turn != Turn::ours) return turn;
  if (set_raw_modes()) return Turn::ours;
  cannot_use_terminal();
  return Turn::never;
}

Terminal_size terminal_size() {
  winsize size{};
  if (ioctl(tty.fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col, size.ws_xpixel, size.ws_ypixel};
}

bool read_terminal(Terminal_input& input, std::vector<Terminal_event>& events) {
  char bytes[4096];
  const ssize_t got = read(tty.fd, bytes, sizeof bytes);
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return false;
  if (got > 0) input.feed(std::string_view(bytes, static_cast<std::size_t>(got)), events);
  return true;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kabinet::monitor
