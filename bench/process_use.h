// The CPU and memory a process uses, for the benchmarks, as the kernel counts them in /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kabinet::bench {

// Nanoseconds the process has run on a CPU (the scheduler's own count, finer than utime).
inline uint64_t cpu_ns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
  uint64_t ns = 0;
  stat >> ns;
  return ns;
}

// The process's resident memory in kB, or -1 when it cannot be read.
inline long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace kabinet::bench
