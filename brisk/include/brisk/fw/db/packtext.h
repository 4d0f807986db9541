#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brisk::fw::db {

// A pack cell read as a C integer: leading blanks, a sign and decimal digits, 0 when there are none;
// wider values keep their low 32 bits.
inline int32_t textToInt(const char* text) { return int32_t(uint32_t(std::strtol(text, nullptr, 10))); }

// One-line string cells carry line breaks as tabs.
inline void tabsToLineFeeds(std::string& text) { std::replace(text.begin(), text.end(), '\t', '\n'); }
inline void tabsToLineFeeds(char* text) {
  for (char* at = std::strchr(text, '\t'); at; at = std::strchr(at + 1, '\t')) *at = '\n';
}

// Cuts a line of `length` bytes into its fields in place: each field ends at a "::", which becomes a
// NUL; the text behind the last "::" is no field. Calls visit(fieldNumber, text) in order and returns
// the number of fields.
template <typename Visit>
int splitPackFields(char* line, size_t length, Visit&& visit) {
  int field = 0;
  size_t start = 0;
  for (size_t at = 0; at + 1 < length; ++at) {
    if (line[at] != ':' || line[at + 1] != ':') continue;
    line[at] = '\0';
    line[at + 1] = '\0';
    visit(field++, line + start);
    start = at + 2;
    at = start - 1;
  }
  return field;
}

}  // namespace brisk::fw::db
