// Finding the machine: an inherited descriptor that is not a whole machine of this layout is refused
// with a message that says what is wrong, before a byte of it is mapped; a program never dies of it.
#include "platform/machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/adapter.h"

namespace {

constexpr uint32_t layout_size = sizeof(kabinet::Adapter);

struct Header {
  uint32_t magic = kabinet::adapter_magic, version = kabinet::adapter_version, size = layout_size;
};

// A memfd as a program of some build might leave it: its real size, its header, and its seals.
int shared_memory(off_t size, Header header, bool sealed) {
  const int fd = memfd_create("hostile-adapter", sealed ? MFD_ALLOW_SEALING : 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, size), 0);
  EXPECT_EQ(pwrite(fd, &header, std::min<size_t>(sizeof header, static_cast<size_t>(size)), 0),
            static_cast<ssize_t>(std::min<size_t>(sizeof header, static_cast<size_t>(size))));
  if (sealed) {
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
  }
  return fd;
}

struct Outcome {
  int status = -1;  // the exit status; 128 and the signal when one ended it
  std::string errors;
};

// The command with KABINET_ADAPTER_FD set to the value and the descriptor open in it.
Outcome run_with(const std::vector<std::string>& command, const std::string& value, int fd) {
  int errors[2];
  EXPECT_EQ(pipe(errors), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(errors[1], STDERR_FILENO);
    if (fd >= 0) fcntl(fd, F_SETFD, 0);
    setenv("KABINET_ADAPTER_FD", value.c_str(), 1);
    std::vector<char*> arguments;
    arguments.reserve(command.size() + 1);
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  close(errors[1]);
  Outcome outcome;
  char buffer[512];
  for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
    outcome.errors.append(buffer, static_cast<size_t>(got));
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return outcome;
}

TEST(Machine, RefusesEveryDescriptorThatIsNotAWholeMachineOfThisLayout) {
  const std::string bin = KABINET_BIN_DIR;
  const struct {
    const char* name;
    std::function<int()> make;  // the descriptor, or -1 for none
    const char* value;          // KABINET_ADAPTER_FD; null: the descriptor's number
    std::string message;
  } cases[] = {
      // Guards the SIGBUS at the first read of a mapping longer than the memory.
      {"twelve bytes of a right header", [] { return shared_memory(12, {}, true); }, nullptr,
       "the machine's memory holds 12 bytes, its adapter " + std::to_string(layout_size)},
      {"half the adapter", [] { return shared_memory(layout_size / 2, {}, true); }, nullptr,
       "the machine's memory holds " + std::to_string(layout_size / 2) + " bytes"},
      {"a byte more than the adapter", [] { return shared_memory(layout_size + 1, {}, true); }, nullptr,
       "it was cut short or grown"},
      {"another magic number", [] { return shared_memory(layout_size, {0x12345678}, true); }, nullptr,
       "is not a Kabinet machine"},
      {"another layout version",
       [] {
         return shared_memory(layout_size, {kabinet::adapter_magic, kabinet::adapter_version + 1}, true);
       },
       nullptr,
       "the machine has adapter layout version " + std::to_string(kabinet::adapter_version + 1) +
           ", this program needs version " + std::to_string(kabinet::adapter_version)},
      // Guards the message that said "version 4, this program needs version 4".
      {"another size in the header",
       [] {
         return shared_memory(layout_size, {kabinet::adapter_magic, kabinet::adapter_version, layout_size + 8}, true);
       },
       nullptr, "the machine says it holds " + std::to_string(layout_size + 8) + " bytes"},
      {"memory that can be cut short", [] { return shared_memory(layout_size, {}, false); }, nullptr,
       "not sealed against shrinking and growing"},
      {"a pipe",
       [] {
         int ends[2];
         EXPECT_EQ(pipe(ends), 0);
         return ends[0];
       },
       nullptr, "is not a Kabinet machine"},
      {"a descriptor that is not open", [] { return -1; }, "987", "descriptor 987 is not open"},
      {"not a number", [] { return -1; }, "3x", "KABINET_ADAPTER_FD must name an open descriptor, not \"3x\""},
  };
  for (const auto& c : cases) {
    const int fd = c.make();
    const std::string value = c.value ? c.value : std::to_string(fd);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{bin + "/banner"}, {bin + "/kabinet-monitor", "terminal"}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command.back());
      const Outcome outcome = run_with(command, value, fd);
      EXPECT_EQ(outcome.status, 70);
      EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
    }
    if (fd >= 0) close(fd);
  }
}

// A program of the machine that tries to cut its memory short, or to grow it, is refused.
TEST(Machine, ItsMemoryIsSealedAgainstShrinkingAndGrowing) {
  const kabinet::platform::Machine machine = kabinet::platform::create_machine(true);
  EXPECT_TRUE(kabinet::platform::adapter_fault(machine.fd).empty());
  for (const off_t size : {off_t{12}, off_t{0}, off_t{layout_size} * 2}) {
    EXPECT_NE(ftruncate(machine.fd, size), 0) << size;
    EXPECT_EQ(errno, EPERM) << size;
  }
}

// With nobody to show the machine to, and no one asking for it to run headless, a program says so
// and ends instead of waiting for keys nobody can type.
TEST(Machine, WithNoMonitorAPersonCouldUseTheProgramSaysSoAndEnds) {
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "KABINET_MONITOR", "KABINET_ADAPTER_FD"}) unsetenv(name);
    const std::string banner = std::string(KABINET_BIN_DIR) + "/banner";
    execl(banner.c_str(), banner.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  std::string message;
  char buffer[512];
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<size_t>(got));
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_NE(message.find("KABINET_MONITOR=none"), std::string::npos) << message;
}

}  // namespace
