// Only GET and HEAD of the files built in, with headers that keep them from being framed, sniffed
// or cached stale; the upgrade only from the room's own page at one of the room's addresses.
#include "monitor/web/http_session.h"

#include <algorithm>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <optional>
#include <string>

#include "monitor/web/connection.h"
#include "monitor/web/files.h"
#include "monitor/web/stream.h"
#include "platform/console_font.h"

namespace kabinet::monitor {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Bytes allowed for a request's line and headers; a longer one fails the read, and the connection
// ends without an answer.
constexpr std::size_t header_bound = 8192;

// The embedded files by their paths; everything else is not there.
const Web_file* embedded_file(std::string_view target) {
  // Built at the first call and kept until the program ends, so the pointer returned stays valid.
  // The length is given because font bytes may be zero.
  static const std::string font(reinterpret_cast<const char*>(console_font), sizeof console_font);
  static const Web_file font_file{"/font.bin", "application/octet-stream", font};
  if (target == "/font.bin") return &font_file;
  // The target is compared whole, so "/" finds the index page while "/?x" finds nothing.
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

  // Apart from the constructor because read() calls shared_from_this(), which needs a shared_ptr
  // to own the session already.
  void start() {
    door().enter(*this);
    read();
  }

 private:
  // Closing cancels the pending read or write; its handler then gets an error and lets go of the
  // session.
  void shed() override { stream_.close(); }

  void read() {
    // A parser takes one message, so each request gets a new one. The buffer stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(header_bound);
    // A request that brings a body ends in a read error, not in an answer.
    parser_->body_limit(0);
    stream_.rate_policy().message_done();
    // Set once a round and not renewed before the write: waiting for the request, reading it and
    // sending the answer share this one deadline.
    stream_.expires_after(door_time);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) {
        // Passing the error variable picks the overload that reports a failed shutdown instead of
        // throwing.
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, error);
        return;
      }
      self->answer(self->parser_->release());
    });
  }

  // The request lives only until this returns, so reply() copies what the answer needs into the
  // response.
  void answer(const http::request<http::empty_body>& request) {
    const std::string_view target{request.target().data(), request.target().size()};
    const std::string_view host{request[http::field::host].data(), request[http::field::host].size()};
    // Tested before the method and the files: an upgrade of another path is answered like a plain
    // request.
    if (websocket::is_upgrade(request) && target == "/seat") {
      const std::string_view origin{request[http::field::origin].data(), request[http::field::origin].size()};
      if (!room_.addresses().host_allowed(host) || !room_.addresses().origin_allowed(origin))
        return reply(request, http::status::forbidden, "text/plain", "not this room's page\n");
      // The deadline and the place at the door are given up before the stream moves out. No
      // operation is started here afterwards, so the session goes with the read's handler.
      stream_.expires_never();
      door().leave(*this);
      return open_page_connection(room_, door(), Page_stream(std::move(stream_)), request);
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head)
      return reply(request, http::status::method_not_allowed, "text/plain", "only GET\n");
    const Web_file* file = embedded_file(target);
    if (!file) return reply(request, http::status::not_found, "text/plain", "not here\n");
    reply(request, http::status::ok, file->type, file->content);
  }

  void reply(const http::request<http::empty_body>& request, http::status status, std::string_view type,
             std::string_view body) {
    // The write uses the response after this method has returned; the handler's copy of the
    // pointer keeps it alive until then.
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::server, "kabinet");
    response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response->set(http::field::cache_control, "no-cache");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Referrer-Policy", "no-referrer");
    response->set("Content-Security-Policy",
                  "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
    response->keep_alive(request.keep_alive());
    if (request.method() != http::verb::head) response->body() = std::string(body);
    response->prepare_payload();
    // HEAD gets the length GET would: for a file of 500 bytes the empty body makes
    // prepare_payload() write 0, so 500 must be set after it.
    if (request.method() == http::verb::head) response->content_length(body.size());
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code error, std::size_t) {
      if (error || !response->keep_alive()) {
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, error);
        return;
      }
      // The next request is read only once this answer is out, so answers keep the order of their
      // requests.
      self->read();
    });
  }

  Room& room_;
  Page_socket stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace

// No pointer is kept here: the handler of the pending read or write is what holds the session.
void open_http_session(Room& room, Door& door, tcp::socket socket) {
  std::make_shared<Http_session>(room, door, std::move(socket))->start();
}

}  // namespace kabinet::monitor
