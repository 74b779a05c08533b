// Snapshots are written for tests to compare: the same screen gives the same bytes every time
// (the PNG carries no time stamp).
#include "monitor/script/snapshot.h"

#include <cstdio>

#include "monitor/shared/indexed_picture.h"
#include "platform/cp866.h"

namespace kabinet::monitor {

std::vector<Snapshot_file> snapshot_files(const Video& video) {
  const Indexed_picture picture = indexed_picture(video);
  const std::string png = indexed_png(picture);
  if (video.mode == graphics_mode)
    return {{".png", png}, {".raw", std::string(picture.numbers.begin(), picture.numbers.end())}};
  std::string text, attributes;
  for (const auto& row : video.cells) {
    for (const Cell& cell : row) {
      append_utf8(text, cp866_to_unicode[cell.character]);
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", cell.attribute);
      attributes += hex;
    }
    text += '\n';
    attributes += '\n';
  }
  return {{".txt", text}, {".attr", attributes}, {".png", png}};
}

}  // namespace kabinet::monitor
