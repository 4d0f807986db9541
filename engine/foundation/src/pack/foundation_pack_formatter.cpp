// Packs from printf-like format texts, written into a caller's byte range (or only measured).

#include "zu/pack/formatter.h"

#include <cstdarg>
#include <cstring>

#include "zu/foundation/array.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace {

// Bytes from 0x80 up are separators too, so non-ASCII text outside quotes is skipped. NUL must not
// be one, or skipSeparators would run past the end of the format.
bool isSeparator(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u != 0 && u <= 0x20) || u >= 0x80 || c == ',';
}

using zuFormatText = zuArray<char, 256>;

// Quoted text lies inside the format and ends at a quote, so it is copied and terminated before
// its bare pointer goes to writeString or zuKey.
void assignText(zuFormatText& out, const char* text, size_t length) {
  out.clear();
  out.reserve(length + 1);
  for (size_t i = 0; i < length; ++i) out.push_back(text[i]);
  out.push_back('\0');
}

}  // namespace

bool zuPackFormatter::skipSeparators() {
  while (isSeparator(*cursor_)) ++cursor_;
  return *cursor_ == '\0';
}

// There are no escapes: the text runs to the next quote of the same kind, so a string containing
// one kind has to be wrapped in the other. On failure the cursor and both outputs stay untouched.
bool zuPackFormatter::readQuoted(char quote, const char*& text, size_t& length) {
  const char* start = cursor_ + 1;
  const char* close = std::strchr(start, quote);
  if (!close) return false;
  text = start;
  length = size_t(close - start);
  cursor_ = close + 1;
  return true;
}

// Variadic calls promote char, short and bool to int, and float to double, so the promoted type is
// fetched first and then narrowed. An argument of 200 is written as -56 by 'c' and as 200 by 'C'.
// One argument is consumed per call, except for '~' and 'x', which take none.
void zuPackFormatter::writeScalar(char directive) {
  switch (directive) {
    case 'b':
      writer_.writeBool((va_arg(*args_, int) & 0xFF) != 0);
      break;
    case 'c':
      writer_.writeInt(int8_t(va_arg(*args_, int)));
      break;
    case 'C':
      writer_.writeInt(uint8_t(va_arg(*args_, int)));
      break;
    case 'h':
      writer_.writeInt(int16_t(va_arg(*args_, int)));
      break;
    case 'H':
      writer_.writeInt(uint16_t(va_arg(*args_, int)));
      break;
    case 'i':
      writer_.writeInt(int32_t(va_arg(*args_, int)));
      break;
    case 'I':
      writer_.writeUInt(uint32_t(va_arg(*args_, int)));
      break;
    case 'q':
      writer_.writeInt(int64_t(va_arg(*args_, long long)));
      break;
    case 'Q':
      writer_.writeUInt(uint64_t(va_arg(*args_, unsigned long long)));
      break;
    case 'e':
      writer_.writeDouble(va_arg(*args_, double), zuPackPrecision::FLOAT16);
      break;
    case 'f':
      writer_.writeFloat(float(va_arg(*args_, double)), zuPackPrecision::FLOAT32);
      break;
    case 'd':
      writer_.writeDouble(va_arg(*args_, double), zuPackPrecision::FLOAT64);
      break;
    case 's': {
      const char* s = va_arg(*args_, const char*);
      writer_.writeString(s ? s : "", zuPackEncoding::DETECT);
      break;
    }
    case 'p': {
      // A pack value travels with the end of its bytes, so the copy never reads past them.
      const zuPackVar* v = va_arg(*args_, const zuPackVar*);
      writer_.writePackVar(v ? *v : zuPackVar());
      break;
    }
    case '~':
      writer_.writeNull();
      break;
    default:  // 'x' writes nothing
      break;
  }
}

