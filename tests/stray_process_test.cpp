// No stray process: the program under the harness and everything it started (here a sleep that its
// shell left in the background, so with no parent on the machine) end with the harness, whether
// the harness gives up, ends in order or is killed, SIGKILL included. The test makes itself the
// reaper of its orphans: when every process it started has ended, it has no child left at all.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::steady_clock;

constexpr auto generous = std::chrono::seconds(20);

// The harness on the probe with the script, in a folder of its own; its errors go to a file there.
// A command gets the real time given (its --command-timeout), or the harness's default.
pid_t start_harness(const std::string& folder, const std::string& script, const char* command_timeout = nullptr) {
  std::ofstream(folder + "/script") << script;
  const std::string monitor = std::string(KABINET_BIN_DIR) + "/kabinet-monitor";
  const std::string probe = std::string(KABINET_BIN_DIR) + "/probe";
  const pid_t harness = fork();
  if (harness == 0) {
    if (chdir(folder.c_str()) != 0 || !freopen("errors", "w", stderr)) _exit(126);
    if (command_timeout)
      execl(monitor.c_str(), monitor.c_str(), "script", "script", "--command-timeout", command_timeout, "--",
            probe.c_str(), static_cast<char*>(nullptr));
    else
      execl(monitor.c_str(), monitor.c_str(), "script", "script", "--", probe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return harness;
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child; list >> child;) children.push_back(child);
  }
  return children;
}

// The process group's id of a process, from its stat line (the fifth field); -1 when it is gone.
pid_t group_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return -1;  // it has ended meanwhile
  std::istringstream fields(line.substr(name_end + 1));
  std::string state;
  pid_t parent = 0, group = -1;
  fields >> state >> parent >> group;
  return group;
}

// How many live processes the group has.
int members_of(pid_t group) {
  int members = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos && group_of(std::stoi(name)) == group) ++members;
  }
  return members;
}

bool until(steady_clock::duration bound, const std::function<bool()>& condition) {
  for (const auto deadline = steady_clock::now() + bound; steady_clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Reaps every child and orphan; true once none is left. Those still there after the bound are
// killed, so that a failing case leaves nothing behind either.
bool none_left(steady_clock::duration bound) {
  const bool ended = until(bound, [] {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return errno == ECHILD;
  });
  if (!ended) {
    for (const pid_t child : children_of(getpid())) kill(child, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
  }
  return ended;
}

struct Orphans_reaped_here {
  Orphans_reaped_here() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Orphans_reaped_here() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// The harness's program: the child of the harness that leads a process group of its own.
pid_t program_of(pid_t harness) {
  for (const pid_t child : children_of(harness))
    if (group_of(child) == child) return child;
  return -1;
}

std::string temporary_folder() {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/kabinet-stray-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

const std::string background_sleep = "type run,sleep 300 &\nkey Enter\n";

TEST(StrayProcess, NoneOutlivesTheHarnessThatEnds) {
  const Orphans_reaped_here reaper;
  const struct {
    const char* name;
    std::string script;
    const char* command_timeout;  // the harness gives up on the busy program in half a second
    int status;
  } cases[] = {
      // Guards the children of a program that did not settle, which lived on with parent 1.
      {"gives up on a program that never waits", background_sleep + "type busy\nkey Enter\n", "0.5", 70},
      {"ends in order after the program", background_sleep + "type quit\nkey Enter\n", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = temporary_folder();
    const pid_t harness = start_harness(folder, c.script, c.command_timeout);
    int status = -1;
    waitpid(harness, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
    EXPECT_TRUE(none_left(generous));
    std::filesystem::remove_all(folder);
  }
}

TEST(StrayProcess, NoneOutlivesTheHarnessThatIsKilled) {
  const Orphans_reaped_here reaper;
  for (const int signal_number : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    const std::string folder = temporary_folder();
    // The harness runs the clock for the program's long delay when the signal comes.
    const pid_t harness = start_harness(folder, background_sleep + "type delay,80000\nkey Enter\nticks 99999999\n");
    pid_t program = -1;
    // The probe, its shell's sleep in its group: at least two.
    EXPECT_TRUE(until(generous, [&] { return (program = program_of(harness)) > 0 && members_of(program) >= 2; }));
    kill(harness, signal_number);
    waitpid(harness, nullptr, 0);
    EXPECT_TRUE(none_left(generous));
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
