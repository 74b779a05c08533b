// The DRAW language: blanks anywhere between the parts, commas and semicolons between commands,
// letters in either case, a stroke's length 1 when left out and reversed by a minus sign.
#include "runtime/draw_parser.h"

namespace kabinet::detail {
namespace {

// Splits a DRAW string into steps, one for each call of next, without drawing anything. next skips
// separators, gathers the prefixes B and N, then lets the command letter decide which numbers to
// read through number. Both move the shared position_ forward; number reports bad digits through
// faulty_, which next turns into a fault step. Once ended_ is set, by a fault or the end of the
// text, next returns nothing.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct Direction {
  char letter;
  int dx, dy;
};

// The unit displacement of each stroke letter.
constexpr Direction directions[] = {{'U', 0, -1}, {'D', 0, 1}, {'L', -1, 0}, {'R', 1, 0},
                                    {'E', 1, -1}, {'F', 1, 1}, {'G', -1, 1}, {'H', -1, -1}};

// Null means the letter is no stroke, and next goes on to try M, C and S. The letter must already
// be in upper case.
const Direction* stroke_direction(char letter) {
  for (const Direction& direction : directions)
    if (direction.letter == letter) return &direction;
  return nullptr;
}

}  // namespace

void Draw_parser::skip_blanks() {
  while (position_ < text_.size() && is_blank(text_[position_])) ++position_;
}

// signed_number tells the caller that a sign was written, which the value alone cannot show for
// +5. Digits must follow the sign directly; a blank between them is a fault.
std::optional<int> Draw_parser::number(bool allow_sign, bool& signed_number) {
  skip_blanks();
  std::size_t at = position_;
  bool negative = false;
  signed_number = false;
  if (allow_sign && at < text_.size() && (text_[at] == '-' || text_[at] == '+')) {
    negative = text_[at] == '-';
    signed_number = true;
    ++at;
  }
  if (at >= text_.size() || !is_digit(text_[at])) {
    faulty_ = faulty_ || signed_number;  // a sign without digits
    return std::nullopt;
  }
  long value = 0;
  // Digits past the limit are consumed but no longer added, so value stays below 327690 and cannot
  // overflow however long the number is.
  for (; at < text_.size() && is_digit(text_[at]); ++at)
    if (value <= 32768) value = value * 10 + (text_[at] - '0');
  position_ = at;
  skip_blanks();
  // -32768 passes, 32768 does not.
  if (value > (negative ? 32768 : 32767)) faulty_ = true;
  return static_cast<int>(negative ? -value : value);
}

std::optional<Draw_step> Draw_parser::next() {
  if (ended_) return std::nullopt;
  Draw_step step;
  for (;;) {
    while (position_ < text_.size() &&
           (text_[position_] == ',' || text_[position_] == ';' || is_blank(text_[position_])))
      ++position_;
    if (position_ >= text_.size()) {
      ended_ = true;
      return std::nullopt;
    }
    const char letter = upper(text_[position_++]);
    bool signed_number = false;
    auto fault = [&] {
      ended_ = true;
      // A default Draw_step has the kind fault.
      return Draw_step{};
    };
    // The loop goes round again, so separators may stand between a prefix and its stroke, and B
    // and N may come in either order.
    if (letter == 'B') {
      step.blind = true;
      continue;
    }
    if (letter == 'N') {
      step.keep_pen = true;
      continue;
    }
    if (const Direction* direction = stroke_direction(letter)) {
      // U alone gives dy -1; U-3 gives dy 3, which is down.
      const int length = number(true, signed_number).value_or(1);
      if (faulty_) return fault();
      step.kind = Draw_step::stroke;
      step.dx = direction->dx * length;
      step.dy = direction->dy * length;
      return step;
    }
    switch (letter) {
      case 'M': {
        const std::optional<int> x = number(true, signed_number);
        skip_blanks();
        if (!x || faulty_ || position_ >= text_.size() || text_[position_] != ',') return fault();
        ++position_;
        bool y_signed = false;
        const std::optional<int> y = number(true, y_signed);
        if (!y || faulty_) return fault();
        // Only the sign of x decides: M+10,5 is relative, M10,-5 is absolute.
        if (signed_number) {  // a signed first number: relative to the pen, scaled like a stroke
          step.kind = Draw_step::stroke;
          step.dx = *x;
          step.dy = *y;
        } else {
          step.kind = Draw_step::move_to;
          step.x = *x;
          step.y = *y;
        }
        return step;
      }
      case 'C':
      case 'S': {
        // No sign is accepted, so C-1 finds no digits and is a fault.
        const std::optional<int> value = number(false, signed_number);
        if (!value || faulty_ || (letter == 'S' && (*value < 1 || *value > 255))) return fault();
        // Drops prefixes read before the letter; in BC4U5 the stroke is drawn.
        step = Draw_step{};
        step.kind = letter == 'C' ? Draw_step::colour : Draw_step::scale;
        step.value = *value;
        return step;
      }
      default:
        return fault();
    }
  }
}

}  // namespace kabinet::detail
