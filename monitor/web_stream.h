// A page's WebSocket, and the two things the server needs of it that Debian's Beast (1.74) has
// no call for: a message sent without deflate, and what it read wiped.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstddef>
#include <new>

#include "monitor/wipe.h"

namespace kabinet::monitor {

using Page_stream = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// permessage-deflate as the server offers it: small windows and a light level, for the many
// seats' memory and CPU; the page deflates each message on its own, so that the inflater's window
// can be wiped after each (what the page sends is small, and gains little from the last).
inline boost::beast::websocket::permessage_deflate page_deflate() {
  boost::beast::websocket::permessage_deflate deflate;
  deflate.server_enable = true;
  deflate.server_max_window_bits = 12;
  deflate.client_max_window_bits = 12;
  deflate.client_no_context_takeover = true;
  deflate.compLevel = 3;
  deflate.memLevel = 4;
  return deflate;
}

// A message shorter goes without deflate: below it, deflate makes hardly any message shorter
// (bench/web_deflate measures each kind of message).
inline constexpr std::size_t deflated_from = 64;

// Whether the next message is deflated, when the page took permessage-deflate: Beast deflates
// each message on its own (a full flush), so one of a few dozen bytes comes out no shorter and
// costs the deflater's trees for nothing.
void deflate_next(Page_stream& stream, bool deflated);

// Beast reads each frame into a buffer of its own and unmasks it there, before it copies the
// payload out, and with permessage-deflate the inflater keeps what it inflated in its window:
// after a message, both are cleared of it, so that what the page sent leaves no copy behind.
void wipe_read(Page_stream& stream);

// An allocator whose memory is cleared before it is freed: a buffer that grows while a message
// comes leaves no copy of its beginning behind.
template <class T>
struct Wiping_allocator {
  using value_type = T;
  Wiping_allocator() = default;
  template <class U>
  Wiping_allocator(const Wiping_allocator<U>&) {}
  T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
  void deallocate(T* memory, std::size_t count) {
    explicit_bzero(memory, count * sizeof(T));
    ::operator delete(memory);
  }
  friend bool operator==(const Wiping_allocator&, const Wiping_allocator&) { return true; }
};

}  // namespace kabinet::monitor
