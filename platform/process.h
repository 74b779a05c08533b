// Starting processes, and watching a program that a program of the machine launched.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::platform {

// The folder a program keeps its files in when whoever started it chose one (the harness's and the
// room's --dir), as an absolute path: it wins over the folder the shell's settings name.
inline constexpr const char* files_folder_variable = "KABINET_FOLDER";

struct Process_start {
  std::string path;                      // the file executed, as given: no search
  std::vector<std::string> arguments;    // its argument vector, its name first
  std::vector<std::string> environment;  // NAME=VALUE each; empty: this process's environment
  std::string folder;                    // its working folder; empty: this process's
  int output = -1;                       // its standard output and error; -1: this process's
  int kept = -1;                         // the one descriptor past 2 it keeps open (its machine's)
  bool input_from_null = false;          // its standard input is /dev/null
  bool ends_with_parent = false;         // it is sent SIGTERM when this process ends
  bool own_process_group = false;        // it leads a process group of its own, its pid the group's id
};

struct Started {
  pid_t pid = -1;  // -1 when it could not start ...
  int error = 0;   // ... and then the errno: of fork, of the change of folder, or of exec
};

// This process's environment with each NAME=VALUE given in place of the variable of its name.
std::vector<std::string> environment_with(std::span<const std::string> settings);

// Forks and executes. A child that cannot execute reports its errno through a close-on-exec pipe,
// so a program that cannot run is never taken for one that ran and failed. The program gets its
// standard streams and the kept descriptor, nothing else this process holds.
Started start_process(const Process_start& start);

// How a process of the machine is ended: each target (a process, or a process group as its id's
// negative) is sent SIGTERM, so that it ends in order, and SIGKILL once end_grace has passed
// without the end of them all. wait(deadline, kill_them) waits for their end in whatever way its
// caller can (a poll, a pidfd, an event loop's timer) and calls kill_them() if the deadline comes
// first; it may return before and call it later, while the targets' storage lasts. Only system
// calls, so a forked copy of a threaded process may use it. False, and no wait, when no target
// was there to take the SIGTERM.
inline constexpr auto end_grace = std::chrono::seconds(1);
template <typename Wait>
bool end_in_order(std::span<const pid_t> targets, Wait&& wait) {
  bool asked = false;
  for (const pid_t target : targets) asked = kill(target, SIGTERM) == 0 || asked;
  if (asked)
    wait(std::chrono::steady_clock::now() + end_grace, [targets] {
      for (const pid_t target : targets) kill(target, SIGKILL);
    });
  return asked;
}

// A descriptor readable once the process has ended, or -1 with the errno (pidfd_open).
int open_pidfd(pid_t pid);

// Makes this process the reaper of the orphans of the processes it starts (a game whose command
// interpreter was killed): an orphan that has ended is a zombie of the group until its reaper
// waits for it, and process 1 of a container may wait late or never.
void adopt_orphans();

// SIGTERM to every process of the group (a machine's programs end in order at power-off), SIGKILL
// after a second to those still there. Those of them that are this process's children, its leader
// and the orphans it adopted, are reaped meanwhile.
void end_process_group(pid_t group);

// Process groups that end with this process however this process ends, SIGKILL included: a
// watcher of its own, outside the groups and deaf to the terminal's signals, waits for the end of a
// pipe that only this process holds, and then ends every group it was told of and not told ended.
inline constexpr int max_watched_groups = 1024;
struct Group_watch {
  pid_t watcher = -1;
  int pipe = -1;  // the end this process holds
};
Group_watch watch_process_groups();
void watch_group(const Group_watch& watch, pid_t group);
// The group has ended (its leader reaped, the rest ended): its number may be another's now.
void unwatch_group(const Group_watch& watch, pid_t group);
// This process is done with the groups: the watcher ends what is left of them and is reaped.
void release_group_watch(Group_watch& watch);

// The file execvp would run, found before a change of folder: a name with a slash is a path, made
// absolute; a bare name is looked up in PATH. Empty, with the errno, when there is none to run.
std::string find_program(const std::string& name, int& error);

// The path of this program's executable; empty when it cannot be read.
std::string own_path();

// This program's own folder, ending in '/': the monitor and the games are found there.
std::string own_folder();

// A program launched by a program of the machine, while it runs.
struct Launched {
  pid_t pid = -1;
  int pidfd = -1;         // readable once it has ended
  int output = -1;        // the read end of its output pipe; -1 once the pipe reached its end
  int switched_off = -1;  // an eventfd, readable once the machine is switched off
  Adapter* machine = nullptr;
  pthread_t watch{};  // sleeps on the machine's wake-up word and writes switched_off
  std::atomic<uint32_t> watch_released{0};
  // The interpreter was killed and is reaped; what it started may still be on the machine.
  bool interpreter_killed = false;
  int wait_status = 0;  // once it has ended: as waitpid gave it
  std::chrono::steady_clock::time_point leaving_deadline{};
};

// Where a launched program's standard output and error go: into a pipe that this program reads and
// shows (a command interpreter's messages), or where this program's own go (another run of itself).
enum class Launch_output { piped, shared };

// Starts the program with the arguments: standard input from /dev/null, standard output and error
// as asked, this program's folder first in PATH, and SIGTERM when this program ends. Returns 0, or
// the errno of the failed start (nothing is left running then).
int launch(Adapter& adapter, const std::string& path, const std::vector<std::string>& arguments, Launched& launched,
           Launch_output output = Launch_output::piped);

enum class Launch_news { output, ended, switched_off };

// Sleeps until the launched program writes (the bytes are appended to output), ends (it is reaped
// and what it wrote before its end is appended), or the machine is switched off. An interpreter
// killed by a signal has ended only once the programs it started have left the machine too: their
// parent-death signal ends them, and the end of the output pipe, which they hold, says they are
// gone (two seconds at most, for a process that holds the pipe and is no program of the machine).
Launch_news wait_for_launched(Adapter& adapter, Launched& launched, std::string& output);

// After switched_off: SIGTERM, then SIGKILL when it has not ended within a second; reaped.
void end_launched(Adapter& adapter, Launched& launched);

}  // namespace kabinet::platform
