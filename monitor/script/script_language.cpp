// Parsing of test scripts.
#include "monitor/script/script_language.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/clock.h"
#include "platform/cp866.h"
#include "platform/keys.h"

namespace kabinet::monitor {
namespace {

// Turns script text into Commands and writes Commands back as script lines. parse_script cuts the
// text at line feeds and gives each line to parse_command, which chooses a branch by the first
// word and hands the rest to small number, clock and UTF-8 readers. A failure travels as a
// non-empty error string; parse_script pairs it with the line number and stops at the first one.
// script_line goes the opposite way and shares the key and button tables with the parser, so a
// name written by one is understood by the other.
struct Key_name {
  std::string_view name;
  Key key;
};

// Read in both directions: named_key looks up by name, script_line by the pair of codes.
// Ctrl-Break is not here because it is a command kind of its own, not a Key.
constexpr Key_name key_names[] = {
    {"Enter", keys::enter},
    {"Esc", keys::escape},
    {"Backspace", keys::backspace},
    {"Tab", keys::tab},
    {"Up", keys::up},
    {"Down", keys::down},
    {"Left", keys::left},
    {"Right", keys::right},
    {"Home", keys::home},
    {"End", keys::end},
    {"PgUp", keys::page_up},
    {"PgDn", keys::page_down},
    {"Ins", keys::insert},
    {"Del", keys::del},
    {"F1", keys::function_key(1)},
    {"F2", keys::function_key(2)},
    {"F3", keys::function_key(3)},
    {"F4", keys::function_key(4)},
    {"F5", keys::function_key(5)},
    {"F6", keys::function_key(6)},
    {"F7", keys::function_key(7)},
    {"F8", keys::function_key(8)},
    {"F9", keys::function_key(9)},
    {"F10", keys::function_key(10)},
    {"F11", keys::function_key(11)},
    {"F12", keys::function_key(12)},
};

struct Button_name {
  std::string_view name;
  uint16_t bit;
};

// No entry may have bit 0: parse_command takes a button still at 0 to mean that no name matched.
constexpr Button_name button_names[] = {{"left", 1}, {"right", 2}, {"middle", 4}};

// The carriage return counts as a blank, so lines ending in CR LF parse like the others. Text of
// blanks alone gives an empty view.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// from_chars stops at the first character that is not a digit, so the end pointer must be checked
// too: "12x" fails. A sign, a leading blank or a number beyond 64 bits fails as well.
bool whole(std::string_view text, uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Two whole numbers with blanks between them.
bool whole_pair(std::string_view text, uint64_t& first, uint64_t& second) {
  // Only a space separates the numbers; further blanks before the second are trimmed away.
  const auto blank = text.find(' ');
  return blank != std::string_view::npos && whole(text.substr(0, blank), first) &&
         whole(trim(text.substr(blank + 1)), second);
}

bool parse_clock(std::string_view text, uint64_t& units) {
  int year, month, day, hour, minute, second, hundredths, length = 0;
  // sscanf needs a terminated string, which a view does not promise.
  const std::string copy(text);
  // %n stores how much was read without adding to the result, hence 7 fields for 8 pointers.
  // Comparing that length with the whole text refuses anything after the hundredths.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%2d%n", &year, &month, &day, &hour, &minute, &second,
                  &hundredths, &length) != 7 ||
      static_cast<size_t>(length) != copy.size())
    return false;
  return platform::clock_units_of(year, month, day, hour, minute, second, hundredths, units);
}

// Keys read before a bad character stay in the vector, so a caller must look at the error before
// using them.
bool parse_typed(std::string_view text, std::vector<Key>& keys, std::string& error) {
  for (const char* p = text.data(); p < text.data() + text.size();) {
    const char* const start = p;
    const char32_t c = next_utf8(p, text.data() + text.size());
    char message[80];
    if (c == utf8_malformed || c == utf8_incomplete) {
      // An overlong form, a surrogate, a stray or a cut-off byte: never read as some other character.
      std::snprintf(message, sizeof message, "type: byte %d of the text (%02X) is not well-formed UTF-8",
                    static_cast<int>(start - text.data()) + 1, static_cast<unsigned char>(*start));
      error = message;
      return false;
    }
    const int code = unicode_to_cp866(c);
    // Zero is refused along with negative codes, so that typed text never yields a Key with both
    // codes zero.
    if (code <= 0) {
      std::snprintf(message, sizeof message, "type: U+%04X has no code page 866 character", static_cast<unsigned>(c));
      error = message;
      return false;
    }
    keys.push_back(Key{static_cast<uint8_t>(code), 0});
  }
  return true;
}

}  // namespace

