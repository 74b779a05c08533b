// The questions at the start and the replies to them, told apart from the keys typed meanwhile.
#include "monitor/terminal/questions.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "monitor/terminal/tty.h"

namespace kabinet::monitor {
namespace {

constexpr int reply_wait_ms = 200;  // a terminal that answers questions does so well within this

bool starts_with(const char* text, std::string_view start) { return text && std::string_view(text).starts_with(start); }

// The graphics protocol's query is an application program command, which tmux takes for its
// pane's title and GNU screen for a message of its own, and a terminal that knows neither may
// show: it is asked only of the terminals that speak the protocol, and never through a
// multiplexer, which would not pass its images on.
bool speaks_graphics_protocol(const char* term) {
  if (std::getenv("TMUX") || std::getenv("STY") || starts_with(term, "screen") || starts_with(term, "tmux"))
    return false;
  const char* program = std::getenv("TERM_PROGRAM");
  return std::getenv("KITTY_WINDOW_ID") || starts_with(term, "xterm-kitty") || starts_with(term, "xterm-ghostty") ||
         (program && (std::string_view(program) == "WezTerm" || std::string_view(program) == "ghostty")) ||
         std::getenv("KONSOLE_VERSION");
}

}  // namespace

// Images of the graphics protocol (a one-pixel query image; the reply comes before the device
// attributes), sixel pictures (in the device attributes). The device attributes come last, from
// every terminal that answers at all: their reply ends the wait.
bool ask_abilities(Terminal_abilities& abilities, Terminal_input& input, std::vector<Terminal_event>& events,
                   const Parent& parent) {
  const char* term = std::getenv("TERM");
  abilities.colours = colour_depth(term, std::getenv("COLORTERM"));
  if (term && (std::strcmp(term, "linux") == 0 || std::strcmp(term, "dumb") == 0)) return true;  // characters only
  constexpr std::string_view graphics_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  constexpr std::string_view attributes_query = "\x1b[c";
  const std::string questions =
      (speaks_graphics_protocol(term) ? std::string(graphics_query) : std::string()) + std::string(attributes_query);
  write_all(tty.fd, questions.data(), questions.size());
  bool kitty = false;
  const int64_t deadline = now_ms() + reply_wait_ms;
  for (;;) {
    for (auto event = events.begin(); event != events.end();) {
      if (event->kind == Terminal_event::Kind::kitty_graphics) {
        kitty = true;
      } else if (event->kind == Terminal_event::Kind::attributes) {
        abilities.pictures = kitty          ? Picture_protocol::kitty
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

// xterm's window manipulation; one that cannot (tmux ignores the question) shows the 24 rows that
// hold the cursor.
void ask_for_console_rows() {
  const Terminal_size size = terminal_size();
  if (size.rows != text_rows - 1) return;
  const std::string question =
      "\x1b[8;" + std::to_string(text_rows) + ';' + std::to_string(std::max(size.columns, text_columns)) + 't';
  write_all(tty.fd, question.data(), question.size());
}

}  // namespace kabinet::monitor
