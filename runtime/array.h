// Arrays as the programs have them: created once with the upper bound of each index (lower
// bound 0), zero-filled, and every index checked.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "runtime/errors.h"

namespace kabinet {

template <typename T>
class Array {
 public:
  Array() = default;  // no elements yet: every index is out of range

  // An upper bound below 0 is error 9; no room for the elements is error 7.
  explicit Array(int upper, Where where = Where::current()) : Array(upper, 0, where) {}
  Array(int upper, int second_upper, Where where = Where::current())
      : size_(upper + 1), second_size_(second_upper + 1) {
    if (upper < 0 || second_upper < 0) runtime_error(subscript_out_of_range, where);
    elements_.reset(new (std::nothrow) T[static_cast<std::size_t>(int64_t{size_} * second_size_)]());
    if (!elements_) runtime_error(out_of_memory, where);
  }

  T& at(int index, Where where = Where::current()) { return at(index, 0, where); }
  T& at(int index, int second_index, Where where = Where::current()) {
    if (index < 0 || index >= size_ || second_index < 0 || second_index >= second_size_)
      runtime_error(subscript_out_of_range, where);
    return elements_[static_cast<std::size_t>(int64_t{index} * second_size_ + second_index)];
  }

 private:
  int size_ = 0, second_size_ = 0;
  std::unique_ptr<T[]> elements_;
};

}  // namespace kabinet
