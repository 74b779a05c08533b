// Any parameters of a terminal's SGR mouse report (ESC [ < ... M or m), then a key: a report the
// decoder takes has its button, column and row from the parameters and a cell on the screen's side
// of 0, the buttons held after it are the driver's three, and the key after it always arrives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal_input.h"

using kabinet::monitor::Terminal_event;

namespace {

// Three numbers below 100000, with the cell counted from 1: the report they make; else none.
bool model_report(const std::string& parameters, kabinet::monitor::Mouse_report& report) {
  std::vector<long> numbers(1, 0);
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
      if (numbers.back() >= 100000) return false;
    } else {
      return false;
    }
  }
  if (numbers.size() != 3 || numbers[1] < 1 || numbers[2] < 1) return false;
  report.button = static_cast<int>(numbers[0]);
  report.column = static_cast<int>(numbers[1] - 1);
  report.row = static_cast<int>(numbers[2] - 1);
  return true;
}

}  // namespace

// The first byte: bit 0 a release (m); bits 1-7 the driver's buttons held before. The rest, each
// byte one of the parameter bytes 0 to 9, ';' and '<' to '?'.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr char parameter_bytes[] = "0123456789;;;;<=>?";
  std::string parameters;
  for (std::size_t i = 1; i < size; ++i) parameters += parameter_bytes[data[i] % (sizeof parameter_bytes - 1)];
  const bool released = data[0] & 1;
  const std::string report = "\x1b[<" + parameters + (released ? "m" : "M");

  std::vector<Terminal_event> events;
  kabinet::monitor::Terminal_input input;
  input.feed(report + "z", events);
  input.flush(events);
  if (events.empty() || !(events.back() == Terminal_event{Terminal_event::Kind::key, kabinet::Key{'z', 0}}))
    __builtin_trap();
  kabinet::monitor::Mouse_report expected;
  const bool reported = model_report(parameters, expected);
  expected.released = released;
  const uint32_t before = (data[0] >> 1) & 7;
  for (const Terminal_event& event : events) {
    if (event.kind != Terminal_event::Kind::mouse) continue;
    if (event.mouse.button < 0 || event.mouse.column < 0 || event.mouse.row < 0 || event.mouse.released != released)
      __builtin_trap();
    if (reported && !(event.mouse == expected)) __builtin_trap();
    if (kabinet::monitor::held_buttons(before, event.mouse) & ~7u) __builtin_trap();
  }
  const std::size_t mice = events.size() - 1;
  if (mice != (reported ? 1u : mice) || mice > 1) __builtin_trap();
  return 0;
}
