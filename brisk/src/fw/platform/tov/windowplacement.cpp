#include "brisk/fw/platform/tov/windowplacement.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace brisk::fw {
namespace {

// One signed decimal number after optional white space; false (nothing consumed) when there is none
// or it does not fit 32 bits.
bool readNumber(const char* text, size_t length, size_t& at, int32_t& value) {
  size_t p = at;
  while (p < length && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
  bool negative = false;
  if (p < length && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
  const size_t digits = p;
  int64_t number = 0;
  while (p < length && text[p] >= '0' && text[p] <= '9') {
    number = number * 10 + (text[p++] - '0');
    if (number > int64_t(INT32_MAX) + 1) return false;
  }
  if (p == digits) return false;
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  value = int32_t(number);
  at = p;
  return true;
}

}  // namespace

bool parseWindowPlacement(const char* text, size_t length, WindowPlacement& placement) {
  int32_t* fields[4] = {&placement.width, &placement.height, &placement.x, &placement.y};
  size_t at = 0;
  bool reading = true;
  for (int32_t* field : fields) {
    int32_t value = 0;
    reading = reading && readNumber(text, length, at, value);
    *field = reading ? value : 0;
  }
  return placement.width > 0 && placement.height > 0;
}

std::string formatWindowPlacement(const WindowPlacement& placement) {
  char text[64];
  std::snprintf(text, sizeof text, "%d\n%d\n%d\n%d\n", placement.width, placement.height, placement.x, placement.y);
  return text;
}

}  // namespace brisk::fw
