// A pasted text as the keys that type it, and a key press's text: code page 866, line ends and
// tabs as keys only in a paste.
#include "monitor/shared/text_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace kabinet::monitor {
namespace {

std::vector<int> codes(std::string_view utf8, Controls controls) {
  std::vector<Key> keys;
  keys_of_text(utf8, controls, keys);
  std::vector<int> found;
  found.reserve(keys.size());
  for (const Key& key : keys) found.push_back(key.character == 0 ? -key.scan : key.character);
  return found;
}

struct Case {
  const char* name;
  const char* utf8;
  std::vector<int> pasted;  // character codes (an Enter as 13, a Tab as 9)
  std::vector<int> typed;   // the same text as a key press's text
};

const Case cases[] = {
    {"ascii", "ab 1", {'a', 'b', ' ', '1'}, {'a', 'b', ' ', '1'}},
    {"cyrillic_in_code_page_866", "Мир ё", {0x8C, 0xA8, 0xE0, ' ', 0xF1}, {0x8C, 0xA8, 0xE0, ' ', 0xF1}},
    {"a_character_without_a_code_is_left_out", "a€b😀", {'a', 'b'}, {'a', 'b'}},
    {"line_ends_are_each_one_enter", "a\nb\r\nc\rd", {'a', 13, 'b', 13, 'c', 13, 'd'}, {'a', 'b', 'c', 'd'}},
    {"two_line_ends_are_two_enters", "\n\n\r\n\r\n", {13, 13, 13, 13}, {}},
    {"a_tab_is_tab", "a\tb", {'a', 9, 'b'}, {'a', 'b'}},
    {"other_control_characters_are_left_out", "a\x1B\x7F\x01z", {'a', 'z'}, {'a', 'z'}},
    {"a_character_cut_off_at_the_end_is_left_out", "ab\xD0", {'a', 'b'}, {'a', 'b'}},
    {"a_malformed_byte_is_left_out", "a\xFFz", {'a', 'z'}, {'a', 'z'}},
};

class Text_keys_test : public testing::TestWithParam<Case> {};

TEST_P(Text_keys_test, types_the_characters_of_code_page_866) {
  EXPECT_EQ(codes(GetParam().utf8, Controls::as_keys), GetParam().pasted) << "pasted";
  EXPECT_EQ(codes(GetParam().utf8, Controls::left_out), GetParam().typed) << "a key press's text";
}

INSTANTIATE_TEST_SUITE_P(Texts, Text_keys_test, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Text_keys, an_enter_is_the_enter_key_with_its_scan_code) {
  std::vector<Key> keys;
  keys_of_text("\n", Controls::as_keys, keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].character, keys::enter.character);
  EXPECT_EQ(keys[0].scan, keys::enter.scan);
}

}  // namespace
}  // namespace kabinet::monitor
