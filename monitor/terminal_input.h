// The terminal's keyboard: bytes read from a raw UTF-8 terminal become the machine's keys. Pure
// decoding; the terminal back end reads the bytes and pushes the keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::monitor {

struct Terminal_event {
  bool ctrl_break = false;  // Ctrl-Break; otherwise the key below
  Key key{};
  friend bool operator==(const Terminal_event& a, const Terminal_event& b) {
    return a.ctrl_break == b.ctrl_break && a.key.character == b.key.character && a.key.scan == b.key.scan;
  }
};

class Terminal_input {
 public:
  // Decodes what it can and keeps an unfinished escape sequence or UTF-8 character for the
  // next call.
  void feed(std::string_view bytes, std::vector<Terminal_event>& events);

  // No byte followed within a moment: what is kept was complete after all (a lone ESC is the
  // Esc key) or will never be (then it is dropped).
  void flush(std::vector<Terminal_event>& events);

  // Something is kept, so the caller should call flush when the terminal stays quiet.
  bool waiting() const { return !pending_.empty(); }

 private:
  void decode(bool at_end, std::vector<Terminal_event>& events);
  std::string pending_;
};

}  // namespace kabinet::monitor
