// What the server has to say, on its standard error, a line a note under the command's name.
#pragma once

#include <errno.h>

#include <cstdio>
#include <string>

namespace kabinet::monitor {

inline void log(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

}  // namespace kabinet::monitor
