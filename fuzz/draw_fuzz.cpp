// DRAW strings through the parser, and those it reads without a fault drawn on the canvas:
// the parser ends and every stroke, however far off the canvas, is drawn without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "runtime/draw.h"
#include "runtime/draw_parser.h"
#include "runtime/graphics.h"
#include "runtime/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started =
      (kabinet::detail::start_runtime(*kabinet::platform::create_machine(true).adapter), kabinet::screen(9), true);
  (void)started;
  const std::string_view commands(reinterpret_cast<const char*>(data), size);
  kabinet::detail::Draw_parser parser(commands);
  std::size_t steps = 0;
  while (const auto step = parser.next()) {
    if (step->kind == kabinet::detail::Draw_step::fault) return 0;
    if (++steps > size) __builtin_trap();  // every step reads at least one byte
  }
  kabinet::draw(kabinet::Text(commands));
  for (const auto& row : kabinet::detail::machine().video.pixels)
    for (const uint8_t pixel : row)
      if (pixel > 15) __builtin_trap();
  return 0;
}
