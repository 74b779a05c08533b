// format_number of any 64-bit pattern, infinities and not-a-number included: a sign character
// and then a whole number of up to 16 digits, or digits with a point, or exponent form, without
// trailing zeros after a point, read back as the value rounded to 16 significant digits; " INF",
// "-INF" or " NAN" for the values that are no number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/numbers.h"

namespace {

bool digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Digits, or digits around one point with no trailing zero after it; no zero before a point.
bool decimal(const std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return digits(text);
  const std::string whole = text.substr(0, point), fraction = text.substr(point + 1);
  return (whole.empty() || digits(whole)) && whole != "0" && digits(fraction) && fraction.back() != '0';
}

// d, or d.ddd with no trailing zero, then E, a sign and three digits.
bool exponent_form(const std::string& text) {
  const std::size_t e = text.find('E');
  if (e == std::string::npos || text.size() != e + 5 || (text[e + 1] != '+' && text[e + 1] != '-')) return false;
  const std::string mantissa = text.substr(0, e);
  return digits(text.substr(e + 2)) && mantissa[0] >= '1' && mantissa[0] <= '9' &&
         (mantissa.size() == 1 || (mantissa[1] == '.' && digits(mantissa.substr(2)) && mantissa.back() != '0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  const std::string text(kabinet::format_number(value).bytes());
  if (std::isnan(value)) return text == " NAN" ? 0 : (__builtin_trap(), 0);
  if (std::isinf(value)) return text == (value < 0 ? "-INF" : " INF") ? 0 : (__builtin_trap(), 0);
  if (text.size() < 2 || text[0] != (value < 0 ? '-' : ' ')) __builtin_trap();
  const std::string body = text.substr(1);
  const double magnitude = std::fabs(value);
  if (magnitude < 1e16 && magnitude == std::trunc(magnitude)) {
    if (!digits(body) || std::strtod(body.c_str(), nullptr) != magnitude) __builtin_trap();
    return 0;
  }
  char rounded[40];
  std::snprintf(rounded, sizeof rounded, "%.15e", magnitude);
  const int exponent = std::atoi(std::strchr(rounded, 'e') + 1);
  const bool in_exponent_form = exponent >= 16 || exponent < -1;
  if (!(in_exponent_form ? exponent_form(body) : decimal(body))) __builtin_trap();
  if (std::strtod(body.c_str(), nullptr) != std::strtod(rounded, nullptr)) __builtin_trap();
  return 0;
}
