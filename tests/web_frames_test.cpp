// The seat's wire: the screen's records byte for byte as the page reads them, only what changed
// after the first message, and the browser's messages taken only when every value is the wire's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/web/frames.h"
#include "platform/machine.h"
#include "platform/words.h"

namespace kabinet::monitor {
namespace {

// Takes ints so that values such as 0x8F need no cast at each call. Zero bytes are kept, which a C
// string literal turned into a std::string would lose.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

// The records of a message, each as its bytes, split by their types' lengths.
std::vector<std::string> records(const std::string& message) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < message.size()) {
    // The cast keeps bytes from 0x80 up positive where char is signed; offsets count from the
    // start of the current record.
    const auto u8 = [&](std::size_t offset) { return static_cast<uint8_t>(message[at + offset]); };
    // Two-byte values come low byte first: 0x80, 2 is 0x0280, or 640.
    const auto u16 = [&](std::size_t offset) { return u8(offset) | u8(offset + 1) << 8; };
    std::size_t length = 0;
    switch (u8(0)) {
      case 0x02:
        length = 2;
        break;
      case 0x03:
        // A run of cells: type, row, first column and count, then a character and an attribute for
        // each cell. A whole row of 80 is 4 + 160 = 164 bytes.
        length = 4 + 2 * std::size_t{u8(3)};
        break;
      case 0x04:
        // A rectangle: the type, then x, y, width and height of two bytes each, then one byte a
        // pixel. The cast comes before the multiplication so that it is done in std::size_t.
        length = 9 + std::size_t(u16(5)) * u16(7);
        break;
      case 0x05:
        length = 17;
        break;
      case 0x06:
        length = 6;
        break;
      case 0x07:
        length = 7;
        break;
      case 0x09:
        length = 3;
        // Each word has a ten-byte head whose last byte is the length of its text, so the next
        // word is found only by walking over this one. One word of two characters makes 3 + 10 + 2
        // = 15 bytes.
        for (int word = 0; word < u16(1); ++word) length += 10 + std::size_t{u8(length + 9)};
        break;
      default:
        // Without a known length the next record cannot be found, so the walk ends with what it
        // has.
        ADD_FAILURE() << "record type " << int{u8(0)};
        return found;
    }
    found.push_back(message.substr(at, length));
    at += length;
  }
  // substr cuts a short last record without complaint; only the position past the end then shows
  // that bytes were lacking.
  EXPECT_EQ(at, message.size());
  return found;
}

// Every call also moves `shown` on to the adapter's present state. Tests therefore call it once
// and drop the result when they want only later changes in the next message.
std::string changes(Shown_screen& shown, const Adapter& adapter) {
  std::string message;
  shown.append_changes(adapter, message);
  return message;
}

TEST(WebScreen, TheFirstMessageIsTheWholeTextScreenAndThenOnlyWhatChanged) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  Shown_screen shown;
  const std::vector<std::string> first = records(changes(shown, adapter));
  // The mode, the palette, 25 rows, the cursor and the pointer: 29 records. The rows begin at
  // index 2, so row 24 is at index 26.
  ASSERT_EQ(first.size(), 1 + 1 + 25 + 1 + 1u);
  EXPECT_EQ(first[0], bytes({0x02, 3}));
  EXPECT_EQ(first[1], bytes({0x05, 0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63}));
  std::string blank_row = bytes({0x03, 24, 0, 80});
  for (int column = 0; column < 80; ++column) blank_row += bytes({' ', 0x07});
  EXPECT_EQ(first[26], blank_row);
  EXPECT_EQ(first[27], bytes({0x06, 0, 0, 1, 12, 13}));
  EXPECT_EQ(first[28][0], 0x07);
  EXPECT_EQ(changes(shown, adapter), "");

  adapter.video.cells[3][10] = {0x8F, 0x1E};  // 'П' yellow on blue
  adapter.video.cells[3][12] = {'!', 0x87};
  adapter.video.cursor = {3, 13, 1, 0, 13};
  // Cells 10 and 12 changed, and one run of three covers them with the untouched blank at 11
  // between. The mode, palette and pointer did not change and are not sent.
  EXPECT_EQ(records(changes(shown, adapter)),
            (std::vector<std::string>{bytes({0x03, 3, 10, 3, 0x8F, 0x1E, ' ', 0x07, '!', 0x87}),
                                      bytes({0x06, 3, 13, 1, 0, 13})}));
  shown.forget();  // a page that comes back is sent everything again
  EXPECT_EQ(records(changes(shown, adapter)).size(), first.size());
}

