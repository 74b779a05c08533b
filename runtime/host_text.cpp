/*
 * Turns UTF-8 output into code page 866 bytes, piece by piece. Both entry points run decode, which
 * leaves the bytes of a cut-off character in the caller's Host_text and puts them in front of the
 * next piece, so each stream needs its own Host_text and the at-end call comes last.
 */
#include "runtime/host_text.h"

#include "platform/cp866.h"

namespace kabinet::detail {
namespace {

// The codes that the console's output acts on rather than shows (console_print.cpp).
constexpr bool acted_on(int code) { return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31); }

char console_byte(char32_t character) {
  if (character < 0x20 || character == 0x7F || character == utf8_malformed) return '?';
  const int code = unicode_to_cp866(character);
  return code < 0 || acted_on(code) ? '?' : static_cast<char>(code);
}

std::string decode(Host_text& text, std::string_view piece, bool at_end) {
  const std::string bytes = text.pending + std::string(piece);
  text.pending.clear();
  std::string out;
  const char* end = bytes.data() + bytes.size();
  for (const char* p = bytes.data(); p < end;) {
    const char* start = p;
    const char32_t character = next_utf8(p, end);
    if (character == utf8_incomplete) {
      if (!at_end) {
        text.pending.assign(start, end);
        break;
      }
      // No more bytes will come, so the first cut-off byte becomes '?' and decoding resumes at the
      // one after it.
      out.push_back('?');
      p = start + 1;
    } else if (character == '\n' || character == '\t') {
      out.push_back(static_cast<char>(character));
    } else if (character != '\r') {
      out.push_back(console_byte(character));
    }
  }
  return out;
}

}  // namespace

std::string console_bytes(Host_text& text, std::string_view piece) { return decode(text, piece, false); }

std::string console_bytes_at_end(Host_text& text) { return decode(text, {}, true); }

}  // namespace kabinet::detail
