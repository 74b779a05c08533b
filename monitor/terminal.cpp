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
#include <sys/syscall.h>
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
#include "monitor/terminal_input.h"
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
  Adapter* adapter = nullptr;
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

// With the monitor gone nobody would see the programs or type at them: power the machine off
// (a lock-free store and a futex wake, both safe here) so that they end in an orderly way.
void on_crash(int signal_number) {
  restore_terminal();
  tty.adapter->sync.power_off.store(1);
  platform::notify_input(*tty.adapter);
  raise(signal_number);  // SA_RESETHAND put the default action back: the crash goes on as one
}

void install_crash_handlers() {
  struct sigaction action {};
  action.sa_handler = on_crash;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(signal_number, &action, nullptr);
}

// Raw keys: no echo, no line editing, Ctrl-C and Ctrl-S/Ctrl-Q as plain bytes, Enter as CR.
bool enter_terminal(Adapter& adapter) {
  tty.adapter = &adapter;
  tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty.fd < 0 || tcgetattr(tty.fd, &tty.original) != 0) return false;
  termios raw = tty.original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  install_crash_handlers();
  tty.changed = 1;
  if (tcsetattr(tty.fd, TCSANOW, &raw) != 0) return false;  // keys typed ahead stay
  write_all(tty.fd, enter_sequence, sizeof enter_sequence - 1);
  return true;
}

