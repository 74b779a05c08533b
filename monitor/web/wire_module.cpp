// Writes the page's module of constants, wire.js, from the server's own: the wire's records,
// bounds, close codes and keys (wire.h), the screen's sizes and blink, the standard palette,
// the driver's arrow and the characters of code page 866. Run when building; the page never holds
// a number of its own for these.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "monitor/shared/indexed_picture.h"
#include "monitor/shared/picture.h"
#include "monitor/web/wire.h"
#include "platform/adapter.h"
#include "platform/console_font.h"
#include "platform/cp866.h"
#include "platform/palette.h"

namespace {

using namespace kabinet;
using namespace kabinet::monitor;

// The cast lets one function take sizes, bytes and enumerators, scoped ones included, which
// std::to_string would refuse. A fraction would be cut off.
std::string number(auto value) { return std::to_string(static_cast<long long>(value)); }

// Nothing is escaped here, so the text must hold no single quote, backslash or line break.
std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// An object of names to numbers, frozen.
std::string names(std::initializer_list<std::pair<const char*, long long>> entries) {
  // The names go out unquoted and so must be valid JavaScript property names. The pairs shift 1
  // and ctrl 2 give Object.freeze({shift: 1, ctrl: 2}).
  std::string out = "Object.freeze({";
  // Empty before the first entry and a comma after it, so that no separator leads or trails; an
  // empty list gives an empty object.
  const char* between = "";
  for (const auto& [name, value] : entries) {
    out += between + std::string(name) + ": " + number(value);
    between = ", ";
  }
  return out + "})";
}

// Builds the whole module in memory, one export a line in the order of the calls below, so that
// main can write it in one go.
std::string module_text() {
  using wire::Browser_record;
  using wire::Server_record;
  // Widens to long long, whatever its name says: a scoped enumerator does not convert by itself to
  // the number that names() takes.
  const auto byte = [](auto value) { return static_cast<long long>(value); };
  std::string out =
      "// Generated when building from the server's constants (monitor/web/wire_module.cpp): edit those.\n";
  // The value is pasted in as JavaScript source, so a caller passes a finished expression: digits,
  // a quoted string or a constructed object.
  const auto constant = [&out](std::string_view name, const std::string& value) {
    out += "export const " + std::string(name) + " = " + value + ";\n";
  };
  constant("canvasWidth", number(pixel_width));
  constant("canvasHeight", number(pixel_height));
  constant("fourByThreeAcross", number(monitor::four_by_three_across));
  constant("fourByThreeDown", number(monitor::four_by_three_down));
  constant("textColumns", number(text_columns));
  constant("textRows", number(text_rows));
  constant("cellWidth", number(cell_width));
  // One element of the font is one character's bitmap, and its size in bytes is the cell's height
  // as long as each row takes one byte.
  constant("cellHeight", number(sizeof console_font[0]));
  constant("fontLength", number(sizeof console_font));
  constant("textMode", number(text_mode));
  constant("graphicsMode", number(graphics_mode));
  constant("framesASecond", number(frames_a_second));
  constant("cursorBlinkFrames", number(cursor_blink_frames));
  constant("charactersBlinkFrames", number(characters_blink_frames));
  constant("tokenDigits", number(wire::token_digits));
  constant("seatKeyLength", number(wire::seat_key_length));
  constant("textBound", number(wire::text_bound));
  constant("pasteBound", number(wire::paste_bound));
  constant("wordTextBound", number(wire::word_text_bound));
  // The enumerators are listed by hand here and in the tables below: one added to wire.h reaches
  // the page only when it is added here too.
  constant("browserRecord", names({{"hello", byte(Browser_record::hello)},
                                   {"resume", byte(Browser_record::resume)},
                                   {"press", byte(Browser_record::press)},
                                   {"text", byte(Browser_record::text)},
                                   {"paste", byte(Browser_record::paste)},
                                   {"mouse", byte(Browser_record::mouse)}}));
  constant("serverRecord", names({{"seat", byte(Server_record::seat)},
                                  {"mode", byte(Server_record::mode)},
                                  {"cells", byte(Server_record::cells)},
                                  {"pixels", byte(Server_record::pixels)},
                                  {"palette", byte(Server_record::palette)},
                                  {"cursor", byte(Server_record::cursor)},
                                  {"pointer", byte(Server_record::pointer)},
                                  {"bell", byte(Server_record::bell)},
                                  {"words", byte(Server_record::words)}}));
  // The close codes, like the press flags below, are unscoped enumerators and convert to numbers
  // without byte().
  constant("closeCode", names({{"programEnded", wire::program_ended},
                               {"messageTooBig", wire::message_too_big},
                               {"seatNotStarted", wire::seat_not_started},
                               {"roomFull", wire::room_full},
                               {"notTheToken", wire::not_the_token},
                               {"badMessage", wire::bad_message},
                               {"idle", wire::idle},
                               {"seatGone", wire::seat_gone},
                               {"stopping", wire::stopping}}));
  constant("pressFlag", names({{"shift", wire::shift},
                               {"ctrl", wire::ctrl},
                               {"alt", wire::alt},
                               {"altGr", wire::alt_gr},
                               {"numLock", wire::num_lock},
                               {"repeat", wire::repeat}}));
  // The bound is a power of two, so one less has every button's bit set: 8 - 1 = 7 = 1 | 2 | 4.
  constant("buttonsMask", number(wire::buttons_bound - 1));
  // Only some of the keys get a name here; those in key_names reach the page as numbers through
  // namedKeys, and enter, keypadEnter and insert come both ways.
  constant("physicalKey", names({{"other", byte(Physical_key::other)},
                                 {"letter", byte(Physical_key::letter)},
                                 {"function", byte(Physical_key::function)},
                                 {"keypadDigit", byte(Physical_key::keypad_digit)},
                                 {"enter", byte(Physical_key::enter)},
                                 {"keypadEnter", byte(Physical_key::keypad_enter)},
                                 {"insert", byte(Physical_key::insert)}}));
  // Each entry ends in a comma, the last one too: JavaScript ignores one trailing comma in an
  // array literal, so these loops need no separator logic.
  std::string keys = "new Map([";
  for (const wire::Key_name& name : wire::key_names)
    keys += "[" + quoted(name.code) + ", " + number(byte(name.key)) + "], ";
  constant("namedKeys", keys + "])");
  std::string palette = "Object.freeze([";
  for (uint8_t value : standard_palette) palette += number(value) + ", ";
  constant("standardPalette", palette + "])");
  std::string arrow = "Object.freeze([";
  for (const char* row : pointer_shape) arrow += quoted(row) + ", ";
  constant("arrowShape", arrow + "])");
  constant("arrowWidth", number(pointer_width));
  constant("arrowHeight", number(pointer_height));
  // One string literal holds the whole table, a character for each entry in table order, so that
  // an index into the string is an index into the table.
  std::string characters = "'";
  for (const char32_t character : cp866_to_unicode) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(character));
    characters += escaped;
  }
  constant("cp866", characters + "'");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: web_wire_module OUTPUT\n", stderr);
    return 64;
  }
  std::FILE* file = std::fopen(argv[1], "w");
  const std::string text = module_text();
  // The order matters: a file that did not open is caught before fwrite could use it, and fclose
  // counts as part of the writing, since buffered bytes may fail only when it flushes them.
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 70;
  }
  return 0;
}
