/*
 * Encodes bytes as Base64 text, either into a caller's buffer or into a string that is sized first
 * and then filled through the buffer form.
 */
#include "brisk/fw/util/base64.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "zu/foundation/base64.h"

namespace brisk::fw::util {

// The result counts the NUL, so 0 means failure. No capacity is passed: `output` must have room
// for all characters and the NUL.
size_t encodeBase64(char* output, const void* input, size_t length) {
  if (!output || (!input && length > 0) || length > size_t(std::numeric_limits<int32_t>::max())) return 0;
  const zuGrab<zuSharedText> text = zuBase64::encode(input, int32_t(length));
  if (!text) return 0;
  const std::string& characters = text->text();
  std::memcpy(output, characters.data(), characters.size());
  output[characters.size()] = '\0';
  return characters.size() + 1;
}

std::string toBase64(const void* bytes, int32_t length) {
  if (!bytes || length <= 0) return {};
  std::string text(base64BufferSize(size_t(length)), '\0');
  const size_t written = encodeBase64(text.data(), bytes, size_t(length));
  // Three input bytes give 4 characters and a `written` of 5; the string is cut to 4.
  text.resize(written > 0 ? written - 1 : 0);
  return text;
}

}  // namespace brisk::fw::util
