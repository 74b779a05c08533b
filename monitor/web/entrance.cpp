// accept4 by hand: Asio's accept has no close-on-exec from the socket's birth, and a seat's program
// started meanwhile would hold a copy of it.
#include "monitor/web/entrance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "monitor/web/http_session.h"

namespace kabinet::monitor {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Accepts connections without blocking the event loop and hands each to an HTTP session. wait()
// arms one readiness wait, take() drains the queue, and then either wait() or pause() arms the
// next step, so one wait or timer is pending at a time. The handlers hold a bare this: the
// Entrance must outlive them. listen() prepares the acceptor beforehand.
constexpr int accepts_a_turn = 64;                             // then the other handlers' turn
constexpr auto accept_pause = std::chrono::milliseconds(100);  // out of descriptors with nobody to shed

}  // namespace

// The acceptor must already be bound: local_endpoint() throws otherwise.
Entrance::Entrance(tcp::acceptor& acceptor, Room& room, Door& door)
    : acceptor_(acceptor),
      protocol_(acceptor.local_endpoint().protocol()),
      room_(room),
      door_(door),
      pause_(acceptor.get_executor()) {}

void Entrance::wait() {
  acceptor_.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
    if (error == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (error) return pause();
    take();
  });
}

void Entrance::take() {
  for (int taken = 0; taken < accepts_a_turn;) {
    const int fd = accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      ++taken;
      welcome(fd);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else if ((errno == EMFILE || errno == ENFILE) && door_.shed_oldest()) {
      // The shed guest's descriptor may now be free, so accept is tried again. Each try costs a
      // guest, so this ends at the latest when the door is empty.
      continue;
    } else if (errno != EINTR && errno != ECONNABORTED) {
      return pause();
    }
  }
  // Connections left after the 64th keep the socket readable, so this wait completes again soon,
  // behind the handlers already queued.
  wait();
}

void Entrance::welcome(int fd) {
  tcp::socket socket(acceptor_.get_executor());
  beast::error_code error;
  socket.assign(protocol_, fd, error);
  // The socket owns the descriptor only once assign succeeds; until then it must be closed by
  // hand.
  if (error) {
    ::close(fd);
    return;
  }
  open_http_session(room_, door_, std::move(socket));
}

void Entrance::pause() {
  pause_.expires_after(accept_pause);
  pause_.async_wait([this](beast::error_code error) {
    if (!error) wait();
  });
}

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
  // Has to be set before bind, which is where the system looks at it.
  acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(wanted, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
}

}  // namespace kabinet::monitor
