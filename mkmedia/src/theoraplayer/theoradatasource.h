#pragma once

#include <cstdint>
#include <string>

namespace mk::theora {

// Where a clip's bytes come from.
class TheoraDataSource {
public:
  virtual ~TheoraDataSource() = default;
  // Bytes read into buffer, 0 at the end.
  virtual int read(void* buffer, int count) = 0;
  virtual std::string repr() = 0;
  // Moves to a byte position, kept within 0..size.
  virtual void seek(int64_t position) = 0;
  virtual int64_t size() = 0;
  virtual int64_t tell() = 0;
  virtual void close() = 0;
};

}  // namespace mk::theora
