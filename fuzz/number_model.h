// The number reader's rule, written out again for the fuzzers to hold the reader to: an optional
// sign, digits with at most one decimal point (one digit at least), then an exponent part (E or D,
// an optional sign, one digit at least) when one follows; or an ampersand, H, O or B, and the
// digits of that base, a 16-bit pattern (above FFFF hexadecimal is error 6).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kabinet::fuzz {

struct Model_number {
  double value = 0;
  std::size_t end = 0;     // just past the number; where it started when there is none
  bool overflows = false;  // reading it is error 6
};

inline int model_digit(char c, int base) {
  const int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : 99;
  return digit < base ? digit : -1;
}

inline Model_number model_number(std::string_view s, std::size_t at) {
  Model_number number{0, at, false};
  if (at < s.size() && s[at] == '&') {
    const char letter = at + 1 < s.size() ? static_cast<char>(s[at + 1] | 0x20) : '\0';
    const int base = letter == 'h' ? 16 : letter == 'o' ? 8 : letter == 'b' ? 2 : 0;
    if (base == 0) return number;
    std::size_t end = at + 2;
    unsigned long pattern = 0;
    for (; end < s.size() && model_digit(s[end], base) >= 0; ++end) {
      pattern = pattern * base + model_digit(s[end], base);
      if (pattern > 0xFFFF) number.overflows = true, pattern = 0x10000;
    }
    number.end = end;
    number.value = pattern > 0x7FFF ? static_cast<double>(pattern) - 0x10000 : static_cast<double>(pattern);
    return number;
  }
  std::size_t end = at;
  if (end < s.size() && (s[end] == '+' || s[end] == '-')) ++end;
  int digits = 0;
  bool point = false;
  for (; end < s.size(); ++end) {
    if (s[end] >= '0' && s[end] <= '9')
      ++digits;
    else if (s[end] == '.' && !point)
      point = true;
    else
      break;
  }
  if (digits == 0) return number;
  std::string text(s.substr(at, end - at));
  if (end < s.size() && std::string_view("EeDd").find(s[end]) != std::string_view::npos) {
    std::size_t exponent = end + 1;
    if (exponent < s.size() && (s[exponent] == '+' || s[exponent] == '-')) ++exponent;
    std::size_t exponent_end = exponent;
    while (exponent_end < s.size() && s[exponent_end] >= '0' && s[exponent_end] <= '9') ++exponent_end;
    if (exponent_end > exponent) {
      text += 'e';
      text.append(s.substr(end + 1, exponent_end - end - 1));
      end = exponent_end;
    }
  }
  number.end = end;
  number.value = std::strtod(text.c_str(), nullptr);
  number.overflows = !(std::fabs(number.value) <= DBL_MAX);
  return number;
}

}  // namespace kabinet::fuzz
