// Reading glyphs back: each cell's pixels as the dots of the colour that is not its first pixel's,
// looked up among the font's shapes (then the other colour's dots, for inverted text such as the
// line editor's cursor cell). A cell of one colour is a blank in it, which looks as a half block
// would and reads as the space between words; a cell of two has dots of each, so no blank or full
// shape is ever looked up.
#include "monitor/terminal/glyphs.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/console_font.h"
#include "platform/cp866.h"

namespace kabinet::monitor {
namespace {

constexpr int no_glyph = -1;

// A glyph's 14 rows of dots as one number, for sorting and looking up.
struct Shape {
  uint64_t upper = 0, lower = 0;
  friend auto operator<=>(const Shape&, const Shape&) = default;
};

Shape shape_of(const uint8_t (&rows)[cell_height], uint8_t flip = 0) {
  Shape shape;
  for (int row = 0; row < 8; ++row) shape.upper = shape.upper << 8 | (rows[row] ^ flip);
  for (int row = 8; row < cell_height; ++row) shape.lower = shape.lower << 8 | (rows[row] ^ flip);
  return shape;
}

bool is_latin_letter(int code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }
bool is_cyrillic_letter(int code) { return (code >= 0x80 && code <= 0xAF) || (code >= 0xE0 && code <= 0xF1); }
bool is_letter(int code) { return is_latin_letter(code) || is_cyrillic_letter(code); }

struct Font_index {
  std::vector<std::pair<Shape, int>> shapes;  // sorted; of codes that share a shape, the lowest
  std::array<int, 128> cyrillic_twin{};       // an ASCII code's Cyrillic letter of the same shape, or 0
};

Font_index index_font() {
  Font_index index;
  for (int code = 0; code < 256; ++code) index.shapes.emplace_back(shape_of(console_font[code]), code);
  std::sort(index.shapes.begin(), index.shapes.end());
  int lowest = 0;  // the first code of the current shape
  for (std::size_t i = 0; i < index.shapes.size(); ++i) {
    const auto& [shape, code] = index.shapes[i];
    if (i == 0 || shape != index.shapes[i - 1].first) lowest = code;
    if (lowest < 128 && is_cyrillic_letter(code)) index.cyrillic_twin[lowest] = code;
  }
  const auto same_shape = [](const auto& a, const auto& b) { return a.first == b.first; };
  index.shapes.erase(std::unique(index.shapes.begin(), index.shapes.end(), same_shape), index.shapes.end());
  return index;
}

const Font_index& font_index() {
  static const Font_index index = index_font();
  return index;
}

int code_of(const Shape& shape) {
  const auto& shapes = font_index().shapes;
  const auto found = std::lower_bound(shapes.begin(), shapes.end(), std::pair{shape, 0});
  return found != shapes.end() && found->first == shape ? found->second : no_glyph;
}

bool has_twin(int code) { return code >= 0 && code < 128 && font_index().cyrillic_twin[code] != 0; }

struct Glyph {
  int code = no_glyph;
  uint8_t ink = 0, paper = 0;  // colour values of the palette
};

Glyph glyph_in(const Picture& picture, int row, int column) {
  const int x0 = column * cell_width, y0 = row * cell_height;
  const uint8_t paper = picture.palette[picture.pixels[y0][x0] & 15];
  int ink = -1;
  uint8_t dots[cell_height] = {};
  for (int line = 0; line < cell_height; ++line)
    for (int dot = 0; dot < cell_width; ++dot) {
      const uint8_t value = picture.palette[picture.pixels[y0 + line][x0 + dot] & 15];
      if (value == paper) continue;
      if (ink < 0) ink = value;
      if (value != ink) return {};
      dots[line] = static_cast<uint8_t>(dots[line] | 0x80 >> dot);
    }
  if (ink < 0) return {' ', paper, paper};
  const auto ink_value = static_cast<uint8_t>(ink);
  if (const int code = code_of(shape_of(dots)); code != no_glyph) return {code, ink_value, paper};
  if (const int code = code_of(shape_of(dots, 0xFF)); code != no_glyph) return {code, paper, ink_value};
  return {};
}

using Row_codes = std::array<int, text_columns>;

// The script of the letter nearest to the column (the left one first) that only one script has;
// Cyrillic when there is none, since the programs speak Russian.
bool cyrillic_nearby(const Row_codes& codes, int column) {
  for (int distance = 1; distance < text_columns; ++distance)
    for (const int at : {column - distance, column + distance})
      if (at >= 0 && at < text_columns && is_letter(codes[at]) && !has_twin(codes[at]))
        return is_cyrillic_letter(codes[at]);
  return true;
}

bool letter_beside(const Row_codes& codes, int column) {
  return (column > 0 && is_letter(codes[column - 1])) || (column + 1 < text_columns && is_letter(codes[column + 1]));
}

// Each code found is the lowest of those that share its shape; an ASCII one with a Cyrillic twin
// becomes the twin where the row suggests it.
Row_codes choose_twins(const Row_codes& found) {
  Row_codes codes = found;
  for (int column = 0; column < text_columns; ++column) {
    const int code = found[column];
    if (!has_twin(code)) continue;
    if (is_letter(code) ? cyrillic_nearby(found, column) : letter_beside(found, column))
      codes[column] = font_index().cyrillic_twin[code];
  }
  return codes;
}

}  // namespace

std::vector<Picture_cell> console_cells(const Picture& picture) {
  std::vector<Picture_cell> cells = half_blocks(picture, Picture_place{0, 0, text_rows, text_columns});
  for (int row = 0; row < text_rows; ++row) {
    Glyph glyphs[text_columns];
    Row_codes found;
    for (int column = 0; column < text_columns; ++column) {
      glyphs[column] = glyph_in(picture, row, column);
      found[column] = glyphs[column].code;
    }
    const Row_codes codes = choose_twins(found);
    for (int column = 0; column < text_columns; ++column) {
      if (codes[column] == no_glyph) continue;
      cells[row * text_columns + column] = Picture_cell{
          cp866_to_unicode[codes[column]], display_colour(glyphs[column].ink), display_colour(glyphs[column].paper)};
    }
  }
  return cells;
}

}  // namespace kabinet::monitor
