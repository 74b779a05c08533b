// The terminal the monitor runs in: its descriptor, its modes taken from the shell and given back,
// and the job control that decides when the monitor may have it (the foreground job's alone).
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "monitor/terminal/picture.h"
#include "platform/terminal_input.h"

namespace kabinet::monitor {

// Global because the crash handler needs it; written before the handler is installed.
struct Tty {
  int fd = -1;  // read without blocking, so that nothing the terminal does holds the loop up
  termios original{};
  bool original_taken = false;             // the shell's modes, taken in the foreground
  volatile sig_atomic_t changed = 0;       // raw and on the alternate screen: the terminal is the machine's
  volatile sig_atomic_t kitty_images = 0;  // images of the graphics protocol may be on the screen
};
extern Tty tty;

// What ends the monitor (and switches the machine off); the stop and continue of the job, and a
// change of the terminal's size, it follows.
inline constexpr int ending_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
inline constexpr int followed_signals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// Only write(2) and poll(2): the crash handler uses it too. A terminal slower than the frames
// makes the writer wait for it.
void write_all(int fd, const char* data, std::size_t size);

// The shell's modes and its main screen back, when the terminal is the machine's. Safe in a signal
// handler.
void restore_terminal();

// Says why the terminal cannot be had, by errno.
void cannot_use_terminal();

// Whether the monitor has the terminal: ending when an ending signal came while it waited for it,
// never (and said why) when it cannot have it.
enum class Turn { ours, ending, never };

// The terminal in the foreground, raw, on the alternate screen.
Turn take_terminal();

// Stops the job, this process with every program of the machine, with a stop signal, as the
// terminal would. True once the job has been continued; false when the kernel would not stop it,
// since the job is orphaned and nobody could continue it.
bool stop_job(int stop_signal);

Terminal_size terminal_size();

// Reads what the terminal sent; false when it has hung up.
bool read_terminal(Terminal_input& input, std::vector<Terminal_event>& events);

// Milliseconds of the steady clock: the deadlines of the replies, of a lone ESC, of the blinking.
int64_t now_ms();

}  // namespace kabinet::monitor
