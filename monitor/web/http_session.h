// An HTTP connection: the embedded files, and the upgrade of /seat to a page's WebSocket.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "monitor/web/door.h"
#include "monitor/web/room.h"

namespace kabinet::monitor {

// Reads the connection's requests, each with the door's time, and answers them.
void open_http_session(Room& room, Door& door, boost::asio::ip::tcp::socket socket);

}  // namespace kabinet::monitor
