// Prints how long the shell takes from the menu's Enter to the launched game's first picture (coins
// at its prompt, waiting for the count), on a real clock with no monitor, and the shell's resident
// memory and CPU at its menu. Usage: launch_latency [LAUNCHES]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_use.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/wake.h"

using namespace kabinet;
using kabinet::bench::cpu_ns;
using kabinet::bench::resident_kb;
using Wall = std::chrono::steady_clock;

namespace {

Adapter* machine = nullptr;

void type(std::initializer_list<Key> keys) {
  for (const Key key : keys)
    while (!platform::push_key(*machine, key)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Waits until the program waits for a key with the screen as the condition wants it.
template <typename Condition>
void wait_for_key_wait(Condition shown) {
  const auto deadline = Wall::now() + std::chrono::seconds(30);
  while (!(platform::program_settled(*machine) && machine->sync.wait_kind.load() == waiting_for_key && shown())) {
    if (Wall::now() > deadline) {
      std::fprintf(stderr, "launch_latency: the screen never came\n");
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// coins' prompt in light cyan at the top left; the menu's yellow box on item 2.
bool coins_prompt() { return machine->video.pixels[6][1] == 11 || machine->video.pixels[7][1] == 11; }
bool menu_on_item_2() { return machine->video.pixels[150][170] == 14; }

}  // namespace

int main(int argc, char** argv) {
  const int launches = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string bin = KABINET_BIN_DIR;
  char folder[] = "/tmp/kabinet-launch-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  const std::string settings = std::string(folder) + "/settings.toml";
  const std::string make_settings = "'" + bin + "/kabinet-settings' --file " + settings;
  for (const char* step : {" set owner_name Хозяин", " set teacher_name Учитель"})
    if (std::system((make_settings + step + " >/dev/null").c_str()) != 0) return 1;
  for (const char* account : {"owner", "teacher", "other"})
    if (std::system(("echo gost | " + make_settings + " password " + account + " >/dev/null").c_str()) != 0) return 1;
  setenv("KABINET_SETTINGS", settings.c_str(), 1);
  setenv("KABINET_MONITOR", "none", 1);

  const platform::Machine created = platform::create_machine(false);
  machine = created.adapter;
  platform::export_machine(created);
  const std::string shell = bin + "/shell";
  const pid_t child = fork();
  if (child == 0) {
    execl(shell.c_str(), shell.c_str(), nullptr);
    _exit(127);
  }
  const Key enter{13, 0x1C}, escape{27, 0x01}, one{'1', 0x02};
  type({{'P', 0x19}, enter, {'g', 0x22}, {'o', 0x18}, {'s', 0x1F}, {'t', 0x14}, enter});
  type({keys::down});
  wait_for_key_wait(menu_on_item_2);
  const long resident = resident_kb(child);
  const uint64_t cpu_before = cpu_ns(child);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double menu_cpu_percent = static_cast<double>(cpu_ns(child) - cpu_before) / 5e9 * 100;

  std::vector<double> milliseconds;
  for (int launch = 0; launch < launches; ++launch) {
    const auto start = Wall::now();
    type({enter});
    wait_for_key_wait(coins_prompt);
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Wall::now() - start).count());
    type({one, enter, escape});  // one coin, and Esc at its first wait: back to the menu
    wait_for_key_wait(menu_on_item_2);
  }
  platform::power_off(*machine);
  waitpid(child, nullptr, 0);
  std::system(("rm -rf " + std::string(folder)).c_str());

  std::sort(milliseconds.begin(), milliseconds.end());
  std::printf(
      "menu Enter to coins' first picture: median %.2f ms, slowest %.2f ms (%d launches); "
      "the shell at its menu: %ld kB resident, %.4f %% of a core over 5 s\n",
      milliseconds[milliseconds.size() / 2], milliseconds.back(), launches, resident, menu_cpu_percent);
}
