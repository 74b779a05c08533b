// The classroom room's state folder: its token, kept so that its address survives a restart, the
// address it serves, and the lock its running server holds, by which a command finds it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "monitor/web/frames.h"

namespace kabinet::monitor {

// The service's state folder, which root's commands read without --dir.
inline constexpr char service_state_folder[] = "/var/lib/kabinet-room";

// $STATE_DIRECTORY (the first, under systemd), else $XDG_STATE_HOME/kabinet-room, else
// ~/.local/state/kabinet-room; the service's for root when for_command and systemd gave none.
// Empty when there is none of them.
std::string default_state_folder(bool for_command);

// The folder, made (mode 0700, and its parents) when missing; a fault when it cannot be, or is no
// folder, or others can write to it, or none is named. Empty when it is sound.
std::string make_state_folder(const std::string& folder);

// The token the folder keeps, made and kept when it keeps none; a fault otherwise: a file that is
// no regular one, that someone else owns, that others may read, or that holds anything but the
// token's 32 digits on a line.
struct Token_read {
  std::optional<Token> token;
  std::string fault;
};
Token_read read_token(const std::string& folder, bool make_when_missing);

// The token or the address replaced at once (a new file renamed over the old), mode 0600, owned
// by the folder's owner; a fault, or empty.
std::string keep_token(const std::string& folder, const Token& token);
std::string keep_address(const std::string& folder, const std::string& address);

// The address the room last served, as it wrote it; none, with a fault, when there is none.
std::optional<std::string> kept_address(const std::string& folder, std::string& fault);

// Held by the running room while it serves the folder: one room a folder. Its descriptor, or -1
// with the fault (another room's process named).
int lock_room(const std::string& folder, std::string& fault);

// The process of the room that serves the folder now, or none.
std::optional<pid_t> room_process(const std::string& folder);

}  // namespace kabinet::monitor
