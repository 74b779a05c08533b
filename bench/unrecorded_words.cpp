// The runtime's recording of the picture's words made to do nothing, for words_bench's
// measure of what the recording costs.
#include "runtime/words.h"

namespace kabinet::detail {

void record_title(const Ink_box&, int, const Text&) {}
void record_cell(int, int, uint8_t, int) {}
void scroll_cells(int) {}
void blank_cells(int) {}
void clear_words() {}

}  // namespace kabinet::detail
