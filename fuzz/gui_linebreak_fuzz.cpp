// Line-break segments of any bytes: the first byte picks the language (0, 1 or one without a
// strategy of its own), the rest is the text. The segments must join back into the text, and the
// UTF-8 helpers must stay within it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gui/text/guilinebreak.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t language = int32_t(data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string joined;
  for (const std::string& segment : mk::gui::splitBreakSegments(language, text)) {
    joined += segment;
  }
  if (joined != text) __builtin_trap();
  const int32_t chars = mk::gui::countUtf8Chars(text);
  if (mk::gui::utf8Slice(text, chars / 2, -1).size() > text.size()) __builtin_trap();
  return 0;
}
