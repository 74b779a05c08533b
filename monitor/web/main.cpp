// kabinet-web: the machine in a browser tab, one seat a tab, for a room of them. An HTTP server
// serves the page, its script and the console font from the binary; a WebSocket at /seat gives the
// tab that brings the room's token a seat of its own. Everything runs on one I/O thread, besides
// the screen watches (one thread for up to 127 seats' screens) and a seat's room watcher once a
// paste has had to wait.
#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core/error.hpp>
#include <cstdio>

#include "monitor/web/descriptors.h"
#include "monitor/web/door.h"
#include "monitor/web/entrance.h"
#include "monitor/web/log.h"
#include "monitor/web/options.h"
#include "monitor/web/room.h"
#include "platform/process.h"

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

}  // namespace

int main(int argc, char** argv) {
  using namespace kabinet::monitor;
  const Options options = read_options(argc, argv);
  if (!descriptors_for(options.seats)) return 70;
  signal(SIGPIPE, SIG_IGN);
  // Forked first, so that it holds no socket of the server's: it ends the seats when the server ends.
  const kabinet::platform::Group_watch watch = kabinet::platform::watch_process_groups();
  Door door;  // outlives the io_context, whose handlers hold its guests
  net::io_context io(1);
  beast::error_code error;
  const auto address = net::ip::make_address(options.address, error);
  if (error) {
    log("cannot listen on " + options.address + ": not an address");
    return 64;
  }
  tcp::acceptor acceptor(io);
  listen(acceptor, tcp::endpoint(address, options.port), error);
  if (error) {
    log("cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " + error.message());
    return 70;
  }
  Room room(io, options, acceptor.local_endpoint(), watch);
  std::printf("%s\n", room.address_to_open().c_str());
  std::fflush(stdout);
  net::signal_set stop_signals(io, SIGTERM, SIGINT, SIGHUP);
  stop_signals.async_wait([&](beast::error_code, int) {
    acceptor.close();
    room.stop();
  });
  Entrance entrance(acceptor, room, door);
  entrance.wait();
  io.run();
  return 0;
}
