// Screen records and browser messages, byte for byte as protocol.md lays them out.
#include "monitor/web/frames.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "monitor/shared/geometry.h"
#include "platform/cp866.h"

namespace kabinet::monitor {
namespace {

using wire::Server_record;

// Turns the adapter's state into the records a page needs to catch up, and the page's bytes into
// checked messages. Shown_screen remembers what it last sent: append_changes compares the video,
// words, cursor and pointer with that memory, appends records for what differs and updates the
// memory to match. While known_ is false the comparisons are overruled and everything is sent. In
// the other direction read_browser_message checks lengths and ranges before a message is handed
// on.
void put8(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }
// The low byte goes first: 640, which is 0x0280, is sent as 80 02.
void put16(std::string& out, unsigned value) {
  put8(out, value);
  put8(out, value >> 8);
}
void put_type(std::string& out, Server_record type) { put8(out, static_cast<unsigned>(type)); }

// The cursor as the page draws it: its lines taken into the cell, off the screen taken as hidden.
Hardware_cursor cursor_shown(const Video& video) {
  Hardware_cursor cursor = video.cursor;
  const bool on_screen =
      cursor.row >= 0 && cursor.row < text_rows && cursor.column >= 0 && cursor.column < text_columns;
  // All positions off the screen become the same hidden cursor, so moving about out there sends no
  // records.
  if (!on_screen) cursor = {0, 0, 0, 0, 0};
  cursor.visible = on_screen && cursor.visible != 0;
  cursor.start_line = std::min<uint8_t>(cursor.start_line, 13);
  cursor.end_line = std::min<uint8_t>(cursor.end_line, 13);
  return cursor;
}

bool same_cursor(const Hardware_cursor& a, const Hardware_cursor& b) {
  return a.row == b.row && a.column == b.column && a.visible == b.visible && a.start_line == b.start_line &&
         a.end_line == b.end_line;
}

bool valid_utf8(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // A character cut off at the end is refused too: each message must hold whole characters, as
    // nothing is carried over to the next.
    const char32_t character = next_utf8(p, end);
    if (character == utf8_malformed || character == utf8_incomplete) return false;
  }
  return true;
}

// The numbers each physical key may carry: letters 0-25, function keys 1-12, keypad digits 0-9.
bool number_fits(Physical_key key, int number) {
  // No lower bound is tested for letters and keypad digits: the number was read from an unsigned
  // byte and cannot be negative.
  switch (key) {
    case Physical_key::letter:
      return number <= 25;
    case Physical_key::function:
      return number >= 1 && number <= 12;
    case Physical_key::keypad_digit:
      return number <= 9;
    default:
      return number == 0;
  }
}

}  // namespace

// Read in a time that does not depend on the digits.
std::optional<Token> token_bytes(std::string_view digits) {
  Token token;
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium_hex2bin reports success even when it stops at a character that is
  // no hex digit. Hence the two further tests: the token must be filled, and every digit must have
  // been used.
  if (sodium_hex2bin(token.data(), token.size(), digits.data(), digits.size(), nullptr, &length, &end) != 0 ||
      length != token.size() || end != digits.data() + digits.size())
    return std::nullopt;
  return token;
}

