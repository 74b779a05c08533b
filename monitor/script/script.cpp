// The script back end: a machine with a virtual clock, the program under test in it, and the
// script's commands run one by one, each followed by letting the program settle: wait until it
// waits for a key with an empty queue, for the clock, or has ended. Nothing here sleeps on the
// real clock to pace the program; real time only bounds a command that never ends. The program
// and whatever it starts form a process group of their own, which ends with the harness however
// the harness ends. A crash of the program fails the run at once; a crash of another program of
// the machine (a launched one) is recorded on the machine and fails the run at its end, while the
// script goes on as the machine does. The commands come from a source (harness.h): the script read
// whole, or a person at the recorder's window or terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "monitor/script/harness.h"
#include "monitor/script/movie.h"
#include "monitor/script/script_language.h"
#include "monitor/script/snapshot.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/process.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t clock_run_bound = 100'000;  // ticks (about an hour and a half) for idle, exit and type
constexpr int start_year = 2000, start_month = 1, start_day = 1, start_hour = 12;

using Failure = Script_failure;

struct Harness {
  Adapter* adapter = nullptr;
  const char* script = nullptr;  // the script's name, for the messages
  std::string name;              // the program's file name, for the messages
  pid_t program = -1;            // also the id of its process group
  bool ended = false;
  int status = 0;
  int line = 0;                     // the script's line being run; 0 before the first and after the last
  Clock::duration command_bound{};  // the real time each command may take ...
  std::string bound_text;           // ... as the messages say it
  Clock::time_point deadline;       // the end of the real time the command may take
  int crash_line = -1;              // where a crash recorded on the machine was first seen
  Movie* movie = nullptr;           // the run as an animation, when one is asked for
  uint64_t run_units = 0;           // the run's time on the clock up to the clock's last setting ...
  uint64_t clock_set_at = 0;        // ... which was this
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

std::string signal_text(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return (name ? "SIG" + std::string(name) : "signal " + std::to_string(signal_number)) + " (" +
         strsignal(signal_number) + ")";
}

std::string errno_text(int error) {
  const char* name = strerrorname_np(error);
  return std::string(std::strerror(error)) + " (" + (name ? name : std::to_string(error)) + ")";
}

// The program has ended: the machine is switched off, so that whatever else runs on it ends in
// order. Its end by a signal is a crash, which ends the run here.
bool reap(Harness& harness, int flags) {
  if (harness.ended) return true;
  int raw = 0;
  if (waitpid(harness.program, &raw, flags) != harness.program) return false;
  harness.ended = true;
  platform::power_off(*harness.adapter);
  if (WIFSIGNALED(raw)) fail(harness.name + " crashed: " + signal_text(WTERMSIG(raw)));
  harness.status = WEXITSTATUS(raw);
  return true;
}

void start_command(Harness& harness, int line) {
  harness.line = line;
  harness.deadline = Clock::now() + harness.command_bound;
}

// The command's work of virtual time (its ticks, its clock runs, the stops on the way) goes on
// only as long as its real time lasts.
void within_bound(const Harness& harness) {
  if (Clock::now() > harness.deadline) fail("the command takes more than " + harness.bound_text + " of real time");
}

// The time since the program started, on the clock: the clock set back by a script counts as
// standing still.
uint64_t run_time(const Harness& harness) {
  const uint64_t now = harness.adapter->clock.virtual_units.load();
  return harness.run_units + (now > harness.clock_set_at ? now - harness.clock_set_at : 0);
}

void set_clock(Harness& harness, uint64_t units) {
  harness.run_units = run_time(harness);
  harness.clock_set_at = units;
  platform::set_virtual_clock(*harness.adapter, units);
}

// Lets the program run until it waits for input it has all seen, or ends; the animation sees
// the picture it left.
void settle(Harness& harness) {
  for (;;) {
    const uint32_t count = harness.adapter->sync.wait_count.load();
    if (reap(harness, WNOHANG) || platform::program_settled(*harness.adapter)) break;
    if (Clock::now() > harness.deadline)
      fail("the program neither waits nor ends within " + harness.bound_text + " (a busy loop?)");
    platform::wait_for_program(*harness.adapter, count, 5'000'000);
  }
  if (harness.movie) harness.movie->look(harness.adapter->video, run_time(harness));
}

Wait_kind waiting(const Harness& harness) { return static_cast<Wait_kind>(harness.adapter->sync.wait_kind.load()); }

// One tick of virtual time; a program pausing for less than a tick wakes at its point on the way.
// A point already passed is no stop: the clock is there already.
void advance_tick(Harness& harness) {
  Adapter& adapter = *harness.adapter;
  const uint64_t target = adapter.clock.virtual_units.load() + platform::clock_units_per_tick;
  for (;;) {
    const uint64_t point = adapter.sync.clock_deadline.load(), now = adapter.clock.virtual_units.load();
    if (harness.ended || waiting(harness) != waiting_for_clock || point <= now || point >= target) break;
    platform::set_virtual_clock(adapter, point);
    settle(harness);
    within_bound(harness);
  }
  platform::set_virtual_clock(adapter, target);
  settle(harness);
  within_bound(harness);
}

void require_running(const Harness& harness) {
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

// The pointer's physical state as a hand leaves it; the program reads it when it next looks. A
// click is a press and its release at once, as a touchpad's tap arrives.
void move_mouse(Adapter& adapter, const Command& command) {
  const uint32_t buttons = adapter.mouse.buttons.load();
  if (command.kind == Command::mouse) platform::move_pointer(adapter, {command.x, command.y});
  if (command.kind == Command::press || command.kind == Command::click)
    platform::hold_buttons(adapter, buttons | command.button);
  if (command.kind == Command::release || command.kind == Command::click)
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
  if (harness.adapter->video.mode == graphics_mode) write_file(name + ".words", words_snapshot(*harness.adapter));
}

void report(const char* script, int line, const std::string& message) {
  if (line > 0)
    std::fprintf(stderr, "kabinet-monitor: %s:%d: %s\n", script, line, message.c_str());
  else
    std::fprintf(stderr, "kabinet-monitor: %s: %s\n", script, message.c_str());
}

// The screen as the recording left it, or the run fails: a replay says which.
void expect_screen(const Harness& harness, uint64_t recorded) {
  const uint64_t check = screen_check(harness.adapter->video);
  if (check != recorded)
    fail("the screen is not the recorded one: " + script_line({.kind = Command::expect_screen, .number = check}) +
         " here");
  report(harness.script, harness.line, "the screen is the recorded one");
}

void run(Harness& harness, const Command& command) {
  Adapter& adapter = *harness.adapter;
  switch (command.kind) {
    case Command::clock:
      set_clock(harness, command.number);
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
    case Command::click:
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
    case Command::expect_screen:
      expect_screen(harness, command.number);
      break;
  }
  settle(harness);
}

// A script is a regular file of bounded size, read whole before the program starts: never a
// device, a pipe or a directory.
std::vector<Command> read_script(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) fail("cannot read the script: " + errno_text(errno));
  struct stat status {};
  std::string text;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    fail(S_ISDIR(status.st_mode) ? "the script is a directory, not a file" : "the script is not a regular file");
  }
  char buffer[65536];
  while (text.size() <= script_size_bound) {  // a file that grows while it is read stops past the bound
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      fail("cannot read the script: " + errno_text(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  Script_fault fault;
  auto commands = parse_script(text, fault);
  if (!commands) throw Failure{fault.message, fault.line};
  return *commands;
}

std::string program_path(const std::string& name) {
  int error = 0;
  std::string path = platform::find_program(name, error);
  if (path.empty()) fail("cannot start " + name + ": " + errno_text(error));
  return path;
}

// In a process group of its own, which the harness ends whole, and sent SIGTERM when the harness
// ends before it does. Of the harness's descriptors it holds its standard streams and the machine.
pid_t start_program(const Script_setup& setup, int machine) {
  platform::Process_start start;
  start.path = program_path(setup.program[0]);
  start.kept = machine;
  if (setup.folder) {
    start.folder = setup.folder;
    const int folder = open(setup.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) fail(std::string("cannot run the program in ") + setup.folder + ": " + errno_text(errno));
    close(folder);
    // The harness's folder wins over the one that the shell's settings name.
    std::error_code error;
    const std::string absolute = std::filesystem::canonical(setup.folder, error).string();
    if (error) fail(std::string("cannot run the program in ") + setup.folder + ": " + error.message());
    const std::string settings[] = {std::string(platform::files_folder_variable) + "=" + absolute};
    start.environment = platform::environment_with(settings);
  }
  for (char* const* argument = setup.program; *argument; ++argument) start.arguments.emplace_back(*argument);
  start.ends_with_parent = true;
  start.own_process_group = true;
  const platform::Started started = platform::start_process(start);
  if (started.pid < 0) fail(std::string("cannot start ") + setup.program[0] + ": " + errno_text(started.error));
  return started.pid;
}

// A crash recorded on the machine, the first one, seen at the end of the line it is noted at.
void note_recorded_crash(Harness& harness) {
  if (harness.crash_line < 0 && harness.adapter->crash.signal_number.load() != 0) harness.crash_line = harness.line;
}

// "10 seconds", "0.5 seconds", "1 second": the shortest digits that read back as the bound.
std::string seconds_text(double seconds) {
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, seconds).ptr;
  return std::string(digits, written) + (seconds == 1 ? " second" : " seconds");
}

// The script read whole, its opening clock commands apart.
class Script_commands : public Command_source {
 public:
  explicit Script_commands(const char* path) : path_(path) {}
  std::vector<Command> opening() override {
    commands_ = read_script(path_);
    while (next_ < commands_.size() && commands_[next_].kind == Command::clock) ++next_;
    return {commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(next_)};
  }
  std::optional<Command> next(Adapter&, bool) override {
    if (next_ == commands_.size()) return std::nullopt;
    return commands_[next_++];
  }

 private:
  const char* path_;
  std::vector<Command> commands_;
  std::size_t next_ = 0;
};

}  // namespace

int run_script(const Script_setup& setup) {
  Script_commands commands(setup.script_path);
  return run_harness(setup, commands);
}

int run_harness(const Script_setup& setup, Command_source& source) {
  Harness harness;
  harness.script = setup.script_path;
  harness.command_bound = std::chrono::duration_cast<Clock::duration>(setup.command_timeout);
  harness.bound_text = seconds_text(setup.command_timeout.count());
  harness.name = std::filesystem::path(setup.program[0]).filename().string();
  platform::Group_watch watch;
  int status = 70;
  std::optional<Failure> failure;
  Movie movie;
  try {
    const std::vector<Command> opening = source.opening();
    if (setup.movie_path) {
      const std::string error = movie.open(setup.movie_path);
      if (!error.empty()) fail(error);
      harness.movie = &movie;
    }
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
    for (const Command& clock : opening) harness.adapter->clock.virtual_units.store(clock.number);
    harness.clock_set_at = harness.adapter->clock.virtual_units.load();
    platform::export_machine(machine);
    // The watcher first, so that the program is the harness's newest child, as a window names it.
    watch = platform::watch_process_groups();
    platform::adopt_orphans();
    harness.program = start_program(setup, machine.fd);
    platform::watch_group(watch, harness.program);
    start_command(harness, 0);
    settle(harness);
    while (const std::optional<Command> command = source.next(*harness.adapter, harness.ended)) {
      start_command(harness, command->line);
      run(harness, *command);
      note_recorded_crash(harness);
    }
    start_command(harness, 0);
    if (!harness.ended) {  // the end of the script switches the machine off
      platform::power_off(*harness.adapter);
      settle(harness);
      if (!harness.ended) fail("the program did not end at power off");
    }
    status = harness.status;
    if (harness.movie) {
      harness.movie = nullptr;
      const std::string error = movie.finish(run_time(harness));
      if (!error.empty()) fail(error);
    }
  } catch (const Failure& thrown) {
    failure = thrown;
  }
  source.done();  // the display given back, for the messages
  if (failure) report(setup.script_path, failure->line >= 0 ? failure->line : harness.line, failure->message);
  if (harness.program > 0) platform::end_process_group(harness.program);
  platform::release_group_watch(watch);
  if (harness.adapter) {
    note_recorded_crash(harness);
    const Crash& crash = harness.adapter->crash;
    const auto recorded = static_cast<int>(crash.signal_number.load());
    const std::string name(crash.program, strnlen(crash.program, sizeof crash.program));
    // The program's own crash, already reported, is not reported again.
    const bool reported =
        failure && failure->message == harness.name + " crashed: " + signal_text(recorded) && name == harness.name;
    if (recorded != 0 && !reported) {
      const std::string how = recorded == platform::parent_lost_signal
                                  ? "the program that started it ended under it (" + signal_text(recorded) + ")"
                                  : signal_text(recorded);
      report(setup.script_path, harness.crash_line, name + " crashed: " + how);
      status = 70;
    }
  }
  return failure ? 70 : status;
}

}  // namespace kabinet::monitor
