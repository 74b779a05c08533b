// The seat's wire (protocol.md): the screen as the page was last sent it, and what changed
// since, as records; the browser's messages read and checked. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/shared/desktop_keys.h"
#include "monitor/shared/words.h"
#include "monitor/web/wire.h"
#include "platform/adapter.h"
#include "platform/mouse.h"

namespace kabinet::monitor {

using Token = std::array<uint8_t, wire::token_length>;
using Seat_key = std::array<uint8_t, wire::seat_key_length>;

// What the page shows, as far as it was sent: the next message carries only what differs.
class Shown_screen {
 public:
  // The records that bring the page from what it was sent to the machine's screen now; all of
  // it after forget(). Appends nothing when nothing changed.
  void append_changes(const Adapter& adapter, std::string& message);

  // The page knows nothing yet (a new or resumed connection).
  void forget() { known_ = false; }

 private:
  void append_cells(const Video& video, std::string& message);
  void append_pixels(const Video& video, std::string& message);
  void append_words(const Adapter& adapter, bool pixels_changed, std::string& message);

  struct Pointer {
    uint16_t x = 0, y = 0;
    uint8_t drawn = 0, held = 0;
    friend bool operator==(const Pointer&, const Pointer&) = default;
  };

  bool known_ = false;
  uint32_t mode_ = 0;
  Cell cells_[text_rows][text_columns]{};
  std::vector<uint8_t> plane_;  // colour numbers, the low four bits of the video's pixels; kept from the first picture
  uint8_t palette_[16]{};
  std::vector<Screen_word> words_;
  uint32_t words_sequence_ = 0;
  Hardware_cursor cursor_{};
  Pointer pointer_{};
};

// Its token and text are views into the bytes it was read from, and valid while they are: a
// password typed or pasted is in no copy the server would have to wipe.
struct Browser_message {
  using Kind = wire::Browser_record;
  Kind kind = Kind::hello;
  std::optional<Token> token;  // hello, resume: the bytes its digits spell, none when they are not hexadecimal
  Seat_key seat_key{};         // resume
  Key_press press;             // press
  std::string_view text;       // text, paste: valid UTF-8, a view into the message read
  platform::Pair pixel;        // mouse: the canvas pixel under the browser's pointer
  uint32_t buttons = 0;        // mouse
};

// The message, or nothing when its type, length or a value is not one the wire allows.
std::optional<Browser_message> read_browser_message(std::string_view bytes);

}  // namespace kabinet::monitor
