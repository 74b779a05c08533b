// A typed line of up to 255 bytes through the field readers and val: each text field and each
// number field moves on and stays within the line, and each number field reads what the rule
// (number_model.h) reads there. A line with a number field that overflows ends the program with
// error 6 by design, so it is left out.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/number_model.h"
#include "platform/machine.h"
#include "runtime/fields.h"
#include "runtime/numbers.h"
#include "runtime/state.h"

namespace {

// The number fields of the line by the rule: the value of each, or nothing when one overflows.
bool model_number_fields(std::string_view line, std::vector<double>& values) {
  std::size_t position = 0;
  for (std::size_t field = 0; field <= line.size(); ++field) {
    kabinet::detail::skip_field_blanks(line, position);
    const kabinet::fuzz::Model_number number = kabinet::fuzz::model_number(line, position);
    if (number.overflows) return false;
    values.push_back(number.value);
    position = number.end;
    while (position < line.size() && line[position] == ' ') ++position;
    if (position < line.size() && line[position] == ',') ++position;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (kabinet::detail::start_runtime(*kabinet::platform::create_machine(true).adapter), true);
  (void)started;
  const std::string_view line(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  std::vector<double> expected;
  const bool numbers_read = model_number_fields(line, expected);
  kabinet::Fields texts{kabinet::Text(line)};
  kabinet::Fields numbers{kabinet::Text(line)};
  for (std::size_t field = 0; field <= line.size(); ++field) {
    const std::size_t before = texts.position;
    const kabinet::Text text = kabinet::next_text_field(texts);
    if (text.size() > line.size() || texts.position > line.size() || (texts.position == before && before < line.size()))
      __builtin_trap();
    if (!numbers_read) continue;
    if (!(kabinet::next_number_field(numbers) == expected[field]) || numbers.position > line.size()) __builtin_trap();
  }
  if (numbers_read && !(kabinet::val(kabinet::Text(line)) == expected[0])) __builtin_trap();
  return 0;
}
