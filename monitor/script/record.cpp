// The recorder: the harness with a person for its script. The program runs on the harness's
// machine and virtual clock; the window or the terminal shows a machine in front of it, whose
// picture is the harness machine's, copied whenever the program has settled, and whose keyboard
// queue and mouse take the person's input. At each point where the program has settled, the
// recorder turns what is waiting there into the harness's commands (a key, a pointer's move or a
// button, a tick when one is due in real time), runs them on the harness machine as a script's
// would run, and writes each to the recording. So the recording holds what the program saw, in
// order and at the ticks it saw it, and replays to the same pictures.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "monitor/script/harness.h"
#include "monitor/script/snapshot.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/process.h"
#include "platform/wake.h"
#include "platform/write_all.h"

namespace kabinet::monitor {
namespace {

using Clock = std::chrono::steady_clock;

// A tick of the machine's clock in real time.
constexpr std::chrono::nanoseconds tick_period{platform::clock_units_per_tick * 1'000'000'000 /
                                               platform::clock_units_per_second};

// A minute of ticks at the most a line, so that a replay's line of a person's long pause takes
// a few seconds of real time, well within a command's bound.
constexpr uint64_t ticks_a_line = 1092;

Adapter* signalled_front = nullptr;  // the machine in front, for the signals that end the recording

// Hang-up, terminate, interrupt: the recording ends as when the person closes the window.
void on_end_signal(int) {
  const int saved = errno;
  if (signalled_front) platform::power_off(*signalled_front);
  errno = saved;
}

// The recording holds every key typed, passwords too: a file of its owner's alone. A new one is
// made with mode 0600; an existing one is taken only when it is a regular file of this user with
// no other name, set to 0600 before it is emptied. -1 with the message otherwise.
int open_recording(const char* path, std::string& error) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    fd = open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 &&
        (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() || status.st_nlink != 1)) {
      close(fd);
      error = "it is there already and is not a file of this user's alone";
      return -1;
    }
  }
  if (fd < 0 || fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

void copy_video(const Video& from, Video& to) {
  to.mode = from.mode;
  std::memcpy(to.cells, from.cells, sizeof to.cells);
  std::memcpy(to.pixels, from.pixels, sizeof to.pixels);
  std::memcpy(to.palette, from.palette, sizeof to.palette);
  to.border = from.border;
  to.cursor = from.cursor;
  to.bells.store(from.bells.load());
}

// As a program writes its table: odd while it changes.
void copy_words(const Words& from, Words& to) {
  to.sequence.fetch_add(1);
  to.used = from.used;
  std::memcpy(to.slots, from.slots, sizeof to.slots);
  std::memcpy(to.cells, from.cells, sizeof to.cells);
  to.dropped.store(from.dropped.load());
  to.sequence.fetch_add(1);
}

// The person's input as commands, each written to the recording as it is run.
class Recorder : public Command_source {
 public:
  Recorder(int file, Adapter& front, pid_t monitor, uint64_t start)
      : file_(file), front_(front), monitor_(monitor), start_(start) {
    pointer_seen_ = front.mouse.position.load();
    buttons_seen_ = front.mouse.buttons.load();
  }

  // The monitor has ended (and was reaped), or ends now: it gives the display back within two
  // seconds, or is ended as a program of the machine is.
  void done() override {
    front_.sync.host_ended.store(1);
    platform::video_changed(front_);
    if (gone_by(Clock::now() + std::chrono::seconds(2))) return;
    const pid_t targets[] = {monitor_};
    platform::end_in_order(targets, [this](Clock::time_point deadline, const auto& kill_them) {
      if (gone_by(deadline)) return;
      kill_them();
      waitpid(monitor_, nullptr, 0);
      monitor_ = -1;
    });
  }

  std::vector<Command> opening() override {
    write_line(clock_line());
    next_tick_ = Clock::now() + tick_period;
    return {{.kind = Command::clock, .number = start_}};
  }

  std::optional<Command> next(Adapter& machine, bool ended) override {
    show(machine);
    for (;;) {
      const uint32_t epoch = front_.sync.input_epoch.load();
      // The program's end, or the person's (the window closed, the terminal gone, the recorder
      // ended), ends the recording; the end of its replay switches the machine off as this end does.
      if (ended || front_.sync.power_off.load() != 0 || monitor_gone()) return finish(machine);
      if (pending_.empty()) gather(machine);
      if (!pending_.empty()) return take();
      if (Clock::now() >= next_tick_) {
        next_tick_ += tick_period;
        const Command tick{.kind = Command::ticks, .number = 1, .line = lines_ + 1};
        if (++ticks_ == ticks_a_line) write_ticks();
        return tick;
      }
      const platform::Word_seen input{&front_.sync.input_epoch, epoch};
      platform::wait_for_any({&input, 1}, next_tick_);
    }
  }

 private:
  bool monitor_gone() {
    if (monitor_ > 0 && waitpid(monitor_, nullptr, WNOHANG) == monitor_) monitor_ = -1;
    return monitor_ < 0;
  }

  bool gone_by(Clock::time_point deadline) {
    while (!monitor_gone() && Clock::now() < deadline) {
      const timespec pause{0, 10'000'000};
      nanosleep(&pause, nullptr);
    }
    return monitor_gone();
  }

  // The picture and the pointer's state the program left on the harness machine, in front; the
  // pointer where the program put it.
  void show(const Adapter& machine) {
    const Mouse& from = machine.mouse;
    Mouse& to = front_.mouse;
    bool changed = false;
    for (const auto field : {&Mouse::limits_x, &Mouse::limits_y, &Mouse::in_use})
      changed = (to.*field).exchange((from.*field).load()) != (from.*field).load() || changed;
    changed = to.shown.exchange(from.shown.load()) != from.shown.load() || changed;
    if (from.placed.load() != placed_seen_) {
      placed_seen_ = from.placed.load();
      pointer_seen_ = from.position.load();
      to.position.store(pointer_seen_);
      to.placed.fetch_add(1);
      changed = true;
    }
    const uint32_t generation = machine.video.generation.load();
    if (generation != generation_seen_) {
      generation_seen_ = generation;
      copy_video(machine.video, front_.video);
      copy_words(machine.words, front_.words);
      changed = true;
    }
    if (changed) platform::video_changed(front_);
  }

  std::string clock_line() const {
    const time_t seconds = static_cast<time_t>(start_ / platform::clock_units_per_second);
    tm fields{};
    gmtime_r(&seconds, &fields);  // the units count local time as if it were universal
    const uint64_t hundredths = start_ % platform::clock_units_per_second / platform::clock_units_per_hundredth;
    char line[48];
    std::snprintf(line, sizeof line, "clock %04d-%02d-%02d %02d:%02d:%02d.%02d", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                  static_cast<int>(hundredths));
    return line;
  }

  // What waits in front: the pointer's move, its buttons (a tap that came and went as a click),
  // Ctrl-Break, and one key as the harness machine's queue has room for it.
  void gather(const Adapter& machine) {
    Mouse& mouse = front_.mouse;
    const uint32_t position = mouse.position.load();
    if (position != pointer_seen_) {
      pointer_seen_ = position;
      const platform::Pair at = platform::unpack(position);
      pending_.push_back(
          {.kind = Command::mouse, .x = static_cast<int16_t>(at.low), .y = static_cast<int16_t>(at.high)});
    }
    // The taps first: a press between the two reads is then a press, never a click and a press.
    const uint32_t tapped = mouse.unseen.exchange(0), held = mouse.buttons.load();
    for (const uint16_t button : {1, 2, 4}) {
      if ((held ^ buttons_seen_) & button)
        pending_.push_back({.kind = held & button ? Command::press : Command::release, .button = button});
      else if (tapped & button & ~held)
        pending_.push_back({.kind = Command::click, .button = button});
    }
    buttons_seen_ = held;
    if (front_.keyboard.break_pending.exchange(0) != 0) pending_.push_back({.kind = Command::ctrl_break});
    Key key{};
    if (platform::keys_waiting(machine) < key_ring_size && platform::pop_key(front_, key))
      pending_.push_back({.kind = Command::key, .keys = {key}});
  }

  Command take() {
    const Command command = pending_.front();
    pending_.pop_front();
    return record(command);
  }

  // The command goes to the recording before it is run, the ticks before it first.
  Command record(Command command) {
    write_ticks();
    write_line(script_line(command));
    command.line = lines_;
    return command;
  }

  // The check of the last screen the person saw closes the recording.
  std::optional<Command> finish(const Adapter& machine) {
    write_ticks();
    write_line(script_line({.kind = Command::expect_screen, .number = screen_check(machine.video)}));
    return std::nullopt;
  }

  void write_ticks() {
    if (ticks_ == 0) return;
    write_line(script_line({.kind = Command::ticks, .number = ticks_}));
    ticks_ = 0;
  }

  void write_line(std::string line) {
    line += '\n';
    if (!platform::write_all(file_, line))
      throw Script_failure{std::string("cannot write the recording: ") + std::strerror(errno), 0};
    ++lines_;
  }

  int file_;
  Adapter& front_;
  pid_t monitor_;  // -1 once it has ended
  uint64_t start_;
  std::deque<Command> pending_;
  uint32_t pointer_seen_ = 0, buttons_seen_ = 0, placed_seen_ = 0, generation_seen_ = 0;
  uint64_t ticks_ = 0;  // run and not yet written
  Clock::time_point next_tick_;
  int lines_ = 0;
};

// The window, else the terminal, as for a program started by a person, on the machine in front;
// its pid, or -1 with the message on standard error.
pid_t start_monitor(const std::string& back_end, const platform::Machine& front) {
  platform::export_machine(front);
  platform::Process_start start;
  start.path = platform::own_folder() + "kabinet-monitor";
  start.arguments = {start.path, back_end};
  start.kept = front.fd;
  start.ends_with_parent = true;
  const platform::Started started = platform::start_process(start);
  if (started.pid < 0) {
    std::fprintf(stderr, "kabinet-monitor: record: cannot start the %s: %s\n", back_end.c_str(),
                 std::strerror(started.error));
    return -1;
  }
  for (int waited = 0; waited < 100; ++waited) {  // ten seconds to open a window or take the terminal
    if (platform::wait_for_monitor(*front.adapter, 100'000'000)) return started.pid;
    if (waitpid(started.pid, nullptr, WNOHANG) == started.pid) break;
  }
  std::fprintf(stderr, "kabinet-monitor: record: the %s did not show the machine\n", back_end.c_str());
  kill(started.pid, SIGTERM);
  waitpid(started.pid, nullptr, 0);
  return -1;
}

}  // namespace

