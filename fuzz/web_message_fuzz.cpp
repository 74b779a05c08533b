// Any bytes as a browser's message: read without a fault, and what is taken holds only values the
// wire allows (a token only where its digits spell one, a key's number in its range, a canvas
// pixel, text of whole UTF-8 characters within its bound), so that the seat can act on it as it is.
#include <sodium.h>
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "monitor/web/frames.h"
#include "platform/cp866.h"

using kabinet::monitor::Browser_message;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto message = kabinet::monitor::read_browser_message({reinterpret_cast<const char*>(data), size});
  if (!message) return 0;
  using Kind = Browser_message::Kind;
  switch (message->kind) {
    case Kind::hello:
    case Kind::resume:
      // Written back as digits, the token is the digits the message brought, in either case.
      if (message->token) {
        char digits[kabinet::monitor::wire::token_digits + 1];
        sodium_bin2hex(digits, sizeof digits, message->token->data(), message->token->size());
        if (strncasecmp(digits, reinterpret_cast<const char*>(data) + 1, kabinet::monitor::wire::token_digits) != 0)
          __builtin_trap();
      }
      break;
    case Kind::text:
    case Kind::paste: {
      const char* p = message->text.data();
      const char* const end = p + message->text.size();
      if (message->text.empty() || message->text.size() > kabinet::monitor::wire::paste_bound) __builtin_trap();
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
