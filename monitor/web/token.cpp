// The token comes from getrandom, which blocks only until the kernel's pool is first filled.
#include "monitor/web/token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "monitor/web/log.h"

namespace kabinet::monitor {

Token random_token() {
  Token token;
  if (getrandom(token.data(), token.size(), 0) != static_cast<ssize_t>(token.size())) {
    log(std::string("cannot make the room's token: ") + std::strerror(errno));
    std::exit(70);
  }
  return token;
}

std::string token_text(const Token& token) {
  char digits[wire::token_digits + 1];
  sodium_bin2hex(digits, sizeof digits, token.data(), token.size());
  return digits;
}

}  // namespace kabinet::monitor
