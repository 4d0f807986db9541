#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace packtest {

using Bytes = std::vector<uint8_t>;

// Bytes from a hex text such as "AF 01 00 00 00".
inline Bytes hex(const char* text) {
  Bytes out;
  int hi = -1;
  for (const char* p = text; *p; ++p) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(uint8_t(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// Bytes that a stream function writes into a fresh stream.
template <class F>
Bytes streamBytes(F&& fn) {
  zuPackWriterInline<64, 16> out;
  fn(static_cast<zuPackStream&>(out));
  return Bytes(out.data(), out.data() + out.position());
}

// Bytes that a writer produces (the writer is closed before the bytes are taken).
template <class F>
Bytes writerBytes(F&& fn) {
  zuPackWriterInline<64, 16> out;
  {
    zuPackWriter w(&out);
    fn(w);
  }
  return Bytes(out.data(), out.data() + out.position());
}

// ReturningAssertions, searched by fragment.
struct AssertCapture : ReturningAssertions {
  bool saw(const std::string& text) const {
    for (const auto& f : failures)
      if (f.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace packtest
