// A connection is a guest at the door until its hello: shed for a newer one while it has no seat.
#include "monitor/web/connection.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "monitor/web/token.h"

namespace kabinet::monitor {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

constexpr auto resume_time = std::chrono::seconds(30);  // a seat waits that long for its page to come back

// A page's WebSocket: the hello, then the seat's messages out and the page's in.
class Connection final : public Guest, public std::enable_shared_from_this<Connection> {
 public:
  Connection(Room& room, Door& door, Page_stream socket) : Guest(door), room_(room), socket_(std::move(socket)) {}

  void start(const http::request<http::empty_body>& request) {
    door().enter(*this);
    Wire_count& count = beast::get_lowest_layer(socket_).rate_policy();
    count.message_done();
    count.on_overrun = [weak = weak_from_this(), executor = socket_.get_executor()] {
      net::post(executor, [weak] {
        if (const auto self = weak.lock()) self->overrun();
      });
    };
    socket_.control_callback([&count](websocket::frame_type, beast::string_view) { count.control_frame(); });
    socket_.set_option(page_deflate());
    // A page that stops answering is taken for lost after a minute of quiet (a ping at half of it).
    websocket::stream_base::timeout timeout{door_time, std::chrono::seconds(60), true};
    socket_.set_option(timeout);
    socket_.read_message_max(message_bound);
    socket_.binary(true);
    socket_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return;
      self->hello_timer_ = std::make_unique<net::steady_timer>(self->socket_.get_executor(), door_time);
      self->hello_timer_->async_wait([weak = std::weak_ptr<Connection>(self)](beast::error_code error) {
        if (const auto self = weak.lock(); self && !error && !self->seat_) self->close(wire::not_the_token, "no token");
      });
      self->read();
    });
  }

 private:
  void shed() override { beast::get_lowest_layer(socket_).close(); }

  void read() {
    socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->lost(error);
      beast::get_lowest_layer(self->socket_).rate_policy().message_done();
      if (self->socket_.got_binary())
        self->take({static_cast<const char*>(self->buffer_.data().data()), self->buffer_.size()});
      else
        self->close(wire::bad_message, "not a binary message");
      // What the page typed leaves no copy here once the seat has it.
      explicit_bzero(self->buffer_.data().data(), self->buffer_.size());
      self->buffer_.consume(self->buffer_.size());
      wipe_read(self->socket_);
      if (!self->closing_) self->read();
    });
  }

  void take(std::string_view bytes) {
    const std::optional<Browser_message> message = read_browser_message(bytes);
    if (!message) return close(wire::bad_message, "a bad message");
    using Kind = Browser_message::Kind;
    const bool greeting = message->kind == Kind::hello || message->kind == Kind::resume;
    if (greeting != !seat_) return close(wire::bad_message, greeting ? "a second hello" : "a message before the hello");
    if (!greeting) return seat_->take(*message);
    hello_timer_.reset();
    if (!message->token || !same_secret(*message->token, room_.token()))
      return close(wire::not_the_token, "not the room's token");
    int refusal = 0;
    std::shared_ptr<Seat> seat;
    if (message->kind == Kind::hello) {
      seat = room_.new_seat(refusal);
    } else {
      seat = room_.seat_of(message->seat_key);
      if (!seat || seat->has_page()) refusal = wire::seat_gone, seat = nullptr;
    }
    if (!seat) return close(refusal, refusal == wire::room_full ? "the room is full" : "no seat");
    door().leave(*this);
    seat_ = seat;
    const std::weak_ptr<Connection> weak = shared_from_this();
    seat->attach({[weak](std::string message) {
                    if (const auto self = weak.lock()) self->send(std::move(message));
                  },
                  [weak](int code, std::string reason) {
                    if (const auto self = weak.lock()) self->close(code, std::move(reason));
                  }});
  }

  void send(std::string message) {
    if (closing_) return;
    outgoing_ = std::move(message);
    deflate_next(socket_, outgoing_.size() >= deflated_from);
    socket_.async_write(net::buffer(outgoing_), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return;  // the read sees the connection lost
      if (self->seat_ && !self->closing_) self->seat_->written();
    });
  }

  // The seat is over for this page, or the page broke the rules.
  void close(int code, std::string reason) {
    if (closing_) return;
    let_seat_go(code, reason);
    if (reason.size() > 120) reason.resize(120);
    socket_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                        [self = shared_from_this()](beast::error_code) {});
  }

  // A message took more on the wire than a page ever sends it in: the connection reads nothing
  // more, so no close handshake can end it; the socket is closed.
  void overrun() {
    if (closing_) return;
    let_seat_go(wire::bad_message, "a message of too many frames");
    shed();
  }

  void let_seat_go(int code, const std::string& reason) {
    closing_ = true;
    const std::shared_ptr<Seat> seat = std::move(seat_);
    if (seat && code != wire::program_ended && code != wire::idle && code != wire::stopping)
      seat->power_off(code, reason);
    if (seat) seat->detach();
  }

  // The page closed its side (a closed tab, a reload: the seat goes), sent a message past the
  // bound (closed with 1009: the seat goes), or the connection broke without a word (the seat
  // waits for the page to come back).
  void lost(beast::error_code error) {
    if (closing_ || !seat_) return;
    const std::shared_ptr<Seat> seat = std::move(seat_);
    seat->detach();
    if (error == websocket::error::closed) return seat->power_off(wire::program_ended, "the page closed");
    if (error == websocket::error::message_too_big) return seat->power_off(wire::message_too_big, "a message too long");
    auto timer = std::make_shared<net::steady_timer>(socket_.get_executor(), resume_time);
    timer->async_wait([weak = std::weak_ptr<Seat>(seat), timer](beast::error_code) {
      if (const auto seat = weak.lock(); seat && !seat->has_page())
        seat->power_off(wire::seat_gone, "the page did not come back");
    });
  }

  Room& room_;
  Page_stream socket_;
  beast::basic_flat_buffer<Wiping_allocator<char>> buffer_;
  std::string outgoing_;
  std::shared_ptr<Seat> seat_;
  std::unique_ptr<net::steady_timer> hello_timer_;
  bool closing_ = false;
};

}  // namespace

void open_page_connection(Room& room, Door& door, Page_stream socket, const http::request<http::empty_body>& request) {
  std::make_shared<Connection>(room, door, std::move(socket))->start(request);
}

}  // namespace kabinet::monitor
