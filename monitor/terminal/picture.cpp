// The picture's forms in a terminal. Half blocks average the pixels under each half cell, since a
// terminal has far fewer points than the picture; the pixel pictures are scaled by the nearest
// pixel (sixel) or left to the terminal to scale (the graphics protocol).
#include "monitor/terminal/picture.h"

#include <algorithm>
#include <cstring>

namespace kabinet::monitor {
namespace {

Rgb palette_colour(const Picture& picture, uint8_t pixel) { return display_colour(picture.palette[pixel & 15]); }

// The average colour of the pixels from (x0, y0) up to, not including, (x1, y1).
Rgb average(const Picture& picture, int x0, int y0, int x1, int y1) {
  int red = 0, green = 0, blue = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb colour = palette_colour(picture, picture.pixels[y][x]);
      red += colour.red, green += colour.green, blue += colour.blue;
    }
  const int count = (x1 - x0) * (y1 - y0);
  return {static_cast<uint8_t>((red + count / 2) / count), static_cast<uint8_t>((green + count / 2) / count),
          static_cast<uint8_t>((blue + count / 2) / count)};
}

// The source span of part index of count equal parts of length, never empty.
void span(int index, int count, int length, int& from, int& to) {
  from = index * length / count;
  to = std::max((index + 1) * length / count, from + 1);
}

void append_run(std::string& out, char sixel, int run) {
  if (run > 3) {
    out += '!';
    out += std::to_string(run);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(run), sixel);
  }
}

}  // namespace

std::unique_ptr<Picture> copy_picture(const Video& video) {
  auto picture = std::make_unique<Picture>();
  std::memcpy(picture->pixels, video.pixels, sizeof picture->pixels);
  std::memcpy(picture->palette, video.palette, sizeof picture->palette);
  return picture;
}

Picture_place place_picture(Terminal_size size, int rows_available) {
  const bool told = size.pixel_width > 0 && size.pixel_height > 0 && size.columns > 0 && size.rows > 0;
  const int cell_width = told ? std::max(size.pixel_width / size.columns, 1) : 8;
  const int cell_height = told ? std::max(size.pixel_height / size.rows, 1) : 16;
  const int rows = std::max(rows_available, 1), columns = std::max(size.columns, 1);
  const int available_width = columns * cell_width, available_height = rows * cell_height;
  Picture_place place;
  if (available_width * 3 > available_height * 4) {
    place.height_px = available_height;
    place.width_px = available_height * 4 / 3;
  } else {
    place.width_px = available_width;
    place.height_px = available_width * 3 / 4;
  }
  place.columns = std::clamp((place.width_px + cell_width / 2) / cell_width, 1, columns);
  place.rows = std::clamp((place.height_px + cell_height / 2) / cell_height, 1, rows);
  place.left = (columns - place.columns) / 2;
  place.top = (rows - place.rows) / 2;
  return place;
}

std::vector<Picture_cell> half_blocks(const Picture& picture, const Picture_place& place) {
  std::vector<Picture_cell> blocks;
  blocks.reserve(static_cast<std::size_t>(place.columns * place.rows));
  for (int row = 0; row < place.rows; ++row) {
    int top0, top1, bottom0, bottom1;
    span(2 * row, 2 * place.rows, pixel_height, top0, top1);
    span(2 * row + 1, 2 * place.rows, pixel_height, bottom0, bottom1);
    for (int column = 0; column < place.columns; ++column) {
      int x0, x1;
      span(column, place.columns, pixel_width, x0, x1);
      blocks.push_back(
          {upper_half_block, average(picture, x0, top0, x1, top1), average(picture, x0, bottom0, x1, bottom1)});
    }
  }
  return blocks;
}

std::vector<uint8_t> scaled_picture(const Picture& picture, int width, int height) {
  std::vector<uint8_t> colours(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      colours[static_cast<std::size_t>(y * width + x)] =
          picture.pixels[y * pixel_height / height][x * pixel_width / width] & 15;
  return colours;
}

// DCS 9 q (square pixels), the raster size, the 16 colours in percent, then bands of six rows:
// for each colour in the band its row of sixels (63 + the band's rows in that colour as bits,
// top row in bit 0), runs of four or more as !count, colours overlaid with $, bands ended by -.
std::string sixel_picture(const std::vector<uint8_t>& colours, int width, int height, const Rgb (&palette)[16]) {
  std::string out = "\x1bP9;1q\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
  const auto percent = [](uint8_t value) { return std::to_string((value * 100 + 127) / 255); };
  for (int number = 0; number < 16; ++number)
    out += '#' + std::to_string(number) + ";2;" + percent(palette[number].red) + ';' + percent(palette[number].green) +
           ';' + percent(palette[number].blue);
  std::vector<char> sixels(static_cast<std::size_t>(width));
  for (int band = 0; band < height; band += 6) {
    bool first = true;
    for (int number = 0; number < 16; ++number) {
      int last = -1;  // the last column with a sixel of this colour
      for (int x = 0; x < width; ++x) {
        int bits = 0;
        for (int row = 0; row < 6 && band + row < height; ++row)
          if (colours[static_cast<std::size_t>((band + row) * width + x)] == number) bits |= 1 << row;
        sixels[static_cast<std::size_t>(x)] = static_cast<char>(63 + bits);
        if (bits) last = x;
      }
      if (last < 0) continue;
      if (!first) out += '$';
      first = false;
      out += '#' + std::to_string(number);
      for (int x = 0; x <= last;) {
        int run = 1;
        while (x + run <= last && sixels[static_cast<std::size_t>(x + run)] == sixels[static_cast<std::size_t>(x)])
          ++run;
        append_run(out, sixels[static_cast<std::size_t>(x)], run);
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
    out += digits[group >> 18 & 63];
    out += digits[group >> 12 & 63];
    out += left > 1 ? digits[group >> 6 & 63] : '=';
    out += left > 2 ? digits[group & 63] : '=';
  }
  return out;
}

// a=T shows what it transmits; the same image and placement numbers each time replace the
// picture in place; C=1 keeps the cursor still, q=2 asks for no reply.
std::string kitty_picture(const Picture& picture, int columns, int rows) {
  std::string rgb;
  rgb.reserve(pixel_width * pixel_height * 3);
  for (const auto& line : picture.pixels)
    for (uint8_t pixel : line) {
      const Rgb colour = palette_colour(picture, pixel);
      rgb += static_cast<char>(colour.red);
      rgb += static_cast<char>(colour.green);
      rgb += static_cast<char>(colour.blue);
    }
  const std::string payload = base64(rgb);
  constexpr std::size_t chunk = 4096;
  std::string out;
  for (std::size_t at = 0; at < payload.size(); at += chunk) {
    out += "\x1b_G";
    if (at == 0)
      out += "a=T,f=24,s=" + std::to_string(pixel_width) + ",v=" + std::to_string(pixel_height) +
             ",i=1,p=1,c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",C=1,q=2,";
    out += at + chunk < payload.size() ? "m=1;" : "m=0;";
    out.append(payload, at, chunk);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace kabinet::monitor
