// The terminal's bytes to the machine's keys: what a person types at xterm-likes, tmux/screen
// and the Linux console, and the sequences that must never be typed as garbage.
#include "platform/terminal_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kabinet::monitor {

// GoogleTest picks this up by the argument's type when a comparison of events fails, so the
// message shows what each event holds instead of a dump of its bytes. Only the fields that matter
// to the kind are printed; a new kind needs its own case here, or it prints as nothing.
void PrintTo(const Terminal_event& event, std::ostream* out) {
  switch (event.kind) {
    // The conversion to int makes both parts print as numbers: Enter comes out as {13, 28}, where
    // a character type would put a carriage return into the message.
    case Terminal_event::Kind::key:
      *out << "{" << int{event.key.character} << ", " << int{event.key.scan} << "}";
      return;
    case Terminal_event::Kind::ctrl_break:
      *out << "Ctrl-Break";
      return;
    case Terminal_event::Kind::suspend:
      *out << "suspend";
      return;
    case Terminal_event::Kind::mouse:
      *out << "mouse " << event.mouse.button << " at " << event.mouse.column << "," << event.mouse.row
           << (event.mouse.released ? " released" : "");
      return;
    case Terminal_event::Kind::attributes:
      *out << "attributes" << (event.sixel ? " with sixel" : "");
      return;
    case Terminal_event::Kind::kitty_graphics:
      *out << "graphics protocol";
      return;
  }
}

