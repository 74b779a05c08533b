// Beast keeps what the server needs in private members; an explicit instantiation may name them
// (the access rules do not apply there), and the friend each defines hands one out.
#include "monitor/web/stream.h"

#include <boost/beast/zlib/inflate_stream.hpp>

namespace kabinet::monitor {
namespace {

namespace zlib = boost::beast::zlib;

template <class Tag, auto Member>
struct Reach {
  friend auto& reach(Tag, typename Tag::Object& object) { return object.*Member; }
};

struct Stream_state {
  using Object = Page_stream;
  friend auto& reach(Stream_state, Page_stream&);
};
template struct Reach<Stream_state, &Page_stream::impl_>;

struct Inflater_window {
  using Object = zlib::detail::inflate_stream;
  friend auto& reach(Inflater_window, Object&);
};
template struct Reach<Inflater_window, &zlib::detail::inflate_stream::w_>;

struct Window_bytes {
  using Object = zlib::detail::window;
  friend auto& reach(Window_bytes, Object&);
};
template struct Reach<Window_bytes, &zlib::detail::window::p_>;

auto& state_of(Page_stream& stream) { return *reach(Stream_state{}, stream); }

}  // namespace

void deflate_next(Page_stream& stream, bool deflated) { state_of(stream).wr_compress_opt = deflated; }

void wipe_read(Page_stream& stream) {
  auto& state = state_of(stream);
  auto& buffer = state.rd_buf;
  const auto free = buffer.prepare(buffer.max_size() - buffer.size());
  for (const auto part : boost::beast::buffers_range_ref(free)) explicit_bzero(part.data(), part.size());
  if (!state.pmd_) return;
  // The page deflates each message on its own (client_no_context_takeover): the next one needs
  // nothing of the window. The inflater is its private base's, which a C-style cast may reach.
  auto& inflater = (zlib::detail::inflate_stream&)state.pmd_->zi;
  auto& window = reach(Inflater_window{}, inflater);
  if (auto& bytes = reach(Window_bytes{}, window)) explicit_bzero(bytes.get(), window.capacity());
}

}  // namespace kabinet::monitor
