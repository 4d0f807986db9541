#pragma once

#include <cstdint>
#include <ostream>

#include "zu/foundation/api.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/reference.h"

// Base64 with the standard alphabet of RFC 4648 and '=' padding, without line breaks. Carries blob
// values inside pack texts and the workspace folder in the environment of child processes.
class ZU_API zuBase64 {
public:
  // ((length + 2) / 3) * 4 characters; null for a negative length or missing bytes.
  static zuGrab<zuSharedText> encode(const void* bytes, int32_t length);
  // The bytes of the text in a 16-byte aligned buffer of exactly their length. Only the characters
  // '!' to 0x7F count (line breaks and spaces are skipped); their number must be a multiple of 4,
  // otherwise the text is refused (null). Characters outside the alphabet count as 0.
  static zuMemoryBuffer::Handle decode(const char* text);
};

// An encoded text prints as its characters (nothing for a null handle).
inline std::ostream& operator<<(std::ostream& out, const zuGrab<zuSharedText>& text) {
  if (text) out << text->text();
  return out;
}
