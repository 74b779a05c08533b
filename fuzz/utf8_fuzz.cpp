// The UTF-8 decoder over any bytes, held to the encoder: a character it reads is a Unicode scalar
// value whose UTF-8 form is exactly the bytes it took (so no overlong form, no surrogate); a byte
// it calls malformed starts no such form; a cut-off end is the start of one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp866.h"

namespace {

bool scalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// Whether the bytes are exactly the UTF-8 form of one scalar value.
bool one_character(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = bytes.size();
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = c << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  std::string encoded;
  kabinet::append_utf8(encoded, c);
  return scalar(c) && encoded == bytes;
}

// Whether some continuation makes the cut-off bytes one character.
bool starts_one(std::string_view cut) {
  static constexpr unsigned char continuations[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF};
  for (std::size_t length = cut.size() + 1; length <= 4; ++length) {
    const std::size_t missing = length - cut.size();
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < missing; ++i) combinations *= sizeof continuations;
    for (std::size_t combination = 0; combination < combinations; ++combination) {
      std::string whole(cut);
      for (std::size_t i = 0, rest = combination; i < missing; ++i, rest /= sizeof continuations)
        whole.push_back(static_cast<char>(continuations[rest % sizeof continuations]));
      if (one_character(whole)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const char* const end = p + size;
  while (p < end) {
    const char* const start = p;
    const char32_t c = kabinet::next_utf8(p, end);
    if (c == kabinet::utf8_incomplete) {
      if (p != start || end - start >= 4 || !starts_one(std::string_view(start, end - start))) __builtin_trap();
      break;
    }
    if (c == kabinet::utf8_malformed) {
      if (p != start + 1) __builtin_trap();
      for (std::size_t length = 1; length <= 4 && start + length <= end; ++length)
        if (one_character(std::string_view(start, length))) __builtin_trap();
      if (end - start < 4 && starts_one(std::string_view(start, end - start))) __builtin_trap();
      continue;
    }
    if (p <= start || p - start > 4 || !one_character(std::string_view(start, p - start)) || !scalar(c))
      __builtin_trap();
  }
  return 0;
}
