// The window's key presses and text to the machine's keys: each press typed once, the layout's
// characters in code page 866, and the monitor's shortcuts bound to the physical keys.
#include "monitor/shared/desktop_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace kabinet::monitor {

// Plays scripted sequences of key presses and text into a Desktop_keys and compares everything
// that comes out, in order, with an expected list. In each case, presses go through press(), whose
// answer is left out when its kind is none, and strings go through text(), which can give several
// keys or none. One object sees the whole sequence, because what a text yields depends on the
// press before it. The PrintTo overloads make failures readable; a key is shown as its character
// and scan code, converted to int so that they print as numbers and not as raw characters.
void PrintTo(const Key_action& action, std::ostream* out) {
  switch (action.kind) {
    case Key_action::Kind::none:
      *out << "none";
      break;
    case Key_action::Kind::ctrl_break:
      *out << "Ctrl-Break";
      break;
    case Key_action::Kind::toggle_fullscreen:
      *out << "fullscreen";
      break;
    case Key_action::Kind::paste:
      *out << "paste";
      break;
    case Key_action::Kind::screenshot:
      *out << "screenshot";
      break;
    case Key_action::Kind::copy_screen:
      *out << "copy the screen";
      break;
    case Key_action::Kind::key:
      *out << "{" << int{action.key.character} << ", " << int{action.key.scan} << "}";
  }
}

