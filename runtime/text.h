// Texts: byte strings in code page 866 of at most 32767 bytes. Literals are written in UTF-8
// and converted when the program is compiled: "Привет"_t holds the six code page 866 bytes.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp866.h"
#include "runtime/errors.h"

namespace kabinet {

inline constexpr std::size_t max_text_length = 32767;

class Text {
 public:
  Text() = default;
  Text(std::string_view bytes, Where where = Where::current());  // error 15 when too long

  std::string_view bytes() const { return bytes_; }
  operator std::string_view() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  unsigned char operator[](std::size_t index) const { return static_cast<unsigned char>(bytes_[index]); }

  // Byte by byte as unsigned values; a prefix is smaller than the text it begins.
  friend bool operator==(const Text&, const Text&) = default;
  friend std::strong_ordering operator<=>(const Text&, const Text&) = default;

 private:
  std::string bytes_;
};

// The right side of a join, carrying the place of the join for its error report.
struct Text_operand {
  const Text& text;
  Where where;
  Text_operand(const Text& text, Where where = Where::current()) : text(text), where(where) {}
};
Text operator+(const Text& left, Text_operand right);  // error 15 past 32767 bytes

namespace detail {
template <std::size_t N>
struct Cp866_literal {
  char bytes[N]{};
  std::size_t size = 0;
  consteval Cp866_literal(const char (&utf8)[N]) {
    const char* p = utf8;
    const char* end = utf8 + N - 1;
    while (p < end) {
      const int code = unicode_to_cp866(next_utf8(p, end));
      if (code < 0) throw "this character has no code page 866 code";
      bytes[size++] = static_cast<char>(code);
    }
  }
};
}  // namespace detail

template <detail::Cp866_literal literal>
const Text& operator""_t() {
  static const Text text{std::string_view(literal.bytes, literal.size)};
  return text;
}

// Positions and lengths count bytes from 1.
Text left(const Text& text, int count, Where where = Where::current());
Text right(const Text& text, int count, Where where = Where::current());
Text mid(const Text& text, int start, int length = static_cast<int>(max_text_length), Where where = Where::current());
int len(const Text& text);
Text chr(int code, Where where = Where::current());
int asc(const Text& text, Where where = Where::current());
Text space(int count, Where where = Where::current());

}  // namespace kabinet