void Shown_screen::append_changes(const Adapter& adapter, std::string& message) {
  const Video& video = adapter.video;
  // Any mode but the graphics one is told to the page as text.
  const uint32_t mode = video.mode == graphics_mode ? graphics_mode : text_mode;
  if (!known_ || mode != mode_) {
    put_type(message, Server_record::mode);
    put8(message, mode);
    mode_ = mode;
    // A new mode makes all that was shown before worthless: everything below is sent whole, even
    // where it equals the memory.
    known_ = false;
  }
  uint8_t palette[16];
  // Masked before the comparison, so a change in the two upper bits alone sends nothing.
  for (int number = 0; number < 16; ++number) palette[number] = video.palette[number] & 63;
  if (!known_ || std::memcmp(palette, palette_, sizeof palette) != 0) {
    put_type(message, Server_record::palette);
    message.append(reinterpret_cast<const char*>(palette), sizeof palette);
    std::memcpy(palette_, palette, sizeof palette);
  }
  if (mode == graphics_mode) {
    // append_pixels reports nothing itself; a message that has grown tells append_words that
    // pixels changed.
    const std::size_t before = message.size();
    append_pixels(video, message);
    append_words(adapter, message.size() != before, message);
  } else {
    append_cells(video, message);
  }
  const Hardware_cursor cursor = cursor_shown(video);
  if (!known_ || !same_cursor(cursor, cursor_)) {
    put_type(message, Server_record::cursor);
    for (unsigned value : {unsigned(cursor.row), unsigned(cursor.column), unsigned(cursor.visible),
                           unsigned(cursor.start_line), unsigned(cursor.end_line)})
      put8(message, value);
    cursor_ = cursor;
  }
  const Mouse& mouse = adapter.mouse;
  const bool present = mouse.present.load() != 0;
  const platform::Pair at = canvas_pixel(platform::pointer_position(mouse), platform::pointer_space(mode));
  // Clamped before it is narrowed: -1 would otherwise become 65535 instead of the left edge.
  const Pointer pointer{static_cast<uint16_t>(std::clamp(at.low, 0, pixel_width - 1)),
                        static_cast<uint16_t>(std::clamp(at.high, 0, pixel_height - 1)),
                        uint8_t(present && mouse.shown.load() >= 0), uint8_t(present && mouse.in_use.load() != 0)};
  if (!known_ || !(pointer == pointer_)) {
    put_type(message, Server_record::pointer);
    put16(message, pointer.x);
    put16(message, pointer.y);
    put8(message, pointer.drawn);
    put8(message, pointer.held);
    pointer_ = pointer;
  }
  // Set only at the end, because the helpers above read it too: set sooner, they would compare
  // with a memory the page has never been sent.
  known_ = true;
}

// A row's cells from the first that changed to the last.
void Shown_screen::append_cells(const Video& video, std::string& message) {
  for (int row = 0; row < text_rows; ++row) {
    Cell now[text_columns];
    std::memcpy(now, video.cells[row], sizeof now);  // read once: the program may be writing
    const auto differs = [&](int column) {
      return !known_ || now[column].character != cells_[row][column].character ||
             now[column].attribute != cells_[row][column].attribute;
    };
    int first = 0;
    while (first < text_columns && !differs(first)) ++first;
    if (first == text_columns) continue;
    // Some column differs, so the search backwards stops at first at the latest. With changes in
    // columns 10 and 14 the record carries first 10, count 5 and ten bytes, the unchanged cells
    // between them included.
    int last = text_columns - 1;
    while (!differs(last)) --last;
    put_type(message, Server_record::cells);
    put8(message, row);
    put8(message, first);
    put8(message, last - first + 1);
    for (int column = first; column <= last; ++column) {
      put8(message, now[column].character);
      put8(message, now[column].attribute);
    }
    std::memcpy(cells_[row], now, sizeof now);
  }
}

// Each band of rows that changed, one after another, as one rectangle from the leftmost pixel that
// changed in it to the rightmost. The plane is kept only once the page has been sent the mode.
void Shown_screen::append_pixels(const Video& video, std::string& message) {
  // Allocated at the first graphics picture, so a seat that stays in text mode never pays for it.
  if (plane_.empty()) plane_.resize(pixel_width * pixel_height);
  struct Span {
    int first = pixel_width, last = -1;  // none when last < first
  };
  Span spans[pixel_height];
  for (int y = 0; y < pixel_height; ++y) {
    uint8_t now[pixel_width];
    for (int x = 0; x < pixel_width; ++x) now[x] = video.pixels[y][x] & 15;  // read once; a fill's mark shows as 0
    uint8_t* const was = &plane_[y * pixel_width];
    if (known_ && std::memcmp(now, was, pixel_width) == 0) continue;
    // The rows are known to differ here, so both scans stop inside the row. With nothing known
    // neither moves, and the whole row is taken.
    int first = 0, last = pixel_width - 1;
    while (known_ && now[first] == was[first]) ++first;
    while (known_ && now[last] == was[last]) --last;
    spans[y] = {first, last};
    std::memcpy(was, now, pixel_width);
  }
  for (int y = 0; y < pixel_height;) {
    if (spans[y].last < spans[y].first) {
      ++y;
      continue;
    }
    // If row 5 changed in 10 to 20 and row 6 in 15 to 40, while row 7 did not, the band is left
    // 10, top 5, width 31, height 2, followed by 62 pixels. Unchanged pixels inside the rectangle
    // are sent again.
    int left = pixel_width, right = -1, bottom = y;
    for (; bottom < pixel_height && spans[bottom].last >= spans[bottom].first; ++bottom)
      left = std::min(left, spans[bottom].first), right = std::max(right, spans[bottom].last);
    put_type(message, Server_record::pixels);
    for (int value : {left, y, right - left + 1, bottom - y}) put16(message, static_cast<unsigned>(value));
    // Sent from the plane and not from the video: the program may have drawn since, and the page
    // must get exactly what is remembered here.
    for (int row = y; row < bottom; ++row)
      message.append(reinterpret_cast<const char*>(&plane_[row * pixel_width + left]),
                     static_cast<std::size_t>(right - left + 1));
    y = bottom;
  }
}

