// The UTF-8 and UTF-16 converters from arbitrary bytes: valid UTF-8 survives the round trip, and
// nothing reads past the terminator.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "brisk/fw/util/stringutil.h"

using brisk::fw::util::StringUtil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* bytes = text.c_str();
  bool ascii = false;
  const bool valid = StringUtil::isValidUtf8(bytes, &ascii);
  const std::u16string wide = StringUtil::utf8ToUtf16(bytes);
  const std::string back = StringUtil::utf16ToUtf8(wide);
  if (valid && back != std::string(bytes)) std::abort();
  StringUtil::countUtf8Chars(bytes);
  StringUtil::ensureUtf8(text);
  StringUtil::isShiftJis(bytes);
  std::string separators = text;
  StringUtil::normalizeSeparators(separators);
  // The same bytes as 16-bit units.
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  StringUtil::utf8ToUtf16(StringUtil::utf16ToUtf8(units));
  return 0;
}
