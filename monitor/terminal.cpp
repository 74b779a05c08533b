// The terminal back end: the machine's text screen in a UTF-8 terminal with its 16 colours, and
// the terminal's keys as the machine's keyboard. The terminal is put back as it was on every
// end, a crash of the host or of the monitor included, since a person's shell lives in it
// afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "monitor/back_ends.h"
#include "monitor/ending.h"
#include "monitor/terminal_input.h"
#include "monitor/terminal_screen.h"
#include "platform/cp866.h"
#include "platform/keyboard.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

// ---- The terminal's modes, and putting them back ----

constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";  // alternate screen, no line wrap, no cursor
// Reset colours, default cursor shape, cursor shown, line wrap on, main screen back.
constexpr char restore_sequence[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

// Global because the crash handler needs it; written before the handler is installed.
struct {
  int fd = -1;
  termios original{};
  volatile sig_atomic_t changed = 0;
} tty;

// Only write(2): the crash handler uses it too.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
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
  write_all(tty.fd, restore_sequence, sizeof restore_sequence - 1);
}

// Raw keys: no echo, no line editing, Ctrl-C and Ctrl-S/Ctrl-Q as plain bytes, Enter as CR.
bool enter_terminal(Adapter& adapter) {
  tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty.fd < 0 || tcgetattr(tty.fd, &tty.original) != 0) return false;
  termios raw = tty.original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  power_off_on_crash(adapter, restore_terminal);
  tty.changed = 1;
  if (tcsetattr(tty.fd, TCSANOW, &raw) != 0) return false;  // keys typed ahead stay
  write_all(tty.fd, enter_sequence, sizeof enter_sequence - 1);
  return true;
}

Terminal_size terminal_size() {
  winsize size{};
  if (ioctl(tty.fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

void present(Adapter& adapter, Terminal_screen& shown) {
  const std::string frame = update_screen(shown, adapter.video, terminal_size());
  write_all(tty.fd, frame.data(), frame.size());
}

// What the host left on the screen when it failed (a run-time error report): printed on the
// main screen after the alternate one is gone, so that the person can still read it.
void print_last_screen(const Adapter& adapter) {
  if (adapter.video.mode != text_mode) return;
  std::string text;
  std::size_t kept = 0;  // the text up to the last line that is not blank
  for (const auto& row : adapter.video.cells) {
    std::string line;
    for (const Cell& cell : row) append_utf8(line, cp866_to_unicode[cell.character]);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + '\n';
    if (!line.empty()) kept = text.size();
  }
  text.resize(kept);
  write_all(tty.fd, text.data(), text.size());
}

// ---- Waking up: the screen changed, a key came, a signal, the host went away ----

constexpr auto frame_period = std::chrono::milliseconds(10);  // at most 100 frames a second
constexpr int key_quiet_ms = 30;  // a lone ESC is the Esc key after this long without a byte

// Runs beside the main loop: turns the adapter's video generation into a readable descriptor.
void watch_video(Adapter& adapter, int wake_fd, uint32_t seen) {
  for (;;) {
    platform::wait_for_video(adapter, seen, -1);
    const uint32_t now = adapter.video.generation.load();
    if (now == seen) continue;
    seen = now;
    eventfd_write(wake_fd, 1);
    std::this_thread::sleep_for(frame_period);  // changes meanwhile go into the next frame
  }
}

void deliver(Adapter& adapter, std::vector<Terminal_event>& events) {
  for (const Terminal_event& event : events) {
    if (event.ctrl_break)
      platform::press_break(adapter);
    else
      platform::push_key(adapter, event.key);  // a full queue drops the key, as it always did
  }
  events.clear();
}

int power_off(Adapter& adapter) {
  platform::power_off(adapter);
  restore_terminal();
  return 0;
}

int host_ended(Adapter& adapter, Terminal_screen& shown) {
  present(adapter, shown);
  restore_terminal();
  if (adapter.sync.host_status.load() != 0) print_last_screen(adapter);
  return 0;
}

}  // namespace

int run_terminal(Adapter& adapter) {
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal_number : {SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&handled, signal_number);
  // A host that crashed leaves the monitor in a background process group with no parent: the
  // kernel lets it set the terminal's modes back only while SIGTTOU is blocked.
  sigset_t blocked = handled;
  sigaddset(&blocked, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);  // before the watcher starts, so it inherits the mask
  const int signals_fd = signalfd(-1, &handled, SFD_CLOEXEC);
  const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (signals_fd < 0 || wake_fd < 0 || !enter_terminal(adapter)) {
    const int error = errno;
    restore_terminal();
    std::fprintf(stderr, "kabinet-monitor: cannot use the terminal: %s\n", std::strerror(error));
    power_off(adapter);
    return 70;
  }
  adapter.mouse.present.store(0);
  platform::monitor_ready(adapter);
  const Parent parent = open_parent();
  // Read here, before host_ended is looked at, so that the host's last bump cannot slip by unseen.
  const uint32_t generation = adapter.video.generation.load();
  std::thread(watch_video, std::ref(adapter), wake_fd, generation).detach();

  Terminal_screen shown;
  Terminal_input input;
  std::vector<Terminal_event> events;
  if (adapter.sync.host_ended.load() != 0 || parent.gone) return host_ended(adapter, shown);
  present(adapter, shown);
  for (;;) {
    pollfd watched[] = {{tty.fd, POLLIN, 0}, {wake_fd, POLLIN, 0}, {signals_fd, POLLIN, 0}, {parent.fd, POLLIN, 0}};
    const int ready = poll(watched, 4, input.waiting() ? key_quiet_ms : -1);
    if (ready < 0 && errno != EINTR) return power_off(adapter);
    if (ready == 0) {
      input.flush(events);
      deliver(adapter, events);
      continue;
    }
    if (watched[2].revents & POLLIN) {
      signalfd_siginfo info{};
      if (read(signals_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && info.ssi_signo != SIGWINCH)
        return power_off(adapter);
      present(adapter, shown);
    }
    // The host's end before the keys: whatever is typed after it is for the shell.
    if (watched[3].revents & POLLIN) return host_ended(adapter, shown);
    if (watched[1].revents & POLLIN) {
      eventfd_t count;
      eventfd_read(wake_fd, &count);
      if (adapter.sync.host_ended.load() != 0) return host_ended(adapter, shown);
      present(adapter, shown);
    }
    if (watched[0].revents & POLLIN) {
      char bytes[4096];
      const ssize_t got = read(tty.fd, bytes, sizeof bytes);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return power_off(adapter);  // hung up
      if (got > 0) input.feed(std::string_view(bytes, static_cast<std::size_t>(got)), events);
      deliver(adapter, events);
    } else if (watched[0].revents & (POLLHUP | POLLERR)) {
      return power_off(adapter);
    }
  }
}

}  // namespace kabinet::monitor
