// Beast's stream keeps its state in a private member; an explicit instantiation may name it (the
// access rules do not apply there), and the friend it defines hands it out.
#include "monitor/web_stream.h"

namespace kabinet::monitor {
namespace {

template <auto Member>
struct Reach {
  friend auto& state_of(Page_stream& stream) { return *(stream.*Member); }
};
template struct Reach<&Page_stream::impl_>;
auto& state_of(Page_stream& stream);

}  // namespace

void deflate_next(Page_stream& stream, bool deflated) { state_of(stream).wr_compress_opt = deflated; }

void wipe_read_buffer(Page_stream& stream) {
  auto& buffer = state_of(stream).rd_buf;
  const auto free = buffer.prepare(buffer.max_size() - buffer.size());
  for (const auto part : boost::beast::buffers_range_ref(free)) explicit_bzero(part.data(), part.size());
}

}  // namespace kabinet::monitor
