// Any line of a test script: parsed or refused with a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "monitor/script/script_language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto command =
      kabinet::monitor::parse_command(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (command && command->kind == kabinet::monitor::Command::snap && error.empty() && command->name.empty())
    __builtin_trap();
  return 0;
}