struct Size {
  int rows = 0, columns = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

Size terminal_size() {
  winsize size{};
  if (ioctl(tty.fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

// ---- Presenting: write only what differs from what the terminal shows ----

// The adapter's colour numbers (blue 1, red 4) in the terminal's ANSI order (red 1, blue 4).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Shown {
  enum class What { nothing, picture, notice } what = What::nothing;
  Size size;
  Cell cells[text_rows][text_columns]{};
  std::string notice;
  int attribute = -1;  // the terminal's current colours, -1 when its defaults
  bool cursor_visible = false;
  int cursor_row = -1, cursor_column = -1;
  int cursor_shape = 0;  // the last DECSCUSR shape sent, none yet
  uint32_t bells = 0;
};

void append_number(std::string& out, int number) { out += std::to_string(number); }

void append_move(std::string& out, int row, int column) {
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
}

void append_colours(std::string& out, uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  out += "\x1b[0;";
  append_number(out, (foreground < 8 ? 30 : 90) + ansi_colour[foreground & 7]);
  out += ';';
  append_number(out, 40 + ansi_colour[(attribute >> 4) & 7]);
  if (attribute & 0x80) out += ";5";
  out += 'm';
}

// A message in place of the picture, centred line by line and cut to the terminal's width.
void present_notice(std::string& frame, Shown& shown, Size size, const std::vector<std::string>& lines) {
  std::string notice;
  for (const std::string& line : lines) notice += line + '\n';
  if (shown.what == Shown::What::notice && shown.size == size && shown.notice == notice) return;
  frame += "\x1b[0m\x1b[2J";
  const int top = (size.rows - static_cast<int>(lines.size())) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = std::string_view(lines[i]).substr(0, static_cast<std::size_t>(size.columns));
    append_move(frame, top + static_cast<int>(i), (size.columns - static_cast<int>(line.size())) / 2);
    frame += line;
  }
  shown.what = Shown::What::notice;
  shown.size = size;
  shown.notice = notice;
  shown.attribute = -1;
}

// Returns whether any cell was written (the terminal's cursor has moved then).
bool present_cells(std::string& frame, Shown& shown, Size size, const Cell (&cells)[text_rows][text_columns]) {
  const bool everything = shown.what != Shown::What::picture || !(shown.size == size);
  if (everything) {
    frame += "\x1b[0m\x1b[2J";
    shown.attribute = -1;
  }
  const int top = (size.rows - text_rows) / 2;
  const int left = (size.columns - text_columns) / 2;
  bool wrote = false;
  for (int row = 0; row < text_rows; ++row) {
    bool in_run = false;  // the terminal's cursor stands on this cell already
    for (int column = 0; column < text_columns; ++column) {
      const Cell cell = cells[row][column];
      Cell& old = shown.cells[row][column];
      if (!everything && old.character == cell.character && old.attribute == cell.attribute) {
        in_run = false;
        continue;
      }
      if (!in_run) append_move(frame, top + row, left + column);
      if (shown.attribute != cell.attribute) append_colours(frame, cell.attribute);
      append_utf8(frame, cp866_to_unicode[cell.character]);
      shown.attribute = cell.attribute;
      old = cell;
      in_run = true;
      wrote = true;
    }
  }
  shown.what = Shown::What::picture;
  shown.size = size;
  return wrote;
}

void present_cursor(std::string& frame, Shown& shown, Size size, const Hardware_cursor& cursor, bool moved) {
  const bool visible =
      cursor.visible && cursor.row >= 0 && cursor.row < text_rows && cursor.column >= 0 && cursor.column < text_columns;
  if (!visible) {
    if (shown.cursor_visible) frame += "\x1b[?25l";
    shown.cursor_visible = false;
    return;
  }
  // A cursor over more than half the cell's 14 scan lines is a block, else the usual underline.
  const bool block = cursor.end_line >= cursor.start_line && cursor.end_line - cursor.start_line >= 7;
  const int shape = block ? 1 : 3;  // blinking block, blinking underline: the hardware's blinked
  if (moved || !shown.cursor_visible || shown.cursor_row != cursor.row || shown.cursor_column != cursor.column)
    append_move(frame, (size.rows - text_rows) / 2 + cursor.row, (size.columns - text_columns) / 2 + cursor.column);
  if (shown.cursor_shape != shape) {
    frame += "\x1b[";
    append_number(frame, shape);
    frame += " q";
  }
  if (!shown.cursor_visible) frame += "\x1b[?25h";
  shown.cursor_visible = true;
  shown.cursor_row = cursor.row;
  shown.cursor_column = cursor.column;
  shown.cursor_shape = shape;
}

void present(Adapter& adapter, Shown& shown) {
  const Video& video = adapter.video;
  const Size size = terminal_size();
  std::string frame;
  if (size.rows < text_rows || size.columns < text_columns) {
    if (shown.cursor_visible) frame += "\x1b[?25l";
    shown.cursor_visible = false;
    present_notice(frame, shown, size,
                   {"This screen needs a terminal of at least " + std::to_string(text_columns) + " x " +
                        std::to_string(text_rows) + " characters;",
                    "this one is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                        ". Please make it larger."});
  } else if (video.mode != text_mode) {
    if (shown.cursor_visible) frame += "\x1b[?25l";
    shown.cursor_visible = false;
    present_notice(frame, shown, size, {"graphics mode: not shown in this terminal yet"});
  } else {
    Cell cells[text_rows][text_columns];
    std::memcpy(cells, video.cells, sizeof cells);
    const Hardware_cursor cursor = video.cursor;
    std::string drawn;
    const bool moved = present_cells(drawn, shown, size, cells);
    // The cursor hides while cells are written, so that it does not run along the screen.
    if (moved && shown.cursor_visible) {
      frame += "\x1b[?25l";
      shown.cursor_visible = false;
    }
    frame += drawn;
    present_cursor(frame, shown, size, cursor, moved);
  }
  const uint32_t bells = video.bells.load();
  if (bells != shown.bells) frame += '\a';
  shown.bells = bells;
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

// The host, which started the monitor: when it is gone without saying so, nobody draws any more.
struct Parent {
  int fd = -1;  // readable once it has ended; -1 when the kernel cannot tell (then never)
  bool gone = false;
};

Parent open_parent() {
  const pid_t parent = getppid();
  Parent watched{static_cast<int>(syscall(SYS_pidfd_open, parent, 0)), false};
  watched.gone = getppid() != parent;  // it may have ended before the descriptor was opened
  return watched;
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
  adapter.sync.power_off.store(1);
  platform::notify_input(adapter);
  restore_terminal();
  return 0;
}

int host_ended(Adapter& adapter, Shown& shown) {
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
  const Parent parent = open_parent();
  // Read here, before host_ended is looked at, so that the host's last bump cannot slip by unseen.
  const uint32_t generation = adapter.video.generation.load();
  std::thread(watch_video, std::ref(adapter), wake_fd, generation).detach();

  Shown shown;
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
