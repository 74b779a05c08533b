// The script back end: a machine with a virtual clock, the program under test in it, and the
// script's commands run one by one, each followed by letting the program settle: wait until it
// waits for a key with an empty queue, for the clock, or has ended. Nothing here sleeps on the
// real clock to pace the program; real time only bounds a wait that never ends. A crash of any
// program of the machine, the launched ones included, is recorded on the machine and makes the
// run fail at its end, while the script goes on as the machine does.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/back_ends.h"
#include "monitor/script_language.h"
#include "monitor/snapshot.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/process.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

constexpr auto settle_bound = std::chrono::seconds(10);
constexpr uint64_t clock_run_bound = 100'000;  // ticks (about an hour and a half) for idle, exit and type
constexpr int start_year = 2000, start_month = 1, start_day = 1, start_hour = 12;

struct Failure {
  std::string message;
};

struct Harness {
  Adapter* adapter = nullptr;
  pid_t program = -1;
  bool ended = false;
  int status = 0;
  int crash_signal = 0;  // the signal that ended the program, when one did
  int line = 0;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

bool reap(Harness& harness, int flags) {
  if (harness.ended) return true;
  int raw = 0;
  if (waitpid(harness.program, &raw, flags) != harness.program) return false;
  harness.ended = true;
  if (WIFSIGNALED(raw))
    harness.crash_signal = WTERMSIG(raw);
  else
    harness.status = WEXITSTATUS(raw);
  return true;
}

// Lets the program run until it waits for input it has all seen, or ends.
void settle(Harness& harness) {
  const auto deadline = std::chrono::steady_clock::now() + settle_bound;
  for (;;) {
    if (reap(harness, WNOHANG)) return;
    const uint32_t count = harness.adapter->sync.wait_count.load();
    if (platform::program_settled(*harness.adapter)) return;
    if (std::chrono::steady_clock::now() > deadline)
      fail("the program neither waits nor ends after 10 seconds (a busy loop?)");
    platform::wait_for_program(*harness.adapter, count, 5'000'000);
  }
}

Wait_kind waiting(const Harness& harness) { return static_cast<Wait_kind>(harness.adapter->sync.wait_kind.load()); }

// One tick of virtual time; a program pausing for less than a tick wakes at its point on the way.
void advance_tick(Harness& harness) {
  Adapter& adapter = *harness.adapter;
  const uint64_t target = adapter.clock.virtual_units.load() + platform::clock_units_per_tick;
  for (;;) {
    const uint64_t deadline = adapter.sync.clock_deadline.load();
    if (harness.ended || waiting(harness) != waiting_for_clock || deadline == 0 || deadline >= target) break;
    platform::set_virtual_clock(adapter, std::max(deadline, adapter.clock.virtual_units.load()));
    settle(harness);
  }
  platform::set_virtual_clock(adapter, target);
  settle(harness);
}

void require_running(const Harness& harness) {
  if (harness.ended && harness.crash_signal != 0) fail("the program has already ended: it crashed");
  if (harness.ended) fail("the program has already ended, with status " + std::to_string(harness.status));
}

// Keys go in as the queue has room; while it is full and the program waits for the clock, the
// clock runs on.
void feed(Harness& harness, const std::vector<Key>& keys) {
  for (const Key key : keys) {
    for (uint64_t ticks = 0; !platform::push_key(*harness.adapter, key);) {
      settle(harness);
      require_running(harness);
      if (platform::keys_waiting(*harness.adapter) < key_ring_size) continue;
      if (waiting(harness) != waiting_for_clock || ++ticks > clock_run_bound)
        fail("the keyboard queue stays full: the program does not read its keys");
      advance_tick(harness);
    }
  }
}

// Runs the clock while the program waits for it; stops when it waits for a key or has ended.
void run_clock(Harness& harness) {
  for (uint64_t ticks = 0; !harness.ended && waiting(harness) == waiting_for_clock; ++ticks) {
    if (ticks > clock_run_bound)
      fail("the program waits for the clock for more than 100000 ticks without waiting for a key");
    advance_tick(harness);
  }
}

// The pointer's physical state as a hand leaves it; the program reads it when it next looks.
void move_mouse(Adapter& adapter, const Command& command) {
  const uint32_t buttons = adapter.mouse.buttons.load();
  if (command.kind == Command::mouse)
    platform::move_pointer(adapter, {command.x, command.y});
  else if (command.kind == Command::press)
    platform::hold_buttons(adapter, buttons | command.button);
  else
    platform::hold_buttons(adapter, buttons & ~uint32_t{command.button});
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  if (!file.flush()) fail("cannot write " + path);
}

void snap(const Harness& harness, const std::string& name) {
  for (const Snapshot_file& file : snapshot_files(harness.adapter->video)) {
    if (file.content.empty()) fail("snap: cannot encode " + name + file.extension);
    write_file(name + file.extension, file.content);
  }
}

void run(Harness& harness, const Command& command) {
  Adapter& adapter = *harness.adapter;
  switch (command.kind) {
    case Command::clock:
      platform::set_virtual_clock(adapter, command.number);
      break;
    case Command::type:
    case Command::key:
      require_running(harness);
      feed(harness, command.keys);
      break;
    case Command::ctrl_break:
      require_running(harness);
      platform::press_break(adapter);
      break;
    case Command::mouse:
    case Command::press:
    case Command::release:
      require_running(harness);
      move_mouse(adapter, command);
      break;
    case Command::ticks:
      for (uint64_t tick = 0; tick < command.number; ++tick) advance_tick(harness);
      break;
    case Command::idle:
      run_clock(harness);
      break;
    case Command::snap:
      snap(harness, command.name);
      break;
    case Command::power_off:
      platform::power_off(adapter);
      break;
    case Command::ended:
      if (!harness.ended) fail("ended: the program is still running");
      break;
    case Command::exit:
      run_clock(harness);
      if (!harness.ended) fail("exit: the program waits for a key and does not end");
      break;
  }
  settle(harness);
}

std::vector<Command> read_script(const char* path) {
  std::ifstream file(path);
  if (!file) fail(std::string("cannot read the script ") + path);
  std::vector<Command> commands;
  std::string text, error;
  for (int line = 1; std::getline(file, text); ++line) {
    auto command = parse_command(text, error);
    if (!error.empty()) fail(std::string(path) + ":" + std::to_string(line) + ": " + error);
    if (command) {
      command->line = line;
      commands.push_back(*command);
    }
  }
  return commands;
}

std::string errno_text(int error) {
  const char* name = strerrorname_np(error);
  return std::string(std::strerror(error)) + " (" + (name ? name : std::to_string(error)) + ")";
}

std::string signal_text(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return (name ? "SIG" + std::string(name) : "signal " + std::to_string(signal_number)) + " (" +
         strsignal(signal_number) + ")";
}

// The file execvp would run, found here before the program's change of folder: a name with a
// slash is a path, made absolute; a bare name is looked up in PATH.
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return std::filesystem::absolute(name).string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/bin:/usr/bin";
  int error = ENOENT;
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t colon = folders.find(':', start);
    if (colon == std::string::npos) colon = folders.size();
    const std::string folder = colon == start ? "." : folders.substr(start, colon - start);
    const std::filesystem::path candidate = std::filesystem::absolute(folder + "/" + name);
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate.string();
    if (access(candidate.c_str(), F_OK) == 0) error = EACCES;
    start = colon + 1;
  }
  fail("cannot start " + name + ": " + errno_text(error));
}

