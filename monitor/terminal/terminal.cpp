// The terminal back end: the machine's display in a UTF-8 terminal in as many colours as it has,
// the 640x350 picture as well as it can show it, the terminal's keys as the machine's keyboard
// and its mouse as the machine's mouse. The terminal is put back as it was on every end, a crash
// of the host or of the monitor included, since a person's shell lives in it afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "monitor/shared/back_ends.h"
#include "monitor/shared/ending.h"
#include "monitor/shared/key_backlog.h"
#include "platform/terminal_input.h"
#include "monitor/terminal/screen.h"
#include "platform/keyboard.h"
#include "platform/terminal_modes.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

// ---- The terminal's modes, and putting them back ----

// Alternate screen, no line wrap, no cursor, pastes bracketed so that their text is told apart.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h";
// Presses, releases and every move, as SGR reports; and none of them.
constexpr char mouse_on_sequence[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char mouse_off_sequence[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// Global because the crash handler needs it; written before the handler is installed.
struct {
  int fd = -1;  // read without blocking, so that nothing the terminal does holds the loop up
  termios original{};
  bool original_taken = false;             // the shell's modes, taken in the foreground
  volatile sig_atomic_t changed = 0;       // raw and on the alternate screen: the terminal is the machine's
  volatile sig_atomic_t kitty_images = 0;  // images of the graphics protocol may be on the screen
} tty;

// Only write(2) and poll(2): the crash handler uses it too. A terminal slower than the frames
// makes the writer wait for it.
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

// ---- Job control: the terminal is the foreground job's ----

// What ends the monitor (and switches the machine off); the stop and continue of the job, and a
// change of the terminal's size, it follows.
constexpr int ending_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int followed_signals[] = {SIGWINCH, SIGTSTP, SIGCONT};

void cannot_use_terminal() {
  std::fprintf(stderr, "kabinet-monitor: cannot use the terminal: %s\n", std::strerror(errno));
}

// Stops the job, this process with every program of the machine, with a stop signal, as the
// terminal would. True once the job has been continued; false when the kernel would not stop it,
// since the job is orphaned and nobody could continue it.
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

bool ending_signal_pending() {
  sigset_t pending;
  sigpending(&pending);
  for (int signal_number : ending_signals)
    if (sigismember(&pending, signal_number)) return true;
  return false;
}

// Whether the monitor has the terminal: ending when an ending signal came while it waited for it,
// never (and said why) when it cannot have it.
enum class Turn { ours, ending, never };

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

// Raw keys: no echo, no line editing, Ctrl-C, Ctrl-Z and Ctrl-S/Ctrl-Q as plain bytes, Enter as CR.
// The shell's modes are taken the first time and are what every return gives back.
bool set_raw_modes() {
  if (!tty.original_taken && tcgetattr(tty.fd, &tty.original) != 0) return false;
  tty.original_taken = true;
  termios raw = tty.original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tty.changed = 1;
  if (tcsetattr(tty.fd, TCSANOW, &raw) != 0) return false;  // keys typed ahead stay
  write_all(tty.fd, enter_sequence, sizeof enter_sequence - 1);
  return true;
}

// The terminal in the foreground, raw, on the alternate screen.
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

// A terminal one row short of the console is asked to grow by it (xterm's window manipulation);
// one that cannot (tmux ignores the question) shows the 24 rows that hold the cursor.
void ask_for_console_rows() {
  const Terminal_size size = terminal_size();
  if (size.rows != text_rows - 1) return;
  const std::string question =
      "\x1b[8;" + std::to_string(text_rows) + ';' + std::to_string(std::max(size.columns, text_columns)) + 't';
  write_all(tty.fd, question.data(), question.size());
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Shown {
  Terminal_screen screen;
  Terminal_abilities abilities;
  bool mouse_reported = false;  // the terminal is asked for mouse reports
  uint32_t buttons = 0;         // held, as the mouse reports told
};

// The terminal reports the mouse only while a program has the driver in use; otherwise the mouse
// is the terminal's own, to select and copy text with.
void follow_mouse_use(Adapter& adapter, Shown& shown) {
  const bool wanted = adapter.mouse.present.load() != 0 && adapter.mouse.in_use.load() != 0;
  if (wanted == shown.mouse_reported) return;
  shown.mouse_reported = wanted;
  if (wanted) return write_all(tty.fd, mouse_on_sequence, sizeof mouse_on_sequence - 1);
  write_all(tty.fd, mouse_off_sequence, sizeof mouse_off_sequence - 1);
  shown.buttons = 0;  // a release would not be reported
  platform::hold_buttons(adapter, 0);
}

void present(Adapter& adapter, Shown& shown) {
  follow_mouse_use(adapter, shown);
  const std::string frame = update_screen(shown.screen, adapter.video, terminal_size(), shown.abilities, now_ms());
  write_all(tty.fd, frame.data(), frame.size());
}

// ---- Waking up: the screen changed, a key came, a signal, the host went away ----

constexpr auto frame_period = std::chrono::milliseconds(10);  // at most 100 frames a second
constexpr int key_quiet_ms = 30;  // a lone ESC is the Esc key after this long without a byte
constexpr int reply_wait_ms = 200;  // a terminal that answers questions does so well within this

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

// Raised by the main loop while keys are held back in the backlog, lowered by watch_room when the
// program has made room. Global, since the watcher outlives run_terminal.
std::atomic<uint32_t> room_wanted{0};

// Runs beside the main loop: while keys are held back, sleeps until the program has taken some
// from the full queue and wakes the main loop to feed it more.
void watch_room(Adapter& adapter, int wake_fd) {
  for (;;) {
    room_wanted.wait(0);
    platform::wait_for_room(adapter);
    room_wanted.store(0);
    eventfd_write(wake_fd, 1);
  }
}

void feed_keys(Adapter& adapter, Key_backlog& backlog) {
  backlog.feed(adapter);
  if (!backlog.empty() && room_wanted.exchange(1) == 0) room_wanted.notify_one();
}

// Reads what the terminal sent; false when it has hung up.
bool read_terminal(Terminal_input& input, std::vector<Terminal_event>& events) {
  char bytes[4096];
  const ssize_t got = read(tty.fd, bytes, sizeof bytes);
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return false;
  if (got > 0) input.feed(std::string_view(bytes, static_cast<std::size_t>(got)), events);
  return true;
}

// Asks the terminal what it can draw besides characters: images of the graphics protocol (a
// one-pixel query image; the reply comes before the device attributes), sixel pictures (in the
// device attributes). Keys typed meanwhile stay in events for the machine. A terminal that does
// not answer within the wait draws characters only. False when the terminal hung up or the host
// ended meanwhile.
bool ask_abilities(Terminal_abilities& abilities, Terminal_input& input, std::vector<Terminal_event>& events,
                   const Parent& parent) {
  const char* term = std::getenv("TERM");
  abilities.colours = colour_depth(term, std::getenv("COLORTERM"));
  if (term && (std::strcmp(term, "linux") == 0 || std::strcmp(term, "dumb") == 0)) return true;  // characters only
  constexpr char questions[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
  write_all(tty.fd, questions, sizeof questions - 1);
  bool kitty = false;
  const int64_t deadline = now_ms() + reply_wait_ms;
  for (;;) {
    for (auto event = events.begin(); event != events.end();) {
      if (event->kind == Terminal_event::Kind::kitty_graphics) {
        kitty = true;
      } else if (event->kind == Terminal_event::Kind::attributes) {
        abilities.pictures = kitty         ? Picture_protocol::kitty
                             : event->sixel ? Picture_protocol::sixel
                                            : Picture_protocol::half_blocks;
        events.erase(event);
        return true;
      } else {
        ++event;
        continue;
      }
      event = events.erase(event);
    }
    const int64_t left = deadline - now_ms();
    if (left <= 0) return true;
    pollfd watched[] = {{tty.fd, POLLIN, 0}, {parent.fd, POLLIN, 0}};
    if (poll(watched, 2, static_cast<int>(left)) <= 0) continue;
    if (watched[1].revents & POLLIN) return false;
    if ((watched[0].revents & POLLIN) && !read_terminal(input, events)) return false;
    if (watched[0].revents & (POLLHUP | POLLERR)) return false;
  }
}

// The job continued, or only just had the terminal back: the shell may have changed its modes and
// written over the screen meanwhile, so both are taken again, the picture written whole.
Turn resume(Adapter& adapter, Shown& shown) {
  // Continued in the background (bg), raw on the alternate screen since a stop nobody could
  // catch: the shell gets its terminal as it expects it.
  if (tcgetpgrp(tty.fd) != getpgrp()) restore_terminal();
  const Turn turn = take_terminal();
  if (turn != Turn::ours) return turn;
  forget_shown(shown.screen);
  shown.mouse_reported = false;  // the terminal's mouse reports were switched off with the rest
  shown.buttons = 0;
  platform::hold_buttons(adapter, 0);
  present(adapter, shown);
  return Turn::ours;
}

// Ctrl-Z, or SIGTSTP to the job: the terminal is the shell's again before the job stops, and the
// machine's once more when it continues (fg). A job nobody could continue does not stop.
Turn suspend(Adapter& adapter, Shown& shown) {
  restore_terminal();
  stop_job(SIGTSTP);
  return resume(adapter, shown);
}

// Keys go through the backlog, in order; Ctrl-Break acts at once and discards the keys waiting,
// as the program will discard those in the queue. Not ours when the terminal could not be had
// back after a stop.
Turn deliver(Adapter& adapter, Shown& shown, Key_backlog& backlog, std::vector<Terminal_event>& events) {
  bool lost = false;
  Turn turn = Turn::ours;
  for (const Terminal_event& event : events) {
    switch (event.kind) {
      case Terminal_event::Kind::key:
        lost = backlog.type(adapter, {&event.key, 1}, Key_backlog::Arrival::held_back) || lost;
        break;
      case Terminal_event::Kind::ctrl_break:
        backlog.clear();
        platform::press_break(adapter);
        break;
      case Terminal_event::Kind::suspend:
        if (turn == Turn::ours) turn = suspend(adapter, shown);
        break;
      case Terminal_event::Kind::mouse:
        if (event.mouse.button >= 64) break;  // the wheel: the driver has none
        platform::move_pointer(adapter, pointer_at(shown.screen, event.mouse.column, event.mouse.row,
                                                   platform::pointer_space(adapter.video.mode)));
        shown.buttons = held_buttons(shown.buttons, event.mouse);
        platform::hold_buttons(adapter, shown.buttons);
        break;
      case Terminal_event::Kind::attributes:
      case Terminal_event::Kind::kitty_graphics:
        break;  // a late reply to the questions at the start
    }
  }
  events.clear();
  if (lost && tty.changed) write_all(tty.fd, "\a", 1);  // not into the shell's terminal
  feed_keys(adapter, backlog);
  return turn;
}

int power_off(Adapter& adapter) {
  platform::power_off(adapter);
  restore_terminal();
  return 0;
}

// The monitor ends without the terminal: on an ending signal, or when it could not be had (and
// said why).
int without_terminal(Adapter& adapter, Turn turn) {
  power_off(adapter);
  return turn == Turn::never ? 70 : 0;
}

// A signal to the monitor: the job's stop and continue and a new size are followed; any other
// ends it.
Turn follow_signal(Adapter& adapter, Shown& shown, int signals_fd) {
  signalfd_siginfo info{};
  if (read(signals_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return Turn::ours;
  switch (info.ssi_signo) {
    case SIGTSTP:
      return suspend(adapter, shown);
    case SIGCONT:
      return resume(adapter, shown);
    case SIGWINCH:
      present(adapter, shown);
      return Turn::ours;
    default:
      return Turn::ending;
  }
}

int host_ended(Adapter& adapter, Shown& shown) {
  present(adapter, shown);
  restore_terminal();
  if (shown.screen.note == Terminal_screen::Note::owed) {
    const std::string note = std::string(picture_note) + '\n';
    write_all(tty.fd, note.data(), note.size());
  }
  return 0;
}

}  // namespace

int run_terminal(Adapter& adapter) {
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal_number : ending_signals) sigaddset(&handled, signal_number);
  for (int signal_number : followed_signals) sigaddset(&handled, signal_number);
  // A host that crashed leaves the monitor in a background process group with no parent: the
  // kernel lets it set the terminal's modes back only while SIGTTOU is blocked.
  sigset_t blocked = handled;
  sigaddset(&blocked, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);  // before the watcher starts, so it inherits the mask
  const int signals_fd = signalfd(-1, &handled, SFD_CLOEXEC);
  const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (signals_fd < 0 || wake_fd < 0 || tty.fd < 0) {
    cannot_use_terminal();
    return without_terminal(adapter, Turn::never);
  }
  power_off_on_crash(adapter, restore_terminal);
  if (const Turn turn = take_terminal(); turn != Turn::ours) return without_terminal(adapter, turn);
  Shown shown;
  Key_backlog backlog;
  Terminal_input input;
  std::vector<Terminal_event> events;
  const Parent parent = open_parent();
  if (!ask_abilities(shown.abilities, input, events, parent)) return power_off(adapter);
  tty.kitty_images = shown.abilities.pictures == Picture_protocol::kitty;
  ask_for_console_rows();
  const bool mouse = platform::mouse_wanted() && terminal_reports_mouse(std::getenv("TERM"));
  adapter.mouse.present.store(mouse ? 1 : 0);
  platform::monitor_ready(adapter);
  // Read here, before host_ended is looked at, so that the host's last bump cannot slip by unseen.
  const uint32_t generation = adapter.video.generation.load();
  std::thread(watch_video, std::ref(adapter), wake_fd, generation).detach();
  std::thread(watch_room, std::ref(adapter), wake_fd).detach();

  // The keys typed while the terminal was asked, a Ctrl-Z among them.
  if (const Turn turn = deliver(adapter, shown, backlog, events); turn != Turn::ours)
    return without_terminal(adapter, turn);
  if (adapter.sync.host_ended.load() != 0 || parent.gone) return host_ended(adapter, shown);
  present(adapter, shown);
  int64_t read_at = now_ms();  // when the terminal's last bytes came
  for (;;) {
    pollfd watched[] = {{tty.fd, POLLIN, 0}, {wake_fd, POLLIN, 0}, {signals_fd, POLLIN, 0}, {parent.fd, POLLIN, 0}};
    int64_t wake_at = shown.screen.update_at_ms;
    if (input.waiting()) wake_at = wake_at < 0 ? read_at + key_quiet_ms : std::min(wake_at, read_at + key_quiet_ms);
    const int timeout = wake_at < 0 ? -1 : static_cast<int>(std::max<int64_t>(wake_at - now_ms(), 0));
    const int ready = poll(watched, 4, timeout);
    if (ready < 0 && errno != EINTR) return power_off(adapter);
    const int64_t now = now_ms();
    if (input.waiting() && now >= read_at + key_quiet_ms) {
      input.flush(events);
      if (const Turn turn = deliver(adapter, shown, backlog, events); turn != Turn::ours)
        return without_terminal(adapter, turn);
    }
    if (shown.screen.update_at_ms >= 0 && now >= shown.screen.update_at_ms) present(adapter, shown);
    if (ready <= 0) continue;
    if (watched[2].revents & POLLIN) {
      if (const Turn turn = follow_signal(adapter, shown, signals_fd); turn != Turn::ours)
        return without_terminal(adapter, turn);
    }
    // The host's end before the keys: whatever is typed after it is for the shell.
    if (watched[3].revents & POLLIN) return host_ended(adapter, shown);
    if (watched[1].revents & POLLIN) {
      eventfd_t count;
      eventfd_read(wake_fd, &count);
      if (adapter.sync.host_ended.load() != 0) return host_ended(adapter, shown);
      present(adapter, shown);
      feed_keys(adapter, backlog);
    }
    if (watched[0].revents & POLLIN) {
      if (!read_terminal(input, events)) return power_off(adapter);  // hung up
      read_at = now_ms();
      if (const Turn turn = deliver(adapter, shown, backlog, events); turn != Turn::ours)
        return without_terminal(adapter, turn);
    } else if (watched[0].revents & (POLLHUP | POLLERR)) {
      return power_off(adapter);
    }
  }
}

}  // namespace kabinet::monitor
