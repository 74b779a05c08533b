// exec of a program beside this one.
#include "monitor/hand_over.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process.h"

namespace kabinet::monitor {

void hand_over(const char* program, const char* back_end) {
  const std::string path = platform::own_folder() + program;
  execl(path.c_str(), path.c_str(), back_end, static_cast<char*>(nullptr));
  // execl returns only when it has failed, so this line is reached only then; the function then
  // returns and the caller must supply the exit status.
  std::fprintf(stderr, "kabinet-monitor: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace kabinet::monitor
