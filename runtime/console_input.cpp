// Reading the keyboard: inkey, the line editor of input_line, and Ctrl-Break.
#include <utility>

#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/wake.h"
#include "runtime/console.h"
#include "runtime/console_output.h"
#include "runtime/state.h"

namespace kabinet {
namespace detail {
namespace {

constexpr std::size_t line_limit = 255;

Text key_text(Key key) {
  const char bytes[2] = {static_cast<char>(key.character), static_cast<char>(key.scan)};
  return Text(std::string_view(bytes, key.character != 0 ? 1 : 2));
}

// The line editor's wait: the display's cursor, or in the 640x350 mode the inverted cell, shows
// where typing goes.
Key wait_for_key() {
  Adapter& adapter = machine();
  const bool on_canvas = adapter.video.mode == graphics_mode;
  // In the 640x350 mode the display's cursor stays hidden, at the inverted cell, so that a monitor
  // knows that cell for the cursor.
  place_hardware_cursor(!on_canvas);
  if (on_canvas) invert_cursor_cell();
  Key key{};
  for (;;) {
    const uint32_t epoch = adapter.sync.input_epoch.load();
    check_break();
    if (platform::pop_key(adapter, key)) break;
    sleep_until_input(waiting_for_key, epoch, Sleep::for_input);
  }
  if (on_canvas) invert_cursor_cell();
  place_hardware_cursor(false);
  return key;
}

}  // namespace

void check_break() {
  Adapter& adapter = machine();
  if (adapter.keyboard.break_pending.exchange(0) == 0) return;
  platform::clear_keys(adapter);
  finish_program(0);
}

}  // namespace detail

Text inkey() {
  detail::check_break();
  Adapter& adapter = detail::machine();
  detail::Key_poll& poll = detail::runtime.key_poll;
  const bool clock_watched = std::exchange(poll.clock_read, false);
  const uint32_t epoch = adapter.sync.input_epoch.load();
  Key key{};
  if (platform::pop_key(adapter, key)) {
    poll.last_was_empty = false;
    return detail::key_text(key);
  }
  // A second empty poll with nothing drawn in between is a program waiting for a key: sleep
  // until one may have come instead of spinning, and until the next tick as well when it read the
  // time meanwhile, so that its clock still moves for it.
  const uint32_t generation = adapter.video.generation.load();
  if (poll.last_was_empty && poll.generation == generation) {
    if (clock_watched)
      detail::sleep_until_input(waiting_for_key_or_tick, epoch, detail::Sleep::until_tick);
    else
      detail::sleep_until_input(waiting_for_key, epoch, detail::Sleep::for_input);
  }
  poll.last_was_empty = true;
  poll.generation = generation;
  return Text();
}

Text input_line(const Text& prompt, bool ask_mark, bool stay_on_line) {
  using namespace detail;
  check_break();
  output(prompt.bytes());
  if (ask_mark) output("? ");
  std::string line;
  for (;;) {
    const Key key = wait_for_key();
    if (key.character == keys::enter.character) break;
    if (key.character == keys::backspace.character || (key.character == 0 && key.scan == keys::left.scan)) {
      if (!line.empty()) {
        line.pop_back();
        rub_out_last_cell();
      }
    } else if (key.character == keys::escape.character) {
      for (; !line.empty(); line.pop_back()) rub_out_last_cell();
    } else if (key.character != 0 && line.size() < line_limit) {
      line.push_back(static_cast<char>(key.character));
      output_byte(key.character);
    }
  }
  if (!stay_on_line) output_new_line();
  place_hardware_cursor(false);
  return Text(line);
}

}  // namespace kabinet
