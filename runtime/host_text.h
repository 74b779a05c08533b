// What a launched program writes (UTF-8, as the host's programs write) as bytes for the console
// in code page 866 (internal to the runtime).
#pragma once

#include <string>
#include <string_view>

namespace kabinet::detail {

// A character cut off at the end of one piece of output waits for the rest in the next.
struct Host_text {
  std::string pending;
};

// A line feed and a tab stay, for the console to act on; a carriage return is dropped. A character
// the code page has no form for, a malformed byte, any other control code, and a character whose
// code the console would act on instead of showing it (the bell, the cursor moves, ...) become '?'.
std::string console_bytes(Host_text& text, std::string_view piece);

// At the end of the output: what is still cut off shows as '?'.
std::string console_bytes_at_end(Host_text& text);

}  // namespace kabinet::detail