TEST(WebScreen, ThePicturesBandsOfChangedRowsGoAsRectanglesOfColourNumbers) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  Shown_screen shown;
  // Uses up the first message, so that the whole picture below is owed to the change of mode
  // alone.
  changes(shown, adapter);
  adapter.video.mode = graphics_mode;
  adapter.video.pixels[0][0] = 9;
  const std::vector<std::string> whole = records(changes(shown, adapter));
  ASSERT_EQ(whole.size(), 6u);
  EXPECT_EQ(whole[0], bytes({0x02, 9}));
  EXPECT_EQ(whole[2].substr(0, 9), bytes({0x04, 0, 0, 0, 0, 0x80, 2, 0x5E, 1}));  // 0,0 640x350
  EXPECT_EQ(whole[2][9], 9);
  EXPECT_EQ(whole[3], bytes({0x09, 0, 0}));  // no words

  adapter.video.pixels[100][5] = 4;
  adapter.video.pixels[101][600] = 0x1C;  // only the colour's four bits are shown
  adapter.video.pixels[200][7] = 16;      // a fill's mark over colour 0: nothing to show
  adapter.video.pixels[201][7] = 2;
  // Rows 100 and 101 touch, so they share one rectangle from the leftmost changed column, 5, to
  // the rightmost, 600. The width is 596, sent as 84, 2 because 84 + 2 * 256 = 596.
  std::string band = bytes({0x04, 5, 0, 100, 0, 84, 2, 2, 0});  // 5,100 596x2
  // Row 100 has its change at the left end and row 101 at the right end. 0x1C goes as 12, its low
  // four bits.
  band += std::string(1, 4) + std::string(595, 0) + std::string(595, 0) + std::string(1, 12);
  // Row 200 still shows colour 0 and joins no band, so row 201 goes alone as one pixel.
  EXPECT_EQ(records(changes(shown, adapter)),
            (std::vector<std::string>{band, bytes({0x04, 7, 0, 201, 0, 1, 0, 1, 0, 2})}));

  adapter.video.palette[0] = 1;  // the background set by the program
  // Pixels travel as colour numbers, so a new palette changes their look without any of them being
  // sent again.
  EXPECT_EQ(records(changes(shown, adapter)),
            (std::vector<std::string>{bytes({0x05, 1, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63})}));
}

TEST(WebScreen, ThePicturesWordsGoWithItAndAgainWhenTheyChange) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  adapter.video.mode = graphics_mode;
  for (int x = 300; x < 310; ++x) adapter.video.pixels[20][x] = 14;  // a title's ink, one row
  Word& word = adapter.words.slots[0];
  // The check is taken over the ink just drawn, so the pixels must be set before this line. The
  // same rectangle and colour, 300,20 10x1 in 14, then go into the word, followed by the length of
  // its text.
  word = Word{platform::ink_check(adapter.video, 300, 20, 10, 1, 14), 300, 20, 10, 1, 14, 2, {}};
  word.text[0] = static_cast<char>(0x84), word.text[1] = static_cast<char>(0xA0);  // "Да"
  adapter.words.used = 1;
  Shown_screen shown;
  const std::string said = bytes({0x09, 1, 0, 0x2C, 1, 20, 0, 10, 0, 1, 0, 14, 2, 0x84, 0xA0});
  // The words follow the mode, the palette and the picture, hence index 3. The x of 300 is 0x012C,
  // sent as 0x2C, 1.
  EXPECT_EQ(records(changes(shown, adapter)).at(3), said);
  adapter.video.pixels[200][0] = 3;  // a change elsewhere: the same words, not sent again
  EXPECT_EQ(records(changes(shown, adapter)).size(), 1u);
  adapter.video.pixels[20][305] = 3;  // its ink drawn over
  // The word is still in its slot; one pixel of its ink in another colour is enough for it to be
  // left out, and the page gets an empty list in place of the old one.
  EXPECT_EQ(records(changes(shown, adapter)).back(), bytes({0x09, 0, 0}));
  shown.forget();
  adapter.video.pixels[20][305] = 14;
  // With the ink whole again the word counts once more, though nobody wrote the slot anew.
  EXPECT_EQ(records(changes(shown, adapter)).at(3), said);
}

