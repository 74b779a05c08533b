// Numbers as the programs see them: 16-bit whole numbers, reals, and their text forms.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/text.h"

namespace kabinet {

// A blank or a minus sign, then the digits: whole numbers of up to 16 digits in full, other
// values rounded to 16 significant digits, exponent form from 1E+016 up and below 0.1. An
// infinity is " INF" or "-INF", not a number " NAN".
Text format_number(double value);

// Storing a real into a whole number: nearest, halves to even; outside -32768..32767, an infinity
// and not a number are error 6.
int whole_number(double value, Where where = Where::current());

// The number at the start of a text, leading blanks skipped; 0 when there is none.
double val(const Text& text, Where where = Where::current());

namespace detail {
// Reads the longest number at bytes[position] (sign, digits, point, exponent; or &H, &O, &B
// digits) and moves position past it; 0 with position unchanged when none starts there.
double read_number(std::string_view bytes, std::size_t& position, Where where);
// Moves position past blanks, tabs and line feeds.
void skip_field_blanks(std::string_view bytes, std::size_t& position);
}  // namespace detail

}  // namespace kabinet
