// The files are opened without following a link, so that a link put in the folder never has the
// room read or write a file elsewhere; they are written whole to a new name and renamed, so that a
// room killed half way through leaves the old file, never a piece of the new one.
#include "monitor/web/room_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "monitor/web/token.h"
#include "platform/folders.h"
#include "platform/write_all.h"

namespace kabinet::monitor {
namespace {

// Keeps what a room must remember between runs as three small files in one folder: a token, an
// address and a lock file. A caller picks the folder, has make_state_folder create and check it,
// and then passes it to the other functions, which don't repeat that check. The token and the
// address are both written through keep and read back through read_up_to, and their form is
// checked before a value is returned. Whether a room is running is decided by the kernel's record
// lock on the third file, not by its content. Failures travel as text, where an empty string means
// success.
constexpr char token_name[] = "room.token";
constexpr char address_name[] = "room.address";
constexpr char lock_name[] = "room.pid";
constexpr std::size_t address_ceiling = 4096;
constexpr char no_folder[] = "no state folder: neither STATE_DIRECTORY, XDG_STATE_HOME nor HOME is set; give --dir";

std::string in(const std::string& folder, const char* name) { return folder + "/" + name; }

// Reads errno, so call it before anything else that can change errno.
std::string fault_of(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

// A variable set to nothing counts as unset, so the next choice of folder gets its turn.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] == '\0') return std::nullopt;
  return value;
}

// The whole file, up to ceiling bytes (one past it, when it is larger).
std::string read_up_to(int fd, std::size_t ceiling, bool& failed) {
  // The size is tested only between reads, so the result can pass the ceiling by up to a buffer's
  // length. Callers must take any size above their limit as too large.
  std::string content;
  char buffer[512];
  failed = false;
  while (content.size() <= ceiling) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

// The temporary file is made in the same folder because rename replaces a file in one step only
// within one filesystem.
std::string keep(const std::string& folder, const char* name, const std::string& content) {
  std::string temporary = in(folder, name) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return fault_of(temporary, "cannot make");
  // Root giving the service's room a new token leaves it the service's to read.
  struct stat owner {};
  bool written =
      stat(folder.c_str(), &owner) == 0 && (owner.st_uid == geteuid() || fchown(fd, owner.st_uid, owner.st_gid) == 0);
  // The data is synced before the rename, so that a crash can't leave the final name on content
  // that never reached the disk.
  written = written && platform::write_all(fd, content) && fsync(fd) == 0;
  // close and unlink may overwrite errno, so the first failure's value is saved here and put back
  // before fault_of reads it.
  const int error = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), in(folder, name).c_str()) != 0) {
    const int rename_error = written ? errno : error;
    unlink(temporary.c_str());
    errno = rename_error;
    return fault_of(in(folder, name), "cannot write");
  }
  return {};
}

}  // namespace

std::string default_state_folder(bool for_command) {
  // With "/a:/b" this gives "/a"; without a colon find returns npos and substr keeps the whole
  // value.
  if (const auto systemd = variable("STATE_DIRECTORY")) return systemd->substr(0, systemd->find(':'));
  if (for_command && geteuid() == 0) return service_state_folder;
  const std::string state = platform::user_folder("XDG_STATE_HOME", ".local/state");
  // An empty result stays empty instead of becoming "/kabinet-room", so make_state_folder can
  // report that no folder is named.
  return state.empty() ? state : state + "/kabinet-room";
}

std::string make_state_folder(const std::string& folder) {
  if (folder.empty()) return no_folder;
  if (std::string problem = platform::make_folders(folder, 0700); !problem.empty()) return problem;
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return fault_of(folder, "cannot read the folder");
  if (!S_ISDIR(status.st_mode)) return folder + ": not a folder";
  // Mode 0775 leaves 020 here and is refused; 0755 leaves 0 and passes.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return folder + ": others can write to the folder and so replace the room's token; chmod go-w " + folder;
  return {};
}

