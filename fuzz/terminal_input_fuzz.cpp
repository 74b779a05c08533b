// Any bytes from a terminal, in any split into reads: decoded into keys, never a crash, and the
// same keys however the bytes were split.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal_input.h"

using kabinet::monitor::Terminal_event;
using kabinet::monitor::Terminal_input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the rest is split in two reads.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  std::vector<Terminal_event> whole, parts;
  Terminal_input at_once, in_two;
  at_once.feed(bytes, whole);
  at_once.flush(whole);
  in_two.feed(bytes.substr(0, split), parts);
  in_two.feed(bytes.substr(split), parts);
  in_two.flush(parts);
  if (whole != parts || at_once.waiting() || in_two.waiting()) __builtin_trap();
  return 0;
}
