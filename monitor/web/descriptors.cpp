// A seat holds its machine, its program's pidfd and its page's socket, and a page opening one
// more; the server has some of its own.
#include "monitor/web/descriptors.h"

#include <sys/resource.h>

#include <string>

#include "monitor/web/door.h"
#include "monitor/web/log.h"

namespace kabinet::monitor {
namespace {

constexpr rlim_t descriptors_a_seat = 4, descriptors_of_its_own = 64;

}  // namespace

bool descriptors_for(int seats) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t needed = seats * descriptors_a_seat + door_bound + descriptors_of_its_own;
  if (limit.rlim_cur < needed && limit.rlim_max >= needed) {
    limit.rlim_cur = needed;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= needed) return true;
  log(std::to_string(seats) + " seats need " + std::to_string(needed) + " open files, and " +
      std::to_string(limit.rlim_cur) + " is the most this process may have");
  return false;
}

}  // namespace kabinet::monitor
