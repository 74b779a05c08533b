// kabinet-web: the machine in a browser tab, one seat a tab, for a room of them. An HTTP server
// serves the page, its script and the console font from the binary; a WebSocket at /seat gives the
// tab that brings the room's token a seat of its own. Everything runs on one I/O thread, besides
// each seat's thread that watches its screen.
#include <signal.h>
#include <sodium.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <list>
#include <map>
#include <optional>

#include "monitor/web/files.h"
#include "monitor/web/seat.h"
#include "monitor/web/stream.h"
#include "platform/console_font.h"
#include "platform/process.h"

namespace kabinet::monitor {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr auto door_time = std::chrono::seconds(5);     // for a request, and for the hello after the upgrade
constexpr auto resume_time = std::chrono::seconds(30);  // a seat waits that long for its page to come back
constexpr std::size_t header_bound = 8192;
// Connections that have not said hello (a page's requests, an upgrade waiting for its hello);
// beyond these the oldest is shed, and their descriptors are counted apart from the seats'.
constexpr std::size_t door_bound = 256;
constexpr int accepts_a_turn = 64;                             // then the other handlers' turn
constexpr auto accept_pause = std::chrono::milliseconds(100);  // out of descriptors with nobody to shed
// A seat holds its machine, its program's pidfd and its page's socket, and a page opening one
// more; the server has some of its own.
constexpr rlim_t descriptors_a_seat = 4, descriptors_of_its_own = 64;

struct Options {
  std::string address = "127.0.0.1";
  unsigned short port = 8866;
  int seats = 30;
  std::string folder = ".";
  std::string public_origin;  // the address the room is reached at behind a proxy
  std::chrono::milliseconds idle{std::chrono::minutes(60)};  // without a key or a click, a seat is switched off
  char* const* program = nullptr;
};

[[noreturn]] void usage() {
  std::fputs(
      "usage: kabinet-monitor web [--listen ADDRESS:PORT] [--seats N] [--dir DIR] [--public-origin URL]\n"
      "                           [--idle-minutes M] -- PROGRAM [ARGS...]\n"
      "  every browser tab that opens the address printed gets a machine of its own, PROGRAM started\n"
      "  in it in DIR (default: here); defaults 127.0.0.1:8866 (port 0: a free one), 30 seats, 60\n"
      "  minutes (a fraction of one too); behind a reverse proxy, --public-origin names the address the\n"
      "  browsers use\n",
      stderr);
  std::exit(64);
}

std::optional<int> whole_number(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

Options read_options(int argc, char** argv) {
  Options options;
  int next = 1;
  for (; next < argc && std::strcmp(argv[next], "--") != 0; ++next) {
    const std::string_view option = argv[next];
    if (next + 1 >= argc) usage();
    const std::string_view value = argv[++next];
    if (option == "--listen") {
      const std::size_t colon = value.rfind(':');
      const auto port = colon == std::string_view::npos ? std::nullopt : whole_number(value.substr(colon + 1), 0, 65535);
      if (!port || colon == 0) usage();
      options.address = value.substr(0, colon);
      options.port = static_cast<unsigned short>(*port);
    } else if (option == "--seats") {
      const auto seats = whole_number(value, 1, platform::max_watched_groups);
      if (!seats) usage();
      options.seats = *seats;
    } else if (option == "--dir") {
      options.folder = value;
    } else if (option == "--public-origin") {
      options.public_origin = value;
      while (!options.public_origin.empty() && options.public_origin.back() == '/') options.public_origin.pop_back();
      if (!options.public_origin.starts_with("http://") && !options.public_origin.starts_with("https://")) usage();
    } else if (option == "--idle-minutes") {
      double minutes = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), minutes);
      if (error != std::errc() || end != value.data() + value.size() || !(minutes > 0 && minutes <= 1e6)) usage();
      options.idle = std::chrono::milliseconds(static_cast<int64_t>(minutes * 60'000));
    } else {
      usage();
    }
  }
  if (next + 1 >= argc) usage();
  options.program = argv + next + 1;
  return options;
}

Token random_token() {
  Token token;
  if (getrandom(token.data(), token.size(), 0) != static_cast<ssize_t>(token.size())) {
    std::perror("kabinet-web: cannot make the room's token");
    std::exit(70);
  }
  return token;
}

// Equal, in a time that does not tell how much of it was.
template <std::size_t length>
bool same_secret(const std::array<uint8_t, length>& a, const std::array<uint8_t, length>& b) {
  return sodium_memcmp(a.data(), b.data(), length) == 0;
}

void log(const std::string& line) { std::fprintf(stderr, "kabinet-web: %s\n", line.c_str()); }

class Door;

// A connection that has not said hello: the door may shed it to let a newer one in.
class Guest {
 public:
  Guest(const Guest&) = delete;
  Guest& operator=(const Guest&) = delete;
  virtual void shed() = 0;  // closes the connection at once

 protected:
  explicit Guest(Door& door) : door_(door) {}
  ~Guest();
  Door& door() { return door_; }

 private:
  friend class Door;
  Door& door_;
  std::optional<std::list<Guest*>::iterator> place_;
};

// The guests in the order they came, bounded in number: a crowd that never says hello costs the
// server a fixed number of descriptors, and the newest visitor always gets in.
class Door {
 public:
  void enter(Guest& guest) {
    if (waiting_.size() >= door_bound) {
      shed_oldest();
      if (const auto now = std::chrono::steady_clock::now(); now >= next_full_note_) {
        log(std::to_string(door_bound) + " connections have not said hello: the oldest are closed for new ones");
        next_full_note_ = now + std::chrono::minutes(1);
      }
    }
    guest.place_ = waiting_.insert(waiting_.end(), &guest);
  }

  void leave(Guest& guest) {
    if (!guest.place_) return;
    waiting_.erase(*guest.place_);
    guest.place_.reset();
  }

  // False when nobody waits.
  bool shed_oldest() {
    if (waiting_.empty()) return false;
    Guest& oldest = *waiting_.front();
    leave(oldest);
    oldest.shed();
    return true;
  }

 private:
  std::list<Guest*> waiting_;
  std::chrono::steady_clock::time_point next_full_note_;
};

Guest::~Guest() { door_.leave(*this); }

class Connection;

// Every seat, on the I/O thread.
class Room {
 public:
  Room(net::io_context& io, const Options& options, const tcp::endpoint& bound, platform::Group_watch watch);

  const Token& token() const { return token_; }
  std::string address_to_open() const;
  bool host_allowed(std::string_view host) const;
  bool origin_allowed(std::string_view origin) const;

  // A new seat for a page, or null with the close code that says why not.
  std::shared_ptr<Seat> new_seat(int& refusal);
  std::shared_ptr<Seat> seat_of(const Seat_key& key);
  void stop();

 private:
  void watch_idle(const std::shared_ptr<Seat>& seat, const std::shared_ptr<net::steady_timer>& timer);
  void stop_soon();

  net::io_context& io_;
  Options options_;
  Seat_setup setup_;
  Token token_;
  std::vector<std::string> hosts_, origins_;
  std::map<int, std::shared_ptr<Seat>> seats_;
  int next_number_ = 1;
  platform::Group_watch watch_;
  bool stopping_ = false;
  net::steady_timer stop_timer_;
};

Room::Room(net::io_context& io, const Options& options, const tcp::endpoint& bound, platform::Group_watch watch)
    : io_(io), options_(options), token_(random_token()), watch_(watch), stop_timer_(io) {
  int error = 0;
  setup_.program_path = platform::find_program(options.program[0], error);
  if (setup_.program_path.empty()) {
    log(std::string("cannot start ") + options.program[0] + ": " + std::strerror(error));
    std::exit(70);
  }
  for (char* const* argument = options.program; *argument; ++argument) setup_.arguments.emplace_back(*argument);
  std::error_code folder_error;
  setup_.folder = std::filesystem::canonical(options.folder, folder_error).string();
  if (folder_error || !std::filesystem::is_directory(setup_.folder)) {
    log("cannot run the program in " + options.folder + ": " + (folder_error ? folder_error.message() : "not a folder"));
    std::exit(70);
  }
  const std::string port = std::to_string(bound.port());
  const std::string literal = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  if (!options.public_origin.empty()) {
    origins_.push_back(options.public_origin);
    const std::string host = options.public_origin.substr(options.public_origin.find("//") + 2);
    hosts_.push_back(host);
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.back() != ']') hosts_.push_back(host.substr(0, colon));  // a proxy's $host
  }
  hosts_.push_back(literal + ":" + port);
  origins_.push_back("http://" + literal + ":" + port);
  if (bound.address().is_loopback()) {
    hosts_.push_back("localhost:" + port);
    origins_.push_back("http://localhost:" + port);
  }
}

std::string Room::address_to_open() const {
  char digits[wire::token_digits + 1];
  sodium_bin2hex(digits, sizeof digits, token_.data(), token_.size());
  return origins_.front() + "/#" + digits;
}

bool Room::host_allowed(std::string_view host) const {
  return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

bool Room::origin_allowed(std::string_view origin) const {
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

std::shared_ptr<Seat> Room::new_seat(int& refusal) {
  if (stopping_) {
    refusal = wire::stopping;
    return nullptr;
  }
  if (static_cast<int>(seats_.size()) >= options_.seats) {
    refusal = wire::room_full;
    return nullptr;
  }
  const int number = next_number_++;
  auto seat = std::make_shared<Seat>(io_, number);
  if (const int error = seat->start(setup_); error != 0) {
    log("seat " + std::to_string(number) + " cannot start " + setup_.arguments[0] + ": " + std::strerror(error));
    refusal = wire::seat_not_started;
    return nullptr;
  }
  platform::watch_group(watch_, seat->program());
  seats_[number] = seat;
  log("seat " + std::to_string(number) + " opened: process " + std::to_string(seat->program()));
  seat->on_end = [this, number, group = seat->program()] {
    platform::unwatch_group(watch_, group);
    const auto found = seats_.find(number);
    if (found == seats_.end()) return;
    log("seat " + std::to_string(number) + " closed: " + found->second->ending());
    // Dropped on its own turn: the seat's handlers may still be on the stack.
    net::post(io_, [seat = found->second] {});
    seats_.erase(found);
    if (stopping_ && seats_.empty()) stop_soon();
  };
  watch_idle(seat, std::make_shared<net::steady_timer>(io_));
  return seat;
}

// Nobody typed or pointed for the idle time: the seat is powered off.
void Room::watch_idle(const std::shared_ptr<Seat>& seat, const std::shared_ptr<net::steady_timer>& timer) {
  timer->expires_at(seat->last_input() + options_.idle);
  timer->async_wait([this, weak = std::weak_ptr<Seat>(seat), timer](beast::error_code error) {
    const auto seat = weak.lock();
    if (error || !seat) return;
    if (std::chrono::steady_clock::now() >= seat->last_input() + options_.idle)
      return seat->power_off(wire::idle, "nobody typed for the idle time");
    watch_idle(seat, timer);
  });
}

std::shared_ptr<Seat> Room::seat_of(const Seat_key& key) {
  for (auto& [number, seat] : seats_)
    if (same_secret(key, seat->key())) return seat;
  return nullptr;
}

// The pages' close frames go out before the server ends.
void Room::stop_soon() {
  stop_timer_.expires_after(std::chrono::milliseconds(200));
  stop_timer_.async_wait([this](beast::error_code) { io_.stop(); });
}

void Room::stop() {
  stopping_ = true;
  if (seats_.empty()) return stop_soon();
  for (auto& [number, seat] : seats_) seat->power_off(wire::stopping, "the server is stopping");
}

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

// The embedded files by their paths; everything else is not there.
const Web_file* embedded_file(std::string_view target) {
  static const std::string font(reinterpret_cast<const char*>(console_font), sizeof console_font);
  static const Web_file font_file{"/font.bin", "application/octet-stream", font};
  if (target == "/font.bin") return &font_file;
  if (target == "/") target = "/index.html";
  const auto found =
      std::find_if(web_files.begin(), web_files.end(), [&](const Web_file& file) { return file.path == target; });
  return found == web_files.end() ? nullptr : &*found;
}

// An HTTP connection: the embedded files, and the upgrade of /seat to a page's WebSocket. Each
// request and its answer have the door's time.
class Http_session final : public Guest, public std::enable_shared_from_this<Http_session> {
 public:
  Http_session(Room& room, Door& door, tcp::socket socket) : Guest(door), room_(room), stream_(std::move(socket)) {}

  void start() {
    door().enter(*this);
    read();
  }

 private:
  void shed() override { stream_.close(); }

  void read() {
    parser_.emplace();
    parser_->header_limit(header_bound);
    parser_->body_limit(0);
    stream_.rate_policy().message_done();
    stream_.expires_after(door_time);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) {
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, error);
        return;
      }
      self->answer(self->parser_->release());
    });
  }

  void answer(const http::request<http::empty_body>& request) {
    const std::string_view target{request.target().data(), request.target().size()};
    const std::string_view host{request[http::field::host].data(), request[http::field::host].size()};
    if (websocket::is_upgrade(request) && target == "/seat") {
      const std::string_view origin{request[http::field::origin].data(), request[http::field::origin].size()};
      if (!room_.host_allowed(host) || !room_.origin_allowed(origin))
        return reply(request, http::status::forbidden, "text/plain", "not this room's page\n");
      stream_.expires_never();
      door().leave(*this);
      auto connection = std::make_shared<Connection>(room_, door(), Page_stream(std::move(stream_)));
      return connection->start(request);
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head)
      return reply(request, http::status::method_not_allowed, "text/plain", "only GET\n");
    const Web_file* file = embedded_file(target);
    if (!file) return reply(request, http::status::not_found, "text/plain", "not here\n");
    reply(request, http::status::ok, file->type, file->content);
  }

  void reply(const http::request<http::empty_body>& request, http::status status, std::string_view type,
             std::string_view body) {
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::server, "kabinet");
    response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response->set(http::field::cache_control, "no-cache");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Referrer-Policy", "no-referrer");
    response->set("Content-Security-Policy", "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
    response->keep_alive(request.keep_alive());
    if (request.method() != http::verb::head) response->body() = std::string(body);
    response->prepare_payload();
    if (request.method() == http::verb::head) response->content_length(body.size());
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code error, std::size_t) {
      if (error || !response->keep_alive()) {
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, error);
        return;
      }
      self->read();
    });
  }

  Room& room_;
  Page_socket stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
};

