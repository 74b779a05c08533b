# Waiting on what a test started (sourced, not run).

# Polls the condition (a command) every 50 ms, for at most the given seconds.
wait_until() {
  local seconds=$1
  shift
  local tries=$((seconds * 20))
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# The process has ended: gone, or a zombie (process 1 of a container may not reap orphans).
ended() {
  local state
  state=$(ps -o stat= -p "$1")
  [[ -z $state || $state == Z* ]]
}
