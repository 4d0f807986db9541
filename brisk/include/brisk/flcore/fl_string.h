#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace brisk::fl {

// The FL text value: bytes (UTF-8 by convention, never converted), two fields every producer sets to
// -1 and false and every copy carries, and a null flag. A default-made value is null; it has an empty
// text and reads "null" as plain text.
struct FLString {
  std::string text;
  int32_t tag = -1;
  bool flag = false;
  bool isNull = true;

  FLString() = default;
  FLString(const std::string& value) : text(value), isNull(false) {}
  FLString(std::string&& value) : text(std::move(value)), isNull(false) {}
  // A literal: never null.
  FLString(const char* value) : text(value ? value : ""), isNull(false) {}

  // A C text that may be absent: null gives a null value.
  static FLString fromCString(const char* value) { return value ? FLString(value) : FLString(); }

  std::string toStdString() const { return isNull ? std::string("null") : text; }

  // The first text followed by the second; a null operand adds nothing, the result is never null.
  FLString operator+(const FLString& other) const { return FLString(text + other.text); }

  // Two nulls are equal, a null and a non-null differ, otherwise the texts decide.
  friend bool operator==(const FLString& a, const FLString& b) {
    if (a.isNull || b.isNull) return a.isNull == b.isNull;
    return a.text == b.text;
  }
};

inline std::ostream& operator<<(std::ostream& out, const FLString& value) {
  return out << value.toStdString();
}

// An optional C text followed by a string; never null, even when both are empty.
inline FLString fl_join_text(const char* head, const std::string& tail) {
  return FLString(std::string(head ? head : "") + tail);
}

}  // namespace brisk::fl
