// The picture drawn, compared with the one shown, scaled where it changed and sent.
#include "monitor/window/present.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace kabinet::monitor {
namespace {

// Each frame goes through present: it fetches the window's surface, has picture_ redraw and report
// what changed, scales that part into the surface and sends it to the desktop. take_surface must
// run before scale_into, since it sets the view, the scaler's size and the staging buffer that the
// scaling relies on. A surface not seen before gets its bars cleared and the whole canvas drawn.
constexpr Rect whole_canvas{0, 0, pixel_width, pixel_height};

// Both formats keep red, green and blue in the same bits of a 32-bit pixel and differ only in the
// top byte, so the scaler can write to either directly.
bool laid_out_as_rgb(const SDL_Surface* surface) {
  const Uint32 format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

SDL_Rect sdl_rect(Rect area) { return {area.x, area.y, area.width, area.height}; }

// The black bars beside or above and below the picture; the picture covers the rest.
void clear_bars(SDL_Surface* surface, const View& view) {
  const Rect& p = view.picture;
  const Size output = view.output;
  // A picture 1440 wide at x 240 in an output 1920 wide leaves bars at 0 and 1680, each 240 wide.
  // When the picture fills the output, both bars have no height.
  const bool side_bars = p.width < output.width;
  const SDL_Rect bars[2] = {side_bars ? SDL_Rect{0, 0, p.x, output.height} : SDL_Rect{0, 0, output.width, p.y},
                            side_bars ? SDL_Rect{p.x + p.width, 0, output.width - p.x - p.width, output.height}
                                      : SDL_Rect{0, p.y + p.height, output.width, output.height - p.y - p.height}};
  SDL_FillRects(surface, bars, 2, SDL_MapRGB(surface->format, 0, 0, 0));
}

// With KABINET_PRESENT_TRACE naming a file, every frame presented appends a line to it, the
// frames that changed nothing included: the real-clock time in microseconds and the video
// generation shown (for the latency benchmark).
void trace_present(uint32_t generation) {
  // The variable is read and the file opened once, at the first frame; unset, empty or failing to
  // open all leave tracing off.
  static std::FILE* const trace = [] {
    const char* path = std::getenv("KABINET_PRESENT_TRACE");
    return path && *path ? std::fopen(path, "ae") : nullptr;  // "e": close-on-exec
  }();
  if (!trace) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(trace, "%lld %u\n", static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000, generation);
  std::fflush(trace);
}

}  // namespace

bool Presenter::take_surface(SDL_Window* window, SDL_Surface* surface) {
  Size window_size;
  SDL_GetWindowSize(window, &window_size.width, &window_size.height);
  const Size size{surface->w, surface->h};
  view_ = view_of(window_size, size);
  // A new surface may reuse the old address, so the pixels and the size are compared too.
  if (surface == surface_ && surface->pixels == surface_pixels_ && size == surface_size_) return false;
  surface_ = surface;
  surface_pixels_ = surface->pixels;
  surface_size_ = size;
  scaler_.set_size({view_.picture.width, view_.picture.height});
  // An empty staging_ is what tells scale_into to write straight to the surface.
  if (laid_out_as_rgb(surface))
    staging_ = {};
  else
    staging_.assign(static_cast<std::size_t>(view_.picture.width) * view_.picture.height, 0);
  clear_bars(surface, view_);
  return true;
}

Rect Presenter::scale_into(SDL_Surface* surface, Rect changed) {
  const Rect& picture = view_.picture;
  auto* const row_bytes = static_cast<uint8_t*>(surface->pixels);
  if (staging_.empty()) {
    // The pitch is in bytes, so rows are added before the cast and x after it, in pixels of four
    // bytes.
    auto* const origin = reinterpret_cast<uint32_t*>(row_bytes + picture.y * surface->pitch) + picture.x;
    const Rect part = scaler_.scale(picture_.pixels(), changed, origin, surface->pitch / 4);
    return {picture.x + part.x, picture.y + part.y, part.width, part.height};
  }
  const Rect part = scaler_.scale(picture_.pixels(), changed, staging_.data(), picture.width);
  if (part.width > 0) {
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    // Only the changed part is converted; its place is relative to the picture, so the picture's
    // offset is added on the surface's side alone.
    SDL_ConvertPixels(part.width, part.height, SDL_PIXELFORMAT_ARGB8888,
                      &staging_[static_cast<std::size_t>(part.y) * picture.width + part.x], picture.width * 4,
                      surface->format->format,
                      row_bytes + (picture.y + part.y) * surface->pitch + (picture.x + part.x) * bytes_per_pixel,
                      surface->pitch);
  }
  return {picture.x + part.x, picture.y + part.y, part.width, part.height};
}

void Presenter::present(SDL_Window* window, Blink blink, bool everything) {
  // Read before the drawing, so the trace does not claim a generation that arrived during it.
  const uint32_t generation = adapter_.video.generation.load();
  SDL_Surface* const surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  const bool fresh = take_surface(window, surface);
  const Rect changed = picture_.update(adapter_.video, blink, pointer_area(adapter_));
  const SDL_Rect sent = sdl_rect(scale_into(surface, fresh ? whole_canvas : changed));
  // The bars lie outside the scaled part, so a fresh surface is sent whole.
  if (fresh || everything)
    SDL_UpdateWindowSurface(window);
  else if (sent.w > 0)
    SDL_UpdateWindowSurfaceRects(window, &sent, 1);
  trace_present(generation);
}

}  // namespace kabinet::monitor
