#pragma once

#include <cstddef>
#include <cstdint>

#include "zu/pack/packvar.h"

class zuMemoryBuffer;

// A binary pack file held whole, with its root dictionary. The root is null when the file is missing,
// has no valid header, its root offset lies outside the file, or its root is not a dictionary.
class zuPackFile {
public:
  zuPackFile() = default;
  ~zuPackFile();
  zuPackFile(const zuPackFile&) = delete;
  zuPackFile& operator=(const zuPackFile&) = delete;

  // Replaces the held file with the file at `path`; false when it could not be read.
  bool load(const char* path);
  // Replaces the held file with a buffer (grabbed; may be null) and finds its root.
  void assign(zuMemoryBuffer* buffer);

  zuMemoryBuffer* buffer() const { return buffer_; }
  const zuPackVar& root() const { return root_; }

private:
  zuMemoryBuffer* buffer_ = nullptr;
  zuPackVar root_;
};

// A fixed 16-byte name: texts of up to 15 bytes are kept whole; longer texts keep 13 bytes, a zero and
// the CRC-16 of the whole text (little-endian) so that long names sharing a prefix stay distinct.
struct zuShortName16 {
  char bytes[16] = {};

  // From at most `length` bytes of a zero-terminated text (size_t(-1): the whole text); a null text
  // leaves the name zero.
  void assign(const char* text, size_t length = size_t(-1));
  static void assign(char name[16], const char* text, size_t length = size_t(-1));
  bool operator==(const zuShortName16& o) const;
};
