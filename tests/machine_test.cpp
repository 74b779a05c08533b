// Finding the machine: a program refuses an inherited adapter of another layout.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/adapter.h"

namespace {

TEST(Machine, RefusesAnAdapterOfAnotherLayoutVersion) {
  const int fd = memfd_create("old-adapter", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, sizeof(kabinet::Adapter)), 0);
  const uint32_t header[3] = {kabinet::adapter_magic, kabinet::adapter_version + 1, sizeof(kabinet::Adapter)};
  ASSERT_EQ(pwrite(fd, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(errors[1], STDERR_FILENO);
    setenv("KABINET_ADAPTER_FD", std::to_string(fd).c_str(), 1);
    const std::string banner = std::string(KABINET_BIN_DIR) + "/banner";
    execl(banner.c_str(), banner.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errors[1]);
  std::string message;
  char buffer[512];
  for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<size_t>(got));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_NE(message.find("layout version " + std::to_string(kabinet::adapter_version + 1)), std::string::npos)
      << message;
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
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(got));
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_NE(message.find("KABINET_MONITOR=none"), std::string::npos) << message;
}

}  // namespace
