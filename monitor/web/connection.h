// A page's WebSocket after its upgrade: its hello with the room's token, then the seat's messages
// out and the page's in, until the seat or the page is done.
#pragma once

#include <boost/beast/http.hpp>

#include "monitor/web/door.h"
#include "monitor/web/room.h"
#include "monitor/web/stream.h"

namespace kabinet::monitor {

// Takes the upgrade of the request and waits for the page's hello for the door's time.
void open_page_connection(Room& room, Door& door, Page_stream socket,
                          const boost::beast::http::request<boost::beast::http::empty_body>& request);

}  // namespace kabinet::monitor
