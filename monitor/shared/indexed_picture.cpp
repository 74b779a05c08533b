/*
 * Turns the adapter's video into colour numbers with their palette, and encodes those with libpng
 * into a string in memory. indexed_picture takes the numbers from the graphics plane or has
 * draw_cells make them from the text cells; indexed_png works from that result alone and does not
 * go back to the video. write_png gives libpng one scaled row at a time, and append_png_bytes
 * gathers the output. The row buffer and the string belong to indexed_png, so they outlive an
 * error's jump inside write_png.
 */
#include "monitor/shared/indexed_picture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

#include "platform/console_font.h"
#include "platform/palette.h"

namespace kabinet::monitor {
namespace {

void draw_cells(const Video& video, uint8_t* numbers) {
  for (int row = 0; row < text_rows; ++row)
    for (int column = 0; column < text_columns; ++column) {
      const Cell cell = video.cells[row][column];
      // Bit 7, the blink flag, is masked out of the paper: attribute 0x9E gives ink 14 on paper 1.
      const uint8_t ink = cell.attribute & 15, paper = cell.attribute >> 4 & 7;
      for (int line = 0; line < 14; ++line)
        for (int dot = 0; dot < 8; ++dot)
          numbers[(row * 14 + line) * pixel_width + column * 8 + dot] =
              console_font[cell.character][line] & (0x80 >> dot) ? ink : paper;
    }
}

void append_png_bytes(png_structp writer, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<const char*>(data), length);
}

// With a null flush function libpng would use its own, which takes the io pointer for a FILE; here
// it is a std::string.
void flush_nothing(png_structp) {}

// libpng reports its errors by a long jump back here; between the jump and its target nothing
// owns a resource but the writer, and the bytes written so far live in the caller's string.
bool write_png(const Indexed_picture& picture, const Png_shape& shape, std::vector<uint8_t>& row, std::string& png) {
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  // This one test covers both failures, as info stays null without a writer.
  if (!info) {
    png_destroy_write_struct(&writer, nullptr);
    return false;
  }
  // The jump target must be set before the calls below, since each of them may report an error
  // through it.
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    return false;
  }
  png_set_write_fn(writer, &png, append_png_bytes, flush_nothing);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(shape.width), static_cast<png_uint_32>(shape.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int number = 0; number < 16; ++number) {
    const Rgb rgb = display_colour(picture.palette[number]);
    colours[number] = png_color{rgb.red, rgb.green, rgb.blue};
  }
  png_set_PLTE(writer, info, colours, 16);
  if (shape.four_by_three_pixels)
    png_set_pHYs(writer, info, four_by_three_across, four_by_three_down, PNG_RESOLUTION_UNKNOWN);
  png_write_info(writer, info);
  // The row is the caller's, so that nothing here needs freeing after a jump.
  for (int y = 0; y < shape.height; ++y) {
    // The integer division keeps the source within the plane: at a height of 480, the last row 479
    // reads row 479 * 350 / 480 = 349.
    const uint8_t* source = picture.numbers.data() + source_row(y, shape.height) * pixel_width;
    for (int x = 0; x < shape.width; ++x) row[x] = source[source_column(x, shape.width)];
    png_write_row(writer, row.data());
  }
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}

}  // namespace

Indexed_picture indexed_picture(const Video& video) {
  Indexed_picture picture;
  picture.numbers.resize(std::size_t{pixel_width} * pixel_height);
  if (video.mode == graphics_mode) {
    for (int y = 0; y < pixel_height; ++y)
      for (int x = 0; x < pixel_width; ++x) picture.numbers[y * pixel_width + x] = video.pixels[y][x] & 15;
    std::copy(std::begin(video.palette), std::end(video.palette), picture.palette);
  } else {
    draw_cells(video, picture.numbers.data());
    std::copy(standard_palette.begin(), standard_palette.end(), picture.palette);
  }
  return picture;
}

std::string indexed_png(const Indexed_picture& picture, Png_shape shape) {
  std::string png;
  std::vector<uint8_t> row(static_cast<std::size_t>(shape.width));
  // A failure midway leaves the first part of a PNG in the string, which must not pass for a whole
  // one.
  if (!write_png(picture, shape, row, png)) png.clear();
  return png;
}

}  // namespace kabinet::monitor
