// exec of a program beside this one.
#include "monitor/shared/hand_over.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"

namespace kabinet::monitor {

void hand_over(const char* program, const char* back_end) {
  const char* arguments[] = {back_end, nullptr};
  hand_over(program, const_cast<char* const*>(arguments));
}

void hand_over(const char* program, char* const* arguments) {
  const std::string path = platform::own_folder() + program;
  // The vector only borrows the buffers of path and of the caller's strings, so path must stay
  // alive and unchanged until execv has read them.
  std::vector<char*> vector{const_cast<char*>(path.c_str())};
  for (char* const* argument = arguments; *argument; ++argument) vector.push_back(*argument);
  vector.push_back(nullptr);
  execv(path.c_str(), vector.data());
  // A successful execv does not return, so this is reached only on failure, while errno still
  // holds its reason.
  std::fprintf(stderr, "kabinet-monitor: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace kabinet::monitor
