#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

class zuPackVar;

// Where the pack text writers print: a growing buffer over a std::string (the JSON dump) or a
// character stream (the public stream entry points). Both take single characters, byte runs and
// numbers; numbers are formatted with std::to_chars, as the C locale prints them.
class zuPackTextBuffer {
public:
  // Clears `out`; the text is in it once finish() has run (the destructor runs it too).
  explicit zuPackTextBuffer(std::string& out) : out_(out) {
    out_.clear();
    grow(4096);
  }
  ~zuPackTextBuffer() { finish(); }
  zuPackTextBuffer(const zuPackTextBuffer&) = delete;
  zuPackTextBuffer& operator=(const zuPackTextBuffer&) = delete;

  void put(char c) {
    if (p_ == end_) grow(1);
    *p_++ = c;
  }
  void write(const char* s, size_t n) {
    if (size_t(end_ - p_) < n) grow(n);
    std::memcpy(p_, s, n);
    p_ += n;
  }
  void text(const char* s) { write(s, std::strlen(s)); }
  template <class T>
  void number(T value) {
    char* at = reserve(24);
    p_ = std::to_chars(at, end_, value).ptr;
  }
  // Room for n bytes written in place at the returned position, then advance() to the end of them.
  char* reserve(size_t n) {
    if (size_t(end_ - p_) < n) grow(n);
    return p_;
  }
  void advance(char* end) { p_ = end; }
  // The length written so far, and a return to an earlier length (dropping what followed it).
  size_t size() const { return size_t(p_ - out_.data()); }
  void truncate(size_t size) { p_ = out_.data() + size; }
  // Trims the string to the text written; writing may not go on after it.
  void finish() {
    if (!p_) return;
    out_.resize(size_t(p_ - out_.data()));
    p_ = end_ = nullptr;
  }

private:
  void grow(size_t n) {
    const size_t used = p_ ? size_t(p_ - out_.data()) : 0;
    size_t capacity = out_.size() < 64 ? 64 : out_.size();
    while (capacity - used < n) capacity += capacity / 2;
    out_.resize(capacity);
    p_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

class zuPackStreamText {
public:
  explicit zuPackStreamText(std::ostream& out) : out_(out) {}
  void put(char c) { out_.put(c); }
  void write(const char* s, size_t n) { out_.write(s, std::streamsize(n)); }
  void text(const char* s) { write(s, std::strlen(s)); }
  template <class T>
  void number(T value) {
    char b[24];
    write(b, size_t(std::to_chars(b, b + sizeof(b), value).ptr - b));
  }

private:
  std::ostream& out_;
};

// The printers of zu/pack/serializeutils.h over either output (instantiated for both).
template <class Out>
int zuPackDumpScalarTo(Out& out, const zuPackVar& value, int style, bool plainNumbers);
// The same for the value token at p (its wrappers stepped over) whose type is already known and whose
// bytes are known to fit before end.
template <class Out>
int zuPackDumpScalarAt(Out& out, const uint8_t* p, const uint8_t* end, int type, int style, bool plainNumbers);
template <class Out>
void zuPackWriteEscapedTextTo(Out& out, const char* text, size_t length);
// The same for the text at `text` that ends at its first zero byte before `end`; returns the position
// of that zero, or null (having written the text up to `end`) when there is none.
template <class Out>
const char* zuPackWriteEscapedTextToZero(Out& out, const char* text, const char* end);
