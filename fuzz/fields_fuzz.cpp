// A typed line of up to 255 bytes through the field readers and val. Lines whose numbers
// overflow end the program with error 6 by design, so they are left out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "runtime/fields.h"
#include "runtime/numbers.h"
#include "runtime/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (kabinet::detail::start_runtime(*kabinet::platform::create_machine(true).adapter), true);
  (void)started;
  const std::string_view line(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  if (line.find('&') != std::string_view::npos || line.find_first_of("EeDd") != std::string_view::npos) return 0;
  kabinet::Fields texts{kabinet::Text(line)};
  kabinet::Fields numbers{kabinet::Text(line)};
  for (std::size_t field = 0; field <= line.size(); ++field) {
    const std::size_t before = texts.position;
    const kabinet::Text text = kabinet::next_text_field(texts);
    if (text.size() > line.size() || texts.position > line.size() || (texts.position == before && before < line.size()))
      __builtin_trap();
    kabinet::next_number_field(numbers);
    if (numbers.position > line.size()) __builtin_trap();
  }
  kabinet::val(kabinet::Text(line));
  return 0;
}
