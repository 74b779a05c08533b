// The terminal's keyboard and mouse: bytes read from a raw UTF-8 terminal become the machine's
// keys, mouse reports and the terminal's replies to the monitor's questions; a bracketed paste
// becomes the keys of its characters. Pure decoding; the terminal back end reads the bytes and
// acts on the events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::monitor {

// One SGR mouse report (ESC [ < button ; column ; row M, or m for a release).
struct Mouse_report {
  int button = 0;           // 0 left, 1 middle, 2 right, 3 none; +4, +8, +16 modifiers; +32 a move; +64 the wheel
  int column = 0, row = 0;  // the terminal's cell, from 0
  bool released = false;
  friend bool operator==(const Mouse_report&, const Mouse_report&) = default;
};

struct Terminal_event {
  enum class Kind : uint8_t {
    key,
    ctrl_break,
    suspend,  // Ctrl-Z: the job is stopped, as at the shell's prompt
    mouse,
    attributes,      // the reply to the primary device attributes question
    kitty_graphics,  // the reply that the graphics protocol with image numbers works
  } kind = Kind::key;
  Key key{};
  Mouse_report mouse{};
  bool sixel = false;  // attributes: the terminal draws sixel pictures
  friend bool operator==(const Terminal_event& a, const Terminal_event& b) {
    return a.kind == b.kind && a.key.character == b.key.character && a.key.scan == b.key.scan && a.mouse == b.mouse &&
           a.sixel == b.sixel;
  }
};

// The buttons held (the driver's bits: 0 left, 1 right, 2 middle) after a report.
uint32_t held_buttons(uint32_t before, const Mouse_report& report);

// Whether a terminal of this TERM reports the mouse when asked (the xterm-likes), as far as its
// name tells; null when TERM is not set.
bool terminal_reports_mouse(const char* term);

class Terminal_input {
 public:
  // Far longer than any key, report or reply a terminal sends as a control sequence; one that runs
  // on past it is passed to its end as it comes.
  static constexpr std::size_t sequence_bound = 256;
  // A string's text is kept up to this, far beyond the one reply looked for in a string; the text
  // of a longer one is dropped, and the rest of it passes as it comes.
  static constexpr std::size_t string_bound = 64 * 1024;

  // Decodes what it can and keeps an unfinished escape sequence, string or UTF-8 character for
  // the next call.
  void feed(std::string_view bytes, std::vector<Terminal_event>& events);

  // No byte followed within a moment: what is kept was complete after all (a lone ESC is the
  // Esc key) or will never be (then it is dropped).
  void flush(std::vector<Terminal_event>& events);

  // Something is kept, so the caller should call flush when the terminal stays quiet.
  bool waiting() const { return !pending_.empty() || passing_.what != Passing::What::nothing; }

  // The bytes held to be decoded again with the next call: never more than sequence_bound, so
  // that whatever the terminal sends costs its length once.
  std::size_t held() const { return pending_.size(); }

 private:
  // An escape string (DCS, SOS, OSC, PM, APC), or a control sequence beyond the bound, on its way:
  // its bytes are looked at once, as they come, and not held.
  struct Passing {
    enum class What : uint8_t { nothing, string, sequence } what = What::nothing;
    char introducer = 0;     // a string's letter after ESC
    std::size_t length = 0;  // of the string's text so far
    std::string text;        // the string's text while it is within string_bound
  };

  void decode(bool at_end, std::vector<Terminal_event>& events);
  std::size_t pass(std::string_view bytes, bool at_end, std::vector<Terminal_event>& events);
  void end_string(bool terminated, std::vector<Terminal_event>& events);
  std::string pending_;
  Passing passing_;
  bool pasting_ = false;       // between the bracketed paste's start and end
  bool after_return_ = false;  // the last byte decoded was CR
};

}  // namespace kabinet::monitor
