// Writing a whole buffer to a descriptor that blocks, through the short writes and the signals
// that interrupt it.
#pragma once

#include <string_view>

namespace kabinet::platform {

// Every byte written, or false with errno saying why (ENOSPC when the descriptor takes no more).
bool write_all(int fd, std::string_view bytes);

}  // namespace kabinet::platform
