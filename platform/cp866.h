// The adapter's character set: code page 866, each code as the Unicode character it shows.
// Codes 1 to 31 and 127 show their symbol pictures; code 0 shows as a blank.
#pragma once

#include <array>
#include <cstdint>

namespace kabinet {

inline constexpr std::array<char32_t, 256> cp866_to_unicode = [] {
  std::array<char32_t, 256> table{};
  constexpr char32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                                0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                                0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t boxes[48] = {0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563,
                                  0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
                                  0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
                                  0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
                                  0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
  constexpr char32_t high[16] = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
                                 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  for (int code = 0; code < 32; ++code) table[code] = low[code];
  for (int code = 32; code < 127; ++code) table[code] = static_cast<char32_t>(code);
  table[127] = 0x2302;
  for (int code = 0x80; code < 0xB0; ++code) table[code] = static_cast<char32_t>(0x0410 + code - 0x80);  // А..п
  for (int code = 0xB0; code < 0xE0; ++code) table[code] = boxes[code - 0xB0];
  for (int code = 0xE0; code < 0xF0; ++code) table[code] = static_cast<char32_t>(0x0440 + code - 0xE0);  // р..я
  for (int code = 0xF0; code < 0x100; ++code) table[code] = high[code - 0xF0];
  return table;
}();

// The code page 866 code of a Unicode character, or -1 when it has none. ASCII, its control
// codes included, maps to itself; the symbol pictures map to their codes too.
constexpr int unicode_to_cp866(char32_t character) {
  if (character < 0x80) return static_cast<int>(character);
  for (int code = 1; code < 256; ++code)
    if (cp866_to_unicode[code] == character && (code < 32 || code >= 127)) return code;
  return -1;
}

// Appends the UTF-8 form of a Unicode character.
template <class String>
void append_utf8(String& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 character from [p, end); advances p. Only the shortest form of a character
// up to U+10FFFF that is not a surrogate counts: an overlong form (C0 AF for "/"), a surrogate or a
// stray byte is malformed, 0xFFFFFFFF, and only its first byte is skipped. A sequence that is
// well formed as far as it goes but cut off at the end gives 0xFFFFFFFE, p unchanged.
inline constexpr char32_t utf8_malformed = 0xFFFFFFFF;
inline constexpr char32_t utf8_incomplete = 0xFFFFFFFE;
constexpr char32_t next_utf8(const char*& p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) {
    ++p;
    return lead;
  }
  // The length, and the range of the second byte that keeps the form shortest and in range.
  int length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;  // not the surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;  // not beyond U+10FFFF
  }
  if (length == 0) {
    ++p;
    return utf8_malformed;
  }
  char32_t c = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (p + i == end) return utf8_incomplete;
    const auto next = static_cast<unsigned char>(p[i]);
    if (next < (i == 1 ? second_low : 0x80) || next > (i == 1 ? second_high : 0xBF)) {
      ++p;
      return utf8_malformed;
    }
    c = (c << 6) | (next & 0x3F);
  }
  p += length;
  return c;
}

}  // namespace kabinet
