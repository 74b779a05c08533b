// A page's WebSocket: its socket, which counts what a message takes on the wire, and the two
// things the server needs of it that Debian's Beast (1.74) has no call for: a message sent without
// deflate, and what it read wiped.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <new>

#include "monitor/shared/wipe.h"
#include "monitor/web/wire.h"

namespace kabinet::monitor {

// The longest message a page sends: a paste's record.
constexpr std::size_t message_bound = 1 + wire::paste_bound;
// What a message may take on the wire: its payload, the headers of as many frames as a page may
// split it into (14 bytes the longest a masked one), and what one read brings of the next.
constexpr std::size_t frames_a_message = 64, frame_header_bound = 14, read_bound = 4096;
constexpr std::size_t wire_bound = message_bound + frames_a_message * frame_header_bound + read_bound;

// What a connection has read since its last whole message or request. Frames without payload
// never grow a message, so its size alone would not bound them: past the wire's bound the
// connection reads nothing more, and is told so once. A page that sits idle for days answers the
// keep-alive pings all the while: a control frame starts the count again too, once it has run
// for a while, so that a flood of them is bounded to the wire's bound in that while.
class Wire_count {
 public:
  std::function<void()> on_overrun;
  void message_done() {
    read_ = 0;
    since_ = std::chrono::steady_clock::now();
  }
  void control_frame() {
    if (std::chrono::steady_clock::now() - since_ >= control_restart) message_done();
  }

 private:
  friend boost::beast::rate_policy_access;
  static constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
  std::size_t available_read_bytes() const { return read_ > wire_bound ? 0 : all; }
  std::size_t available_write_bytes() const { return all; }
  void transfer_read_bytes(std::size_t bytes) {
    const bool within = read_ <= wire_bound;
    read_ += bytes;
    if (within && read_ > wire_bound && on_overrun) on_overrun();
  }
  void transfer_write_bytes(std::size_t) {}
  void on_timer() {}

  static constexpr auto control_restart = std::chrono::seconds(10);
  std::size_t read_ = 0;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

using Page_socket = boost::beast::basic_stream<boost::asio::ip::tcp, boost::asio::any_io_executor, Wire_count>;
using Page_stream = boost::beast::websocket::stream<Page_socket>;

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