// Takes what waits in the listening queue, a bounded number at each turn, every socket
// close-on-exec from its birth. Out of descriptors it sheds the oldest guest, or with nobody to
// shed pauses before it looks again: the loop never spins on a queue it cannot take.
class Entrance {
 public:
  Entrance(tcp::acceptor& acceptor, Room& room, Door& door)
      : acceptor_(acceptor),
        protocol_(acceptor.local_endpoint().protocol()),
        room_(room),
        door_(door),
        pause_(acceptor.get_executor()) {}

  void wait() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
      if (error == net::error::operation_aborted || !acceptor_.is_open()) return;
      if (error) return pause();
      take();
    });
  }

 private:
  void take() {
    for (int taken = 0; taken < accepts_a_turn;) {
      const int fd = accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        ++taken;
        welcome(fd);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        break;
      } else if ((errno == EMFILE || errno == ENFILE) && door_.shed_oldest()) {
        continue;
      } else if (errno != EINTR && errno != ECONNABORTED) {
        return pause();
      }
    }
    wait();
  }

  void welcome(int fd) {
    tcp::socket socket(acceptor_.get_executor());
    beast::error_code error;
    socket.assign(protocol_, fd, error);
    if (error) {
      ::close(fd);
      return;
    }
    std::make_shared<Http_session>(room_, door_, std::move(socket))->start();
  }

  void pause() {
    pause_.expires_after(accept_pause);
    pause_.async_wait([this](beast::error_code error) {
      if (!error) wait();
    });
  }

  tcp::acceptor& acceptor_;
  const tcp protocol_;
  Room& room_;
  Door& door_;
  net::steady_timer pause_;
};

// The listening socket, close-on-exec from its birth.
void listen(tcp::acceptor& acceptor, const tcp::endpoint& wanted, beast::error_code& error) {
  const int fd = socket(wanted.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) {
    error.assign(errno, boost::system::system_category());
    return;
  }
  acceptor.assign(wanted.protocol(), fd, error);
  if (error) {
    ::close(fd);
    return;
  }
  acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(wanted, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
}

// Room for every seat's descriptors, so that a full room never finds the server out of them.
bool descriptors_for(int seats) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t needed = seats * descriptors_a_seat + door_bound + descriptors_of_its_own;
  if (limit.rlim_cur < needed && limit.rlim_max >= needed) {
    limit.rlim_cur = needed;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= needed) return true;
  log(std::to_string(seats) + " seats need " + std::to_string(needed) + " open files, and " +
      std::to_string(limit.rlim_cur) + " is the most this process may have");
  return false;
}

}  // namespace
}  // namespace kabinet::monitor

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
