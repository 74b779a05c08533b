// The terminal back end: the machine's display in a UTF-8 terminal in as many colours as it has,
// the 640x350 picture as well as it can show it, the terminal's keys as the machine's keyboard
// and its mouse as the machine's mouse. The terminal is put back as it was on every end, a crash
// of the host or of the monitor included, since a person's shell lives in it afterwards. Here the
// loop: it sleeps until the screen changes, a key comes, a signal or the host's end; the
// terminal's modes and job control are tty.cpp's, the questions at the start questions.cpp's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "monitor/shared/back_ends.h"
#include "monitor/shared/ending.h"
#include "monitor/shared/key_backlog.h"
#include "monitor/shared/watchers.h"
#include "monitor/terminal/questions.h"
#include "monitor/terminal/screen.h"
#include "monitor/terminal/tty.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/terminal_input.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

// Presses, releases and every move, as SGR reports; and none of them.
constexpr char mouse_on_sequence[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char mouse_off_sequence[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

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
  // Only a terminal without images writes the words.
  const std::vector<Screen_word> words =
      shown.abilities.pictures == Picture_protocol::half_blocks ? read_words(adapter) : std::vector<Screen_word>{};
  const std::string frame =
      update_screen(shown.screen, adapter.video, terminal_size(), shown.abilities, now_ms(), words);
  write_all(tty.fd, frame.data(), frame.size());
}

// ---- Waking up: the screen changed, a key came, a signal, the host went away ----

constexpr auto frame_period = std::chrono::milliseconds(10);  // at most 100 frames a second
constexpr int key_quiet_ms = 30;  // a lone ESC is the Esc key after this long without a byte

// A job in a process group that its host does not lead (the group of an interpreter that runs it)
// can lose the foreground while it runs: the interpreter put it in the background and ended, and
// the person's shell took the terminal back. Nothing tells a job so, so it looks this often. A host
// that leads its group is the job its shell gave the foreground to, and loses it to nobody unseen.
constexpr int64_t foreground_look_ms = 1000;

int64_t earliest(int64_t a, int64_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// While keys are held back in the backlog, the room watcher wakes the loop to feed them.
void feed_keys(Adapter& adapter, Key_backlog& backlog, Room_watcher& room) {
  backlog.feed(adapter);
  if (!backlog.empty()) room.want_room();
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
Turn deliver(Adapter& adapter, Shown& shown, Key_backlog& backlog, Room_watcher& room,
             std::vector<Terminal_event>& events) {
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
  feed_keys(adapter, backlog, room);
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
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);  // before the watchers start, so they inherit the mask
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
  const auto wake = [wake_fd] { return eventfd_write(wake_fd, 1) == 0; };
  Video_watcher video(adapter, generation, frame_period, wake);
  Room_watcher room(adapter, wake);

  // The keys typed while the terminal was asked, a Ctrl-Z among them.
  if (const Turn turn = deliver(adapter, shown, backlog, room, events); turn != Turn::ours)
    return without_terminal(adapter, turn);
  if (adapter.sync.host_ended.load() != 0 || parent.gone) return host_ended(adapter, shown);
  present(adapter, shown);
  int64_t read_at = now_ms();  // when the terminal's last bytes came
  int64_t look_at_turn_at = getpgrp() != getppid() ? read_at + foreground_look_ms : -1;
  for (;;) {
    pollfd watched[] = {{tty.fd, POLLIN, 0}, {wake_fd, POLLIN, 0}, {signals_fd, POLLIN, 0}, {parent.fd, POLLIN, 0}};
    int64_t wake_at = earliest(shown.screen.update_at_ms, look_at_turn_at);
    if (input.waiting()) wake_at = earliest(wake_at, read_at + key_quiet_ms);
    const int timeout = wake_at < 0 ? -1 : static_cast<int>(std::max<int64_t>(wake_at - now_ms(), 0));
    const int ready = poll(watched, 4, timeout);
    if (ready < 0 && errno != EINTR) return power_off(adapter);
    const int64_t now = now_ms();
    if (input.waiting() && now >= read_at + key_quiet_ms) {
      input.flush(events);
      if (const Turn turn = deliver(adapter, shown, backlog, room, events); turn != Turn::ours)
        return without_terminal(adapter, turn);
    }
    if (look_at_turn_at >= 0 && now >= look_at_turn_at) {
      look_at_turn_at = now + foreground_look_ms;
      if (tcgetpgrp(tty.fd) != getpgrp()) {
        if (const Turn turn = resume(adapter, shown); turn != Turn::ours) return without_terminal(adapter, turn);
      }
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
      video.taken();
      if (adapter.sync.host_ended.load() != 0) return host_ended(adapter, shown);
      present(adapter, shown);
      feed_keys(adapter, backlog, room);
    }
    if (watched[0].revents & POLLIN) {
      if (!read_terminal(input, events)) return power_off(adapter);  // hung up
      read_at = now_ms();
      if (const Turn turn = deliver(adapter, shown, backlog, room, events); turn != Turn::ours)
        return without_terminal(adapter, turn);
    } else if (watched[0].revents & (POLLHUP | POLLERR)) {
      return power_off(adapter);
    }
  }
}

}  // namespace kabinet::monitor
