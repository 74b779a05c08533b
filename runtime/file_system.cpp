// The numbered files on the host's file system: read-ahead, the output file's replace in one
// rename, the append lock, the lock files, and the host's failures as run-time errors.
#include "runtime/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// ".NAME.XXXXXX" in the name's directory, for mkstemp.
std::string temporary_pattern(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, base) + "." + name.substr(base) + ".XXXXXX";
}

Failure open_output(Open_file& file) {
  struct stat old {};
  const bool replacing = stat(file.name.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) return failed(errno, file.name);
  if (replacing && S_ISDIR(old.st_mode)) return failed(EISDIR, file.name);
  // A rename does not ask the old file for permission: one that may not be written is refused
  // here, as emptying it in place would be.
  if (replacing && faccessat(AT_FDCWD, file.name.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno, file.name);
  std::string temporary = temporary_pattern(file.name);
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return failed(errno, file.name);
  if (fchmod(descriptor, replacing ? old.st_mode & 0777 : created_permissions()) != 0) {
    const int error_number = errno;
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
// lasting by flushing the directory that holds it.
Failure replace_old_file(Open_file& file) {
  int error_number = fsync(file.descriptor) != 0 ? errno : 0;
  if (close(file.descriptor) != 0 && error_number == 0) error_number = errno;
  file.descriptor = -1;
  if (error_number == 0 && rename(file.temporary.c_str(), file.name.c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    unlink(file.temporary.c_str());
    return failed(error_number, file.name);
  }
  const int directory = open(directory_of(file.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return failed(errno, file.name);
  if (fsync(directory) != 0) return failed_closing(directory, errno, file.name);
  close(directory);
  return {};
}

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
  const std::string bytes = std::exchange(file.unwritten, {});
  if (bytes.empty()) return {};
  // Cutting an append file at its end mark makes the new text replace the mark, and never leaves
  // bytes that were past the end of the text in front of it.
  if (file.end_mark >= 0) {
    if (ftruncate(file.descriptor, std::exchange(file.end_mark, -1)) != 0) return failed(errno, file.name);
  }
  const ssize_t written = uninterrupted([&] { return write(file.descriptor, bytes.data(), bytes.size()); });
  if (written < 0) return failed(errno, file.name);
  if (static_cast<std::size_t>(written) == bytes.size()) return {};
  // The part of the line that got in is taken out again; should that fail too, the part stays,
  // and the failure reported is still the full disk.
  if (const off_t end = lseek(file.descriptor, 0, SEEK_CUR); end >= written) {
    [[maybe_unused]] const int cut = ftruncate(file.descriptor, end - written);
  }
  return disk_full;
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
  if (file.descriptor >= 0) close(file.descriptor);
  file.descriptor = -1;
  if (file.mode == File_mode::output) unlink(file.temporary.c_str());
}

Failure lock_on_host(const std::string& name, int& descriptor) {
  const int opened = open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (opened < 0) return failed(errno, name);
  if (uninterrupted([&] { return flock(opened, LOCK_EX); }) != 0) return failed_closing(opened, errno, name);
  descriptor = opened;
  return {};
}

void unlock_on_host(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

}  // namespace kabinet::detail