namespace {

using Events = std::vector<Terminal_event>;

using Kind = Terminal_event::Kind;

// A plain character is expected with scan code 0. The parameter is unsigned because the expected
// codes go past 127: П is 0x8F in code page 866.
Terminal_event typed(unsigned char character) { return {Kind::key, Key{character, 0}}; }
// The other way round: character 0 says that the key has no character, and the scan code alone
// tells which key it is.
Terminal_event scan(unsigned char code) { return {Kind::key, Key{0, code}}; }
// These four keys carry both a character and a scan code, so they differ from typed(27), typed(13)
// and so on. Shift-Tab, in turn, is expected as scan(15): Tab's scan code 0x0F without its
// character 9.
const Terminal_event esc{Kind::key, Key{27, 0x01}};
const Terminal_event enter{Kind::key, Key{13, 0x1C}};
const Terminal_event backspace{Kind::key, Key{8, 0x0E}};
const Terminal_event tab{Kind::key, Key{9, 0x0F}};
const Terminal_event ctrl_break{Kind::ctrl_break};
const Terminal_event suspend{Kind::suspend};
// Column and row count from 0 while the terminal's report counts from 1: the report 0;10;5 is
// expected as mouse(0, 9, 4). The button is the report's number as it came, with its motion and
// wheel bits, so 35 and 64 stay 35 and 64.
Terminal_event mouse(int button, int column, int row, bool released = false) {
  return {Kind::mouse, {}, Mouse_report{button, column, row, released}};
}
// The flag follows the parameter 4 in the terminal's answer, taken as a whole number: 62;4;22 and
// 64;40;4 have it, 62;22 has not.
Terminal_event attributes(bool sixel) { return {Kind::attributes, {}, {}, sixel}; }
const Terminal_event kitty_graphics{Kind::kitty_graphics};
const Terminal_event up = scan(72), down = scan(80), left = scan(75), right = scan(77);
const Terminal_event home = scan(71), end = scan(79), page_up = scan(73), page_down = scan(81);
const Terminal_event insert = scan(82), del = scan(83);
// The scan codes run in two stretches: F1 to F10 are 59 to 68 (58 + 1 up to 58 + 10), then F11 and
// F12 jump to 133 and 134 (122 + 11, 122 + 12).
Terminal_event f(int number) { return scan(static_cast<unsigned char>(number <= 10 ? 58 + number : 122 + number)); }

// One input and the keys it must give. The second test joins the reads and cuts them anew after
// every byte, so both lists of keys have to hold for any cut of the same bytes, not just for the
// one written here.
struct Case {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores only.
  const char* name;
  std::vector<std::string> reads;  // what each read from the terminal returned
  Events before_flush;             // the keys decoded as the bytes arrived
  Events on_flush;                 // the keys the quiet moment after them resolved
};

// Stands below the key constants because it copies them: objects of one source file are
// initialized from top to bottom. Literals are broken after a hexadecimal escape when a
// hexadecimal digit follows, since "\xFFa" would be read as one escape. As an example of the two
// lists, in esc_esc the second ESC settles the first at once, while the second itself waits for
// the flush.
const Case cases[] = {
    {"latin_and_digits", {"aZ5 ~"}, {typed('a'), typed('Z'), typed('5'), typed(' '), typed('~')}, {}},
    {"cyrillic_to_code_page_866", {"ПрЁё"}, {typed(0x8F), typed(0xE0), typed(0xF0), typed(0xF1)}, {}},
    {"box_drawing_to_code_page_866", {"═"}, {typed(0xCD)}, {}},
    {"character_without_a_code_is_ignored", {"€a"}, {typed('a')}, {}},
    {"malformed_byte_is_ignored",
     {"\xFF"
      "a\x80"},
     {typed('a')},
     {}},
    {"utf8_split_between_reads", {"\xD0", "\x9F"}, {typed(0x8F)}, {}},
    {"cut_utf8_waits_then_is_dropped", {"\xD0"}, {}, {}},
    {"broken_utf8_does_not_wait",
     {"\xE2"
      "a"},
     {typed('a')},
     {}},
    {"enter_from_cr_and_lf", {"\r\n"}, {enter, enter}, {}},
    {"pasted_lines", {"ab\ncd\n"}, {typed('a'), typed('b'), enter, typed('c'), typed('d'), enter}, {}},
    // A bracketed paste: each line end one Enter, whether LF, CR or CR LF; outside it CR LF is two.
    {"bracketed_paste",
     {"\x1B[200~a\r\nb\nc\r\rd\x1B[201~\r\n"},
     {typed('a'), enter, typed('b'), enter, typed('c'), enter, enter, typed('d'), enter, enter},
     {}},
    {"bracketed_paste_split_between_reads",
     {"\x1B[20", "0~\xD0", "\x9F\r", "\n\x1B[201", "~"},
     {typed(0x8F), enter},
     {}},
    {"backspace_from_del_and_bs", {"\x7F\x08"}, {backspace, backspace}, {}},
    {"tab", {"\t"}, {tab}, {}},
    {"ctrl_c_is_ctrl_break", {"\x03"}, {ctrl_break}, {}},
    {"ctrl_letters_are_their_codes", {"\x01\x18\x13"}, {typed(1), typed(24), typed(19)}, {}},
    {"ctrl_z_suspends", {"\x1A"}, {suspend}, {}},
    {"other_control_bytes_are_ignored", {std::string("\0\x1C\x1D\x1E\x1F", 5)}, {}, {}},
    {"lone_esc_waits_for_the_flush", {"\x1B"}, {}, {esc}},
    {"esc_then_letter", {"\x1Bx"}, {esc, typed('x')}, {}},
    {"esc_esc", {"\x1B\x1B"}, {esc}, {esc}},
    {"esc_then_ctrl_c", {"\x1B\x03"}, {esc, ctrl_break}, {}},
    {"esc_then_an_arrow", {"\x1B\x1B[A"}, {esc, up}, {}},
    {"csi_arrows_home_end", {"\x1B[A\x1B[B\x1B[C\x1B[D\x1B[H\x1B[F"}, {up, down, right, left, home, end}, {}},
    {"ss3_arrows_home_end", {"\x1BOA\x1BOB\x1BOC\x1BOD\x1BOH\x1BOF"}, {up, down, right, left, home, end}, {}},
    {"ss3_f1_to_f4", {"\x1BOP\x1BOQ\x1BOR\x1BOS"}, {f(1), f(2), f(3), f(4)}, {}},
    {"numbered_editing_keys",
     {"\x1B[1~\x1B[7~\x1B[4~\x1B[8~\x1B[2~\x1B[3~\x1B[5~\x1B[6~"},
     {home, home, end, end, insert, del, page_up, page_down},
     {}},
    {"numbered_function_keys",
     {"\x1B[11~\x1B[12~\x1B[13~\x1B[14~\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~\x1B[23~\x1B[24~"},
     {f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), f(11), f(12)},
     {}},
    {"linux_console_f1_to_f5", {"\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E"}, {f(1), f(2), f(3), f(4), f(5)}, {}},
    {"modifiers_give_the_plain_key",
     {"\x1B[1;5A\x1B[1;2H\x1B[3;5~\x1B[1;3P\x1B[24;2~"},
     {up, home, del, f(1), f(12)},
     {}},
    {"rxvt_modified_keys", {"\x1B[3$\x1B[5^\x1B[6@\x1BOa\x1B[b"}, {del, page_up, page_down, up, down}, {}},
    {"shift_tab", {"\x1B[Z"}, {scan(15)}, {}},
    {"sequence_split_between_reads", {"\x1B", "[", "1;5", "C"}, {right}, {}},
    {"unknown_sequences_are_swallowed",
     {"\x1B[E\x1B[99~\x1B[G\x1BOx\x1B[[Z"
      "a"},
     {typed('a')},
     {}},
    {"other_replies_are_swallowed",
     {"\x1B[>1;2A\x1B[?2004;2$y\x1BP1$r0m\x1B\\\x1B]11;rgb:0/0/0\a\x1B_Gi=31;ENOENT\x1B\\"
      "b"},
     {typed('b')},
     {}},
    {"mouse_reports",
     {"\x1B[<0;10;5M\x1B[<0;10;5m\x1B[<35;1;1M\x1B[<2;80;25M\x1B[<64;3;4M"},
     {mouse(0, 9, 4), mouse(0, 9, 4, true), mouse(35, 0, 0), mouse(2, 79, 24), mouse(64, 2, 3)},
     {}},
    {"malformed_mouse_report_is_swallowed", {"\x1B[<0;10M\x1B[<0;0;5M"}, {}, {}},
    {"device_attributes",
     {"\x1B[?62;4;22c\x1B[?1;2c\x1B[?64;40;4c"},
     {attributes(true), attributes(false), attributes(true)},
     {}},
    {"graphics_protocol_answer_then_attributes",
     {"\x1B_Gi=31;OK\x1B\\\x1B[?62;22c"},
     {kitty_graphics, attributes(false)},
     {}},
    {"reply_split_between_reads", {"\x1B_Gi=3", "1;OK\x1B", "\\x"}, {kitty_graphics, typed('x')}, {}},
    {"key_after_a_string_without_its_end", {"\x1BPabc\x1B[A"}, {up}, {}},
    {"string_split_at_its_end", {"\x1B]11;rgb:0/0/0\x1B", "\\a"}, {typed('a')}, {}},
    {"reply_beyond_the_strings_bound_is_none",
     {"\x1B_Gi=31;OK" + std::string(Terminal_input::string_bound, ' ') + "\x1B\\a"},
     {typed('a')},
     {}},
    {"overlong_sequence_passes_to_its_final_byte",
     {"\x1B[" + std::string(Terminal_input::sequence_bound, '1') + ";5Ab"},
     {typed('b')},
     {}},
    {"overlong_sequence_ends_at_a_control_byte",
     {"\x1B[" + std::string(Terminal_input::sequence_bound, '1') + "\x03"},
     {ctrl_break},
     {}},
    {"cut_string_is_dropped_on_flush", {"\x1B_Gi=31;O"}, {}, {}},
    {"esc_p_alone_is_alt_p", {"\x1BP"}, {}, {esc, typed('P')}},
    {"esc_bracket_right_then_esc", {"\x1B]\x1B"}, {}, {esc, typed(']'), esc}},
    {"cut_sequence_is_dropped_on_flush", {"\x1B[1;"}, {}, {}},
    {"esc_bracket_alone_is_alt_bracket", {"\x1B["}, {}, {esc, typed('[')}},
    {"esc_o_alone_is_alt_o", {"\x1BO"}, {}, {esc, typed('O')}},
    {"esc_bracket_then_control", {"\x1B[\r"}, {esc, typed('['), enter}, {}},
    {"sequence_broken_by_a_control_byte", {"\x1B[12\x03"}, {ctrl_break}, {}},
    {"sequence_broken_by_a_character", {"\x1B[1Пa"}, {typed(0x8F), typed('a')}, {}},
};

