// A launched program is watched with one poll() on its output pipe, its pidfd and an eventfd. The
// machine's power-off comes through the adapter's wake-up word, which poll() cannot sleep on: a
// thread that does nothing else sleeps there and writes the eventfd.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/machine.h"
#include "platform/wake.h"

extern char** environ;

// The code of a child that runs in its parent's memory until its exec: no sanitizer's bookkeeping
// there, which would be the parent's thread's.
#define KABINET_UNSANITIZED __attribute__((no_sanitize("address", "undefined")))

namespace kabinet::platform {
namespace {

constexpr auto leaving_bound = std::chrono::seconds(2);  // for the programs of a killed interpreter to leave
constexpr std::size_t read_size = 4096;
constexpr int drain_reads = 16;  // what a full pipe holds

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& string : strings) result.push_back(string.data());
  result.push_back(nullptr);
  return result;
}

// A child starting: until its exec it runs in this process's memory, on a stack of its own, while
// the thread that started it waits (clone with CLONE_VM and CLONE_VFORK). A fork would copy the
// page tables of every thread and mapping, and leave every page this process writes next to be
// copied again: the time to start a program would grow with this process (a room's server holds a
// thread and a machine for every seat). Between the clone and the exec only system calls, which
// touch nothing of this process's memory but the child's stack and the error below.
struct Child {
  const Process_start& start;
  char* const* arguments;
  char* const* environment;
  int null_input;
  pid_t parent;
  int error = 0;  // the errno of the step that failed, set before the child ends
};

constexpr std::size_t child_stack_size = 128 * 1024;

// ThreadSanitizer keeps its books in this process's memory, the signal handlers it forwards to among
// them, and its calls in a child there would rewrite them for the parent. Under it the child gets a
// copy of the memory instead; its stack's mapping, shared either way, still brings its error back.
#if defined(__SANITIZE_THREAD__)
constexpr int child_memory = 0;
#else
constexpr int child_memory = CLONE_VM;
#endif

[[noreturn]] KABINET_UNSANITIZED void fail_start(Child& child) {
  child.error = errno;
  _exit(127);
}

