/*
 * Converts between UTF-8 and UTF-16, replacing malformed input as it goes; the two remaining
 * functions forward to ansiToWide and wideToUtf8.
 */
#include "gui/core/guitext.h"

#include <utf8.h>

#include <iterator>

namespace mk::gui::GuiText {

std::u16string ansiToWide(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  // The repair comes first because utf8to16 throws on invalid bytes.
  utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid), 0xFFFD);
  std::u16string out;
  out.reserve(valid.size());
  utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(out));
  return out;
}

std::string wideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // utf8::append would throw on a surrogate code.
      code = 0xFFFD;
    }
    utf8::append(code, std::back_inserter(out));
  }
  return out;
}

std::u16string utf8ToWide(const char* text) { return text ? ansiToWide(text) : std::u16string(); }

std::string bstrToAnsi(std::u16string_view text) { return wideToUtf8(text); }

}  // namespace mk::gui::GuiText
