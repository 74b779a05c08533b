// Bytes as the tests build and compare them: a file's whole content, and UTF-8 text as the code
// page 866 bytes the programs read and write.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/cp866.h"

namespace kabinet::testing {

// The file's bytes, none for a file that cannot be read.
inline std::string read_file(const std::string& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

// Each character of the text must have a code page 866 code.
inline std::string cp866(std::string_view utf8) {
  std::string bytes;
  for (const char* p = utf8.data(); p < utf8.data() + utf8.size();)
    bytes.push_back(static_cast<char>(unicode_to_cp866(next_utf8(p, utf8.data() + utf8.size()))));
  return bytes;
}

}  // namespace kabinet::testing
