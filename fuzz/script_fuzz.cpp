// Any bytes as a whole script file: commands, each at its own line in order, or one fault that
// names a line of the script (0 for the script as a whole); never a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "monitor/script/script_language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  kabinet::monitor::Script_fault fault;
  const auto commands = kabinet::monitor::parse_script(text, fault);
  if (!commands) {
    if (fault.message.empty() || fault.line < 0 || fault.line > lines) __builtin_trap();
    return 0;
  }
  int previous = 0;
  for (const kabinet::monitor::Command& command : *commands) {
    if (command.line <= previous || command.line > lines) __builtin_trap();
    previous = command.line;
  }
  return 0;
}
