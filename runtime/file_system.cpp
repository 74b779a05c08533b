// The numbered files on the host's file system: read-ahead, the output file's replace in one
// rename (or its write in place), the dead writers' temporary files, the append lock, the
// rewrite locks, and the host's failures as run-time errors.
#include "runtime/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kabinet::detail {
namespace {

constexpr std::size_t read_ahead_size = 65536;
constexpr char end_mark = 26;

struct Host_error {
  int error_number;
  Error error;
};

// Every host failure not named here is a device input/output error.
constexpr Host_error host_errors[] = {
    {ENOENT, file_not_found},
    {ENOTDIR, path_not_found},
    {EMFILE, too_many_files},
    {ENFILE, too_many_files},
    {EACCES, path_file_access_error},
    {EPERM, path_file_access_error},
    {EISDIR, path_file_access_error},
    {ENOMEM, out_of_memory},
    {EROFS, disk_write_protected},
    {ENOSPC, disk_full},
    {EDQUOT, disk_full},
    {EFBIG, disk_full},
    {ENOMEDIUM, disk_not_ready},
    {ENXIO, disk_not_ready},
    {EBADMSG, disk_media_error},
    {EUCLEAN, disk_media_error},
    {ENAMETOOLONG, bad_file_name},
    {EIO, device_io_error},
};

// The directory a name is in: what comes before its last slash.
std::string directory_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(slash == 0 ? "/" : name.substr(0, slash));
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Failure failed(int error_number, std::string_view name) { return host_error(error_number, name); }

// Closes what a failed opening left open, and reports the failure.
Failure failed_closing(int descriptor, int error_number, std::string_view name) {
  close(descriptor);
  return failed(error_number, name);
}

// A call again as long as a signal interrupts it.
template <typename Call>
auto uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

Failure open_input(Open_file& file) {
  const int descriptor = open(file.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return failed(errno, file.name);
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return failed_closing(descriptor, errno, file.name);
  if (S_ISDIR(status.st_mode)) return failed_closing(descriptor, EISDIR, file.name);
  file.descriptor = descriptor;
  return {};
}

// The permissions a plain create gives: 0666 less the umask.
mode_t created_permissions() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The descriptor's file is still the one the name names.
bool still_named(int descriptor, const std::string& name) {
  struct stat opened {};
  struct stat named {};
  return fstat(descriptor, &opened) == 0 && lstat(name.c_str(), &named) == 0 && same_file(opened, named);
}

// The temporary files of a name: ".NAME." and the six letters or digits mkstemp puts in place
// of its pattern's XXXXXX, in the name's directory.
struct Temporary_names {
  std::string directory;  // with its slash, or empty for the current one
  std::string prefix;     // ".NAME."
};
constexpr std::size_t temporary_suffix = 6;

Temporary_names temporary_names(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return {name.substr(0, base), "." + name.substr(base) + "."};
}

bool is_temporary(const Temporary_names& names, std::string_view entry) {
  if (entry.size() != names.prefix.size() + temporary_suffix || !entry.starts_with(names.prefix)) return false;
  const std::string_view suffix = entry.substr(names.prefix.size());
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A temporary file is locked by its writer for as long as it lives, so one that can be locked
// was left by a writer that died before its rename (killed, or the machine gone): it is removed.
// The one that locks it checks that the name still names what it locked, as the file may have
// been renamed into place meanwhile. Nothing here is reported: a file that cannot be removed
// stays, and no rewrite fails for it.
void remove_dead_temporaries(const std::string& name) {
  const Temporary_names names = temporary_names(name);
  DIR* directory = opendir(names.directory.empty() ? "." : names.directory.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = readdir(directory)) {
    if (!is_temporary(names, entry->d_name)) continue;
    const std::string path = names.directory + entry->d_name;
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        still_named(descriptor, path))
      unlink(path.c_str());
    close(descriptor);
  }
  closedir(directory);
}

// A new temporary file beside the name, locked by this writer. A program that clears away dead
// writers' temporaries may have taken the new one for such a one in the moment before it was
// locked: then another is made.
int locked_temporary(const std::string& name, std::string& temporary, int& error_number) {
  const Temporary_names names = temporary_names(name);
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = names.directory + names.prefix + std::string(temporary_suffix, 'X');
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
      error_number = errno;
      return -1;
    }
    if (uninterrupted([&] { return flock(descriptor, LOCK_EX); }) != 0) {
      error_number = errno;
      unlink(temporary.c_str());
      close(descriptor);
      return -1;
    }
    if (still_named(descriptor, temporary)) return descriptor;
    close(descriptor);
  }
  error_number = EEXIST;
  return -1;
}

// The folder takes no new file for this user (a shared file, writable for all, in a folder
// that is not): the old file is then written over in place at the close.
bool folder_refuses_new_files(int error_number) { return error_number == EACCES || error_number == EPERM; }