// Handles one item: separators, an optional repeat count, then a tag, quoted string, container or
// directive. Containers call it again for their contents. valueContext is true for the item after
// a dict key and is passed on through a tag.
int zuPackFormatter::writeToken(bool valueContext) {
  // Trailing separators end here without an error, so a format such as "i, " is accepted.
  if (skipSeparators()) return 0;
  int64_t count = 0;
  while (*cursor_ >= '0' && *cursor_ <= '9') {
    // Once the limit is reached, further digits are consumed but not added, so count cannot
    // overflow.
    if (count < 0x7FFFFFFF) count = count * 10 + (*cursor_ - '0');
    ++cursor_;
  }
  const char c = *cursor_;
  // Repeating is for directives only; a count of 0 or 1 here is treated as if it were absent.
  if (count >= 2 && (c == '!' || c == '\'' || c == '"' || c == '[' || c == '{')) return kFormatError;

  switch (c) {
    case '!': {
      ++cursor_;
      const char* start = cursor_;
      while ((*cursor_ >= 'a' && *cursor_ <= 'z') || (*cursor_ >= 'A' && *cursor_ <= 'Z') ||
             (*cursor_ >= '0' && *cursor_ <= '9') || *cursor_ == '_') {
        ++cursor_;
      }
      if (cursor_ > start) {
        zuArray<char, 64> name;
        name.reserve(size_t(cursor_ - start) + 1);
        for (const char* p = start; p < cursor_; ++p) name.push_back(*p);
        name.push_back('\0');
        // The writer needs the tag before the recursive call writes the item it marks. A '!' with
        // no name sets none.
        writer_.setTag(zuKey(name.data()));
      }
      // The tag belongs to the directive that follows it.
      return writeToken(valueContext);
    }
    case '\'':
    case '"': {
      const char* text = nullptr;
      size_t length = 0;
      if (!readQuoted(c, text, length)) return kFormatError;
      zuFormatText copy;
      assignText(copy, text, length);
      writer_.writeString(copy.data(), zuPackEncoding::DETECT);
      return 0;
    }
    case '[': {
      ++cursor_;
      writer_.beginList(0x7FFFFFFF);
      for (;;) {
        // Separators go before the bracket test, so "[i, ]" closes normally. A format that ends
        // inside the list is an error.
        if (skipSeparators()) return kFormatError;
        if (*cursor_ == ']') {
          ++cursor_;
          writer_.end();
          return 0;
        }
        // With false, "[3i]" gives three elements of this list, not a list within it.
        if (int r = writeToken(false)) return r;
      }
    }
    case '{': {
      ++cursor_;
      writer_.beginDict(0x7FFFFFFF, false);
      for (;;) {
        if (skipSeparators()) return kFormatError;
        if (*cursor_ == '}') {
          ++cursor_;
          writer_.end();
          return 0;
        }
        if (*cursor_ != '\'' && *cursor_ != '"') return kFormatError;
        const char* text = nullptr;
        size_t length = 0;
        if (!readQuoted(*cursor_, text, length)) return kFormatError;
        zuFormatText key;
        assignText(key, text, length);
        writer_.writeKey(zuKey(key.data()));
        // Separators may stand before the colon, but the colon itself is required.
        if (skipSeparators() || *cursor_ != ':') return kFormatError;
        ++cursor_;
        if (int r = writeToken(true)) return r;
      }
    }
    case 'b':
    case 'c':
    case 'C':
    case 'h':
    case 'H':
    case 'i':
    case 'I':
    case 'q':
    case 'Q':
    case 'e':
    case 'f':
    case 'd':
    case 's':
    case 'p':
    case '~':
    case 'x': {
      ++cursor_;
      const int64_t n = count == 0 ? 1 : count;
      // A key takes one value, so "3i" after a key becomes a list of three integers. Elsewhere the
      // three are written side by side. A missing or zero count runs the directive once.
      const bool wrap = valueContext && count >= 2;
      if (wrap) writer_.beginList(0x7FFFFFFF);
      for (int64_t i = 0; i < n; ++i) writeScalar(c);
      if (wrap) writer_.end();
      return 0;
    }
    default:
      return kFormatError;
  }
}

// Returns the bytes used or an error code. With a null begin the size limit is not applied and the
// result is the space the pack needs, which is how zuPackVar::format measures.
int zuPackFormatter::writeRangeVargs(const char* format, void* begin, size_t size, va_list args) {
  zuPackRangeStream stream(begin, size);
  va_list local;
  // The formatter keeps a pointer to the list. Where va_list is an array type, a parameter of that
  // type decays to a pointer and its address would have the wrong type, so a local copy is used.
  va_copy(local, args);
  int result = 0;
  {
    // The writer lives in its own block so that its destructor has run before the final
    // stream.position() is read.
    zuPackWriter writer(&stream);
    zuPackFormatter formatter(format ? format : "", writer, &local);
    while (*formatter.cursor_ != '\0') {
      result = formatter.writeToken(false);
      if (result != 0) break;
    }
    if (result == 0) writer.end();
    // On an error the writer's destruction closes what is open, so the range holds a closed pack.
  }
  va_end(local);
  if (result != 0) {
    zuLogError("<zuPackFormatter::writeRangeVargs()> error = %d", result);
    return result;
  }
  if (begin && uint64_t(stream.position()) > size) {
    zuLogError("<zuPackFormatter()> buffer is over");
    return kBufferOver;
  }
  return int(stream.position());
}

int zuPackFormatter::writeRange(const char* format, void* begin, size_t size, ...) {
  va_list args;
  va_start(args, size);
  const int result = writeRangeVargs(format, begin, size, args);
  va_end(args);
  return result;
}

// Runs the format twice, first to measure and then to fill a buffer of exactly that size. String
// and pack pointers among the arguments are therefore read twice and must stay valid and unchanged
// throughout. On failure the result is a default zuPackVar.
zuPackVar zuPackVar::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list second;
  va_copy(second, args);
  zuPackVar result;
  const int size = zuPackFormatter::writeRangeVargs(format, nullptr, 0, args);
  if (size > 0) {
    zuMemoryBuffer::Handle buffer;
    if (zuMemoryBuffer::allocate(buffer, uint32_t(size), 16)) {
      void* bytes = zuMemoryBuffer::lock(buffer);
      const int written = bytes ? zuPackFormatter::writeRangeVargs(format, bytes, size_t(size), second) : -1;
      if (bytes) zuMemoryBuffer::unlock(buffer);
      // Both passes must agree on the size; a mismatch or an error code leaves the result at its
      // default.
      if (written == size) result = zuPackVar::fromBuffer(buffer.get());
    }
  }
  va_end(second);
  va_end(args);
  return result;
}
