// The files the web monitor serves, built into it: the page and its script.
#pragma once

#include <string_view>

namespace kabinet::monitor {

struct Web_file {
  std::string_view type;  // its media type
  std::string_view content;
};

extern const Web_file web_page;    // index.html
extern const Web_file web_script;  // kabinet.js

}  // namespace kabinet::monitor
