// The window back end (being built).
#include <cstdio>

#include "monitor/back_ends.h"

namespace kabinet::monitor {

int run_window(Adapter&) {
  std::fputs("kabinet-monitor: the window is not built yet\n", stderr);
  return no_window;
}

}  // namespace kabinet::monitor
