#pragma once

#include <cstdint>
#include <string>

namespace brisk::fw::util {

// Strict UTF-8 (RFC 3629) of one character at `text`: its length 1-4 and code point; 0 when the bytes
// are no well-formed character (overlong form, surrogate, above U+10FFFF, bad lead or continuation
// byte); -1 when the terminator cuts the sequence.
inline int decodeUtf8(const char* text, uint32_t* codePoint) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned b0 = p[0];
  if (b0 < 0x80) {
    *codePoint = b0;
    return 1;
  }
  int length;
  unsigned low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  uint32_t cp = b0 & (0xFFu >> (length + 1));
  for (int i = 1; i < length; ++i) {
    const unsigned b = p[i];
    if (b == 0) return -1;
    if (b < (i == 1 ? low : 0x80u) || b > (i == 1 ? high : 0xBFu)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  *codePoint = cp;
  return length;
}

// The length a lead byte announces (1-4), 0 for a byte that starts no character.
inline int utf8LeadLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Appends the UTF-8 form of a code point up to U+10FFFF (a lone surrogate too, as its three bytes).
inline void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace brisk::fw::util
