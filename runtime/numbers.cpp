// Number forms: format_number, the 16-bit store, and the number reader of fields and val.
#include "runtime/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kabinet {

Text format_number(double value) {
  // No number the programs store is ever one of these (storing one is error 6); a real that an
  // arithmetic fault made one is printed by name rather than as digits it does not have.
  if (std::isnan(value)) return Text(" NAN");
  if (std::isinf(value)) return Text(value < 0 ? "-INF" : " INF");
  std::string out(1, value < 0 ? '-' : ' ');
  const double magnitude = std::fabs(value);
  char buffer[40];
  // Whole values below 1e16 have at most 16 digits and print exactly. Zero leaves here too, so the
  // digits below always start with a nonzero one.
  if (magnitude < 1e16 && magnitude == std::trunc(magnitude)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", magnitude);
    return Text(out + buffer);
  }
  // 16 significant digits: d.ddddddddddddddde±x
  std::snprintf(buffer, sizeof buffer, "%.15e", magnitude);
  // The buffer holds one digit, the point at index 1, 15 digits from index 2, 'e' at 17 and the
  // signed exponent from 18.
  std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, 15);
  const int exponent = std::atoi(buffer + 18);
  digits.erase(digits.find_last_not_of('0') + 1);
  // Exponent -1 stays in plain form: 0.25 gives " .25", while 0.05 gives " 5E-002".
  if (exponent >= 16 || exponent < -1) {
    out += digits[0];
    if (digits.size() > 1) out += '.' + digits.substr(1);
    std::snprintf(buffer, sizeof buffer, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return Text(out + buffer);
  }
  if (exponent == -1) return Text(out + '.' + digits);
  const auto whole_digits = static_cast<std::size_t>(exponent) + 1;
  // A fraction can vanish in the rounding to 16 digits: the double just above 100 leaves the digit
  // "1" with exponent 2, and two zeros are put back for " 100". Otherwise the point goes after the
  // whole digits: 123.5 has "1235" and is split after three.
  if (digits.size() <= whole_digits) return Text(out + digits + std::string(whole_digits - digits.size(), '0'));
  return Text(out + digits.substr(0, whole_digits) + '.' + digits.substr(whole_digits));
}

int whole_number(double value, Where where) {
  const double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
  // The range is tested after rounding, so 32767.5 becomes 32768 and fails while -32768.5 becomes
  // -32768 and passes. The negated test also catches NaN, for which every comparison is false.
  if (!(rounded >= -32768 && rounded <= 32767)) runtime_error(overflow, where);
  return static_cast<int>(rounded);
}

double val(const Text& text, Where where) {
  std::size_t position = 0;
  detail::skip_field_blanks(text.bytes(), position);
  return detail::read_number(text.bytes(), position, where);
}

namespace detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c, int base) {
  int digit = base;
  if (c >= '0' && c <= '9')
    digit = c - '0';
  else if (c >= 'a' && c <= 'f')
    digit = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    digit = c - 'A' + 10;
  // A character that is no digit at all still holds base here and gives -1, as does a digit too
  // large for the base, such as 8 in octal.
  return digit < base ? digit : -1;
}

// &H, &O, &B numbers are 16-bit patterns: &HFFFF is -1.
double read_based_number(std::string_view bytes, std::size_t& position, Where where) {
  const char letter = position + 1 < bytes.size() ? bytes[position + 1] : '\0';
  const int base = letter == 'H' || letter == 'h'   ? 16
                   : letter == 'O' || letter == 'o' ? 8
                   : letter == 'B' || letter == 'b' ? 2
                                                    : 0;
  // An & without a known letter is no number: position stays on it.
  if (base == 0) return 0;
  position += 2;
  long pattern = 0;
  for (int digit; position < bytes.size() && (digit = digit_value(bytes[position], base)) >= 0; ++position) {
    pattern = pattern * base + digit;
    // Checked at each digit, so pattern stays small however long the text is, and leading zeros do
    // no harm.
    if (pattern > 0xFFFF) runtime_error(overflow, where);
  }
  // The upper half wraps to negatives: &H8000 is 32768 - 65536 = -32768.
  return static_cast<double>(pattern > 0x7FFF ? pattern - 0x10000 : pattern);
}

}  // namespace

void skip_field_blanks(std::string_view bytes, std::size_t& position) {
  while (position < bytes.size() && (bytes[position] == ' ' || bytes[position] == '\t' || bytes[position] == '\n'))
    ++position;
}

double read_number(std::string_view bytes, std::size_t& position, Where where) {
  if (position < bytes.size() && bytes[position] == '&') return read_based_number(bytes, position, where);
  std::size_t end = position;
  if (end < bytes.size() && (bytes[end] == '+' || bytes[end] == '-')) ++end;
  std::size_t digits = 0;
  for (; end < bytes.size() && is_digit(bytes[end]); ++end) ++digits;
  if (end < bytes.size() && bytes[end] == '.')
    for (++end; end < bytes.size() && is_digit(bytes[end]); ++end) ++digits;
  // Digits on either side of the point count, so ".5" and "5." are numbers; a lone sign or point
  // is not, and position has not moved yet.
  if (digits == 0) return 0;
  std::string number(bytes.substr(position, end - position));
  if (end < bytes.size() && std::string_view("EeDd").find(bytes[end]) != std::string_view::npos) {
    std::size_t exponent_end = end + 1;
    if (exponent_end < bytes.size() && (bytes[exponent_end] == '+' || bytes[exponent_end] == '-')) ++exponent_end;
    const std::size_t exponent_digits = exponent_end;
    while (exponent_end < bytes.size() && is_digit(bytes[exponent_end])) ++exponent_end;
    // The exponent is taken only with a digit in it: "12E+" reads as 12 and leaves position on the
    // E. The letter is always passed on as 'e', since strtod does not know D: "1.5D3" becomes
    // "1.5e3", which is 1500.
    if (exponent_end > exponent_digits) {
      number += 'e';
      number.append(bytes.substr(end + 1, exponent_end - end - 1));
      end = exponent_end;
    }
  }
  position = end;
  const double value = std::strtod(number.c_str(), nullptr);
  // strtod returns an infinity for a number too large, such as 1E999; one too small is accepted as
  // it comes.
  if (!(std::fabs(value) <= DBL_MAX)) runtime_error(overflow, where);
  return value;
}

}  // namespace detail
}  // namespace kabinet
