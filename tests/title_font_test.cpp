// The title font's glyph table: the form and metrics of every glyph, and the codes that share one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/title_glyphs.h"

using kabinet::detail::title_glyphs;

namespace {

bool inside_cell(int x, int y) { return x >= 0 && x <= 32 && y >= -40 && y <= 16; }

// Walks a glyph's strokes from the left end of the baseline, as DRAW would at scale 1, and
// tells the first fault of form or metrics, or nothing. This walker is the test's own, so the
// table is checked apart from the DRAW interpreter.
std::string glyph_fault(std::string_view glyph) {
  constexpr std::string_view strokes = "UDLREFGH";
  constexpr int step_x[] = {0, 0, -1, 1, 1, 1, -1, -1};
  constexpr int step_y[] = {-1, 1, 0, 0, -1, 1, 1, -1};
  int x = 0, y = 0;
  for (size_t i = 0; i < glyph.size();) {
    const std::string at = " at " + std::to_string(i);
    const bool blind = glyph[i] == 'B', keep = glyph[i] == 'N';
    if (blind || keep) ++i;
    const size_t stroke = i < glyph.size() ? strokes.find(glyph[i]) : std::string_view::npos;
    if (stroke == std::string_view::npos) return "no stroke" + at;
    int length = 0, digits = 0;
    for (++i; i < glyph.size() && glyph[i] >= '0' && glyph[i] <= '9'; ++i, ++digits)
      length = std::min(length * 10 + (glyph[i] - '0'), 1000);
    if (digits == 0 || length < 4 || length > 56 || length % 4 != 0) return "stroke length" + at;
    const int end_x = x + step_x[stroke] * length, end_y = y + step_y[stroke] * length;
    if (!blind && !(inside_cell(x, y) && inside_cell(end_x, end_y))) return "ink outside the cell" + at;
    if (!keep) x = end_x, y = end_y;
  }
  if (x != 32 || y != 0) return "ends at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

TEST(TitleFont, EveryGlyphIsStrokesInsideItsCellEndingOneAdvanceRight) {
  EXPECT_TRUE(title_glyphs[0].empty());
  for (int code = 1; code < 256; ++code)
    EXPECT_EQ(glyph_fault(title_glyphs[code]), "") << "code " << code << ": " << title_glyphs[code];
}

TEST(TitleFont, CharactersOfOneShapeShareOneGlyph) {
  const struct {
    const char* shape;
    std::vector<int> codes;
  } groups[] = {
      {"smiling face", {1, 2}},
      {"blank", {32, 255}},
      {"A", {65, 128}},
      {"B", {66, 130}},
      {"C", {67, 145}},
      {"E", {69, 133}},
      {"H", {72, 141}},
      {"K", {75, 138}},
      {"M", {77, 140}},
      {"O", {79, 142}},
      {"P", {80, 144}},
      {"T", {84, 146}},
      {"X", {88, 149}},
      {"a", {97, 160}},
      {"c", {99, 225}},
      {"e", {101, 165}},
      {"o", {111, 174}},
      {"p", {112, 224}},
      {"x", {120, 229}},
      {"y", {121, 227}},
      {"horizontal line on the baseline", {95, 196, 205}},
      {"shades and full block", {176, 177, 178, 219}},
      {"box: up, down", {179, 186}},
      {"box: up, down, left", {180, 181, 182, 185}},
      {"box: down, left", {183, 184, 187, 191}},
      {"box: up, left", {188, 189, 190, 217}},
      {"box: up, right", {192, 200, 211, 212}},
      {"box: up, left, right", {193, 202, 207, 208}},
      {"box: down, left, right", {194, 203, 209, 210}},
      {"box: up, down, right", {195, 198, 199, 204}},
      {"box: up, down, left, right", {197, 206, 215, 216}},
      {"box: down, right", {201, 213, 214, 218}},
  };
  for (const auto& group : groups)
    for (int code : group.codes)
      EXPECT_EQ(title_glyphs[code], title_glyphs[group.codes[0]]) << group.shape << ": code " << code;
}

// Ё and ё once drew ≡ and ±: they are Е and е with their dots.
TEST(TitleFont, YoIsTheLetterEWithItsDots) {
  EXPECT_TRUE(title_glyphs[240].starts_with(title_glyphs[133])) << title_glyphs[240];
  EXPECT_TRUE(title_glyphs[241].starts_with(title_glyphs[165])) << title_glyphs[241];
  EXPECT_GT(title_glyphs[240].size(), title_glyphs[133].size());
  EXPECT_GT(title_glyphs[241].size(), title_glyphs[165].size());
}

}  // namespace
