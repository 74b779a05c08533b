#!/bin/bash
# The numbered files against what the host refuses, which root does not meet by default: files
# and directories that may not be touched (as the user nobody when run as root), a read-only and
# a full file system (a small tmpfs in a user and mount namespace of the test's own), a shared
# file written in place in a folder that may not be written, two programs appending to one file
# at once, and a writer killed during its rewrite. Each run of file_probe ends with the run-time
# error it met.
# Usage: files_test.sh BIN_FOLDER
set -u
source "$(dirname "$0")/host_disks.sh"

# The probe's exit status for the command, run in the current directory by "${as[@]}".
as=()
status_of() {
  FILE_PROBE=$1 "${as[@]}" "$probe" >/dev/null 2>&1
  echo $?
}

expect_status() {
  local want=$1 command=$2 got
  got=$(status_of "$command")
  [[ $got == "$want" ]] || fail "$command in $PWD ended with status $got, not $want"
}

# ---- Inside a user and mount namespace of its own: a read-only and a full tmpfs ----
if [[ ${1:-} == --in-namespace ]]; then
  probe=$2/file_probe
  disk=$2/disk
  small_disk "$disk"

  # A read-only view of a directory of the tmpfs.
  mkdir "$disk/shelf" "$2/readonly" && printf 'old\r\n' >"$disk/shelf/F"
  read_only_view "$disk/shelf" "$2/readonly"
  cd "$2/readonly" || fail "no $2/readonly"
  expect_status 70 write,F,1
  expect_status 70 append,F,1,x
  expect_status 0 read,F
  [[ $(cat F) == $'old\r' ]] || fail "the file on the read-only disk changed"

  mkdir "$disk/full" && cd "$disk/full" || fail "no $disk/full"
  expect_status 0 write,F,200 # 20000 bytes of the 64 KiB
  cp F "$2/old"
  expect_status 61 write,F,1000
  cmp -s F "$2/old" || fail "a rewrite that found the disk full changed the old file"
  expect_names F
  expect_status 61 long,F
  cmp -s F "$2/old" || fail "an appended line that found the disk full left part of itself"
  expect_names F
  printf '\x1a' >>F && cp F "$2/old"
  expect_status 61 long,F
  cmp -s F "$2/old" || fail "an appended line that found the disk full took the end mark along"
  exit 0
fi

bin=${1:?usage: files_test.sh BIN_FOLDER}
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
# A copy beside the test's files, so that the other user can run it wherever the build is.
install -m 755 "$bin/file_probe" "$work/file_probe" || fail "no file_probe in $bin"
probe=$work/file_probe

# ---- Access denied: a file that may not be read, a directory and a file that may not be written ----
if [[ $(id -u) == 0 ]]; then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${as[@]}" true 2>/dev/null || as=()
fi
if [[ $(id -u) == 0 && ${#as[@]} == 0 ]]; then
  skipped+=("access denied: running as root and setpriv cannot drop to another user")
else
  mkdir -m 777 "$work/access" && cd "$work/access" || fail "no directory for the access cases"
  printf 'secret\r\n' >secret && chmod 000 secret
  printf 'kept\r\n' >kept && chmod 444 kept
  mkdir -m 555 closed
  expect_status 75 read,secret
  expect_status 75 write,kept,1
  expect_status 75 append,kept,1,x
  expect_status 75 write,closed/new,1
  expect_status 75 append,closed/new,1,x
  [[ $(cat kept) == $'kept\r' ]] || fail "a file that may not be written was changed"
  expect_names "closed kept secret"

  # A file that all may write in a folder that this user may not: written over in place, cut
  # to the new length, nothing left beside it.
  mkdir -m 777 "$work/shared" && cd "$work/shared" || fail "no directory for the shared file"
  for ((line = 1; line <= 10; ++line)); do printf '%098d\r\n' "$line"; done >table && chmod 666 table
  chmod 555 .
  expect_status 0 write,table,3
  [[ $(cat table) == "$(for line in 1 2 3; do printf '%098d\r\n' 0 | tr 0 o; done)" ]] ||
    fail "the shared file written in place holds $(head -c 300 table | cat -A)"
  expect_names table
  expect_status 75 write,new,1
  as=()
fi

# ---- Read-only and full disks ----
run_in_namespace "read-only and full disks" "$work"

# ---- Two programs appending at once, each record written over the end mark that the one
# before it left: every record whole and in its place, none lost ----
cd "$work" || fail "no $work"
printf 'HEADER\r\n\032' >LOG
FILE_PROBE=append,LOG,200,A "$probe" >/dev/null 2>&1 &
first=$!
FILE_PROBE=append,LOG,200,B "$probe" >/dev/null 2>&1 &
second=$!
wait "$first" || fail "the first appender ended with status $?"
wait "$second" || fail "the second appender ended with status $?"
[[ $(head -n 1 LOG) == $'HEADER\r' ]] || fail "the log's first line changed"
[[ $(tail -c 1 LOG) == $'\032' && $(tr -dc '\032' <LOG | wc -c) == 1 ]] || fail "the log does not end with one end mark"
head -c -1 LOG >records
[[ $(wc -l <records) == 401 ]] || fail "the log holds $(wc -l <records) lines, not 401"
tail -n +2 records | grep -qvE $'^[AB] [0-9]+ \r$' &&
  fail "a record of the log is not whole: $(tail -n +2 records | grep -vE $'^[AB] [0-9]+ \r$' | head -n 1)"
for tag in A B; do
  [[ $(grep "^$tag " records | cut -d ' ' -f 2 | tr '\n' ' ') == "$(seq -s ' ' 1 200) " ]] ||
    fail "the records of $tag are not 1 to 200 in order"
done

# ---- A writer stopped during its rewrite keeps its temporary file, locked; once it is killed,
# the next rewrite of the name removes it ----
mkdir "$work/killed" && cd "$work/killed" || fail "no $work/killed"
printf 'old\r\n' >F
FILE_PROBE=stuck,F "$probe" >/dev/null 2>&1 &
stuck=$!
for ((wait = 0; wait < 500; ++wait)); do
  [[ -n $(find . -name '.F.*' -size +0) ]] && break
  sleep 0.01
done
[[ -n $(find . -name '.F.*' -size +0) ]] || fail "the stuck writer made no temporary file"
kill -STOP "$stuck"
expect_status 0 write,F,1
[[ $(find . -name '.F.*' | wc -l) == 1 ]] || fail "a rewrite removed the temporary file of a writer still alive"
kill -KILL "$stuck"
wait "$stuck" 2>/dev/null
expect_status 0 write,F,2
expect_names F
[[ $(wc -l <F) == 2 ]] || fail "the rewrite after the killed writer left $(wc -l <F) lines"

end_if_skipped
echo "files: all cases pass"