Failure open_output(Open_file& file) {
  struct stat old {};
  const bool replacing = stat(file.name.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) return failed(errno, file.name);
  if (replacing && S_ISDIR(old.st_mode)) return failed(EISDIR, file.name);
  // A rename does not ask the old file for permission: one that may not be written is refused
  // here, as emptying it in place would be.
  if (replacing && faccessat(AT_FDCWD, file.name.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno, file.name);
  remove_dead_temporaries(file.name);
  std::string temporary;
  int error_number = 0;
  const int descriptor = locked_temporary(file.name, temporary, error_number);
  if (descriptor < 0) {
    if (!replacing || !folder_refuses_new_files(error_number)) return failed(error_number, file.name);
    // Read as well as written: reserving the room on a file system that has no call for it reads
    // the blocks it fills.
    const int in_place = open(file.name.c_str(), O_RDWR | O_CLOEXEC);
    if (in_place < 0) return failed(errno, file.name);
    file.descriptor = in_place;
    return {};
  }
  if (fchmod(descriptor, replacing ? old.st_mode & 0777 : created_permissions()) != 0) {
    error_number = errno;
    unlink(temporary.c_str());
    return failed_closing(descriptor, error_number, file.name);
  }
  file.descriptor = descriptor;
  file.temporary = std::move(temporary);
  return {};
}

// Where the first byte 26 of the file is, or -1 when it has none.
off_t find_end_mark(int descriptor, int& error_number) {
  std::string block(read_ahead_size, '\0');
  for (off_t offset = 0;;) {
    const ssize_t got = uninterrupted([&] { return pread(descriptor, block.data(), block.size(), offset); });
    if (got < 0) error_number = errno;
    if (got <= 0) return -1;
    if (const void* mark = std::memchr(block.data(), end_mark, static_cast<std::size_t>(got)))
      return offset + (static_cast<const char*>(mark) - block.data());
    offset += got;
  }
}

Failure open_append(Open_file& file) {
  const int descriptor = open(file.name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return failed(errno, file.name);
  if (uninterrupted([&] { return flock(descriptor, LOCK_EX); }) != 0)
    return failed_closing(descriptor, errno, file.name);
  // The end is found under the lock: another program may have appended since this one looked.
  // The file is cut there only by the first write (see write_unwritten): an opening that writes
  // nothing leaves the file as it was.
  int error_number = 0;
  file.end_mark = find_end_mark(descriptor, error_number);
  if (error_number != 0) return failed_closing(descriptor, error_number, file.name);
  file.descriptor = descriptor;
  return {};
}

// The old file is replaced only by a temporary file that is on the disk, and the rename is made
// lasting by flushing the directory that holds it. The temporary file stays locked until it is
// renamed, so that nobody takes it for a dead writer's.
Failure replace_old_file(Open_file& file) {
  int error_number = fsync(file.descriptor) != 0 ? errno : 0;
  if (error_number == 0 && rename(file.temporary.c_str(), file.name.c_str()) != 0) error_number = errno;
  if (error_number != 0) unlink(file.temporary.c_str());
  if (close(file.descriptor) != 0 && error_number == 0) error_number = errno;
  file.descriptor = -1;
  if (error_number != 0) return failed(error_number, file.name);
  const int directory = open(directory_of(file.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return failed(errno, file.name);
  if (fsync(directory) != 0) return failed_closing(directory, errno, file.name);
  close(directory);
  return {};
}

// The old file written over from its first byte, once the whole new text is known: the room for
// the text is reserved first, so that a full disk leaves the old file as it was; then the text,
// the cut to its length, and the flush to the disk. Between the first byte written and the cut
// the file is part new, part old: the lock of lock_file keeps every other rewrite out, and a
// program's end other than its own (an error, Ctrl-Break, power-off) comes only before the write.
Failure write_in_place(Open_file& file) {
  const std::string bytes = std::exchange(file.unwritten, {});
  const int descriptor = std::exchange(file.descriptor, -1);
  const auto size = static_cast<off_t>(bytes.size());
  struct stat old {};
  if (fstat(descriptor, &old) != 0) return failed_closing(descriptor, errno, file.name);
  int error_number = 0;
  if (size > old.st_size) {
    do error_number = posix_fallocate(descriptor, 0, size);
    while (error_number == EINTR);
    if (error_number == EOPNOTSUPP) error_number = 0;  // no reservation: a full disk is met by the write
    if (error_number != 0) {
      [[maybe_unused]] const int back = ftruncate(descriptor, old.st_size);
      return failed_closing(descriptor, error_number, file.name);
    }
  }
  for (off_t done = 0; done < size && error_number == 0;) {
    const ssize_t written = uninterrupted(
        [&] { return pwrite(descriptor, bytes.data() + done, static_cast<std::size_t>(size - done), done); });
    if (written <= 0) error_number = written < 0 ? errno : ENOSPC;
    done += written > 0 ? written : 0;
  }
  if (error_number == 0 && ftruncate(descriptor, size) != 0) error_number = errno;
  if (error_number == 0 && fsync(descriptor) != 0) error_number = errno;
  if (close(descriptor) != 0 && error_number == 0) error_number = errno;
  if (error_number != 0) return failed(error_number, file.name);
  return {};
}

bool written_in_place(const Open_file& file) { return file.mode == File_mode::output && file.temporary.empty(); }

}  // namespace

Error host_error(int error_number, std::string_view name) {
  if (error_number == ENOENT && !is_directory(directory_of(name))) return path_not_found;
  for (const Host_error& entry : host_errors)
    if (entry.error_number == error_number) return entry.error;
  return device_io_error;
}

Failure open_on_host(Open_file& file) {
  switch (file.mode) {
    case File_mode::input:
      return open_input(file);
    case File_mode::output:
      return open_output(file);
    case File_mode::append:
      return open_append(file);
    case File_mode::closed:
      break;
  }
  return {};
}

Failure write_unwritten(Open_file& file) {
  if (written_in_place(file)) return {};  // kept for the close
  const std::string bytes = std::exchange(file.unwritten, {});
  if (bytes.empty()) return {};
  // Cutting an append file at its end mark makes the new text replace the mark, and never leaves
  // bytes that were past the end of the text in front of it.
  const off_t mark = std::exchange(file.end_mark, -1);
  if (mark >= 0 && ftruncate(file.descriptor, mark) != 0) return failed(errno, file.name);
  const ssize_t written = uninterrupted([&] { return write(file.descriptor, bytes.data(), bytes.size()); });
  if (written >= 0 && static_cast<std::size_t>(written) == bytes.size()) return {};
  const Failure failure = written < 0 ? failed(errno, file.name) : disk_full;
  // The part of the line that got in is taken out again, and the end mark it was to replace is
  // put back where it stood (the file is cut there, so the mark's room is free again); should
  // either fail too, the failure reported is still the first.
  if (const off_t end = lseek(file.descriptor, 0, SEEK_CUR); written > 0 && end >= written) {
    [[maybe_unused]] const int cut = ftruncate(file.descriptor, end - written);
  }
  if (mark >= 0) {
    constexpr char end_of_text = 26;
    [[maybe_unused]] const ssize_t put_back = uninterrupted([&] { return write(file.descriptor, &end_of_text, 1); });
  }
  return failure;
}

Failure read_ahead(Open_file& file) {
  file.read_ahead.resize(read_ahead_size);
  file.next = 0;
  const ssize_t got =
      uninterrupted([&] { return read(file.descriptor, file.read_ahead.data(), file.read_ahead.size()); });
  file.read_ahead.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (got < 0) return failed(errno, file.name);
  return {};
}

Failure close_on_host(Open_file& file) {
  if (written_in_place(file)) return write_in_place(file);
  Failure failure = write_unwritten(file);
  if (file.mode == File_mode::output) {
    if (!failure) return replace_old_file(file);
    abandon_on_host(file);
    return failure;
  }
  if (close(file.descriptor) != 0 && !failure) failure = failed(errno, file.name);
  file.descriptor = -1;
  return failure;
}

void abandon_on_host(Open_file& file) {
  if (file.mode == File_mode::output && !file.temporary.empty()) unlink(file.temporary.c_str());
  if (file.descriptor >= 0) close(file.descriptor);
  file.descriptor = -1;
}

Failure lock_on_host(const std::string& lock_name, const std::string& file_name, Rewrite_lock& lock) {
  for (;;) {
    // The lock file is left out where it neither exists nor can be made.
    const int lock_file = open(lock_name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    const int lock_file_error = errno;
    if (lock_file >= 0 && uninterrupted([&] { return flock(lock_file, LOCK_EX); }) != 0)
      return failed_closing(lock_file, errno, lock_name);
    const int file = open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
      const int error_number = errno;
      if (error_number == ENOENT && lock_file >= 0) {
        lock = {lock_file, -1};  // nothing to write over in place: the lock file's lock is enough
        return {};
      }
      if (lock_file >= 0) close(lock_file);
      return lock_file >= 0 || error_number != ENOENT ? failed(error_number, file_name)
                                                      : failed(lock_file_error, lock_name);
    }
    if (uninterrupted([&] { return flock(file, LOCK_EX); }) != 0) {
      if (lock_file >= 0) close(lock_file);
      return failed_closing(file, errno, file_name);
    }
    // A rewrite by rename may have put a new file under the name while this one waited for the
    // old one's lock: the new one is locked instead, from the start.
    if (still_named(file, file_name)) {
      lock = {lock_file, file};
      return {};
    }
    close(file);
    if (lock_file >= 0) close(lock_file);
  }
}

void unlock_on_host(Rewrite_lock& lock) {
  for (int* descriptor : {&lock.file, &lock.lock_file}) {
    if (*descriptor >= 0) close(*descriptor);
    *descriptor = -1;
  }
}

}  // namespace kabinet::detail
