// The character console: an 80 by 25 grid with a cursor, printing, a line editor and a key poll.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <variant>

#include "runtime/fields.h"
#include "runtime/text.h"

namespace kabinet {

// Print zones are 14 columns wide.
struct Zone {};
inline constexpr Zone zone{};

enum class End { newline, stay };
inline constexpr End newline = End::newline;
inline constexpr End stay = End::stay;

// One item of a print: a text, a number or a zone separator.
struct Item {
  std::variant<std::string_view, double, Zone> value;
  Item(const Text& text) : value(text.bytes()) {}
  Item(double number) : value(number) {}
  Item(int number) : value(static_cast<double>(number)) {}
  Item(Zone) : value(Zone{}) {}
};

void cls();
void color(std::optional<int> foreground, std::optional<int> background = std::nullopt, Where where = Where::current());
void locate(std::optional<int> row, std::optional<int> column = std::nullopt, Where where = Where::current());
void print(std::initializer_list<Item> items, End end = newline);

// Prints the prompt (and "? " when asked), reads one line with the line editor and, unless told
// to stay, moves to the start of the next line. The result is the bytes typed, without Enter.
Text input_line(const Text& prompt, bool ask_mark = false, bool stay_on_line = false);

// The next key of the keyboard queue as a key text, or the empty text; never waits.
Text inkey();

}  // namespace kabinet
