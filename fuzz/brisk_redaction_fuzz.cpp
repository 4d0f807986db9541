// The error report's redaction of credential lines from arbitrary verbose text: it keeps every
// line's count and ending, never lets a credential field's value through, and is idempotent.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brisk/fw/net/trans/transutil.h"

using brisk::fw::net::trans::TransUtil;

namespace {

size_t countLines(std::string_view text) {
  size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string once = TransUtil::redactCapturedText(text);
  if (countLines(once) != countLines(text)) std::abort();
  if (TransUtil::redactCapturedText(once) != once) std::abort();
  // A marker planted as a cookie's value never survives (unless the input itself holds it).
  if (text.find("PLANTED-SECRET") == std::string_view::npos) {
    const std::string planted = std::string(text) + "\nCookie: PLANTED-SECRET\r\n";
    if (TransUtil::redactCapturedText(planted).find("PLANTED-SECRET") != std::string::npos) std::abort();
  }
  return 0;
}
