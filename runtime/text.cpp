// Texts and their helpers.
#include "runtime/text.h"

#include <algorithm>

namespace kabinet {

// Keeps every text within 32767 bytes: the helpers below cut or build bytes and pass them through
// this constructor. Arguments out of range end the program through runtime_error, which reports
// the caller's place.
Text::Text(std::string_view bytes, Where where) {
  if (bytes.size() > max_text_length) runtime_error(text_too_long, where);
  bytes_.assign(bytes);
}

Text operator+(const Text& left, Text_operand right) {
  // Checked before joining so that the error names the place of the join: 20000 and 12767 bytes
  // fit, one more does not.
  if (left.size() + right.text.size() > max_text_length) runtime_error(text_too_long, right.where);
  std::string joined;
  joined.reserve(left.size() + right.text.size());
  joined.append(left.bytes()).append(right.text.bytes());
  return Text(joined);
}

Text left(const Text& text, int count, Where where) {
  if (count < 0) runtime_error(illegal_function_call, where);
  return Text(text.bytes().substr(0, static_cast<std::size_t>(count)));
}

Text right(const Text& text, int count, Where where) {
  if (count < 0) runtime_error(illegal_function_call, where);
  // Without the minimum, a count above the size would make the subtraction below wrap around.
  const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(count));
  return Text(text.bytes().substr(text.size() - kept));
}

Text mid(const Text& text, int start, int length, Where where) {
  if (start < 1 || length < 0) runtime_error(illegal_function_call, where);
  // substr throws when its start lies past the end. A length too long is merely cut: start 4,
  // length 10 of "ABCDE" gives "DE".
  if (static_cast<std::size_t>(start) > text.size()) return Text();
  return Text(text.bytes().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

int len(const Text& text) { return static_cast<int>(text.size()); }

Text chr(int code, Where where) {
  if (code < 0 || code > 255) runtime_error(illegal_function_call, where);
  const char byte = static_cast<char>(code);
  return Text(std::string_view(&byte, 1));
}

int asc(const Text& text, Where where) {
  if (text.empty()) runtime_error(illegal_function_call, where);
  return text[0];
}

Text space(int count, Where where) {
  // A count of 40000 is an illegal call here, before the constructor could report a text too long.
  if (count < 0 || static_cast<std::size_t>(count) > max_text_length) runtime_error(illegal_function_call, where);
  return Text(std::string(static_cast<std::size_t>(count), ' '));
}

}  // namespace kabinet
