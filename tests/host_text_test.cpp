// What a launched program writes, turned into the console's code page 866 bytes.
#include "runtime/host_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kabinet::detail::console_bytes;
using kabinet::detail::console_bytes_at_end;
using kabinet::detail::Host_text;

TEST(HostText, BecomesCodePage866ForTheConsole) {
  // The pieces are cut inside characters on purpose. "\xD0" alone gives no output yet; with the
  // "\x9F" of the next piece it becomes the one byte "\x8F".
  const struct {
    const char* name;
    std::vector<std::string> pieces;  // as they come through the pipe
    std::string console;              // code page 866, then what the end of the output adds
  } cases[] = {
      {"Cyrillic", {"Привет, мир\n"}, "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0\n"},
      {"a character cut between two pieces", {"\xD0", "\x9F!"}, "\x8F!"},
      {"a three-byte character cut twice", {"\xE2", "\x96", "\x88"}, "\xDB"},
      {"no form in the code page", {"\xE2\x82\xAC"}, "?"},
      {"a malformed byte", {"a\xFF!"}, "a?!"},
      {"tab and line feed stay, a carriage return goes", {"a\tb\r\n"}, "a\tb\n"},
      {"other control codes", {std::string("\a\b\x0C\x1B\x7F\0", 6)}, "??????"},
      {"symbols whose codes the console acts on", {"\xE2\x80\xA2\xE2\x97\x8B\xE2\x99\x80\xE2\x96\xB2"}, "????"},
      {"symbols the console shows", {"\xE2\x98\xBA\xE2\x97\x98"}, "\x01\x08"},
      {"cut off at the end of the output", {"x\xD0"}, "x?"},
      {"a lead byte before a plain one, at the end", {"\xE2!"}, "?!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new one for each case, since it carries the bytes of an unfinished character from piece to
    // piece.
    Host_text text;
    std::string console;
    for (const std::string& piece : c.pieces) console += console_bytes(text, piece);
    // A character still unfinished here can no longer be completed and comes out as "?", so
    // "x\xD0" ends as "x?". Without this call the lone byte would vanish unseen.
    console += console_bytes_at_end(text);
    EXPECT_EQ(console, c.console);
  }
}

}  // namespace