// Whatever this process holds beyond its standard streams ends at the exec, made close-on-exec
// or not: a descriptor opened without the flag, by a library or by a thread between another's
// clone and exec, never reaches the program.
KABINET_UNSANITIZED void close_all_at_exec() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  const rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (1u << 20) ? limit.rlim_cur : 1u << 20;
  for (int fd = 3; static_cast<rlim_t>(fd) < last; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// Every signal comes blocked from the starting thread. A handler of this process's that ran in
// the child would run on this process's memory: each goes back to the default before any signal
// is let through (an ignored signal stays ignored, as across any exec).
KABINET_UNSANITIZED int become(void* shared) {
  Child& child = *static_cast<Child*>(shared);
  const Process_start& start = child.start;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
        action.sa_handler != SIG_DFL) {
      action = {};
      action.sa_handler = SIG_DFL;
      sigaction(signal_number, &action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (start.own_process_group && setpgid(0, 0) != 0) fail_start(child);
  if (start.ends_with_parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail_start(child);
    if (getppid() != child.parent) _exit(127);  // it ended before the signal was asked for: nobody waits
  }
  if (!start.folder.empty() && chdir(start.folder.c_str()) != 0) fail_start(child);
  if (child.null_input >= 0 && dup2(child.null_input, STDIN_FILENO) < 0) fail_start(child);
  if (start.output >= 0 && (dup2(start.output, STDOUT_FILENO) < 0 || dup2(start.output, STDERR_FILENO) < 0))
    fail_start(child);
  close_all_at_exec();
  if (start.kept >= 0 && fcntl(start.kept, F_SETFD, 0) != 0) fail_start(child);
  execve(start.path.c_str(), child.arguments, child.environment);
  fail_start(child);
}

// Its wait status, or 0 when there is none to take.
int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 0;
  return status;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// PATH with this program's folder first, so that the games beside it are found by their names.
std::vector<std::string> environment_for_launch() {
  std::string folder = own_folder();
  folder.pop_back();
  const char* path = std::getenv("PATH");
  const std::string settings[] = {"PATH=" + folder + ":" + (path && *path ? path : "/usr/local/bin:/usr/bin:/bin")};
  return environment_with(settings);
}

void* watch_power(void* watched) {
  Launched& launched = *static_cast<Launched*>(watched);
  Adapter& adapter = *launched.machine;
  for (;;) {
    const uint32_t epoch = adapter.sync.input_epoch.load();
    if (launched.watch_released.load() != 0) break;
    if (adapter.sync.power_off.load() != 0) {
      eventfd_write(launched.switched_off, 1);
      break;
    }
    sleep_on_input(adapter, epoch);
  }
  return nullptr;
}

// Every signal blocked in the watch, so that they all reach the program's own thread.
int start_watch(Adapter& adapter, Launched& launched) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  launched.machine = &adapter;
  const int error = pthread_create(&launched.watch, nullptr, watch_power, &launched);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

void close_descriptors(Launched& launched) {
  for (int* fd : {&launched.pidfd, &launched.output, &launched.switched_off}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  launched.pid = -1;
  launched.interpreter_killed = false;
}

// The epoch moves on, so the watch cannot sleep through its release.
void release(Adapter& adapter, Launched& launched) {
  launched.watch_released.store(1);
  notify_input(adapter);
  pthread_join(launched.watch, nullptr);
  close_descriptors(launched);
}

// One read of what is there; false when there was nothing. At the pipe's end it is closed.
bool read_some(Launched& launched, std::string& output) {
  char buffer[read_size];
  ssize_t got;
  do got = read(launched.output, buffer, sizeof buffer);
  while (got < 0 && errno == EINTR);
  if (got > 0) {
    output.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got == 0 || errno != EAGAIN) {
    close(launched.output);
    launched.output = -1;
  }
  return false;
}

// Reaps the group's processes that are this process's children and have ended (with `flags` 0, waits
// until none of them is left).
void reap_group(pid_t group, int flags) {
  for (;;) {
    siginfo_t ended{};
    if (waitid(P_PGID, static_cast<id_t>(group), &ended, WEXITED | flags) != 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ended.si_pid == 0) return;
  }
}

}  // namespace

std::vector<std::string> environment_with(std::span<const std::string> settings) {
  std::vector<std::string> environment(settings.begin(), settings.end());
  const auto set_here = [&](std::string_view entry) {
    for (const std::string& setting : settings)
      if (entry.starts_with(std::string_view(setting).substr(0, setting.find('=') + 1))) return true;
    return false;
  };
  for (char** entry = environ; *entry; ++entry)
    if (!set_here(*entry)) environment.emplace_back(*entry);
  return environment;
}

Started start_process(const Process_start& start) {
  std::vector<std::string> argument_strings = start.arguments;
  std::vector<std::string> environment_strings = start.environment;
  const std::vector<char*> arguments = pointers(argument_strings);
  const std::vector<char*> environment = pointers(environment_strings);
  char* const* chosen_environment = start.environment.empty() ? environ : environment.data();

  const int null_input = start.input_from_null ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  if (start.input_from_null && null_input < 0) return {-1, errno};
  void* stack = mmap(nullptr, child_stack_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    const int error = errno;
    if (null_input >= 0) close(null_input);
    return {-1, error};
  }
  // At the far end of the child's stack, which grows down towards it.
  Child& child = *new (stack) Child{start, arguments.data(), chosen_environment, null_input, getpid()};
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  // Returns once the child has executed or ended: its group, if it leads one, exists by then.
  const pid_t pid =
      clone(become, static_cast<char*>(stack) + child_stack_size, child_memory | CLONE_VFORK | SIGCHLD, &child);
  const int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  const int child_error = child.error;
  munmap(stack, child_stack_size);
  if (null_input >= 0) close(null_input);
  if (pid < 0) return {-1, clone_error};
  if (child_error != 0) {
    reap(pid);
    return {-1, child_error};
  }
  return {pid, 0};
}

int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

void end_process_group(pid_t group) {
  const pid_t target = -group;
  end_in_order({&target, 1}, [&](std::chrono::steady_clock::time_point deadline, auto kill_group) {
    while (std::chrono::steady_clock::now() < deadline) {
      reap_group(group, WNOHANG);
      if (kill(target, 0) != 0) return;
      const timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
    kill_group();
    reap_group(group, 0);
  });
}

// The watcher is a copy of this process: between its fork and its end, only system calls. It keeps
// the groups it is told of (a group's number to watch it, its negative when it has ended) and at
// the pipe's end ends them all in order.
Group_watch watch_process_groups() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  const pid_t watcher = fork();
  if (watcher == 0) {
    // Nothing of this process's but its end of the pipe: a copy of a socket or of a machine kept
    // here would outlive this process's own.
    if (ends[0] > 3) close_range(3, ends[0] - 1, 0);
    close_range(ends[0] + 1, ~0U, 0);
    struct sigaction deaf {};
    deaf.sa_handler = SIG_IGN;
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGPIPE})
      sigaction(signal_number, &deaf, nullptr);
    pid_t groups[max_watched_groups];  // each as its negative, the target of a signal to the group
    int count = 0;
    for (;;) {
      pid_t told;
      const ssize_t got = read(ends[0], &told, sizeof told);
      if (got < 0 && errno == EINTR) continue;
      if (got != static_cast<ssize_t>(sizeof told)) break;
      if (told > 0 && count < max_watched_groups) groups[count++] = -told;
      for (int index = 0; told < 0 && index < count; ++index)
        if (groups[index] == told) groups[index] = groups[--count];
    }
    const std::span<const pid_t> watched(groups, static_cast<std::size_t>(count));
    end_in_order(watched, [watched](std::chrono::steady_clock::time_point deadline, auto kill_groups) {
      const timespec pause{0, 5'000'000};
      while (std::chrono::steady_clock::now() < deadline) {
        int left = 0;
        for (const pid_t group : watched) left += kill(group, 0) == 0;
        if (left == 0) return;
        nanosleep(&pause, nullptr);
      }
      kill_groups();
    });
    _exit(0);
  }
  close(ends[0]);
  if (watcher < 0) {
    close(ends[1]);
    return {};
  }
  return {watcher, ends[1]};
}

