#pragma once

#include <cstdint>
#include <cstring>

namespace nutmeg {

// A 16-byte identifier of menus, layers, labels and textures: a name of up to 15 characters kept
// inline, or 15 hexadecimal digits of the MD5 of a longer name. The last byte is always 0.
struct NmQID {
  char text[16] = {};

  NmQID() = default;
  // The name itself; a longer name is cut to 15 characters with a warning in the log. No name (null)
  // gives the empty id, as does hashing none.
  explicit NmQID(const char* name);
  static NmQID fromHash(const char* text);

  bool isEmpty() const { return *this == NmQID(); }
  bool operator==(const NmQID& other) const {
    uint64_t a[2], b[2];
    std::memcpy(a, text, 16);
    std::memcpy(b, other.text, 16);
    return a[0] == b[0] && a[1] == b[1];
  }
  bool operator!=(const NmQID& other) const { return !(*this == other); }
};
static_assert(sizeof(NmQID) == 16);

// True when the two texts are equal byte for byte.
bool NmStrEqual(const char* a, const char* b);

}  // namespace nutmeg
