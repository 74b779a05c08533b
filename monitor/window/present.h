// The window's picture on its own surface: the machine's picture with the arrow over it, scaled
// on the CPU into the window's pixels (SDL's window surface, which is X11 shared memory where the
// desktop has it), and only the rectangles that changed sent to the desktop: a blinking cursor
// sends one cell's rectangle, a marquee one row's band. Nothing of a graphics card is used.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "monitor/shared/geometry.h"
#include "monitor/shared/picture.h"
#include "monitor/window/scaler.h"
#include "platform/adapter.h"

namespace kabinet::monitor {

class Presenter {
 public:
  explicit Presenter(const Adapter& adapter) : adapter_(adapter) {}

  // Brings the window up to date with the machine's picture at that blink. With everything, the
  // whole window is sent again (the desktop lost what it showed).
  void present(SDL_Window* window, Blink blink, bool everything);

  // The window has a new size: its surface is drawn whole next time.
  void forget_surface() { surface_ = nullptr; }

  // Where the picture is in the window, as last presented.
  const View& view() const { return view_; }

 private:
  // A surface that is not the one drawn last (a new window size) is drawn whole: true then.
  bool take_surface(SDL_Window* window, SDL_Surface* surface);
  // The picture's pixels that the changed canvas area reaches, into the surface; the part
  // written, in the window's pixels.
  Rect scale_into(SDL_Surface* surface, Rect changed);

  const Adapter& adapter_;
  View view_{};
  Scaler scaler_;
  const SDL_Surface* surface_ = nullptr;  // the surface drawn into last, and its pixels then
  const void* surface_pixels_ = nullptr;
  Size surface_size_{};
  Picture picture_;
  // The scaled picture, only when the surface's pixels are not laid out as 0xXXRRGGBB.
  std::vector<uint32_t> staging_;
};

}  // namespace kabinet::monitor
