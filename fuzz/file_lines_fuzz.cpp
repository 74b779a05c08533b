// A file's bytes through read_file_line until file_eof: every piece is at most 255 bytes, and the
// pieces in order are the text before the first byte 26 without the CRs that end lines and the
// line feeds those take along.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "runtime/files.h"
#include "runtime/state.h"

namespace {

// The bytes a reader of lines keeps, by the rule itself: a CR ends the line unless it comes
// right after a line feed of the line, and takes every line feed after it along.
std::string kept_bytes(std::string_view bytes) {
  std::string kept;
  bool after_line_feed = false;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != 26; ++i) {
    if (bytes[i] == '\r' && !after_line_feed) {
      while (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    kept.push_back(bytes[i]);
    after_line_feed = bytes[i] == '\n';
  }
  return kept;
}

void start() {
  kabinet::detail::start_runtime(*kabinet::platform::create_machine(true).adapter);
  std::string directory = (std::filesystem::temp_directory_path() / "file_lines_fuzz.XXXXXX").string();
  if (!mkdtemp(directory.data()) || chdir(directory.c_str()) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (start(), true);
  (void)started;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream("F", std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
  kabinet::open_file(kabinet::Text("I"), 1, kabinet::Text("F"));
  std::string pieces;
  std::size_t reads = 0;
  while (!kabinet::file_eof(1)) {
    const kabinet::Text piece = kabinet::read_file_line(1);
    if (piece.size() > 255 || ++reads > size) __builtin_trap();
    pieces += piece.bytes();
  }
  kabinet::close_files();
  if (pieces != kept_bytes(bytes)) __builtin_trap();
  return 0;
}
