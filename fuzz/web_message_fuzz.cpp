// Any bytes as a browser's message: read without a fault, and what is taken holds only values the
// wire allows (a token that is the bytes its hexadecimal digits spell, a key's number in its range,
// a canvas pixel, text of whole UTF-8 characters within its bound), so that the seat can act on it
// as it is.
#include <cstddef>
#include <cstdint>

#include "monitor/web/frames.h"
#include "monitor/web/wire.h"
#include "platform/cp866.h"

using kabinet::monitor::Browser_message;
namespace wire = kabinet::monitor::wire;

namespace {

int digit_value(uint8_t digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto message = kabinet::monitor::read_browser_message({reinterpret_cast<const char*>(data), size});
  if (!message) return 0;
  using Kind = Browser_message::Kind;
  switch (message->kind) {
    case Kind::hello:
    case Kind::resume: {
      // The digits follow the record's type byte: a token when all are digits, the bytes they spell.
      bool all_digits = true;
      for (std::size_t at = 0; at < wire::token_digits; ++at) all_digits = all_digits && digit_value(data[1 + at]) >= 0;
      if (all_digits != message->token.has_value()) __builtin_trap();
      for (std::size_t at = 0; message->token && at < wire::token_length; ++at)
        if ((*message->token)[at] != digit_value(data[1 + 2 * at]) * 16 + digit_value(data[2 + 2 * at]))
          __builtin_trap();
      break;
    }
    case Kind::text:
    case Kind::paste: {
      const char* p = message->text.data();
      const char* const end = p + message->text.size();
      const std::size_t bound = message->kind == Kind::text ? wire::text_bound : wire::paste_bound;
      if (message->text.empty() || message->text.size() > bound) __builtin_trap();
      while (p < end) {
        const char32_t character = kabinet::next_utf8(p, end);
        if (character == kabinet::utf8_malformed || character == kabinet::utf8_incomplete) __builtin_trap();
      }
      break;
    }
    case Kind::mouse:
      if (message->pixel.low < 0 || message->pixel.low >= kabinet::pixel_width || message->pixel.high < 0 ||
          message->pixel.high >= kabinet::pixel_height || message->buttons > 7)
        __builtin_trap();
      break;
    case Kind::press:
      if (message->press.number < 0 || message->press.number > 25) __builtin_trap();
      break;
  }
  return 0;
}
