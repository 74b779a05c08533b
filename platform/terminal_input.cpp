// Terminals send a key either as its character (UTF-8) or as an escape sequence: CSI (ESC [),
// SS3 (ESC O) and the Linux console's ESC [ [ for the first function keys. Mouse reports and the
// replies to the monitor's questions come as CSI sequences too, or as strings (ESC P, ESC _,
// ESC ] ... up to ESC \ or BEL), which pass as their bytes come, each looked at once, however long
// they run and whether they end or not. A terminal cannot tell the Esc key from the start of a
// sequence, so a lone ESC waits for the caller's flush. A paste comes between ESC [ 200 ~ and
// ESC [ 201 ~ (bracketed paste): its text is typed as it stands, except that a line end written
// as CR LF is one Enter.
#include "platform/terminal_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/cp866.h"
#include "platform/keys.h"

namespace kabinet::monitor {
namespace {

using Events = std::vector<Terminal_event>;

constexpr uint8_t esc = 0x1B;
constexpr std::string_view paste_start = "\x1b[200~", paste_end = "\x1b[201~";

struct Lettered_key {
  uint8_t final;
  uint8_t scan;
};

// The final byte of a CSI or SS3 sequence with a letter, whatever modifier parameters precede it.
constexpr Lettered_key lettered_keys[] = {
    {'A', keys::up.scan},
    {'B', keys::down.scan},
    {'C', keys::right.scan},
    {'D', keys::left.scan},
    {'H', keys::home.scan},
    {'F', keys::end.scan},
    {'P', keys::function_key(1).scan},
    {'Q', keys::function_key(2).scan},
    {'R', keys::function_key(3).scan},
    {'S', keys::function_key(4).scan},
    {'a', keys::up.scan},
    {'b', keys::down.scan},
    {'c', keys::right.scan},
    {'d', keys::left.scan},      // rxvt's modified arrows
    {'Z', keys::back_tab.scan},  // Shift-Tab
};

struct Numbered_key {
  int number;
  uint8_t scan;
};

// CSI n ~: the first parameter names the key.
constexpr Numbered_key numbered_keys[] = {
    {1, keys::home.scan},
    {7, keys::home.scan},
    {4, keys::end.scan},
    {8, keys::end.scan},
    {2, keys::insert.scan},
    {3, keys::del.scan},
    {5, keys::page_up.scan},
    {6, keys::page_down.scan},
    {11, keys::function_key(1).scan},
    {12, keys::function_key(2).scan},
    {13, keys::function_key(3).scan},
    {14, keys::function_key(4).scan},
    {15, keys::function_key(5).scan},
    {17, keys::function_key(6).scan},
    {18, keys::function_key(7).scan},
    {19, keys::function_key(8).scan},
    {20, keys::function_key(9).scan},
    {21, keys::function_key(10).scan},
    {23, keys::function_key(11).scan},
    {24, keys::function_key(12).scan},
};

constexpr uint8_t f1_scan = keys::function_key(1).scan;

bool is_parameter(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool is_final(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
uint8_t at(std::string_view bytes, std::size_t index) { return static_cast<uint8_t>(bytes[index]); }

void add_key(Events& events, Key key) { events.push_back(Terminal_event{Terminal_event::Kind::key, key}); }
void add_character(Events& events, uint8_t character) { add_key(events, Key{character, 0}); }
void add_scan(Events& events, uint8_t scan) { add_key(events, Key{0, scan}); }

void add_lettered(Events& events, uint8_t final) {
  for (const Lettered_key& key : lettered_keys)
    if (key.final == final) return add_scan(events, key.scan);
}

void add_numbered(Events& events, std::string_view parameters) {
  int number = 0;
  for (std::size_t i = 0; i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9' && number < 1000; ++i)
    number = number * 10 + (parameters[i] - '0');
  for (const Numbered_key& key : numbered_keys)
    if (key.number == number) return add_scan(events, key.scan);
}

// The numbers of a parameter string such as 62;4;22, as many as fit; a missing one is 0.
std::vector<int> numbers_of(std::string_view parameters) {
  std::vector<int> numbers(1, 0);
  for (char c : parameters) {
    if (c == ';')
      numbers.push_back(0);
    else if (c >= '0' && c <= '9' && numbers.back() < 100000)
      numbers.back() = numbers.back() * 10 + (c - '0');
  }
  return numbers;
}

// ESC [ < button ; column ; row M (pressed or moved) or m (released), the cell counted from 1.
void add_mouse_report(Events& events, std::string_view parameters, uint8_t final) {
  const std::vector<int> numbers = numbers_of(parameters);
  if (numbers.size() != 3 || numbers[1] < 1 || numbers[2] < 1) return;
  Terminal_event event{Terminal_event::Kind::mouse};
  event.mouse = Mouse_report{numbers[0], numbers[1] - 1, numbers[2] - 1, final == 'm'};
  events.push_back(event);
}

// ESC [ ? 62 ; 4 ; 22 c: the terminal's class and what it can do, 4 for sixel pictures.
void add_attributes(Events& events, std::string_view parameters) {
  Terminal_event event{Terminal_event::Kind::attributes};
  for (int number : numbers_of(parameters)) event.sixel = event.sixel || number == 4;
  events.push_back(event);
}

// ESC and the introducer alone were Alt with that key, as far as anyone can tell: Esc, then it.
std::size_t esc_then(Events& events, char introducer) {
  add_key(events, keys::escape);
  add_character(events, static_cast<uint8_t>(introducer));
  return 2;
}

// Each decoder below returns how many bytes it used, or 0 when it needs more of them (never when
// at_end is set).

std::size_t decode_linux_function_key(std::string_view bytes, bool at_end, Events& events) {
  if (bytes.size() < 4) return at_end ? bytes.size() : 0;
  const uint8_t final = at(bytes, 3);
  if (!is_final(final)) return 3;
  if (final >= 'A' && final <= 'E') add_scan(events, static_cast<uint8_t>(f1_scan + final - 'A'));
  return 4;
}

std::size_t decode_csi(std::string_view bytes, bool at_end, Events& events) {
  if (bytes.size() == 2) return at_end ? esc_then(events, '[') : 0;
  if (bytes[2] == '[') return decode_linux_function_key(bytes, at_end, events);
  std::size_t end = 2;
  while (end < bytes.size() && is_parameter(at(bytes, end))) ++end;
  const std::size_t parameters_end = end;
  const bool reply = end > 2 && at(bytes, 2) >= '<';  // a private parameter: a report or a reply, never a key
  // rxvt ends modified editing keys with $ (Shift) in place of ~, so $ is final there.
  while (end < bytes.size() && is_intermediate(at(bytes, end)) && (reply || bytes[end] != '$')) ++end;
  if (end == bytes.size()) return at_end ? end : 0;
  const uint8_t final = at(bytes, end);
  if (!is_final(final) && final != '$') return end == 2 ? esc_then(events, '[') : end;
  const std::string_view parameters = bytes.substr(2, parameters_end - 2);
  if (reply) {
    if (parameters[0] == '<' && (final == 'M' || final == 'm') && parameters_end == end)
      add_mouse_report(events, parameters.substr(1), final);
    else if (parameters[0] == '?' && final == 'c' && parameters_end == end)
      add_attributes(events, parameters.substr(1));
    return end + 1;
  }
  if (parameters_end != end) return end + 1;
  if (final == '~' || final == '$' || final == '^' || final == '@')
    add_numbered(events, parameters);
  else
    add_lettered(events, final);
  return end + 1;
}

std::size_t decode_ss3(std::string_view bytes, bool at_end, Events& events) {
  if (bytes.size() == 2) return at_end ? esc_then(events, 'O') : 0;
  std::size_t end = 2;
  while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
  if (end == bytes.size()) return at_end ? end : 0;
  const uint8_t final = at(bytes, end);
  if (!is_final(final)) return end == 2 ? esc_then(events, 'O') : end;
  add_lettered(events, final);
  return end + 1;
}

bool is_string_introducer(char byte) { return byte == 'P' || byte == '_' || byte == ']' || byte == '^' || byte == 'X'; }

std::size_t decode_escape(std::string_view bytes, bool at_end, Events& events) {
  if (bytes.size() == 1) {
    if (!at_end) return 0;
    add_key(events, keys::escape);
    return 1;
  }
  // A sequence with no final byte within the bound waits no longer: the caller passes the rest.
  const std::string_view within = bytes.substr(0, Terminal_input::sequence_bound);
  if (bytes[1] == '[') return decode_csi(within, at_end, events);
  if (bytes[1] == 'O') return decode_ss3(within, at_end, events);
  add_key(events, keys::escape);
  return 1;
}

void decode_control(uint8_t byte, Events& events) {
  switch (byte) {
    case '\r':
    case '\n':
      return add_key(events, keys::enter);
    case 0x08:
    case 0x7F:
      return add_key(events, keys::backspace);
    case '\t':
      return add_key(events, keys::tab);
    case 0x03:
      events.push_back(Terminal_event{Terminal_event::Kind::ctrl_break});
      return;
    case 0x1A:
      events.push_back(Terminal_event{Terminal_event::Kind::suspend});
      return;
    default:
      if (byte >= 1 && byte <= 26) add_character(events, byte);  // Ctrl with a letter
  }
}

std::size_t decode_utf8(std::string_view bytes, bool at_end, Events& events) {
  const char* p = bytes.data();
  const char32_t character = next_utf8(p, bytes.data() + bytes.size());
  if (character == utf8_incomplete) {
    for (std::size_t i = 1; i < bytes.size(); ++i)
      if ((at(bytes, i) & 0xC0) != 0x80) return 1;  // already broken: drop the lead byte
    return at_end ? 1 : 0;
  }
  if (character != utf8_malformed) {
    const int code = unicode_to_cp866(character);
    if (code > 0) add_character(events, static_cast<uint8_t>(code));
  }
  return static_cast<std::size_t>(p - bytes.data());
}

std::size_t decode_one(std::string_view bytes, bool at_end, Events& events) {
  const uint8_t byte = at(bytes, 0);
  if (byte == esc) return decode_escape(bytes, at_end, events);
  if (byte < 0x20 || byte == 0x7F) {
    decode_control(byte, events);
    return 1;
  }
  if (byte < 0x80) {
    add_character(events, byte);
    return 1;
  }
  return decode_utf8(bytes, at_end, events);
}

}  // namespace

uint32_t held_buttons(uint32_t before, const Mouse_report& report) {
  constexpr uint32_t driver_bit[3] = {1, 4, 2};  // the report's left, middle, right
  if (report.button >= 64) return before;        // the wheel
  const int button = report.button & 3;
  if (button == 3) return report.button & 32 ? 0 : before;  // a move with nothing held
  return report.released ? before & ~driver_bit[button] : before | driver_bit[button];
}

bool terminal_reports_mouse(const char* term) {
  if (!term) return false;
  const std::string_view name = term;
  for (std::string_view family : {"xterm", "screen", "tmux", "rxvt", "alacritty", "foot", "kitty", "wezterm"})
    if (name.substr(0, family.size()) == family) return true;
  return false;
}

void Terminal_input::feed(std::string_view bytes, std::vector<Terminal_event>& events) {
  pending_.append(bytes);
  decode(false, events);
}

void Terminal_input::flush(std::vector<Terminal_event>& events) { decode(true, events); }

void Terminal_input::decode(bool at_end, std::vector<Terminal_event>& events) {
  const std::string_view bytes = pending_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (passing_.what != Passing::What::nothing) {
      const std::size_t used = pass(bytes.substr(done), at_end, events);
      done += used;
      if (used == 0 && passing_.what != Passing::What::nothing) break;  // an ESC waits for the byte after it
      continue;
    }
    if (pasting_ && after_return_ && bytes[done] == '\n') {  // the CR before it was the Enter
      after_return_ = false;
      ++done;
      continue;
    }
    const std::string_view rest = bytes.substr(done);
    if (rest.size() >= 2 && at(rest, 0) == esc && is_string_introducer(rest[1])) {
      passing_ = Passing{Passing::What::string, rest[1], 0, {}};
      after_return_ = false;
      done += 2;
      continue;
    }
    const std::size_t used = decode_one(rest, at_end, events);
    if (used == 0 && rest.size() > sequence_bound) {  // only an escape sequence waits that long
      passing_ = Passing{Passing::What::sequence, 0, 0, {}};
      done += sequence_bound;
      continue;
    }
    if (used == 0) break;
    const std::string_view decoded = rest.substr(0, used);
    if (decoded == paste_start || decoded == paste_end) pasting_ = decoded == paste_start;
    after_return_ = decoded == "\r";
    done += used;
  }
  pending_.erase(0, done);
  if (at_end && passing_.what == Passing::What::string) end_string(false, events);
  if (at_end) passing_ = Passing{};
}

// Returns how many bytes it used: all of them while the string or sequence goes on, 0 when the
// string's last byte is an ESC that may be the first of its end.
std::size_t Terminal_input::pass(std::string_view bytes, bool at_end, std::vector<Terminal_event>& events) {
  if (passing_.what == Passing::What::sequence) {
    std::size_t end = 0;
    while (end < bytes.size() && (is_parameter(at(bytes, end)) || is_intermediate(at(bytes, end)))) ++end;
    if (end == bytes.size()) return end;
    passing_ = Passing{};
    return is_final(at(bytes, end)) ? end + 1 : end;
  }
  const std::size_t end = std::min(bytes.find_first_of("\a\x1b"), bytes.size());
  passing_.length += end;
  if (passing_.length <= string_bound)
    passing_.text.append(bytes.substr(0, end));
  else
    passing_.text = std::string();  // no reply looked for is this long
  if (end == bytes.size() || (end + 1 == bytes.size() && bytes[end] == '\x1b' && !at_end)) return end;
  const bool terminated = bytes[end] == '\a' || (end + 1 < bytes.size() && bytes[end + 1] == '\\');
  end_string(terminated, events);
  if (!terminated) return end;  // an ESC that does not end the string begins what follows it
  return bytes[end] == '\a' ? end + 1 : end + 2;
}

// A string from the terminal, such as a reply to a graphics question, ends with ESC \ or BEL. An
// ESC followed by anything else ends it too, and so does a quiet moment: a key typed after a lost
// end is still a key.
void Terminal_input::end_string(bool terminated, std::vector<Terminal_event>& events) {
  if (!terminated && passing_.length == 0)
    esc_then(events, passing_.introducer);  // ESC and the letter alone were Alt with it
  else if (terminated && passing_.introducer == '_' && passing_.text == "Gi=31;OK")
    events.push_back(Terminal_event{Terminal_event::Kind::kitty_graphics});
  passing_ = Passing{};
}

}  // namespace kabinet::monitor