void watch_group(const Group_watch& watch, pid_t group) {
  if (watch.pipe < 0) return;
  [[maybe_unused]] const ssize_t written = write(watch.pipe, &group, sizeof group);
}

void unwatch_group(const Group_watch& watch, pid_t group) { watch_group(watch, -group); }

void release_group_watch(Group_watch& watch) {
  if (watch.pipe >= 0) close(watch.pipe);
  if (watch.watcher > 0) reap(watch.watcher);
  watch = {};
}

std::string find_program(const std::string& name, int& error) {
  if (name.find('/') != std::string::npos) return std::filesystem::absolute(name).string();
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/bin:/usr/bin";
  error = ENOENT;
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t colon = folders.find(':', start);
    if (colon == std::string::npos) colon = folders.size();
    const std::string folder = colon == start ? "." : folders.substr(start, colon - start);
    const std::filesystem::path candidate = std::filesystem::absolute(std::filesystem::path(folder) / name);
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate.string();
    if (access(candidate.c_str(), F_OK) == 0) error = EACCES;
    start = colon + 1;
  }
  return {};
}

std::string own_path() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  return length > 0 && static_cast<std::size_t>(length) < sizeof self
             ? std::string(self, static_cast<std::size_t>(length))
             : std::string();
}

std::string own_folder() {
  const std::string path = own_path();
  if (path.empty()) fail("cannot find this program's own folder");
  return path.substr(0, path.rfind('/') + 1);
}

int launch(Adapter& adapter, const std::string& path, const std::vector<std::string>& arguments, Launched& launched,
           Launch_output output) {
  int pipe_ends[2] = {-1, -1};
  if (output == Launch_output::piped && pipe2(pipe_ends, O_CLOEXEC) != 0) return errno;
  Process_start start;
  start.path = path;
  start.arguments = arguments;
  start.environment = environment_for_launch();
  start.output = pipe_ends[1];
  start.kept = machine_descriptor();
  start.input_from_null = true;
  start.ends_with_parent = true;
  const Started started = start_process(start);
  if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  if (started.pid < 0) {
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    return started.error;
  }
  if (pipe_ends[0] >= 0) fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  launched.pid = started.pid;
  launched.output = pipe_ends[0];
  launched.pidfd = open_pidfd(started.pid);
  launched.switched_off = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const int error = launched.pidfd < 0 || launched.switched_off < 0 ? errno : start_watch(adapter, launched);
  if (error == 0) return 0;
  kill(started.pid, SIGKILL);
  reap(started.pid);
  close_descriptors(launched);
  return error;
}

Launch_news wait_for_launched(Adapter& adapter, Launched& launched, std::string& output) {
  for (;;) {
    const bool leaving = launched.interpreter_killed;
    pollfd watched[] = {
        {launched.switched_off, POLLIN, 0}, {launched.output, POLLIN, 0}, {leaving ? -1 : launched.pidfd, POLLIN, 0}};
    const int ready = poll(watched, 3, leaving ? milliseconds_until(launched.leaving_deadline) : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      end_launched(adapter, launched);
      fail(std::string("cannot watch the launched program: ") + std::strerror(error));
    }
    if (watched[0].revents & POLLIN) return Launch_news::switched_off;
    if (watched[1].revents != 0 && read_some(launched, output)) return Launch_news::output;
    if (watched[2].revents & POLLIN) {
      const int status = reap(launched.pid);
      launched.wait_status = status;
      if (WIFSIGNALED(status) && launched.output >= 0) {
        launched.interpreter_killed = true;
        launched.leaving_deadline = std::chrono::steady_clock::now() + leaving_bound;
        continue;
      }
      for (int reads = 0; reads < drain_reads && launched.output >= 0 && read_some(launched, output); ++reads) {
      }
    } else if (!leaving || (launched.output >= 0 && ready != 0)) {
      continue;
    }
    release(adapter, launched);
    return Launch_news::ended;
  }
}

void end_launched(Adapter& adapter, Launched& launched) {
  if (launched.interpreter_killed) {  // reaped already: its pid may be another's now
    release(adapter, launched);
    return;
  }
  end_in_order({&launched.pid, 1}, [&](std::chrono::steady_clock::time_point deadline, auto kill_it) {
    for (;;) {
      pollfd ended{launched.pidfd, POLLIN, 0};
      const int ready = poll(&ended, 1, milliseconds_until(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) kill_it();
      return;
    }
  });
  reap(launched.pid);
  release(adapter, launched);
}

}  // namespace kabinet::platform
