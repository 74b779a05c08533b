// The harness's run as an animated GIF on the virtual clock: 640x480, each of the machine's
// 640x350 rows repeated by nearest row; a frame for each picture that changed, stored as the
// rectangle of pixels whose colour changed, with a local colour table where the palette is not the
// first frame's; each frame's delay from the clock in hundredths of a second. A picture that would
// show for less than 2/100 s gives way to the next one (browsers play shorter delays as 10/100 s),
// the last one, which the run's end cuts short, shows for 2/100 s taken from the one before, and the
// delays add up to the run's time on the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "monitor/shared/indexed_picture.h"

struct GifFileType;

namespace kabinet::monitor {

inline constexpr int movie_width = 640, movie_height = 480;

class Movie {
 public:
  Movie() = default;
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;
  ~Movie();

  // Creates or empties the file; the error's text, empty when it is open.
  std::string open(const std::string& path);
  // The picture the display holds at a time of the run (clock units since it began).
  void look(const Video& video, uint64_t units);
  // The run ended then: the last frames written and the file closed; the error's text, if any.
  std::string finish(uint64_t units);

 private:
  struct Shown {
    Indexed_picture picture;
    uint64_t start = 0;  // hundredths of a second since the run began
  };
  void write(const Indexed_picture& picture, uint64_t delay);
  void write_frame(const Indexed_picture& picture, uint64_t delay, bool whole);

  GifFileType* gif_ = nullptr;
  std::string error_;
  uint32_t generation_ = 0;
  bool looked_ = false;
  std::optional<Shown> held_, pending_;  // the frame before the last, whose end is known, and the last
  std::optional<Indexed_picture> written_;
  uint8_t global_palette_[16]{};
};

}  // namespace kabinet::monitor
