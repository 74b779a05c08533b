// The room's server, which kabinet-web and kabinet-room both run: the room, its door and its I/O
// thread, until a signal ends it. What differs between the two, the token and what a hangup
// means, is the front's.
#pragma once

#include <functional>
#include <optional>

#include "monitor/web/frames.h"
#include "monitor/web/options.h"

namespace kabinet::monitor {

class Room;

struct Server_front {
  Token token;
  std::function<void(const Room&)> opened;  // the room listens, or its address changed with its token
  // SIGHUP: the room's new token, or none to keep the one it has. Without it, SIGHUP ends the room
  // as SIGTERM does.
  std::function<std::optional<Token>()> hangup;
};

// Listens and serves until SIGTERM or SIGINT (or SIGHUP, for a front without a hangup) has ended
// every seat; the status to end with.
int serve(const Options& options, const Server_front& front);

}  // namespace kabinet::monitor
