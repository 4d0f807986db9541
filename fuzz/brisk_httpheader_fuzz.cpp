// The HTTP client's header-block parser from arbitrary bytes, handed over whole and in three pieces
// cut where the first two bytes say: both give the same fields, length and range answer.
#include <cstdint>
#include <cstdlib>

#include "brisk/fw/net/http.h"

using brisk::fw::net::Http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t first = data[0], second = data[1];
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  const size_t length = size - 2;
  Http whole;
  whole.parseHeaderBytes(bytes, length);
  Http split;
  const size_t a = length ? first % (length + 1) : 0;
  const size_t b = a + (length - a ? second % (length - a + 1) : 0);
  split.parseHeaderBytes(bytes, a);
  split.parseHeaderBytes(bytes + a, b - a);
  split.parseHeaderBytes(bytes + b, length - b);
  if (split.responseHeaders_ != whole.responseHeaders_ || split.contentLength_ != whole.contentLength_ ||
      split.acceptsByteRanges_ != whole.acceptsByteRanges_ || split.acceptRanges_ != whole.acceptRanges_)
    std::abort();
  if (whole.responseBody_.capacity() > Http::kMaxReserve) std::abort();
  return 0;
}
