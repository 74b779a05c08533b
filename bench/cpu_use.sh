# The CPU a process uses, for the benchmarks (sourced, not run).

# Nanoseconds the process has run on a CPU (the scheduler's own count, finer than the
# 10 ms of utime and stime).
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

# PID...: the CPU seconds each uses over the next $seconds seconds, separated by blanks.
measure() {
  local before=() after=() pid i
  for pid in "$@"; do before+=("$(cpu_ns "$pid")"); done
  sleep "$seconds"
  for pid in "$@"; do after+=("$(cpu_ns "$pid")"); done
  for i in "${!before[@]}"; do
    awk -v a="${after[$i]}" -v b="${before[$i]}" 'BEGIN { printf "%.6f", (a - b) / 1e9 }'
    echo -n " "
  done
}
