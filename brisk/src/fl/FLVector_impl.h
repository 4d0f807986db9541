#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/fl_number.h"

namespace brisk::fl {

namespace detail {

inline void appendVectorElement(std::string& out, char byte) { out.push_back(byte); }
inline void appendVectorElement(std::string& out, const FLNumber& number) { out += fl_number_to_std_string(number); }
// A reference prints as the address of its object, 16 upper-case hexadecimal digits.
template <class U>
void appendVectorElement(std::string& out, const fl_shared_ptr<U>& ref) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016" PRIX64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ref.get())));
  out += digits;
}

}  // namespace detail

// A reference-counted vector of T whose storage comes from the FL allocator; read and resized as a
// standard vector.
template <class T>
class FLVector_impl : public FLBaseForShared_impl, public std::vector<T, flcore::fl_allocator<T>> {
public:
  // Appends a copy of a reference and returns the new number of elements.
  template <class U = T, class = std::enable_if_t<!std::is_same_v<U, char> && !std::is_same_v<U, FLNumber>>>
  uint32_t push(const U& element) {
    this->push_back(element);
    return static_cast<uint32_t>(this->size());
  }

  // "Vector[" + the elements joined by "," + "]".
  FLString toString() const override {
    std::string text = "Vector[";
    bool first = true;
    for (const T& element : *this) {
      if (!first) text += ',';
      first = false;
      detail::appendVectorElement(text, element);
    }
    text += ']';
    return FLString(std::move(text));
  }
};

}  // namespace brisk::fl