// A command with several keys gives several lines, joined by line feeds with none at the end; read
// back, each becomes a command of its own.
std::string script_line(const Command& command) {
  const auto button = [&] {
    // The bit must match exactly; a combination of buttons finds no name and leaves the word
    // without its argument.
    for (const Button_name& entry : button_names)
      if (entry.bit == command.button) return entry.name;
    return std::string_view();
  };
  switch (command.kind) {
    case Command::type:
    case Command::key: {
      std::string text;
      for (const Key key : command.keys) {
        // Names are tried first and need both codes to match. Otherwise Key{65, 0} becomes "type
        // A", while Key{65, 30} keeps its scan code as "key 65 30".
        const auto named = std::find_if(std::begin(key_names), std::end(key_names), [key](const Key_name& entry) {
          return entry.key.character == key.character && entry.key.scan == key.scan;
        });
        if (!text.empty()) text += '\n';
        if (named != std::end(key_names)) {
          text += "key " + std::string(named->name);
        } else if (key.scan == 0 && key.character >= 32) {
          text += "type ";
          append_utf8(text, cp866_to_unicode[key.character]);
        } else {
          text += "key " + std::to_string(key.character) + " " + std::to_string(key.scan);
        }
      }
      return text;
    }
    case Command::ctrl_break:
      return "key Ctrl-Break";
    case Command::mouse:
      return "mouse " + std::to_string(command.x) + " " + std::to_string(command.y);
    case Command::press:
      return "press " + std::string(button());
    case Command::release:
      return "release " + std::string(button());
    case Command::click:
      return "click " + std::string(button());
    case Command::ticks:
      return "ticks " + std::to_string(command.number);
    case Command::power_off:
      return "power-off";
    case Command::expect_screen: {
      char digits[17];
      // Padded with zeros because parse_command accepts exactly 16 digits.
      std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(command.number));
      return "expect-screen " + std::string(digits);
    }
    default:
      return {};
  }
}

std::optional<Key> named_key(std::string_view name) {
  for (const Key_name& entry : key_names)
    if (entry.name == name) return entry.key;
  return std::nullopt;
}