// The words again whenever they differ from those sent; they can only when a pixel or the table
// changed.
static_assert(word_length_at_most <= wire::word_text_bound, "a word's text fits its record");

void Shown_screen::append_words(const Adapter& adapter, bool pixels_changed, std::string& message) {
  // Taken before the words are read: if the table changes meanwhile, the next call finds another
  // sequence and reads again.
  const uint32_t sequence = adapter.words.sequence.load();
  if (known_ && !pixels_changed && sequence == words_sequence_) return;
  words_sequence_ = sequence;
  std::vector<Screen_word> words = read_words(adapter);
  if (known_ && words == words_) return;
  put_type(message, Server_record::words);
  // The record carries the full list, not a difference. When the last word goes, a count of 0 is
  // sent.
  put16(message, static_cast<unsigned>(words.size()));
  for (const Screen_word& word : words) {
    for (int value : {word.x, word.y, word.width, word.height}) put16(message, static_cast<unsigned>(value));
    put8(message, static_cast<unsigned>(word.colour));
    put8(message, static_cast<unsigned>(word.text.size()));
    message += word.text;
  }
  words_ = std::move(words);
}

std::optional<Browser_message> read_browser_message(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  Browser_message message;
  // Not checked here: a number that is no known kind matches no case and ends at the last return.
  message.kind = static_cast<Browser_message::Kind>(static_cast<uint8_t>(bytes[0]));
  const std::string_view body = bytes.substr(1);
  // Checks no bounds, so each case must test the body's size before it calls this.
  const auto byte = [&](std::size_t at) { return static_cast<uint8_t>(body[at]); };
  using Kind = Browser_message::Kind;
  switch (message.kind) {
    case Kind::hello:
    case Kind::resume: {
      using wire::token_digits;
      const std::size_t length = token_digits + (message.kind == Kind::resume ? wire::seat_key_length : 0);
      if (body.size() != length) return std::nullopt;
      // Bad digits leave the token empty but do not refuse the message, so the connection can
      // answer that the token is wrong and not that the message is malformed.
      message.token = token_bytes(body.substr(0, token_digits));
      for (std::size_t at = token_digits; at < length; ++at) message.seat_key[at - token_digits] = byte(at);
      return message;
    }
    case Kind::press: {
      // The size is tested first, since byte() reads what it counts. The key is compared as a
      // number before the cast, with scroll_lock as the highest value taken.
      if (body.size() != 3 || byte(0) > static_cast<uint8_t>(Physical_key::scroll_lock) ||
          byte(2) >= wire::press_flags_bound)
        return std::nullopt;
      Key_press& press = message.press;
      press.key = static_cast<Physical_key>(byte(0));
      press.number = byte(1);
      if (!number_fits(press.key, press.number)) return std::nullopt;
      const uint8_t flags = byte(2);
      press.shift = flags & wire::shift, press.ctrl = flags & wire::ctrl, press.alt = flags & wire::alt;
      press.alt_gr = flags & wire::alt_gr, press.num_lock = flags & wire::num_lock, press.repeat = flags & wire::repeat;
      return message;
    }
    case Kind::text:
    case Kind::paste: {
      const std::size_t bound = message.kind == Kind::text ? wire::text_bound : wire::paste_bound;
      // The bounds count bytes, not characters.
      if (body.empty() || body.size() > bound || !valid_utf8(body)) return std::nullopt;
      message.text = body;
      return message;
    }
    case Kind::mouse: {
      if (body.size() != 5) return std::nullopt;
      // Low byte first, x and then y: 7F 02 gives 639, the last column taken, and 80 02 gives 640,
      // which is refused below.
      message.pixel = {byte(0) | byte(1) << 8, byte(2) | byte(3) << 8};
      message.buttons = byte(4);
      if (message.pixel.low >= pixel_width || message.pixel.high >= pixel_height ||
          message.buttons >= wire::buttons_bound)
        return std::nullopt;
      return message;
    }
  }
  return std::nullopt;
}

}  // namespace kabinet::monitor
