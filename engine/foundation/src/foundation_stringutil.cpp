/*
 * Compares strings ignoring ASCII case only, whatever the locale; the prefix and suffix tests pass
 * an equally long slice to the equality test.
 */
#include "zu/foundation/stringutil.h"

namespace {

char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

bool zuStringEqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

bool zuStringEndsWithNoCase(std::string_view text, std::string_view suffix) {
  // The size check must come first: with a longer suffix the subtraction would wrap and substr
  // would throw.
  return text.size() >= suffix.size() && zuStringEqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool zuStringStartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && zuStringEqualsNoCase(text.substr(0, prefix.size()), prefix);
}
