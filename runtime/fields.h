// Fields of a typed line, taken in order: each call consumes one field and the comma after it.
#pragma once

#include <cstddef>

#include "runtime/text.h"

namespace kabinet {

struct Fields {
  Text line;
  std::size_t position = 0;
};

// A quoted field gives the text between the quotes; otherwise everything up to the next comma,
// trailing blanks included. Leading blanks, tabs and line feeds are skipped.
Text next_text_field(Fields& fields);

// The number at the start of the field, 0 when the field does not begin with one.
double next_number_field(Fields& fields, Where where = Where::current());

}  // namespace kabinet