int run_record(const Script_setup& setup) {
  const std::string back_end = platform::chosen_back_end();
  if (back_end != "window" && back_end != "terminal") {
    std::fputs("kabinet-monitor: record: nothing to show the machine on (no desktop, standard output not a terminal)\n",
               stderr);
    return 70;
  }
  std::string error;
  const int file = open_recording(setup.script_path, error);
  if (file < 0) {
    std::fprintf(stderr, "kabinet-monitor: cannot record to %s: %s\n", setup.script_path, error.c_str());
    return 70;
  }
  std::string replay =
      std::string("kabinet-monitor script ") + setup.script_path + (setup.graphics ? " --graphics" : "");
  if (setup.folder) replay += " --dir FOLDER";
  replay += " --";
  for (char* const* argument = setup.program; *argument; ++argument) replay += std::string(" ") + *argument;
  std::fprintf(stderr,
               "kabinet-monitor: recording to %s, mode 0600: it holds every key typed, passwords too.\n"
               "kabinet-monitor: replay it with %s%s\n",
               setup.script_path, replay.c_str(),
               setup.folder ? ", FOLDER holding the files the program's folder holds now" : "");
  const platform::Machine front = platform::create_machine(false);
  const pid_t monitor = start_monitor(back_end, front);
  if (monitor < 0) {
    close(file);
    return 70;
  }
  signalled_front = front.adapter;
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGHUP, SIGTERM, SIGINT}) sigaction(signal_number, &action, nullptr);
  // The recorded machine's clock starts at the time in front, to the hundredth a clock line holds.
  const uint64_t now = platform::clock_units(*front.adapter);
  Recorder recorder(file, *front.adapter, monitor, now - now % platform::clock_units_per_hundredth);
  const int status = run_harness(setup, recorder);
  close(file);
  return status;
}

}  // namespace kabinet::monitor
