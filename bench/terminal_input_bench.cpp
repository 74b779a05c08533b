// Prints how long the terminal's decoder takes to pass an escape string that never ends (an OSC of
// 8 MiB, as a broken or hostile terminal might send), read in the terminal monitor's reads of 4 KiB,
// and that the key after it still arrives. Usage: terminal_input_bench [MEBIBYTES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal_input.h"

using namespace kabinet;
using Wall = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
  constexpr std::size_t read_size = 4096;  // as the terminal monitor reads
  const std::string read(read_size, 'x');
  monitor::Terminal_input input;
  std::vector<monitor::Terminal_event> events;
  const Wall::time_point start = Wall::now();
  input.feed("\x1b]", events);
  for (std::size_t fed = 0; fed < mebibytes << 20; fed += read_size) input.feed(read, events);
  input.feed("\x1b[A", events);  // an arrow: its ESC ends the lost string
  const double seconds = std::chrono::duration<double>(Wall::now() - start).count();
  const bool arrived = events.size() == 1 && events[0].kind == monitor::Terminal_event::Kind::key;
  std::printf("an unterminated OSC of %zu MiB in reads of %zu bytes: %.3f s, the key after it %s\n", mebibytes,
              read_size, seconds, arrived ? "arrived" : "LOST");
  return arrived ? 0 : 1;
}