pid_t start_program(const Script_setup& setup) {
  platform::Process_start start;
  start.path = program_path(setup.program[0]);
  if (setup.folder) start.folder = setup.folder;
  for (char* const* argument = setup.program; *argument; ++argument) start.arguments.emplace_back(*argument);
  const platform::Started started = platform::start_process(start);
  if (started.pid < 0) fail(std::string("cannot start ") + setup.program[0] + ": " + errno_text(started.error));
  return started.pid;
}

// A crash recorded on the machine (the first one), or the direct child's end by a signal.
bool report_crash(const Harness& harness, const char* program) {
  const Crash& crash = harness.adapter->crash;
  const auto recorded = static_cast<int>(crash.signal_number.load());
  if (recorded != 0) {
    const std::string name(crash.program, strnlen(crash.program, sizeof crash.program));
    std::fprintf(stderr, "kabinet-monitor: %s crashed: %s\n", name.c_str(), signal_text(recorded).c_str());
  } else if (harness.crash_signal != 0) {
    std::fprintf(stderr, "kabinet-monitor: %s crashed: %s\n", std::filesystem::path(program).filename().c_str(),
                 signal_text(harness.crash_signal).c_str());
  }
  return recorded != 0 || harness.crash_signal != 0;
}

}  // namespace

int run_script(const Script_setup& setup) {
  Harness harness;
  int status = 70;
  try {
    const std::vector<Command> commands = read_script(setup.script_path);
    const platform::Machine machine = platform::create_machine(true);
    harness.adapter = machine.adapter;
    harness.adapter->mouse.present.store(platform::mouse_wanted() ? 1 : 0);
    uint64_t start = 0;
    platform::clock_units_of(start_year, start_month, start_day, start_hour, 0, 0, 0, start);
    harness.adapter->clock.virtual_units.store(start);
    if (setup.graphics) {
      harness.adapter->video.mode = graphics_mode;
      platform::reset_pointer(harness.adapter->mouse, graphics_mode);
    }
    // The clock commands that open the script set the clock the program starts with, so that a
    // program that reads the time at its start (eatall seeds its random numbers with it) sees them.
    std::size_t first = 0;
    for (; first < commands.size() && commands[first].kind == Command::clock; ++first)
      harness.adapter->clock.virtual_units.store(commands[first].number);
    platform::export_machine(machine);
    harness.program = start_program(setup);
    settle(harness);
    for (std::size_t next = first; next < commands.size(); ++next) {
      harness.line = commands[next].line;
      run(harness, commands[next]);
    }
    if (!harness.ended) {  // the end of the script switches the machine off
      platform::power_off(*harness.adapter);
      settle(harness);
      if (!harness.ended) fail("the program did not end at power off");
    }
    status = harness.status;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "kabinet-monitor: %s:%d: %s\n", setup.script_path, harness.line, failure.message.c_str());
    if (harness.program > 0 && !harness.ended) {
      kill(harness.program, SIGKILL);
      waitpid(harness.program, nullptr, 0);
    }
  }
  if (harness.adapter && report_crash(harness, setup.program[0])) return 70;
  return status;
}

}  // namespace kabinet::monitor
