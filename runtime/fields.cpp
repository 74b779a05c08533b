// Field reading of typed lines.
#include "runtime/fields.h"

#include "runtime/numbers.h"

namespace kabinet {
namespace {

// Takes one comma at most, so that an empty field between two commas survives: after "a" in the
// line "a",,b the position is 4, the second comma, and the next text field is empty.
void skip_blanks_and_comma(std::string_view bytes, std::size_t& position) {
  while (position < bytes.size() && bytes[position] == ' ') ++position;
  if (position < bytes.size() && bytes[position] == ',') ++position;
}

}  // namespace

Text next_text_field(Fields& fields) {
  const std::string_view bytes = fields.line.bytes();
  std::size_t& position = fields.position;
  detail::skip_field_blanks(bytes, position);
  if (position < bytes.size() && bytes[position] == '"') {
    const std::size_t start = position + 1;
    const std::size_t quote = bytes.find('"', start);
    if (quote == std::string_view::npos) {
      // Without a closing quote the field is the rest of the line, commas included, and nothing is
      // left for later calls.
      position = bytes.size();
      return Text(bytes.substr(start));
    }
    // Text right after the closing quote is not dropped: in "a"x,b the next field is x.
    position = quote + 1;
    skip_blanks_and_comma(bytes, position);
    return Text(bytes.substr(start, quote - start));
  }
  const std::size_t start = position;
  const std::size_t comma = bytes.find(',', start);
  // With no comma left the position becomes the line's length, so further calls give empty texts.
  position = comma == std::string_view::npos ? bytes.size() : comma + 1;
  return Text(bytes.substr(start, (comma == std::string_view::npos ? bytes.size() : comma) - start));
}

double next_number_field(Fields& fields, Where where) {
  detail::skip_field_blanks(fields.line.bytes(), fields.position);
  const double value = detail::read_number(fields.line.bytes(), fields.position, where);
  skip_blanks_and_comma(fields.line.bytes(), fields.position);
  return value;
}

}  // namespace kabinet
