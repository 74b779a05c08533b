// The UTF-8 decoder every reader of outside text uses: only the shortest form of a character
// counts, so that no byte sequence reads as some other character.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/cp866.h"

namespace {

TEST(Utf8, DecodesOnlyWellFormedSequences) {
  const struct {
    const char* name;
    std::string_view bytes;
    char32_t character;
    int used;
  } cases[] = {
      {"ASCII", "/", U'/', 1},
      {"two bytes", "\xD0\x94", U'Д', 2},
      {"three bytes, the last below the surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
      {"three bytes, the highest", "\xEF\xBF\xBF", 0xFFFF, 3},
      {"four bytes, the highest character", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      // Guards the overlong "/" that was read as "/".
      {"overlong in two bytes", "\xC0\xAF", kabinet::utf8_malformed, 1},
      {"overlong in three bytes", "\xE0\x80\xAF", kabinet::utf8_malformed, 1},
      {"overlong in four bytes", "\xF0\x80\x80\xAF", kabinet::utf8_malformed, 1},
      {"a surrogate", "\xED\xA0\x80", kabinet::utf8_malformed, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kabinet::utf8_malformed, 1},
      {"a lead byte that none is", "\xF5\x80\x80\x80", kabinet::utf8_malformed, 1},
      {"a stray continuation byte", "\x80", kabinet::utf8_malformed, 1},
      {"a lead byte before an ASCII one", "\xE2\x41", kabinet::utf8_malformed, 1},
      {"cut off at the end", "\xE2\x82", kabinet::utf8_incomplete, 0},
      {"cut off where no shortest form can follow", "\xE0\x80", kabinet::utf8_malformed, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* p = c.bytes.data();
    EXPECT_EQ(kabinet::next_utf8(p, c.bytes.data() + c.bytes.size()), c.character);
    EXPECT_EQ(p - c.bytes.data(), c.used);
  }
}

}  // namespace
