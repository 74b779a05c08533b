// The picture the window shows: the adapter's video as 640x350 pixels of 0xAARRGGBB, the text
// mode drawn with the console font in the 16 standard colours, its blinking characters and
// blinking hardware cursor, and the mouse driver's arrow. Pure; the window uploads the result.
#pragma once

#include <cstdint>

#include "monitor/window_geometry.h"
#include "platform/adapter.h"

namespace kabinet::monitor {

// The text mode's blink, as the old adapter timed it from its 70 frames a second: the cursor
// changes every 8 frames, blinking characters every 16 (about 2 Hz a full cycle).
struct Blink {
  bool characters_shown = true;
  bool cursor_shown = true;
};

Blink blink_at(uint64_t milliseconds);
// How long from then until either blink changes (only the characters' when the cursor is off).
uint64_t milliseconds_to_next_blink(uint64_t milliseconds, bool cursor_blinks);

// Whether anything on the screen blinks now: the window wakes for the blink only then.
bool cursor_blinks(const Video& video);
bool characters_blink(const Video& video);

// The whole picture into rows of pitch pixels.
void draw_picture(const Video& video, Blink blink, uint32_t* pixels, int pitch);

// The smallest rectangle that holds every pixel in which two pictures of 640x350 differ; empty
// when they are the same. The window redraws only that much of its prescaled canvas.
Rect changed_area(const uint32_t* before, const uint32_t* after);

// The driver's arrow, white with a black outline and clear around, its point at the top left.
inline constexpr int pointer_width = 11, pointer_height = 18;
void draw_pointer(uint32_t* pixels);

}  // namespace kabinet::monitor
