#!/bin/bash
# eatall's SCORIES.DAT against a second game and against what the host refuses: two games that
# record their scores at once in one folder both keep them; a shared table in a folder that the
# player may not write is written in place; a rewrite that finds the disk full, or a disk that is
# read-only, leaves the old file as it was and ends with the run-time error (a small tmpfs in a
# user and mount namespace of the test's own).
# Usage: eatall_scores_test.sh BIN_FOLDER
set -u
source "$(dirname "$0")/host_disks.sh"

# Plays one game in the current directory under the harness, run by "${as[@]}": Esc at once,
# the name typed, the table shown, a key; or, where the game is to end with a run-time error,
# only the keys up to that point. Prints the game's exit status.
as=()
record() {
  local name=$1 keys=${2:-$'key Esc\ntype '$1$'\nkey Enter\nkey Enter'}
  printf '%s\nended\n' "$keys" >"$scripts/$name"
  "${as[@]}" "$bin/kabinet-monitor" script "$scripts/$name" -- "$bin/eatall" >/dev/null 2>"$scripts/$name.errors"
  echo $?
}

# A score file of 800 lines of 50 bytes: 40000 bytes, as another program might have left it.
old_scores() {
  for ((line = 1; line <= 800; ++line)); do printf '%-46s9 \r\n' "line $line"; done
}

# ---- Inside a user and mount namespace of its own: a full and a read-only disk ----
if [[ ${1:-} == --in-namespace ]]; then
  bin=$2
  scripts=$3
  disk=$3/disk
  small_disk "$disk"

  mkdir "$disk/full" && cd "$disk/full" || fail "no $disk/full"
  old_scores >SCORIES.DAT
  cp SCORIES.DAT "$scripts/old"
  status=$(record full $'key Esc\ntype full\nkey Enter')
  [[ $status == 61 ]] || fail "a rewrite on a full disk ended with status $status, not 61 (disk full)"
  cmp -s SCORIES.DAT "$scripts/old" || fail "a rewrite that found the disk full changed the old file"
  expect_names "SCORIES.DAT SCORIES.LCK"

  # A shared table in a folder that may not be written (root without its capabilities here): the
  # write in place finds no room for the table's new page and leaves the old table whole.
  small_disk "$scripts/shared_disk"
  cd "$scripts/shared_disk" || fail "no $scripts/shared_disk"
  { old_scores && old_scores | head -c 950 && printf 'the end.\r\n'; } >SCORIES.DAT # ten pages to the byte
  chmod 666 SCORIES.DAT && cat /dev/zero >filler 2>/dev/null
  chmod 555 . && cp SCORIES.DAT "$scripts/old"
  as=(setpriv --bounding-set=-all --inh-caps=-all)
  status=$(record shared_full $'key Esc\ntype full\nkey Enter')
  as=()
  [[ $status == 61 ]] || fail "a write in place on a full disk ended with status $status, not 61 (disk full)"
  cmp -s SCORIES.DAT "$scripts/old" || fail "a write in place that found the disk full changed the old table"
  expect_names "SCORIES.DAT filler"

  mkdir "$disk/shelf" "$scripts/readonly" && printf 'Петя%24s 117 \r\n' '' >"$disk/shelf/SCORIES.DAT"
  read_only_view "$disk/shelf" "$scripts/readonly"
  cd "$scripts/readonly" || fail "no $scripts/readonly"
  cp SCORIES.DAT "$scripts/old"
  status=$(record write_protected 'key Esc')
  [[ $status == 70 ]] || fail "recording on a read-only disk ended with status $status, not 70 (write-protected)"
  cmp -s SCORIES.DAT "$scripts/old" || fail "the score file on the read-only disk changed"
  exit 0
fi

bin=$(realpath "${1:?usage: eatall_scores_test.sh BIN_FOLDER}")
scripts=$(mktemp -d)
trap 'rm -rf "$scripts"' EXIT

# ---- Two games at once: both wait for the lock that this test holds, and both lines are kept ----
mkdir "$scripts/room" && cd "$scripts/room" || fail "no $scripts/room"
exec 9>SCORIES.LCK
flock 9
record first >"$scripts/first.status" 9>&- &
first=$!
record second >"$scripts/second.status" 9>&- &
second=$!
sleep 1
[[ ! -s SCORIES.DAT ]] || fail "a game rewrote the score file while another held its lock"
exec 9>&-
wait "$first" "$second"
[[ $(cat "$scripts/first.status") == 0 ]] || fail "the first game ended with status $(cat "$scripts/first.status")"
[[ $(cat "$scripts/second.status") == 0 ]] || fail "the second game ended with status $(cat "$scripts/second.status")"
expected=$(printf 'first%23s 100 \r\nsecond%22s 100 \r' '' '' | sort)
[[ $(sort SCORIES.DAT) == "$expected" ]] || fail "the two games left $(cat -A SCORIES.DAT)"
cd "$scripts" || fail "no $scripts"

# ---- A classroom's table: writable for all, in a folder of root's that the player may not
# write. The game, run as another user, writes it over in place and leaves nothing beside it ----
if [[ $(id -u) == 0 ]] && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  chmod 755 "$scripts"
  mkdir "$scripts/classroom" && cd "$scripts/classroom" || fail "no $scripts/classroom"
  printf 'Petya%23s 117 \r\n' '' >SCORIES.DAT && chmod 666 SCORIES.DAT && chmod 555 .
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  status=$(record pupil)
  as=()
  [[ $status == 0 ]] || fail "the game in a folder it may not write ended with status $status: $(cat "$scripts/pupil.errors")"
  [[ $(cat SCORIES.DAT) == "$(printf 'Petya%23s 117 \r\npupil%23s 100 \r' '' '')" ]] ||
    fail "the table written in place holds $(cat -A SCORIES.DAT)"
  expect_names SCORIES.DAT
  cd "$scripts" || fail "no $scripts"
else
  skipped+=("a table in a folder the player may not write: not root, or setpriv cannot drop to another user")
fi

# ---- Full and read-only disks ----
run_in_namespace "full and read-only disks" "$bin" "$scripts"

end_if_skipped
echo "eatall scores: all cases pass"
