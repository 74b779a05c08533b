// The token comes from getrandom, which blocks only until the kernel's pool is first filled.
#include "monitor/web/token.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

namespace kabinet::monitor {

Token random_token() {
  Token token;
  if (getrandom(token.data(), token.size(), 0) != static_cast<ssize_t>(token.size())) {
    std::perror("kabinet-web: cannot make the room's token");
    std::exit(70);
  }
  return token;
}

}  // namespace kabinet::monitor