namespace {

using P = Physical_key;
using Event = std::variant<Key_press, std::string>;  // a key press, or the text that came

Key_press press(P key, int number = 0) { return Key_press{key, number}; }
// Letters are numbered from a as 0, so letter('c') is press(P::letter, 2). The argument must be
// lower case: 'C' - 'a' would give -32. It names the physical key, so letter('g') can be followed
// by a Cyrillic text.
Key_press letter(char c) { return press(P::letter, c - 'a'); }
// The press is taken by value, so this changes and returns a copy. That lets the helpers nest, as
// in with_shift(with_ctrl(letter('c'))), each adding its flag to those already set.
Key_press with_ctrl(Key_press p) { return p.ctrl = true, p; }
Key_press with_alt(Key_press p) { return p.alt = true, p; }
Key_press with_alt_gr(Key_press p) { return p.alt_gr = true, p; }
Key_press with_shift(Key_press p) { return p.shift = true, p; }
Key_press with_num_lock(Key_press p) { return p.num_lock = true, p; }
Key_press repeated(Key_press p) { return p.repeat = true, p; }

// Takes ints so that the table can write 0xAF or 134 without casts. Both must lie in 0 to 255,
// since the casts would silently keep just the low byte.
Key_action key(int character, int scan) {
  return {Key_action::Kind::key, Key{static_cast<uint8_t>(character), static_cast<uint8_t>(scan)}};
}
// Keys that come from text are expected with scan code 0: typed('a') is {97, 0}, while Ctrl+A,
// delivered by its press, is key(1, 30).
Key_action typed(int character) { return key(character, 0); }
const Key_action ctrl_break{Key_action::Kind::ctrl_break, {}};
const Key_action fullscreen{Key_action::Kind::toggle_fullscreen, {}};
const Key_action paste{Key_action::Kind::paste, {}};
const Key_action screenshot{Key_action::Kind::screenshot, {}};
const Key_action copy_screen{Key_action::Kind::copy_screen, {}};

struct Case {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores, as GoogleTest requires.
  const char* name;
  // A text stands right after the press that caused it; swapping the two would test another
  // situation.
  std::vector<Event> events;
  std::vector<Key_action> delivered;  // what reached the program or the monitor, in order
};

// An ordinary character is expected from its text and not from its press, so letter('a') followed
// by "a" gives one key, not two. Keys such as Up or Enter have no text here and must be delivered
// by the press itself. An empty expected list means that the whole sequence was swallowed.
const Case cases[] = {
    {"letters_come_from_the_text", {letter('a'), "a", with_shift(letter('a')), "A"}, {typed('a'), typed('A')}},
    {"digits_and_space_from_the_text", {press(P::other), "5", press(P::other), " "}, {typed('5'), typed(' ')}},
    {"cyrillic_layout_types_code_page_866",
     {letter('g'), "п", with_shift(letter('p')), "З", letter('q'), "ё"},
     {typed(0xAF), typed(0x87), typed(0xF1)}},
    {"character_without_a_code_is_dropped", {press(P::other), "€", press(P::other), "ü"}, {}},
    {"input_method_text_of_several_characters", {"Да!"}, {typed(0x84), typed(0xA0), typed('!')}},
    {"enter_esc_backspace_tab",
     {press(P::enter), press(P::keypad_enter), press(P::escape), press(P::backspace), press(P::tab)},
     {key(13, 0x1C), key(13, 0x1C), key(27, 0x01), key(8, 0x0E), key(9, 0x0F)}},
    {"shift_tab_is_back_tab", {with_shift(press(P::tab))}, {key(0, 0x0F)}},
    {"keys_without_a_character_give_their_scan_code",
     {press(P::up), press(P::down), press(P::left), press(P::right), press(P::home), press(P::end), press(P::page_up),
      press(P::page_down), press(P::insert), press(P::del)},
     {key(0, 72), key(0, 80), key(0, 75), key(0, 77), key(0, 71), key(0, 79), key(0, 73), key(0, 81), key(0, 82),
      key(0, 83)}},
    {"function_keys",
     {press(P::function, 1), press(P::function, 10), press(P::function, 12)},
     {key(0, 59), key(0, 68), key(0, 134)}},
    {"keypad_without_num_lock_is_the_cursor_keys",
     {press(P::keypad_digit, 7), press(P::keypad_digit, 8), press(P::keypad_digit, 4), press(P::keypad_digit, 3),
      press(P::keypad_digit, 0), press(P::keypad_period), press(P::keypad_digit, 5)},
     {key(0, 71), key(0, 72), key(0, 75), key(0, 81), key(0, 82), key(0, 83)}},
    {"keypad_with_num_lock_types_its_digits", {with_num_lock(press(P::keypad_digit, 7)), "7"}, {typed('7')}},
    // SDL sends text for Alt+letter too: the letter must not arrive beside the Alt key.
    {"alt_letter_is_its_scan_code_once",
     {with_alt(letter('a')), "a", with_alt(letter('x')), "x"},
     {key(0, 30), key(0, 45)}},
    {"alt_digit_types_nothing", {with_alt(press(P::other)), "1"}, {}},
    {"right_alt_is_alt_gr_whose_characters_are_text", {with_alt_gr(letter('q')), "@"}, {typed('@')}},
    {"ctrl_letter_is_its_control_code",
     {with_ctrl(letter('a')), with_ctrl(letter('z')), with_ctrl(letter('s'))},
     {key(1, 30), key(26, 44), key(19, 31)}},
    {"text_after_a_ctrl_press_is_dropped", {with_ctrl(press(P::other)), "1", letter('b'), "b"}, {typed('b')}},
    {"ctrl_c_is_ctrl_break_in_any_layout", {with_ctrl(letter('c')), "с"}, {ctrl_break}},
    // Ctrl+Shift+C copies in any layout, typing neither Ctrl-Break nor its "С" nor a control code.
    {"ctrl_shift_c_copies_the_screen_once",
     {with_shift(with_ctrl(letter('c'))), "С", repeated(with_shift(with_ctrl(letter('c')))), "С"},
     {copy_screen}},
    {"ctrl_pause_and_ctrl_scroll_lock_are_ctrl_break",
     {with_ctrl(press(P::pause)), with_ctrl(press(P::scroll_lock))},
     {ctrl_break, ctrl_break}},
    {"pause_and_scroll_lock_alone_do_nothing", {press(P::pause), press(P::scroll_lock)}, {}},
    {"alt_enter_and_f11_toggle_fullscreen_only",
     {with_alt(press(P::enter)), with_alt_gr(press(P::keypad_enter)), press(P::function, 11)},
     {fullscreen, fullscreen, fullscreen}},
    {"a_shortcut_held_down_acts_once", {press(P::function, 11), repeated(press(P::function, 11))}, {fullscreen}},
    {"a_key_held_down_repeats",
     {press(P::up), repeated(press(P::up)), letter('k'), "k", repeated(letter('k')), "k"},
     {key(0, 72), key(0, 72), typed('k'), typed('k')}},
    {"shift_insert_pastes_and_types_no_insert",
     {with_shift(press(P::insert)), with_shift(press(P::keypad_digit, 0)), with_ctrl(with_shift(press(P::insert)))},
     {paste, key(0, 82), key(0, 82)}},
    {"print_screen_and_ctrl_f5_take_a_screenshot_once_and_f5_stays_a_key",
     {press(P::print_screen), repeated(press(P::print_screen)), with_ctrl(press(P::function, 5)),
      with_shift(press(P::print_screen)), press(P::function, 5)},
     {screenshot, screenshot, screenshot, key(0, 63)}},
    {"control_characters_in_text_are_left_to_the_keys", {press(P::other), "\r\t\x1B\x7F"}, {}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Desktop_keys_test : public testing::TestWithParam<Case> {};

TEST_P(Desktop_keys_test, delivers_each_key_once) {
  // The object has to live through the whole sequence: "a" gives a key after a plain press of the
  // letter but nothing after Alt+A. A new one for each case keeps the last press of one case from
  // affecting the next.
  Desktop_keys keys;
  std::vector<Key_action> delivered;
  for (const Event& event : GetParam().events) {
    if (const auto* p = std::get_if<Key_press>(&event)) {
      const Key_action action = keys.press(*p);
      // A none is what a plain letter's press answers while its text is still to come. Leaving it
      // out keeps the expected lists to what had an effect.
      if (action.kind != Key_action::Kind::none) delivered.push_back(action);
    } else {
      // Made anew for each text, so keys of an earlier text are not counted twice. "Да!" fills it
      // with three keys, "€" leaves it empty.
      std::vector<Key> typed_keys;
      keys.text(std::get<std::string>(event), typed_keys);
      for (const Key& k : typed_keys) delivered.push_back({Key_action::Kind::key, k});
    }
  }
  // Compares length, order and content, so a letter delivered twice fails just as a missing one
  // does.
  EXPECT_EQ(delivered, GetParam().delivered);
}

// Names each test after its case, such as
// Keys/Desktop_keys_test.delivers_each_key_once/function_keys, where GoogleTest would otherwise
// use the index in the table.
INSTANTIATE_TEST_SUITE_P(Keys, Desktop_keys_test, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kabinet::monitor
