# The CPU a process uses, for the benchmarks (sourced, not run).

# Nanoseconds all threads of the process have run on a CPU (the scheduler's own count, finer
# than the 10 ms of utime and stime).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { print sum }'; }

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
