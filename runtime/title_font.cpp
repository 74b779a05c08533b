// Titles in the vector font: a set-up string places the pen and sets colour and scale, then
// each glyph's DRAW string carries the pen on to the next cell.
#include "runtime/title_font.h"

#include "platform/clock.h"
#include "runtime/canvas.h"
#include "runtime/numbers.h"
#include "runtime/state.h"
#include "runtime/title_glyphs.h"

namespace kabinet {
namespace {

// The pause before each glyph of an animated title, so that it is revealed like typing.
constexpr uint64_t glyph_pause = 10 * platform::clock_units_per_second / 1000;

}  // namespace

void fill_glyph_table() {
  for (std::size_t code = 0; code < detail::title_glyphs.size(); ++code)
    detail::runtime.glyphs[code] = Text(detail::title_glyphs[code]);
}

void draw_title(int x, int y, int colour, int scale, const Text& text, bool animated, Where where) {
  detail::draw_strokes("BM"_t + format_number(x) + ","_t + format_number(y) + "C"_t + format_number(colour) + "S"_t +
                           format_number(scale),
                       where, nullptr);
  // A word once it is drawn whole: an animated title read half-typed would say what it does not.
  detail::Ink_box ink;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (animated) detail::pause_for(glyph_pause);
    detail::draw_strokes(detail::runtime.glyphs[text[i]], where, &ink);
  }
  detail::record_title(ink, detail::runtime.graphics.draw_colour, text);
}

}  // namespace kabinet
