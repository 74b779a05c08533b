// The listening socket and the loop that takes its connections.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include "monitor/web/door.h"
#include "monitor/web/room.h"

namespace kabinet::monitor {

// Takes what waits in the listening queue, a bounded number at each turn, every socket
// close-on-exec from its birth. Out of descriptors it sheds the oldest guest, or with nobody to
// shed pauses before it looks again: the loop never spins on a queue it cannot take.
class Entrance {
 public:
  Entrance(boost::asio::ip::tcp::acceptor& acceptor, Room& room, Door& door);
  void wait();

 private:
  void take();
  void welcome(int fd);
  void pause();

  boost::asio::ip::tcp::acceptor& acceptor_;
  const boost::asio::ip::tcp protocol_;
  Room& room_;
  Door& door_;
  boost::asio::steady_timer pause_;
};

// The listening socket, close-on-exec from its birth.
void listen(boost::asio::ip::tcp::acceptor& acceptor, const boost::asio::ip::tcp::endpoint& wanted,
            boost::beast::error_code& error);

}  // namespace kabinet::monitor
