/*
 * Turns the machine's video into an animated GIF whose frames hold only what changed. The order is
 * open, then look with times that do not go back, then finish, which writes what is left and
 * returns the first error. look keeps two pictures unwritten: pending_, the newest, whose end is
 * not known yet, and held_, the one before, whose length finish may still have to change. write
 * splits delays too long for one frame, and write_frame compares with written_, the picture last
 * put out. After an error in a frame, error_ keeps further frames from being written.
 */
#include "monitor/script/movie.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/palette.h"

namespace kabinet::monitor {
namespace {

constexpr uint64_t shortest_delay = 2;     // hundredths
constexpr uint64_t longest_delay = 65535;  // what a frame's 16 bits hold

// Rounds to the nearest hundredth. Clock times are rounded first and subtracted afterwards, so
// rounding errors do not add up over a long movie.
uint64_t hundredths(uint64_t units) {
  return (units + platform::clock_units_per_hundredth / 2) / platform::clock_units_per_hundredth;
}

std::string gif_error(const char* what, int code) {
  const char* text = GifErrorString(code);
  return std::string(what) + ": " + (text ? text : "error " + std::to_string(code));
}

struct Colour_map {
  ColorMapObject* map;
  explicit Colour_map(const uint8_t (&palette)[16]) {
    GifColorType colours[16];
    for (int number = 0; number < 16; ++number) {
      const Rgb rgb = display_colour(palette[number]);
      colours[number] = {rgb.red, rgb.green, rgb.blue};
    }
    map = GifMakeMapObject(16, colours);
  }
  ~Colour_map() { GifFreeMapObject(map); }
  Colour_map(const Colour_map&) = delete;
  Colour_map& operator=(const Colour_map&) = delete;
};

Rgb colour_at(const Indexed_picture& picture, int y, int x) {
  return display_colour(picture.palette[picture.numbers[y * pixel_width + x]]);
}

bool same_colour(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The machine's rows whose colours changed, and the columns: empty (right < left) when none did.
struct Changed {
  int left = pixel_width, top = pixel_height, right = -1, bottom = -1;
};

// Compares colours, not numbers, because the two pictures may have different palettes: a changed
// palette entry marks just the pixels that use it.
Changed changed_area(const Indexed_picture& before, const Indexed_picture& after) {
  Changed area;
  for (int y = 0; y < pixel_height; ++y)
    for (int x = 0; x < pixel_width; ++x)
      if (!same_colour(colour_at(before, y, x), colour_at(after, y, x))) {
        area.left = std::min(area.left, x);
        area.right = std::max(area.right, x);
        area.top = std::min(area.top, y);
        area.bottom = std::max(area.bottom, y);
      }
  return area;
}

}  // namespace

Movie::~Movie() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

std::string Movie::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  int code = 0;
  gif_ = EGifOpenFileHandle(fd, &code);  // the descriptor is the GIF's from here, closed with it
  if (!gif_) {
    close(fd);
    return gif_error(("cannot write " + path).c_str(), code);
  }
  // The loop and delay extensions belong to GIF89, and the version is written with the screen
  // descriptor, so it must be set before the first frame.
  EGifSetGifVersion(gif_, true);
  return {};
}

void Movie::look(const Video& video, uint64_t units) {
  const uint32_t generation = video.generation.load();
  // looked_ lets the first picture through even if its generation equals the value generation_
  // starts with.
  if (looked_ && generation == generation_) return;
  looked_ = true;
  generation_ = generation;
  Shown now{indexed_picture(video), hundredths(units)};
  if (pending_ && now.picture == pending_->picture) return;
  // A picture shown too briefly is replaced but its start is kept, so no time is lost: one from
  // 100, replaced at 101, leaves the new picture starting at 100.
  if (pending_ && now.start < pending_->start + shortest_delay) {
    pending_->picture = std::move(now.picture);
    return;
  }
  if (held_) write(held_->picture, pending_->start - held_->start);
  held_ = std::move(pending_);
  pending_ = std::move(now);
}

std::string Movie::finish(uint64_t units) {
  const uint64_t end = hundredths(units);
  // The last picture, shown too briefly, takes its time from the one before, or its place.
  if (pending_ && held_ && end < pending_->start + shortest_delay) {
    // There must be room for two shortest delays. With held_ from 100 and pending_ from 110, an
    // end at 111 moves pending_ back to 109; with pending_ from 102 and an end at 103, the last
    // picture takes held_'s place for all 3 hundredths.
    if (end >= held_->start + 2 * shortest_delay) {
      pending_->start = end - shortest_delay;
    } else {
      held_->picture = std::move(pending_->picture);
      pending_.reset();
    }
  }
  if (held_) write(held_->picture, (pending_ ? pending_->start : end) - held_->start);
  if (pending_) write(pending_->picture, end - pending_->start);
  int code = 0;
  if (gif_ && EGifCloseFile(gif_, &code) != GIF_OK && error_.empty()) error_ = gif_error("cannot write the GIF", code);
  gif_ = nullptr;
  return error_;
}

// A delay longer than a frame holds is carried on by frames that change nothing.
void Movie::write(const Indexed_picture& picture, uint64_t delay) {
  write_frame(picture, std::min(delay, longest_delay), !written_);
  // Set before the loop, so that its frames find no difference and shrink to one pixel: a delay of
  // 70000 becomes 65535 and 4465.
  written_ = picture;
  for (delay -= std::min(delay, longest_delay); delay > 0; delay -= std::min(delay, longest_delay))
    write_frame(picture, std::min(delay, longest_delay), false);
}

void Movie::write_frame(const Indexed_picture& picture, uint64_t delay, bool whole) {
  if (!gif_ || !error_.empty()) return;
  const auto failed = [this](const char* what) { error_ = gif_error(what, gif_->Error); };
  if (whole) {
    std::copy(std::begin(picture.palette), std::end(picture.palette), global_palette_);
    const Colour_map global(global_palette_);
    if (EGifPutScreenDesc(gif_, movie_width, movie_height, 4, 0, global.map) != GIF_OK)
      return failed("cannot write the GIF's screen");
    // Played over and over, as a picture on a page is.
    static const unsigned char application[] = "NETSCAPE2.0", forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, application) != GIF_OK || EGifPutExtensionBlock(gif_, 3, forever) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
      return failed("cannot write the GIF's loop");
  }
  Changed area{0, 0, pixel_width - 1, pixel_height - 1};
  if (!whole) area = changed_area(*written_, picture);
  if (area.right < area.left) area = {0, 0, 0, 0};  // nothing to see changes: one pixel carries the delay
  // The area counts the machine's rows, while the file has movie_height rows; source_row gives the
  // machine's row for each, so both ends are walked inwards until they lie in the area. Columns
  // are used as they are.
  int top = 0;
  while (source_row(top, movie_height) < area.top) ++top;
  int bottom = movie_height - 1;
  while (source_row(bottom, movie_height) > area.bottom) --bottom;

  GraphicsControlBlock control{};
  // The frame stays on the screen, which is what lets the next one hold only the changed
  // rectangle.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = static_cast<int>(delay);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
    return failed("cannot write a frame's delay");
  // The first picture's palette became the global one; only a frame whose palette differs from it
  // carries its own.
  const bool own_palette = std::memcmp(picture.palette, global_palette_, sizeof global_palette_) != 0;
  const Colour_map local(picture.palette);
  const int width = area.right - area.left + 1;
  if (EGifPutImageDesc(gif_, area.left, top, width, bottom - top + 1, false, own_palette ? local.map : nullptr) !=
      GIF_OK)
    return failed("cannot write a frame");
  std::vector<GifPixelType> row(static_cast<std::size_t>(width));
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* source = picture.numbers.data() + source_row(y, movie_height) * pixel_width + area.left;
    std::copy(source, source + width, row.begin());
    if (EGifPutLine(gif_, row.data(), width) != GIF_OK) return failed("cannot write a frame's pixels");
  }
}

}  // namespace kabinet::monitor
