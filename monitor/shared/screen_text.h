// The screen's text as a person copies it, in UTF-8: the text screen's rows, or the words the
// 640x350 picture shows, a line of words a line.
#pragma once

#include <string>
#include <vector>

#include "monitor/shared/words.h"
#include "platform/adapter.h"

namespace kabinet::monitor {

// The text screen: each row's characters as they show (one whose foreground is its background
// shows none), the blanks at a row's end left out, and the rows after the last that shows any.
std::string text_of_cells(const Cell (&cells)[text_rows][text_columns]);

// Words in reading order, those whose rows overlap on one line, one blank between two.
std::string text_of_words(const std::vector<Screen_word>& words);

// The text of the screen the adapter shows now, in either mode.
std::string screen_text(const Adapter& adapter);

}  // namespace kabinet::monitor
