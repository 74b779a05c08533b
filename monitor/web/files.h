// The files the web monitor serves, built into it: the page and its script's modules.
#pragma once

#include <span>
#include <string_view>

namespace kabinet::monitor {

struct Web_file {
  std::string_view path;  // where it is served: /NAME
  std::string_view type;  // its media type
  std::string_view content;
};

extern const std::span<const Web_file> web_files;

}  // namespace kabinet::monitor