Token_read read_token(const std::string& folder, bool make_when_missing) {
  const std::string path = in(folder, token_name);
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test below then
  // refuses.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT && make_when_missing) {
    const Token token = random_token();
    // A token that could not be kept is not returned, since the next start would not find it.
    if (std::string fault = keep_token(folder, token); !fault.empty()) return {std::nullopt, fault};
    return {token, {}};
  }
  if (fd < 0) return {std::nullopt, fault_of(path, "cannot read the room's token")};
  struct stat status {};
  std::string fault;
  // The checks use the open descriptor, not the path, so they hold for the very file that is read.
  if (fstat(fd, &status) != 0)
    fault = fault_of(path, "cannot read the room's token");
  else if (!S_ISREG(status.st_mode))
    fault = path + ": not a regular file";
  else if (status.st_uid != geteuid())
    fault = path + ": the token belongs to user " + std::to_string(status.st_uid) + ", not to the room's";
  else if ((status.st_mode & 077) != 0)
    fault = path + ": others may read the room's token; chmod 600 " + path + " (or kabinet-room new-token)";
  std::optional<Token> token;
  if (fault.empty()) {
    bool failed = false;
    // The ceiling is the digits and their newline; a longer file comes back longer and fails the
    // exact size test.
    const std::string content = read_up_to(fd, wire::token_digits + 1, failed);
    if (failed) fault = fault_of(path, "cannot read the room's token");
    const bool one_line = content.size() == wire::token_digits + 1 && content.back() == '\n';
    if (!failed && one_line) token = token_bytes(std::string_view(content).substr(0, wire::token_digits));
    if (!failed && !token)
      fault = path + ": not a token (32 hexadecimal digits on a line); kabinet-room new-token makes one";
  }
  close(fd);
  return {token, fault};
}

std::string keep_token(const std::string& folder, const Token& token) {
  return keep(folder, token_name, token_text(token) + "\n");
}

std::string keep_address(const std::string& folder, const std::string& address) {
  return keep(folder, address_name, address + "\n");
}

// The fault must be empty on entry: text left in it makes even a good read return nothing.
std::optional<std::string> kept_address(const std::string& folder, std::string& fault) {
  if (folder.empty()) {
    fault = no_folder;
    return std::nullopt;
  }
  const std::string path = in(folder, address_name);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    fault = errno == ENOENT ? folder + ": no room has served this folder yet" : fault_of(path, "cannot read");
    return std::nullopt;
  }
  bool failed = false;
  std::string address = read_up_to(fd, address_ceiling, failed);
  close(fd);
  if (failed) fault = fault_of(path, "cannot read");
  // The first newline must also be the last byte: "abc\n" passes (index 3 of size 4), "a\nb\n"
  // does not (index 1 of 4).
  if (!failed && (address.size() > address_ceiling || address.empty() || address.back() != '\n' ||
                  address.find('\n') != address.size() - 1))
    fault = path + ": not an address on a line";
  if (!fault.empty()) return std::nullopt;
  address.pop_back();
  return address;
}

// The caller must keep the returned descriptor open for as long as it serves, since closing it
// releases the lock.
int lock_room(const std::string& folder, std::string& fault) {
  const std::string path = in(folder, lock_name);
  // Opened without O_TRUNC, because a process that loses the race for the lock must not erase the
  // holder's number.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    fault = fault_of(path, "cannot open");
    return -1;
  }
  // Start and length stay zero, which locks the whole file however long it grows.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &whole) != 0) {
    const std::optional<pid_t> other = room_process(folder);
    fault = folder + ": a room already serves this folder" +
            (other ? " (process " + std::to_string(*other) + ")" : std::string());
    close(fd);
    return -1;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    fault = fault_of(path, "cannot write");
    close(fd);
    return -1;
  }
  return fd;
}

// The lock names its holder, however old the file's content may be.
std::optional<pid_t> room_process(const std::string& folder) {
  // Not for the process that holds the lock: F_GETLK doesn't report a caller's own lock, and
  // closing this descriptor would release it.
  const int fd = open(in(folder, lock_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const bool asked = fcntl(fd, F_GETLK, &whole) == 0;
  close(fd);
  // F_GETLK sets the type to F_UNLCK when nothing conflicts, so a file left by a dead room yields
  // none.
  if (!asked || whole.l_type == F_UNLCK) return std::nullopt;
  return whole.l_pid;
}

}  // namespace kabinet::monitor
