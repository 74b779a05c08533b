// The words of the 640x350 picture that hold, read back from the adapter for the back ends that
// cannot show the picture whole (the terminal without images), a screen reader (the web page) and
// the tests (the harness's snapshots).
#pragma once

#include <string>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::monitor {

struct Screen_word {
  int x = 0, y = 0, width = 0, height = 0;  // the extent of its ink on the picture
  int colour = 0;
  std::string text;  // code page 866
  friend bool operator==(const Screen_word&, const Screen_word&) = default;
};

// A copy of the adapter's table taken while the program was not writing it, every field checked
// against its range, and of it the words whose ink is as drawn: the titles, and the console's
// characters joined into one word a run of cells on a row. In reading order: by lines from the top
// (words whose rows overlap share a line), each line from the left. Empty outside the 640x350 mode.
std::vector<Screen_word> read_words(const Adapter& adapter);

}  // namespace kabinet::monitor