// Without it GoogleTest would describe the parameter by the struct's raw bytes, pointers among
// them, which tell a reader nothing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Carries the parameter and no state: each test makes its own decoder, so nothing left waiting by
// one case reaches the next.
class Terminal_input_test : public testing::TestWithParam<Case> {};

TEST_P(Terminal_input_test, decodes_as_the_bytes_arrive_and_on_the_flush) {
  const Case& c = GetParam();
  Terminal_input input;
  Events events;
  // The events gather over all the reads, so a key completed by a later read still lands in its
  // place in the order.
  for (const std::string& read : c.reads) input.feed(read, events);
  EXPECT_EQ(events, c.before_flush);
  // Checked only where the flush owes keys. Input that is merely dropped, such as the cut UTF-8
  // byte, has an empty list and makes no demand here.
  if (!c.on_flush.empty()) {
    EXPECT_TRUE(input.waiting()) << "the caller would never flush";
  }
  // Emptied so that the next comparison sees the flush's keys alone.
  events.clear();
  input.flush(events);
  EXPECT_EQ(events, c.on_flush);
  EXPECT_FALSE(input.waiting());
}

// The keys must not depend on how the terminal's bytes were cut into reads.
TEST_P(Terminal_input_test, byte_by_byte_gives_the_same_keys) {
  const Case& c = GetParam();
  std::string all;
  for (const std::string& read : c.reads) all += read;
  Terminal_input input;
  Events events;
  // Built from a count and a byte, not from a C string, so that the NUL among the ignored control
  // bytes is fed too.
  for (char byte : all) input.feed(std::string(1, byte), events);
  EXPECT_EQ(events, c.before_flush);
  events.clear();
  input.flush(events);
  EXPECT_EQ(events, c.on_flush);
}

