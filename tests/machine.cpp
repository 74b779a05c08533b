/*
 * Starts the runtime on a new machine inside the test's own process, then reads results straight
 * from that machine's video memory, so a machine must exist before any reader is called.
 */
#include "tests/machine.h"

#include "platform/machine.h"
#include "runtime/graphics.h"
#include "runtime/state.h"
#include "tests/pixel_rows.h"

namespace kabinet::testing {

Adapter& fresh_machine() {
  Adapter& adapter = *platform::create_machine(true).adapter;
  detail::start_runtime(adapter);
  return adapter;
}

Adapter& fresh_canvas() {
  Adapter& adapter = fresh_machine();
  // Goes through the runtime, so it has to follow start_runtime.
  screen(9);
  return adapter;
}

detail::Point pen() { return detail::runtime.graphics.pen; }

std::string screen_row(int row) {
  std::string text;
  // Row 1 is cells[0]; row 0 would index before the array.
  for (const Cell& cell : detail::machine().video.cells[row - 1]) text.push_back(static_cast<char>(cell.character));
  return text;
}

std::string attribute_row(int row) {
  std::string attributes;
  for (const Cell& cell : detail::machine().video.cells[row - 1])
    attributes.push_back(static_cast<char>(cell.attribute));
  return attributes;
}

std::vector<std::string> canvas_region(int x, int y, int width, int height) {
  return pixel_rows(&detail::machine().video.pixels[0][0], x, y, width, height);
}

// Each pixel widens to int for the comparison, so a colour outside 0 to 255 counts 0.
int pixels_of_colour(int colour) {
  int count = 0;
  for (const auto& row : detail::machine().video.pixels)
    for (const uint8_t pixel : row) count += pixel == colour;
  return count;
}

}  // namespace kabinet::testing
