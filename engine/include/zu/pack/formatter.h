#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class zuPackWriter;

// Builds a small binary pack from a format text and arguments, the way printf builds text:
// "{'control':s, 'minBound':f}" with two arguments gives a dictionary of a STRING and a FLOAT32.
//
// Directives (an optional decimal repeat count first): b bool, c/C 8-bit, h/H 16-bit, i/I 32-bit (int
// arguments), q/Q 64-bit, e FLOAT16, f FLOAT32, d FLOAT64 (double arguments), s text (null gives the
// empty string), p a `const zuPackVar*` copied in (null gives NIL), ~ NIL, x nothing, a quoted text,
// !name a tag for the next value, [ ... ] a list, { 'key':directive ... } a dictionary. Blanks, bytes of
// 0x80 and above and commas separate directives. In a dictionary value a repeated directive gives a list.
class zuPackFormatter {
public:
  static constexpr int kFormatError = -99;
  static constexpr int kBufferOver = -98;

  // Writes the pack into [begin, begin + size) and returns its size in bytes; with a null begin only
  // measures. -99 for a format error, -98 when a range was given and the pack did not fit (the bytes
  // that fitted are in the range).
  static int writeRangeVargs(const char* format, void* begin, size_t size, va_list args);
  static int writeRange(const char* format, void* begin, size_t size, ...);

  // One directive at the cursor, with what it produces; 0 or -99. `valueContext` is set for a
  // dictionary value.
  int writeToken(bool valueContext);
  // Moves over separators; true when the end of the text is reached.
  bool skipSeparators();

private:
  zuPackFormatter(const char* format, zuPackWriter& writer, va_list* args)
      : format_(format), cursor_(format), writer_(writer), args_(args) {}

  bool readQuoted(char quote, const char*& text, size_t& length);
  void writeScalar(char directive);

  const char* format_;
  const char* cursor_;
  zuPackWriter& writer_;
  va_list* args_;
};