TEST(WebScreen, ThePointerGoesAsTheCanvasPixelOfItsPointWhetherDrawnAndWhetherHeld) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  Shown_screen shown;
  changes(shown, adapter);
  adapter.mouse.present.store(1);
  adapter.mouse.shown.store(0);
  adapter.mouse.position.store(platform::pack({320, 100}));  // text mode: 640x200
  // Text mode's 200 lines are spread over the canvas's 350, so y = 100 becomes 175, while x = 320
  // stays and goes as 0x40, 1. The last two bytes are drawn and held; a shown count of 0 means
  // drawn.
  EXPECT_EQ(changes(shown, adapter), bytes({0x07, 0x40, 1, 175, 0, 1, 0}));
  adapter.mouse.in_use.store(1);
  adapter.mouse.shown.store(-1);
  // The place is the same, but a change of either flag is enough to send the record again.
  EXPECT_EQ(changes(shown, adapter), bytes({0x07, 0x40, 1, 175, 0, 0, 1}));
}

TEST(WebScreen, ACursorOffTheScreenOrOutOfItsCellIsTakenIntoRange) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  Shown_screen shown;
  changes(shown, adapter);
  adapter.video.cursor = {40, 90, 1, 12, 13};
  // Row 40 and column 90 lie off the screen, so a hidden cursor at 0,0 goes instead, even though
  // the program asked for a visible one.
  EXPECT_EQ(changes(shown, adapter), bytes({0x06, 0, 0, 0, 0, 0}));
  adapter.video.cursor = {2, 2, 7, 200, 255};
  EXPECT_EQ(changes(shown, adapter), bytes({0x06, 2, 2, 1, 13, 13}));
}

// `name` becomes part of the test's name, so it must be unique among the cases and hold only
// letters, digits and underscores.
struct Message_case {
  const char* name;
  std::string bytes;
  bool taken;
};

// The default digit is hexadecimal; 'g', the first letter past the hexadecimal ones, gives a token
// of the right length that spells no bytes.
std::string token(char digit = 'a') { return std::string(wire::token_digits, digit); }

class WebMessages : public ::testing::TestWithParam<Message_case> {};

// Only whether the message is taken is checked here; the tests below look at the values it
// carries.
TEST_P(WebMessages, AreTakenOnlyWhenEveryValueIsTheWires) {
  EXPECT_EQ(read_browser_message(GetParam().bytes).has_value(), GetParam().taken);
}

