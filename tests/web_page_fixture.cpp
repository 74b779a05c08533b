// Prints, as JSON, what the page's modules are checked against (web_page_test.mjs): the window
// geometry's picture rectangle, prescale and pointer mapping for a table of output sizes, and a
// run of screens as Shown_screen sends them, each message beside the machine's screen it stands for
// and that screen's text.
#include <cstdio>
#include <string>
#include <vector>

#include "monitor/shared/geometry.h"
#include "monitor/shared/screen_text.h"
#include "monitor/web/frames.h"
#include "platform/machine.h"
#include "platform/mouse.h"

namespace {

using namespace kabinet;
using namespace kabinet::monitor;

// Dumps memory as it lies, high digit first, so whoever reads the JSON must know the layout of the
// array passed in. Going through uint8_t keeps the shifted value within 0 to 15, the range of the
// digit table.
std::string hex(const void* data, std::size_t length) {
  std::string out;
  for (std::size_t at = 0; at < length; ++at) {
    const auto byte = static_cast<const uint8_t*>(data)[at];
    out.push_back("0123456789abcdef"[byte >> 4]);
    out.push_back("0123456789abcdef"[byte & 15]);
  }
  return out;
}

// A JSON string of UTF-8 text.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // The quote and the backslash are the two printable characters that JSON wants escaped.
    if (c == '"' || c == '\\') {
      out += {'\\', c};
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// Booleans may be passed too and come out as 0 or 1. A length above 1 means that something already
// follows the bracket, so a comma is due.
std::string numbers(std::initializer_list<int> values) {
  std::string out = "[";
  for (int value : values) out += (out.size() > 1 ? "," : "") + std::to_string(value);
  return out + "]";
}

std::string geometry() {
  // Sizes of exactly 4:3, sizes a pixel off it, and very flat, very tall and tiny ones, where
  // rounding matters most.
  const Size sizes[] = {{1, 1},       {3, 2},       {2, 3},       {639, 349},  {640, 350},   {640, 480},  {641, 481},
                        {800, 600},   {1000, 1333}, {1280, 960},  {1279, 959}, {1333, 1000}, {1366, 768}, {1920, 1080},
                        {1080, 1920}, {2560, 1440}, {3840, 2160}, {5, 1000},   {1000, 5},    {1281, 350}, {100000, 7}};
  std::string out = "[";
  for (const Size size : sizes) {
    const View view = view_of(size, size);
    const Rect& picture = view.picture;
    const Size prescaled = prescaled_size(picture);
    std::string points = "[";
    // The window's corners, the picture's first and last pixels, points just outside it, which
    // show how the letterbox is mapped, and two points within.
    const Point probes[] = {{0, 0},
                            {size.width - 1, size.height - 1},
                            {picture.x, picture.y},
                            {picture.x - 1, picture.y + picture.height / 2},
                            {picture.x + picture.width - 1, picture.y + picture.height - 1},
                            {picture.x + picture.width, picture.y + picture.height},
                            {picture.x + picture.width / 3, picture.y + picture.height * 2 / 7},
                            {picture.x + picture.width / 2, picture.y + picture.height / 2}};
    for (const Point point : probes) {
      const Pointer_place place = pointer_place(view, point, {pixel_width, pixel_height});
      // Each entry is the point in the window followed by the canvas point it maps to.
      points += (points.size() > 1 ? "," : "") + numbers({point.x, point.y, place.position.low, place.position.high});
    }
    out += (out.size() > 1 ? ",\n" : "\n") + std::string("{\"output\":") + numbers({size.width, size.height}) +
           ",\"picture\":" + numbers({picture.x, picture.y, picture.width, picture.height}) +
           ",\"prescale\":" + numbers({prescaled.width / pixel_width, prescaled.height / pixel_height}) +
           ",\"points\":" + points + "]}";
  }
  return out + "]";
}

// The machine's screen as the page is to hold it after the message.
std::string step(const Adapter& adapter, const std::string& message) {
  // Reads the adapter directly and not the message, so the page's decoding is checked against an
  // independent account of the screen.
  const Video& video = adapter.video;
  const Mouse& mouse = adapter.mouse;
  const bool present = mouse.present.load() != 0;
  const Pair pixel = canvas_pixel(platform::pointer_position(mouse), platform::pointer_space(video.mode));
  // Holds only the bits that are shown: six of a palette entry and four of a pixel. A pixel of
  // 0x1F is expected as 15.
  uint8_t palette[16], plane[pixel_height][pixel_width];
  for (int number = 0; number < 16; ++number) palette[number] = video.palette[number] & 63;
  for (int y = 0; y < pixel_height; ++y)
    for (int x = 0; x < pixel_width; ++x) plane[y][x] = video.pixels[y][x] & 15;
  std::string out = "{\"message\":\"" + hex(message.data(), message.size()) + "\"";
  out += ",\"mode\":" + std::to_string(video.mode);
  // Just one of "cells" and "plane" is written, so the reader must choose by the mode.
  if (video.mode == text_mode)
    out += ",\"cells\":\"" + hex(video.cells, sizeof video.cells) + "\"";
  else
    out += ",\"plane\":\"" + hex(plane, sizeof plane) + "\"";
  out += ",\"text\":" + quoted(screen_text(adapter));
  out += ",\"palette\":\"" + hex(palette, sizeof palette) + "\"";
  const Hardware_cursor& cursor = video.cursor;
  // The cursor is written as the machine has it, with no bringing into range, so screens() must
  // set only values that the wire carries unchanged.
  out += ",\"cursor\":" + numbers({cursor.row, cursor.column, cursor.visible, cursor.start_line, cursor.end_line});
  // Without a mouse present, both drawn and held are 0, whatever its other fields say.
  out += ",\"pointer\":" +
         numbers({pixel.low, pixel.high, present && mouse.shown.load() >= 0, present && mouse.in_use.load() != 0});
  return out + "}";
}

std::string screens() {
  Adapter& adapter = *platform::create_machine(true).adapter;
  Video& video = adapter.video;
  // One Shown_screen serves all the steps, so each message after the first holds only differences
  // and makes sense only when applied in order.
  Shown_screen shown;
  std::vector<std::string> steps;
  // The message and the account of the screen are taken with no change to the adapter between
  // them; a change there would make the two disagree.
  const auto next = [&] {
    std::string message;
    shown.append_changes(adapter, message);
    steps.push_back(step(adapter, message));
  };
  next();  // the whole blank screen
  const char32_t* line = U"Съешь же ещё этих мягких французских булок";
  // Letters outside ASCII get the code 0x80 plus their column and not their own: the first is 0x80
  // and the last, at column 41, is 0xA9. This gives the row many different high codes, and the
  // spaces stay as they are.
  for (int column = 0; line[column]; ++column)
    video.cells[2][column + 5] = {static_cast<uint8_t>(line[column] < 0x80 ? line[column] : 0x80 + column), 0x1E};
  video.cells[2][60] = {'p', 0x11};  // in its background's colour
  video.cells[2][62] = {0xFF, 0x1E};
  video.cells[2][63] = {'!', 0x1E};
  video.cells[24][79] = {0xDB, 0x8C};  // blinking, bright red on black
  video.cells[0][0] = {0x01, 0x70};
  video.cursor = {24, 78, 1, 6, 13};
  adapter.mouse.present.store(1);
  adapter.mouse.shown.store(0);
  adapter.mouse.position.store(platform::pack({639, 199}));  // text mode: 640x200
  next();
  video.mode = graphics_mode;
  for (int y = 0; y < pixel_height; ++y)
    for (int x = 0; x < pixel_width; ++x) video.pixels[y][x] = static_cast<uint8_t>((x / 7 + y / 5) % 16);
  video.palette[0] = 1, video.palette[15] = 0x2A;
  adapter.mouse.in_use.store(1);
  adapter.mouse.position.store(platform::pack({17, 349}));
  next();
  // The last pixel of row 0 and the first of row 1: neighbouring rows changed at opposite edges,
  // so their band has to span the whole width.
  video.pixels[0][639] = 3, video.pixels[1][0] = 4;
  video.pixels[200][300] = 0x1F;  // a fill's mark above the colour
  video.pixels[349][5] = 6;
  adapter.mouse.shown.store(-1);
  next();
  // Going back to text keeps the altered palette, the hidden pointer and the cells of the second
  // step, so the page must show those cells again with just one new one.
  video.mode = text_mode;
  video.cells[12][40] = {'K', 0x4F};
  video.cursor = {12, 41, 0, 0, 13};
  adapter.mouse.position.store(platform::pack({333, 123}));
  next();
  std::string out = "[";
  for (const std::string& each : steps) out += (out.size() > 1 ? ",\n" : "\n") + each;
  return out + "]";
}

}  // namespace

int main() {
  // Both strings can go through %s because quoted() writes a zero byte as an escape and hex()
  // writes only digits.
  std::printf("{\"geometry\":%s,\n\"screens\":%s}\n", geometry().c_str(), screens().c_str());
  return 0;
}
