// UTF-8 to keys of code page 866.
#include "monitor/shared/text_keys.h"

#include "platform/cp866.h"
#include "platform/keys.h"

namespace kabinet::monitor {

void keys_of_text(std::string_view utf8, Controls controls, std::vector<Key>& keys) {
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  // Starts afresh with each call, so a CR LF split between two calls gives two Enters.
  char32_t previous = 0;
  while (p < end) {
    const char32_t character = next_utf8(p, end);
    if (character == utf8_incomplete) break;
    const char32_t before = previous;
    // Set even for a malformed character, so only an LF directly after a CR is swallowed: CR LF
    // gives one Enter, LF LF two.
    previous = character;
    if (character == utf8_malformed) continue;
    if (character < 0x20 || character == 0x7F) {
      if (controls == Controls::left_out) continue;
      if (character == '\r' || (character == '\n' && before != '\r')) keys.push_back(keys::enter);
      if (character == '\t') keys.push_back(keys::tab);
      continue;
    }
    const int code = unicode_to_cp866(character);
    // A result of zero or less makes no key.
    if (code > 0) keys.push_back(Key{static_cast<uint8_t>(code), 0});
  }
}

}  // namespace kabinet::monitor
