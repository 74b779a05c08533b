// Reading a DRAW string into steps, apart from drawing them (internal to the runtime).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kabinet::detail {

struct Draw_step {
  enum Kind { stroke, move_to, colour, scale, fault } kind = fault;
  bool blind = false;     // B: the pen moves, nothing is drawn
  bool keep_pen = false;  // N: drawn, the pen stays
  int dx = 0, dy = 0;     // stroke: the displacement in units, before scaling
  int x = 0, y = 0;       // move_to: the canvas point
  int value = 0;          // colour, scale
};

class Draw_parser {
 public:
  explicit Draw_parser(std::string_view commands) : text_(commands) {}

  // The next step, or nothing at the end. A fault is the last step: what follows it is not read.
  std::optional<Draw_step> next();

 private:
  void skip_blanks();
  // An optional sign and decimal digits; nothing when there are no digits. Sets faulty when the
  // number does not fit 16 bits or a sign has no digits.
  std::optional<int> number(bool allow_sign, bool& signed_number);

  std::string_view text_;
  std::size_t position_ = 0;
  bool faulty_ = false;
  bool ended_ = false;
};

}  // namespace kabinet::detail
