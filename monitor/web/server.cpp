// The watcher is forked before the server holds a socket, so that it holds none of the server's.
#include "monitor/web/server.h"

#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core/error.hpp>

#include "monitor/web/descriptors.h"
#include "monitor/web/door.h"
#include "monitor/web/entrance.h"
#include "monitor/web/log.h"
#include "monitor/web/room.h"
#include "platform/process.h"

namespace kabinet::monitor {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

}  // namespace

int serve(const Options& options, const Server_front& front) {
  if (!descriptors_for(options.seats)) return 70;
  signal(SIGPIPE, SIG_IGN);
  // It ends the seats when the server ends, SIGKILL included.
  const platform::Group_watch watch = platform::watch_process_groups();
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
  Room room(io, options, acceptor.local_endpoint(), front.token, watch);
  net::signal_set stop_signals(io, SIGTERM, SIGINT);
  if (!front.hangup) stop_signals.add(SIGHUP);
  const auto stop = [&](beast::error_code error, int) {
    if (error) return;
    acceptor.close();
    room.stop();
  };
  stop_signals.async_wait(stop);
  net::signal_set hangups(io);
  std::function<void()> wait_hangup = [&] {
    hangups.async_wait([&](beast::error_code error, int) {
      if (error) return;
      if (const std::optional<Token> token = front.hangup()) {
        room.change_token(*token);
        if (front.opened) front.opened(room);
      }
      wait_hangup();
    });
  };
  if (front.hangup) {
    hangups.add(SIGHUP);
    wait_hangup();
  }
  Entrance entrance(acceptor, room, door);
  entrance.wait();
  // The address once the room holds all it holds at rest and a stop signal ends it in order.
  if (front.opened) front.opened(room);
  io.run();
  return 0;
}

}  // namespace kabinet::monitor
