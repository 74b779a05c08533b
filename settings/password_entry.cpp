// The password as keys: the terminal's bytes are decoded by the terminal monitor's own decoder,
// so every key is the key text that the shell gets from the same terminal. A key with a
// character is its code page 866 byte, any other key byte 0 and its scan code; Backspace is
// byte 8, for at the shell's prompt it deletes nothing. Enter ends the password; Esc and Ctrl-C
// give it up.
#include "settings/password_entry.h"

#include <poll.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal_input.h"
#include "platform/terminal_modes.h"
#include "platform/write_all.h"
#include "settings/settings_file.h"

namespace kabinet::shell {
namespace {

using monitor::Terminal_event;

constexpr int key_quiet_ms = 30;  // a lone ESC is the Esc key after this long without a byte

// Global because the signal handler needs it; written before the handler is installed.
struct {
  termios original{};
  volatile sig_atomic_t raw = 0;
} terminal;

void restore_terminal() {
  if (!terminal.raw) return;
  terminal.raw = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.original);
}

// A terminal left without echo would hide what its person types next.
void restore_and_die(int signal_number) {
  restore_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Raw keys as the terminal monitor reads them; the handlers give the modes back on a signal.
bool enter_raw_mode() {
  if (tcgetattr(STDIN_FILENO, &terminal.original) != 0) return false;
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) std::signal(signal_number, restore_and_die);
  terminal.raw = 1;
  return platform::set_raw_modes(STDIN_FILENO, terminal.original);
}

void show(std::string_view text) { platform::write_all(STDERR_FILENO, text); }

template <class Item>
void wipe(std::vector<Item>& items) {
  sodium_memzero(items.data(), items.size() * sizeof(Item));
  items.clear();
}

enum class Outcome { entered, given_up, closed };

// The keys in the order typed; what one read brought beyond an Enter waits for the next password.
class Key_reader {
 public:
  ~Key_reader() { wipe(events_); }

  Outcome next(Key& key) {
    for (;;) {
      while (next_ < events_.size()) {
        const Terminal_event& event = events_[next_++];
        if (event.kind == Terminal_event::Kind::ctrl_break) return Outcome::given_up;
        if (event.kind != Terminal_event::Kind::key) continue;
        key = event.key;
        return Outcome::entered;
      }
      wipe(events_);
      next_ = 0;
      if (!read_more()) return Outcome::closed;
    }
  }

 private:
  bool read_more() {
    pollfd watched{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&watched, 1, input_.waiting() ? key_quiet_ms : -1);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) {
      input_.flush(events_);
      return true;
    }
    char bytes[64];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0) return errno == EINTR;
    if (got == 0) return false;
    input_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), events_);
    sodium_memzero(bytes, sizeof bytes);
    return true;
  }

  monitor::Terminal_input input_;
  std::vector<Terminal_event> events_;
  std::size_t next_ = 0;
};

Outcome read_keys(Key_reader& reader, std::string_view prompt, std::string& typed) {
  show(prompt);
  for (;;) {
    Key key{};
    Outcome outcome = reader.next(key);
    if (outcome == Outcome::entered && key.character == keys::escape.character) outcome = Outcome::given_up;
    if (outcome != Outcome::entered || key.character == keys::enter.character) {
      show("\n");
      return outcome;
    }
    const char text[2] = {static_cast<char>(key.character), static_cast<char>(key.scan)};
    append_wiping(typed, std::string_view(text, key.character != 0 ? 1 : 2));
    show("*");
  }
}

Password_entry from_terminal(std::string_view account) {
  Password_entry entry;
  if (!enter_raw_mode()) {
    const std::string cause = std::strerror(errno);
    restore_terminal();
    return {{}, "cannot read keys from the terminal: " + cause};
  }
  std::string again;
  Key_reader reader;
  Outcome outcome =
      read_keys(reader, "New password for " + std::string(account) + " (Enter ends it, Esc gives up): ", entry.typed);
  if (outcome == Outcome::entered) outcome = read_keys(reader, "The same password again: ", again);
  restore_terminal();
  if (outcome == Outcome::given_up)
    entry.fault = "given up; nothing written";
  else if (outcome == Outcome::closed)
    entry.fault = "the terminal closed before Enter; nothing written";
  else if (again.size() != entry.typed.size() || sodium_memcmp(again.data(), entry.typed.data(), again.size()) != 0)
    entry.fault = "the two passwords differ; nothing written";
  sodium_memzero(again.data(), again.size());
  if (!entry.fault.empty()) sodium_memzero(entry.typed.data(), entry.typed.size());
  return entry;
}

// For scripts: a line end of either kind is not part of the password; no line at all is no
// password (an empty line is the empty one).
Password_entry from_line() {
  Password_entry entry;
  std::string line;
  bool ended = false;
  char byte = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (byte == '\n') {
      ended = true;
      break;
    }
    append_wiping(line, std::string_view(&byte, 1));
  }
  byte = 0;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() && !ended)
    entry.fault = "no password on standard input; nothing written";
  else if (!has_cp866_form(line))
    entry.fault = "the password has a character that code page 866 lacks, so no key gives it; nothing written";
  else
    append_cp866(entry.typed, line);
  sodium_memzero(line.data(), line.capacity());
  return entry;
}

}  // namespace

Password_entry enter_password(std::string_view account) {
  return isatty(STDIN_FILENO) ? from_terminal(account) : from_line();
}

}  // namespace kabinet::shell
