// The room's token, which a tab brings in its hello to get a seat, and the comparison of secrets.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "monitor/web/frames.h"

namespace kabinet::monitor {

// Random bytes of the kernel's; the server does not start without them.
Token random_token();

// The token's hexadecimal digits, in small letters.
std::string token_text(const Token& token);

// Equal, in a time that does not tell how much of it was.
template <std::size_t length>
bool same_secret(const std::array<uint8_t, length>& a, const std::array<uint8_t, length>& b) {
  return sodium_memcmp(a.data(), b.data(), length) == 0;
}

}  // namespace kabinet::monitor