// Most cases sit on either side of a limit. Letters run from 0 to 25, and the flags fill six bits,
// so 0x3F passes and 0x40 does not. The mouse corner 0x7F, 2, 0x5D, 1 is 639,349, and one more
// either way is refused. Text must be strict UTF-8: 0xC0, 0xAF is a slash in more bytes than it
// needs, and a lone 0xD0 lacks its second byte.
INSTANTIATE_TEST_SUITE_P(
    Wire, WebMessages,
    ::testing::Values(Message_case{"hello", bytes({0x00}) + token(), true},
                      Message_case{"hello_short", bytes({0x00}) + token().substr(1), false},
                      Message_case{"resume", bytes({0x01}) + token() + std::string(16, '\xFF'), true},
                      Message_case{"resume_without_key", bytes({0x01}) + token(), false},
                      Message_case{"press_letter", bytes({0x10, 1, 25, 0x3F}), true},
                      Message_case{"press_letter_past_z", bytes({0x10, 1, 26, 0}), false},
                      Message_case{"press_function_0", bytes({0x10, 2, 0, 0}), false},
                      Message_case{"press_function_12", bytes({0x10, 2, 12, 0}), true},
                      Message_case{"press_enter_with_number", bytes({0x10, 5, 1, 0}), false},
                      Message_case{"press_unknown_key", bytes({0x10, 22, 0, 0}), false},
                      Message_case{"press_unknown_flag", bytes({0x10, 7, 0, 0x40}), false},
                      Message_case{"press_long", bytes({0x10, 7, 0, 0, 0}), false},
                      Message_case{"text_cyrillic", bytes({0x11}) + "\xD0\x9F", true},
                      Message_case{"text_empty", bytes({0x11}), false},
                      Message_case{"text_overlong_slash", bytes({0x11, 0xC0, 0xAF}), false},
                      Message_case{"text_cut", bytes({0x11, 0xD0}), false},
                      Message_case{"text_too_long", bytes({0x11}) + std::string(17, 'a'), false},
                      Message_case{"paste_lines", bytes({0x12}) + "a\r\nb\tc", true},
                      Message_case{"paste_at_bound", bytes({0x12}) + std::string(wire::paste_bound, 'a'), true},
                      Message_case{"paste_past_bound", bytes({0x12}) + std::string(wire::paste_bound + 1, 'a'), false},
                      Message_case{"mouse_corner", bytes({0x13, 0x7F, 2, 0x5D, 1, 7}), true},
                      Message_case{"mouse_past_width", bytes({0x13, 0x80, 2, 0, 0, 0}), false},
                      Message_case{"mouse_past_height", bytes({0x13, 0, 0, 0x5E, 1, 0}), false},
                      Message_case{"mouse_fourth_button", bytes({0x13, 0, 0, 0, 0, 8}), false},
                      Message_case{"empty", "", false}, Message_case{"unknown_type", bytes({0x02, 3}), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The token is the 16 bytes its digits spell, in either case; digits that spell none are a token
// that is no room's (a hello of the right length all the same).
TEST(WebMessages, AHelloCarriesTheBytesItsTokenSpells) {
  Token spelled;
  // The product is taken before the XOR: byte 0 is 0xA5, byte 1 is 0x11 ^ 0xA5 = 0xB4, byte 15 is
  // 0x5A. All sixteen bytes differ, and each hexadecimal digit occurs in both the high and the low
  // place, so swapped digits or bytes would show.
  for (std::size_t at = 0; at < spelled.size(); ++at) spelled[at] = static_cast<uint8_t>(at * 17 ^ 0xA5);
  std::string lower, upper;
  // The high digit comes first, as the token is read.
  for (uint8_t byte : spelled)
    for (int digit : {byte >> 4, byte & 15}) {
      lower.push_back("0123456789abcdef"[digit]);
      upper.push_back("0123456789ABCDEF"[digit]);
    }
  for (const std::string& digits : {lower, upper, lower.substr(0, 16) + upper.substr(16)}) {
    const auto message = read_browser_message(bytes({0x00}) + digits);
    ASSERT_TRUE(message && message->token) << digits;
    EXPECT_EQ(*message->token, spelled) << digits;
  }
  // Each is as long as a good token, so the message itself is taken and only its token is empty. A
  // space, a 0x prefix and a colon, the character just after '9', must not pass for digits.
  for (const std::string& digits :
       {token('g'), lower.substr(0, 31) + " ", "0x" + lower.substr(2), lower.substr(0, 30) + "::"}) {
    const auto message = read_browser_message(bytes({0x00}) + digits);
    ASSERT_TRUE(message) << digits;
    EXPECT_FALSE(message->token) << digits;
  }
  // The token travels as digits, but the seat key after it as 16 raw bytes.
  const auto resumed = read_browser_message(bytes({0x01}) + upper + std::string(16, '\x07'));
  ASSERT_TRUE(resumed && resumed->token);
  EXPECT_EQ(*resumed->token, spelled);
  Seat_key sevens;
  sevens.fill(7);
  EXPECT_EQ(resumed->seat_key, sevens);
}

TEST(WebMessages, APressCarriesItsKeyAndModifiers) {
  // Key 1 is a letter, and number 2 picks it counting from 0. The flags set are shift, ctrl and
  // repeat; the other three must stay clear.
  const auto message = read_browser_message(bytes({0x10, 1, 2, 0x01 | 0x02 | 0x20}));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->press.key, Physical_key::letter);
  EXPECT_EQ(message->press.number, 2);
  EXPECT_TRUE(message->press.shift && message->press.ctrl && message->press.repeat);
  EXPECT_FALSE(message->press.alt || message->press.alt_gr || message->press.num_lock);
}

}  // namespace
}  // namespace kabinet::monitor
