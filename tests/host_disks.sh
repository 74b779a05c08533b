# What the tests of files against the host share (sourced, not run): the programs alone with no
# monitor, the names a folder holds, and the disks that a user and mount namespace of the test's
# own allows: a small tmpfs, and a read-only view of a folder.
export LC_ALL=C
export KABINET_MONITOR=none
unset KABINET_ADAPTER_FD

fail() {
  echo "FAIL: $1"
  exit 1
}

# The names in the current directory, hidden ones too: no temporary file may be left.
expect_names() {
  local names
  names=$(ls -A | tr '\n' ' ')
  [[ $names == "$1 " ]] || fail "$PWD holds '$names', not '$1 '"
}

# In the namespace: a new folder holding a tmpfs of 64 KiB.
small_disk() {  # FOLDER
  mkdir "$1" && mount -t tmpfs -o size=64k tmpfs "$1" || fail "cannot mount a tmpfs at $1 in the namespace"
}

# In the namespace: the folder seen read-only at VIEW, an empty folder (a read-only bind mount,
# which a user namespace allows where a read-only remount of the tmpfs is not).
read_only_view() {  # FOLDER VIEW
  mount --bind "$1" "$2" && mount -o remount,bind,ro "$2" || fail "cannot make a read-only bind mount"
}

# Runs this script again as root of a user and mount namespace of its own, with --in-namespace
# and the arguments, failing when it fails; where this machine gives no such namespace, notes the
# cases as skipped.
skipped=()
test_script=$(realpath "$0")  # before the test changes its folder
run_in_namespace() {  # CASES ARGUMENTS...
  if unshare --map-root-user --mount true 2>/dev/null; then
    unshare --map-root-user --mount "$test_script" --in-namespace "${@:2}" || exit 1
  else
    skipped+=("$1: this machine gives no user and mount namespace (unshare)")
  fi
}

# Ends with the skipped cases named and ctest's status for a skip (77), where any were skipped.
end_if_skipped() {
  ((${#skipped[@]} == 0)) && return
  printf 'SKIP: %s\n' "${skipped[@]}"
  exit 77
}
