// The number reader at every position of a line, &H, &O and &B forms and exponents included,
// held to the rule (number_model.h): the same value and the same end, never a fault. A number that
// overflows ends the program with error 6 by design, so it is not read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/number_model.h"
#include "platform/machine.h"
#include "runtime/numbers.h"
#include "runtime/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (kabinet::detail::start_runtime(*kabinet::platform::create_machine(true).adapter), true);
  (void)started;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at <= line.size(); ++at) {
    const kabinet::fuzz::Model_number expected = kabinet::fuzz::model_number(line, at);
    if (expected.overflows) continue;
    std::size_t position = at;
    const double value = kabinet::detail::read_number(line, position, kabinet::Where::current());
    if (position != expected.end || !(value == expected.value)) __builtin_trap();
  }
  // val: the same after the field's leading blanks.
  std::size_t first = 0;
  kabinet::detail::skip_field_blanks(line, first);
  const kabinet::fuzz::Model_number expected = kabinet::fuzz::model_number(line, first);
  if (line.size() <= 32767 && !expected.overflows && !(kabinet::val(kabinet::Text(line)) == expected.value))
    __builtin_trap();
  return 0;
}
