// Snapshots are written for tests to compare: the same screen gives the same bytes every time
// (the PNG carries no time stamp).
#include "monitor/script/snapshot.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include "monitor/shared/words.h"
#include "platform/console_font.h"
#include "platform/cp866.h"
#include "platform/palette.h"

namespace kabinet::monitor {
namespace {

using Plane = uint8_t[pixel_height][pixel_width];

bool write_png(const Plane& plane, const uint8_t (&palette)[16], std::string& png);

// The text screen as the display shows it with its characters on, each pixel its colour number.
void draw_text_plane(const Video& video, Plane& plane) {
  for (int row = 0; row < text_rows; ++row)
    for (int column = 0; column < text_columns; ++column) {
      const Cell cell = video.cells[row][column];
      const uint8_t ink = cell.attribute & 15, paper = cell.attribute >> 4 & 7;
      for (int line = 0; line < 14; ++line)
        for (int dot = 0; dot < 8; ++dot)
          plane[row * 14 + line][column * 8 + dot] = console_font[cell.character][line] & (0x80 >> dot) ? ink : paper;
    }
}

std::vector<Snapshot_file> text_snapshot(const Video& video) {
  std::string text, attributes;
  for (const auto& row : video.cells) {
    for (const Cell& cell : row) {
      append_utf8(text, cp866_to_unicode[cell.character]);
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", cell.attribute);
      attributes += hex;
    }
    text += '\n';
    attributes += '\n';
  }
  static Plane plane;
  draw_text_plane(video, plane);
  uint8_t palette[16];
  std::copy(standard_palette.begin(), standard_palette.end(), palette);
  std::string png;
  if (!write_png(plane, palette, png)) png.clear();
  return {{".txt", text}, {".attr", attributes}, {".png", png}};
}

void append_png_bytes(png_structp writer, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<const char*>(data), length);
}

void flush_nothing(png_structp) {}

// libpng reports its errors by a long jump back here; between the jump and its target nothing
// owns a resource but the writer, and the bytes written so far live in the caller's string.
bool write_png(const Plane& plane, const uint8_t (&palette)[16], std::string& png) {
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (!info) {
    png_destroy_write_struct(&writer, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    return false;
  }
  png_set_write_fn(writer, &png, append_png_bytes, flush_nothing);
  png_set_IHDR(writer, info, pixel_width, pixel_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int number = 0; number < 16; ++number) {
    const Rgb rgb = display_colour(palette[number]);
    colours[number] = png_color{rgb.red, rgb.green, rgb.blue};
  }
  png_set_PLTE(writer, info, colours, 16);
  png_write_info(writer, info);
  for (const auto& row : plane) png_write_row(writer, row);
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}

// The colour numbers as the display shows them, the low four bits (a fill's mark 16 is 0): a byte
// above 15 that some writer of the shared memory left never reaches the 16-entry palette.
std::vector<Snapshot_file> canvas_snapshot(const Video& video) {
  static Plane plane;
  for (int y = 0; y < pixel_height; ++y)
    for (int x = 0; x < pixel_width; ++x) plane[y][x] = video.pixels[y][x] & 15;
  std::string png;
  if (!write_png(plane, video.palette, png)) png.clear();
  return {{".png", png}, {".raw", std::string(reinterpret_cast<const char*>(plane), sizeof plane)}};
}

}  // namespace

std::string words_snapshot(const Adapter& adapter) {
  std::string out;
  for (const Screen_word& word : read_words(adapter)) {
    for (int number : {word.x, word.y, word.width, word.height, word.colour}) out += std::to_string(number) + ' ';
    for (char character : word.text) append_utf8(out, cp866_to_unicode[static_cast<uint8_t>(character)]);
    out += '\n';
  }
  return out;
}

std::vector<Snapshot_file> snapshot_files(const Video& video) {
  return video.mode == graphics_mode ? canvas_snapshot(video) : text_snapshot(video);
}

}  // namespace kabinet::monitor
