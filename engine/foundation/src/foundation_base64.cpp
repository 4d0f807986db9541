#include "zu/foundation/base64.h"

#include <string>

#include "zu/foundation/assert.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline bool isCounted(unsigned char ch) { return ch >= 0x21 && ch <= 0x7F; }

uint32_t indexOf(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return 0;  // '=' and anything outside the alphabet
}

}  // namespace

zuGrab<zuSharedText> zuBase64::encode(const void* bytes, int32_t length) {
  if (!zuASSERT(length >= 0 && (bytes != nullptr || length == 0))) return nullptr;
  const size_t bufsize = (size_t(length) + 2) / 3 * 4;
  std::string text(bufsize, '\0');
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  size_t num = 0;
  for (int32_t i = 0; i < length; i += 3) {
    // A short last group counts its missing bytes as zero and pads the characters they would fill.
    const int32_t n = length - i < 3 ? length - i : 3;
    const uint32_t v =
        uint32_t(in[i]) << 16 | (n > 1 ? uint32_t(in[i + 1]) << 8 : 0u) | (n > 2 ? uint32_t(in[i + 2]) : 0u);
    text[num++] = kAlphabet[(v >> 18) & 63];
    text[num++] = kAlphabet[(v >> 12) & 63];
    text[num++] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    text[num++] = n > 2 ? kAlphabet[v & 63] : '=';
  }
  return zuGrab<zuSharedText>(zuSharedText::create(std::move(text)));
}

zuMemoryBuffer::Handle zuBase64::decode(const char* text) {
  if (!zuASSERT(text != nullptr)) return nullptr;
  size_t length = 0;
  unsigned char last = 0, beforeLast = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (!isCounted(*p)) continue;
    ++length;
    beforeLast = last;
    last = *p;
  }
  if (!zuASSERT((length % 4) == 0)) return nullptr;
  size_t outLength = length * 6 / 8;
  if (length >= 2 && beforeLast == '=') {
    outLength -= 2;
  } else if (length >= 1 && last == '=') {
    outLength -= 1;
  }
  zuMemoryBuffer::Handle buffer;
  if (!zuMemoryBuffer::allocate(buffer, uint32_t(outLength), 16)) return nullptr;
  if (outLength == 0) return buffer;
  uint8_t* out = static_cast<uint8_t*>(zuMemoryBuffer::lock(buffer));
  if (!out) return nullptr;
  size_t written = 0;
  uint32_t group = 0;
  int inGroup = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && written < outLength; ++p) {
    if (!isCounted(*p)) continue;
    group = group << 6 | indexOf(*p);
    if (++inGroup < 4) continue;
    for (int shift = 16; shift >= 0 && written < outLength; shift -= 8) out[written++] = uint8_t(group >> shift);
    group = 0;
    inGroup = 0;
  }
  zuMemoryBuffer::unlock(buffer);
  return buffer;
}
