// What the web monitor has to say, on its standard error, a line a note.
#pragma once

#include <cstdio>
#include <string>

namespace kabinet::monitor {

inline void log(const std::string& line) { std::fprintf(stderr, "kabinet-web: %s\n", line.c_str()); }

}  // namespace kabinet::monitor
