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
  std::function<void(const Room&)> opened;  // the room listens: its address is known
  // SIGHUP: a new token for the room, or nothing when the front has none to give (the room ends).
  std::function<std::optional<Token>()> hangup;
};

// Listens and serves until SIGTERM or SIGINT (or SIGHUP without a front's answer) has ended every
// seat; the status to end with.
int serve(const Options& options, const Server_front& front);

}  // namespace kabinet::monitor
