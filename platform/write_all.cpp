/*
 * Calls write on whatever remains until nothing does; an empty buffer succeeds untouched.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace kabinet::platform {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A zero return sets no errno, so a stale one would be reported.
      if (written == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace kabinet::platform
