// Runs a program under the harness with a script, in a folder of its own, and reads back what
// it wrote.
#pragma once

#include <string>
#include <vector>

namespace kabinet::testing {

struct Script_run {
  Script_run() = default;
  Script_run(Script_run&& other) noexcept;
  Script_run& operator=(Script_run&&) = delete;
  ~Script_run();  // removes the folder (kept when KABINET_KEEP_TEST_FILES is set)

  int status = -1;
  std::string folder;
  std::string errors;  // the harness's standard error

  // The 25 rows of a text snapshot, UTF-8, and their attributes as two hex digits a cell.
  std::vector<std::string> text(const std::string& snap) const;
  std::vector<std::string> attributes(const std::string& snap) const;
};

Script_run run_script(const std::string& program, const std::string& script);

}  // namespace kabinet::testing
