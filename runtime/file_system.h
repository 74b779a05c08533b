// The numbered files on the host's file system (internal to the runtime): an input file read
// ahead, an output file written beside its name and moved over it in one rename, an append file
// under an exclusive lock, the lock files, and the host's failures as the run-time errors they
// are reported as.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/state.h"

namespace kabinet::detail {

// No failure, or the run-time error that a failure is reported as.
using Failure = std::optional<Error>;

// The run-time error for a host's error number met on the named file. A missing file is 53, but
// 76 when the directory it names is missing.
Error host_error(int error_number, std::string_view name);

// Opens file.name in file.mode. Input: read ahead from the start. Output: a new temporary file
// beside the name, locked, with the old file's permissions when there is one, once the
// temporary files of writers that died are removed; where the folder takes no new file, the old
// file itself, to be written over at the close. Append: created when
// missing, locked, its first byte 26 found under the lock, every write at its end.
// On a failure nothing is left open or behind.
Failure open_on_host(Open_file& file);

// The unwritten bytes in one write; fewer bytes written than asked is disk full, and an append
// file is then cut back, so that a line reaches it whole or not at all. The first write to an
// append file cuts it at its byte 26 first.
Failure write_unwritten(Open_file& file);

// The next bytes of an input file into its read-ahead; none at the end of the file.
Failure read_ahead(Open_file& file);

// Closes the file: an output file is flushed to the disk and replaces its old file in one
// rename (on a failure the temporary file is removed and the old file kept), or is written over
// its old file in place; an append file gets what is left of its line first, and its lock goes
// with it.
Failure close_on_host(Open_file& file);

// Closes the file without writing: an output file's temporary file is removed.
void abandon_on_host(Open_file& file);

// Takes an exclusive lock on the lock file, created when missing and never removed, where it
// exists or can be made, and one on the file, where it exists, as the name names it once the
// lock is held.
Failure lock_on_host(const std::string& lock_name, const std::string& file_name, Rewrite_lock& lock);
// Lets the locks go, those that are held.
void unlock_on_host(Rewrite_lock& lock);

}  // namespace kabinet::detail
