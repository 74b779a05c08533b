// The window's picture from the 640x350 canvas: every canvas pixel repeated by the largest whole
// numbers that fit (prescaled_size), then filtered linearly into the picture's size, sampled at
// the pixels' centres with the edges held, as a graphics card filters a texture. Pure: the window
// hands it the canvas and the pixels of its surface.
#pragma once

#include <cstdint>
#include <vector>

#include "monitor/shared/geometry.h"

namespace kabinet::monitor {

class Scaler {
 public:
  // The picture's size in the output; the taps of every output row and column are worked out
  // here, once for each size.
  void set_size(Size picture);
  Size size() const { return size_; }

  // Brings the part of the picture that the canvas area reaches up to date, from the canvas
  // (640x350 pixels of 0xAARRGGBB) into the picture's pixels (rows of pitch pixels, 0xFFRRGGBB);
  // nothing else is written. Returns that part, in the picture's coordinates.
  Rect scale(const uint32_t* canvas, Rect area, uint32_t* picture, int pitch) const;

  // The weight of a tap's second pixel is in these parts of one.
  static constexpr uint32_t weight_one = 4096;

 private:
  // One output row or column: the canvas row or column of each of the two prescaled pixels
  // around its centre, and the second one's weight; the same pixel twice has weight 0.
  struct Tap {
    int first = 0, second = 0;
    uint32_t weight = 0;
  };
  // The output rows or columns whose taps reach a canvas row or column: [begin, end).
  struct Reach {
    int begin = 0, end = 0;
  };
  struct Axis {
    std::vector<Tap> taps;
    std::vector<Reach> reach;
  };

  static Axis axis(int canvas_length, int factor, int output_length);
  static Reach reached(const Axis& axis, int begin, int end);

  Size size_{};
  Axis columns_, rows_;
};

}  // namespace kabinet::monitor
