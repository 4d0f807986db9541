// The conductor's handling of a reply body: any bytes give a result that is never "pending", the
// reply text is the body up to its first zero byte, and only a text that starts "ERROR:" is an error.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "brisk/fw/util/conductor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisk::fw::util;
  std::string reply;
  const int result = conductorReplyResult(data, size, &reply);
  if (result == 0) std::abort();
  if (size == 0 && result != kConductorEmptyReply) std::abort();
  const void* zero = size > 0 ? std::memchr(data, 0, size) : nullptr;
  const size_t textLength = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
  if (size > 0 && (reply.size() != textLength || std::memcmp(reply.data(), data, textLength) != 0)) std::abort();
  const bool error = reply.rfind("ERROR:", 0) == 0;
  if (error != (result < 0 && size > 0)) std::abort();
  const int shown = conductorErrorCode(result);
  if (shown > -12001 || shown < -12023) std::abort();
  return 0;
}