// The last argument names each test after its case instead of its index, so a failure or a filter
// shows, for example, esc_esc.
INSTANTIATE_TEST_SUITE_P(Keys, Terminal_input_test, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// An escape string that never ends, or a control sequence whose parameters never do, from a broken
// or hostile terminal: each read is looked at once and held nowhere (8 MiB took seconds when every
// read decoded the string again from its start), and the keys after it arrive, after an ESC or
// after a quiet moment.
TEST(TerminalInputBound, EndlessStringOrSequencePassesAsItComes) {
  // Each read is more of the same without an end: the G repeats the letter that opens a graphics
  // protocol answer, 0xD0 is the first byte of a two-byte UTF-8 character, and the semicolons are
  // parameters with no final byte.
  const struct {
    const char* name;
    std::string start, read;
  } endless[] = {
      {"OSC", "\x1B]", std::string(4096, 'x')},
      {"APC", "\x1B_", std::string(4096, 'G')},
      {"DCS", "\x1BP", std::string(4096, '\xD0')},
      {"CSI", "\x1B[", std::string(4096, ';')},
  };
  for (const auto& c : endless) {
    for (const bool quiet : {false, true}) {
      Terminal_input input;
      Events events;
      input.feed(c.start, events);
      std::size_t most_held = 0;
      // The shift binds tighter than the comparison: the bound is 8,388,608 bytes, which makes
      // 2048 reads of 4096.
      for (std::size_t fed = 0; fed < std::size_t{8} << 20; fed += c.read.size()) {
        input.feed(c.read, events);
        // Taken after every read, so a buffer that grows and is let go later would still show.
        most_held = std::max(most_held, input.held());
      }
      // The strings are held to the control sequence's bound as well: what has passed must not
      // pile up.
      EXPECT_LE(most_held, Terminal_input::sequence_bound) << c.name;
      // Though hardly anything is held, the decoder must still say that it is in the middle of
      // something, as that is what makes the caller flush.
      EXPECT_TRUE(input.waiting()) << c.name << ": the caller would never flush";
      if (quiet) input.flush(events);
      // Without the flush, this ESC has to end the endless input and also begin the arrow's own
      // sequence.
      input.feed("\x1B[Ab", events);
      // The events were never cleared, so equality also shows that neither the 8 MiB nor the flush
      // typed anything.
      EXPECT_EQ(events, (Events{up, typed('b')})) << c.name << (quiet ? " after a quiet moment" : " ended by ESC");
    }
  }
}

// The SGR report's buttons (0 left, 1 middle, 2 right) as the driver's bits (1 left, 2 right, 4 middle).
TEST(HeldButtons, FollowPressesReleasesAndMoves) {
  // The button number is a sum of parts. 16 is Ctrl with button 0, so left is set; 32 is a move
  // with left held; 35 is 32 + 3, a move with no button, which clears a left button still thought
  // held. From 64 on it is the wheel: the low bits of 64 and 65 would read as left and middle, yet
  // the state must stay as it was.
  const struct {
    const char* name;
    uint32_t before;
    Mouse_report report;
    uint32_t after;
  } cases[] = {
      {"left pressed", 0, {0, 5, 5, false}, 1},
      {"right pressed with left held", 1, {2, 5, 5, false}, 3},
      {"middle pressed", 0, {1, 5, 5, false}, 4},
      {"left released, right still held", 3, {0, 5, 5, true}, 2},
      {"ctrl with left pressed", 0, {16, 5, 5, false}, 1},
      {"move with left held", 1, {32, 6, 5, false}, 1},
      {"move with nothing held", 1, {35, 6, 5, false}, 0},
      {"wheel changes nothing", 2, {64, 6, 5, false}, 2},
      {"wheel down changes nothing", 0, {65, 6, 5, false}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(held_buttons(c.before, c.report), c.after) << c.name;
}

TEST(TerminalReportsMouse, ByTheTerminalsName) {
  for (const char* term : {"xterm", "xterm-256color", "screen.xterm-256color", "tmux-256color", "rxvt-unicode-256color",
                           "alacritty", "foot", "xterm-kitty", "kitty", "wezterm"})
    EXPECT_TRUE(terminal_reports_mouse(term)) << term;
  for (const char* term : {"linux", "dumb", "vt100", ""}) EXPECT_FALSE(terminal_reports_mouse(term)) << term;
  // The null pointer is what getenv returns when the variable is not set.
  EXPECT_FALSE(terminal_reports_mouse(nullptr));
}

}  // namespace
}  // namespace kabinet::monitor