// A wrong line still returns a partly filled command, so test error before the result. Nothing
// returned with an empty error means there was nothing to run.
std::optional<Command> parse_command(std::string_view line, std::string& error) {
  error.clear();
  const std::string_view stripped = trim(line);
  // Only a '#' that starts the trimmed line makes a comment; later in a line it belongs to the
  // argument.
  if (stripped.empty() || stripped[0] == '#') return std::nullopt;
  const auto space = stripped.find(' ');
  const std::string_view word = stripped.substr(0, space);
  // type keeps its text exactly as written after the one blank that ends the word
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(stripped.substr(space + 1));
  Command command{};
  if (word == "clock") {
    command.kind = Command::clock;
    if (!parse_clock(rest, command.number)) error = "clock takes YYYY-MM-DD HH:MM:SS.CC";
  } else if (word == "type") {
    command.kind = Command::type;
    // Works on the untrimmed line, since blanks are text here. For "type" followed by two spaces
    // the trimmed line is only "type", yet offset 5 still finds the second space and types it.
    const auto text_start = line.find("type") + 5;
    const std::string_view text = text_start <= line.size() ? line.substr(text_start) : std::string_view();
    // Only line ends are cut. With nothing left, npos + 1 wraps to 0 and the command has no keys,
    // which is not an error.
    parse_typed(text.substr(0, text.find_last_not_of("\r\n") + 1), command.keys, error);
  } else if (word == "key") {
    command.kind = Command::key;
    uint64_t character = 0, scan = 0;
    if (rest == "Ctrl-Break") {
      command.kind = Command::ctrl_break;
    } else if (const auto key = named_key(rest)) {
      command.keys.push_back(*key);
    } else if (whole_pair(rest, character, scan) && character < 256 && scan < 256) {
      command.keys.push_back(Key{static_cast<uint8_t>(character), static_cast<uint8_t>(scan)});
    } else {
      error =
          "key takes a key name (Enter, Esc, Backspace, Tab, Up, Down, Left, Right, Home, End, PgUp, PgDn, "
          "Ins, Del, F1 to F12, Ctrl-Break) or a character code and a scan code";
    }
  } else if (word == "mouse") {
    command.kind = Command::mouse;
    uint64_t x = 0, y = 0;
    if (whole_pair(rest, x, y) && x < pixel_width && y < pixel_height) {
      command.x = static_cast<int16_t>(x);
      command.y = static_cast<int16_t>(y);
    } else {
      error = "mouse takes X 0 to 639 and Y 0 to 349";
    }
  } else if (word == "press" || word == "release" || word == "click") {
    command.kind = word == "press" ? Command::press : word == "release" ? Command::release : Command::click;
    for (const Button_name& entry : button_names)
      if (entry.name == rest) command.button = entry.bit;
    if (command.button == 0) error = std::string(word) + " takes left, right or middle";
  } else if (word == "ticks") {
    command.kind = Command::ticks;
    if (!whole(rest, command.number)) error = "ticks takes a whole number";
  } else if (word == "snap") {
    command.kind = Command::snap;
    command.name = std::string(rest);
    if (command.name.empty()) error = "snap takes a name";
  } else if (word == "expect-screen") {
    command.kind = Command::expect_screen;
    // from_chars takes no "0x" prefix, and the length test demands leading zeros. Sixteen hex
    // digits always fit 64 bits.
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), command.number, 16);
    if (rest.size() != 16 || result.ec != std::errc() || result.ptr != rest.data() + rest.size())
      error = "expect-screen takes the screen's check value, 16 hex digits";
  } else if (word == "idle" || word == "exit" || word == "power-off" || word == "ended") {
    command.kind = word == "idle"    ? Command::idle
                   : word == "exit"  ? Command::exit
                   : word == "ended" ? Command::ended
                                     : Command::power_off;
    if (!rest.empty()) error = std::string(word) + " takes nothing";
  } else {
    error = "unknown command " + std::string(word);
  }
  return command;
}

std::optional<std::vector<Command>> parse_script(std::string_view text, Script_fault& fault) {
  if (text.size() > script_size_bound) {
    fault = {0, "the script holds more than " + std::to_string(script_size_bound) + " bytes"};
    return std::nullopt;
  }
  std::vector<Command> commands;
  std::string error;
  int line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    // The last line may lack its line feed; min then turns npos into the end of the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end - start > script_line_bound) {
      fault = {line, "the line holds more than " + std::to_string(script_line_bound) + " bytes"};
      return std::nullopt;
    }
    auto command = parse_command(text.substr(start, end - start), error);
    if (!error.empty()) {
      fault = {line, error};
      return std::nullopt;
    }
    if (command) {
      command->line = line;
      commands.push_back(std::move(*command));
    }
    // Steps over the line feed. A feed at the very end leaves start at the text's size, so no
    // extra empty line is parsed.
    start = end + 1;
  }
  return commands;
}

}  // namespace kabinet::monitor
