// Prints the CPU that many seats of coins take together while each waits at its key wait (after
// "Нажмите ENTER."), on real clocks with no monitor: the figure a classroom host pays at rest.
// Usage: seats_idle [SEATS [SECONDS [COINS]]] (COINS: another build of coins, to compare)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_use.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/wake.h"

using namespace kabinet;
using kabinet::bench::cpu_ns;

namespace {

struct Seat {
  Adapter* adapter;
  pid_t program;
};

}  // namespace

int main(int argc, char** argv) {
  const int seats = argc > 1 ? std::atoi(argv[1]) : 100;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const std::string coins = argc > 3 ? argv[3] : std::string(KABINET_BIN_DIR) + "/coins";
  setenv("KABINET_MONITOR", "none", 1);
  std::vector<Seat> all;
  for (int i = 0; i < seats; ++i) {
    const platform::Machine machine = platform::create_machine(false);
    platform::export_machine(machine);
    const pid_t child = fork();
    if (child == 0) {
      execl(coins.c_str(), coins.c_str(), nullptr);
      _exit(127);
    }
    fcntl(machine.fd, F_SETFD, FD_CLOEXEC);  // the next seat's program does not inherit this one
    for (const Key key : {Key{'1', 0x02}, Key{'\r', 0x1C}}) platform::push_key(*machine.adapter, key);
    all.push_back({machine.adapter, child});
  }
  // Every seat at its key wait: the count read, the ready line shown, the program asleep.
  for (const Seat& seat : all)
    for (int tries = 0; tries < 1000 && !(platform::program_settled(*seat.adapter) &&
                                          seat.adapter->sync.wait_kind.load() == waiting_for_key &&
                                          platform::keys_waiting(*seat.adapter) == 0);
         ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  uint64_t before = 0, after = 0;
  for (const Seat& seat : all) before += cpu_ns(seat.program);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  for (const Seat& seat : all) after += cpu_ns(seat.program);

  for (const Seat& seat : all) platform::power_off(*seat.adapter);
  for (const Seat& seat : all) waitpid(seat.program, nullptr, 0);
  const double share = static_cast<double>(after - before) / 1e9 / seconds * 100;
  std::printf("%s: %d seats at their key wait: %.3f %% of one core together (goal: under 1 %%), %.4f %% a seat\n",
              coins.c_str(), seats, share, share / seats);
}
