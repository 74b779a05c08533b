#include "tests/machine.h"

#include "platform/machine.h"
#include "runtime/state.h"

namespace kabinet::testing {

Adapter& fresh_machine() {
  Adapter& adapter = *platform::create_machine(true).adapter;
  detail::start_runtime(adapter);
  return adapter;
}

std::string screen_row(int row) {
  std::string text;
  for (const Cell& cell : detail::machine().video.cells[row - 1]) text.push_back(static_cast<char>(cell.character));
  return text;
}

std::string attribute_row(int row) {
  std::string attributes;
  for (const Cell& cell : detail::machine().video.cells[row - 1])
    attributes.push_back(static_cast<char>(cell.attribute));
  return attributes;
}

}  // namespace kabinet::testing
