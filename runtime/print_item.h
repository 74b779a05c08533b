// The bytes of one print item, the same on the console and in the files (internal to the runtime).
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "runtime/console.h"
#include "runtime/numbers.h"

namespace kabinet::detail {

// A text prints as it is, a number as its text form and a blank. A zone separator has no bytes
// of its own: the console and the files place their zones each by their own rule.
inline std::optional<Text> item_bytes(const Item& item) {
  if (const auto* text = std::get_if<std::string_view>(&item.value)) return Text(*text);
  if (const auto* number = std::get_if<double>(&item.value)) return format_number(*number) + " "_t;
  return std::nullopt;
}

}  // namespace kabinet::detail
