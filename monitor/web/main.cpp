// kabinet-web: the machine in a browser tab, one seat a tab, for a room of them. An HTTP server
// serves the page, its script and the console font from the binary; a WebSocket at /seat gives the
// tab that brings the room's token a seat of its own. Everything runs on one I/O thread, besides
// the screen watches (one thread for up to 127 seats' screens) and a seat's room watcher once a
// paste has had to wait. A new token each start; a hangup ends the room as SIGTERM does.
#include <cstdio>

#include "monitor/web/options.h"
#include "monitor/web/room.h"
#include "monitor/web/server.h"
#include "monitor/web/token.h"

int main(int argc, char** argv) {
  using namespace kabinet::monitor;
  const Options options = read_options(argc, argv);
  Server_front front;
  front.token = random_token();
  front.opened = [](const Room& room) {
    std::printf("%s\n", room.address_to_open().c_str());
    std::fflush(stdout);
  };
  return serve(options, front);
}
