#pragma once

// Telling the demo's two languages apart in what a screen or a page shows.

#include <cstdint>
#include <string>

namespace brisk::game::testing {

// Whether the UTF-8 text holds a character of the Japanese scripts or their punctuation (U+3000 to
// U+9FFF, and the full-width forms U+FF00 to U+FFEF); English words hold none.
inline bool holdsJapanese(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    uint32_t code = length == 1 ? byte : byte & (0x3Fu >> (length - 1));
    for (int k = 1; k < length && i + size_t(k) < text.size(); ++k)
      code = code << 6 | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3Fu);
    if ((code >= 0x3000 && code <= 0x9FFF) || (code >= 0xFF00 && code <= 0xFFEF)) return true;
    i += size_t(length);
  }
  return false;
}

}  // namespace brisk::game::testing
