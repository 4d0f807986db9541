// Scalar pack values as text, in the JSON and YAML styles, with the typed forms that the text parser
// (zuPackStream::writeScalarText) reads back.

#include "zu/pack/serializeutils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/foundation/src/pack/foundation_pack_floattext.h"
#include "engine/foundation/src/pack/foundation_pack_textoutput.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/base64.h"
#include "zu/foundation/log.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packvar.h"

namespace {

constexpr size_t kNumberBuffer = 64;
static_assert(kNumberBuffer >= kPackFloatTextSize + 3, "the float text, \".0\" and its terminator");

// Code points that YAML does not allow raw in a stream (and that JSON readers handle best escaped).
bool needsUnicodeEscape(uint32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF;
}

// The float text without a size limit; returns its length.
size_t formatFloat(char* buffer, double value) {
  char* end = zuPackWriteFloatG20(buffer, value);
  if (std::none_of(buffer, end, [](char c) { return c == '.' || c == 'e'; })) {
    *end++ = '.';
    *end++ = '0';
  }
  *end = '\0';
  return size_t(end - buffer);
}

template <class Out>
void printFloatText(Out& out, double value) {
  if constexpr (std::is_same_v<Out, zuPackTextBuffer>) {
    char* text = out.reserve(kNumberBuffer);  // written in place
    out.advance(text + formatFloat(text, value));
  } else {
    char buffer[kNumberBuffer];
    out.write(buffer, formatFloat(buffer, value));
  }
}

template <class Out>
void printJsonFloat(Out& out, double value) {
  if (std::isnan(value)) {
    out.write("\"NaN\"", 5);
  } else if (std::isinf(value)) {
    out.text(value < 0 ? "\"-Infinity\"" : "\"Infinity\"");
  } else {
    printFloatText(out, value);
  }
}

template <class T>
T loadElement(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

double floatElement(const uint8_t* p, int stride) {
  switch (stride) {
    case 1:
      return zuFloat8ToFloat(p[0]);
    case 2:
      return zuHalfToFloat(loadElement<uint16_t>(p));
    case 4:
      return loadElement<float>(p);
    case 8:
      return loadElement<double>(p);
    default:
      return 0.0;
  }
}

int64_t intElement(const uint8_t* p, int stride) {
  switch (stride) {
    case 1:
      return int8_t(p[0]);
    case 2:
      return loadElement<int16_t>(p);
    case 4:
      return loadElement<int32_t>(p);
    case 8:
      return loadElement<int64_t>(p);
    default:
      return 0;
  }
}

uint64_t uintElement(const uint8_t* p, int stride) {
  switch (stride) {
    case 1:
      return p[0];
    case 2:
      return loadElement<uint16_t>(p);
    case 4:
      return loadElement<uint32_t>(p);
    case 8:
      return loadElement<uint64_t>(p);
    default:
      return 0;
  }
}

const char* sizedPrefix(const char* base, int stride, std::string& storage) {
  storage = base;
  switch (stride) {
    case 1:
      storage += "8(";
      break;
    case 2:
      storage += "16(";
      break;
    case 4:
      storage += "32(";
      break;
    case 8:
      storage += "64(";
      break;
    default:
      storage += "(";
      break;
  }
  return storage.c_str();
}

// Typed arrays: the typed form NAME SIZE ( e; e; ... ), or with plain numbers a JSON array.
template <class Out>
int dumpArray(Out& out, const zuPackVar& var, bool quoted, bool plain) {
  const int subtype = var.subtype();
  const int stride = var.stride();
  const int64_t count = var.size();
  const uint8_t* data = static_cast<const uint8_t*>(var.blobData());
  if (count > 0 && (!data || stride <= 0)) {
    zuDEBUG_ASSERT(!"<zuPackDumpScalar()> 配列が壊れている");
    return 10;
  }

  if (subtype == zuPackSubTypes::VECTOR) {
    if (stride != 8 && stride != 16) {
      zuLogError("stride = %d", stride);
      zuDEBUG_ASSERT(!"実装バグの予感");
      return 0;
    }
    if (quoted) out.put('"');
    out.text(stride == 8 ? "VECTOR16(" : "VECTOR32(");
    if (count == 0) out.put(';');
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* e = data + i * stride;
      for (int c = 0; c < 4; ++c) {
        const float v = stride == 8 ? zuHalfToFloat(loadElement<uint16_t>(e + 2 * c)) : loadElement<float>(e + 4 * c);
        printFloatText(out, v);
        out.put(',');
      }
      out.put(';');
    }
    out.put(')');
    if (quoted) out.put('"');
    return 0;
  }

  if (subtype != zuPackSubTypes::FLOAT && subtype != zuPackSubTypes::UINT && subtype != zuPackSubTypes::INT &&
      subtype != zuPackSubTypes::BOOL) {
    zuASSERT(false && "<zuPackJsonSerializer::dump()> 配列の要素型が想定外");
    return 10;
  }

  auto printElement = [&](int64_t i) {
    const uint8_t* e = data + i * stride;
    switch (subtype) {
      case zuPackSubTypes::FLOAT:
        if (plain) {
          printJsonFloat(out, floatElement(e, stride));
        } else if (stride == 8) {
          printFloatText(out, floatElement(e, stride));
        } else {
          printFloatText(out, double(float(floatElement(e, stride))));
        }
        break;
      case zuPackSubTypes::UINT:
        out.number(uintElement(e, stride));
        break;
      case zuPackSubTypes::INT:
        out.number(intElement(e, stride));
        break;
      default:
        out.text(e[0] ? "true" : "false");
        break;
    }
  };

  if (plain) {
    out.put('[');
    for (int64_t i = 0; i < count; ++i) {
      if (i) out.put(',');
      printElement(i);
    }
    out.put(']');
    return 0;
  }

  std::string storage;
  const char* prefix = "BOOL(";
  if (subtype == zuPackSubTypes::FLOAT) prefix = sizedPrefix("FLOAT", stride, storage);
  if (subtype == zuPackSubTypes::UINT) prefix = sizedPrefix("UINT", stride, storage);
  if (subtype == zuPackSubTypes::INT) prefix = sizedPrefix("INT", stride, storage);
  if (quoted) out.put('"');
  out.text(prefix);
  if (count == 0) out.put(';');
  for (int64_t i = 0; i < count; ++i) {
    printElement(i);
    out.put(';');
  }
  out.put(')');
  if (quoted) out.put('"');
  return 0;
}

}  // namespace

void zuPackFormatFloat(char* buffer, size_t size, double value) {
  if (!buffer || size == 0) return;
  char text[kNumberBuffer];
  const size_t n = std::min(formatFloat(text, value), size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

void zuPackFormatFloat(char* buffer, size_t size, float value) {
  zuPackFormatFloat(buffer, size, static_cast<double>(value));
}

void zuPackFormatJsonFloat(char* buffer, size_t size, double value) {
  if (!buffer || size == 0) return;
  if (std::isnan(value)) {
    std::snprintf(buffer, size, "\"NaN\"");
  } else if (std::isinf(value)) {
    std::snprintf(buffer, size, value < 0 ? "\"-Infinity\"" : "\"Infinity\"");
  } else {
    zuPackFormatFloat(buffer, size, value);
  }
}

void zuPackFormatJsonFloat(char* buffer, size_t size, float value) {
  zuPackFormatJsonFloat(buffer, size, static_cast<double>(value));
}

size_t zuPackUtf8SequenceLength(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
  const unsigned char c = p[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t n;
  uint32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (size_t(end - p) < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

namespace {

// ASCII bytes that are copied as they are inside a quoted text.
struct PlainAsciiTable {
  bool plain[128];
  constexpr PlainAsciiTable() : plain() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainAsciiTable kPlainAscii;

// Writes the text from p to end escaped, or with `toZero` only up to the first zero byte before end,
// and returns where it stopped. A zero byte never continues a UTF-8 sequence, so every sequence is
// judged alike whether the text ends at its zero or at `end`.
template <bool toZero, class Out>
const unsigned char* writeEscapedRun(Out& out, const unsigned char* p, const unsigned char* end) {
  // Runs of bytes that need no escape are copied whole; the loop stops only at the others.
  const unsigned char* run = p;
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (kPlainAscii.plain[c]) {
        ++p;
        continue;
      }
      if (toZero && c == 0) break;
    } else if (c >= 0xE1 && c <= 0xEC && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      p += 3;  // U+1000..U+CFFF, most CJK text: valid, and never escaped
      continue;
    } else {
      uint32_t cp = 0;
      const size_t n = zuPackUtf8SequenceLength(p, end, cp);
      if (n != 0 && !needsUnicodeEscape(cp)) {
        p += n;
        continue;
      }
    }
    if (p != run) out.write(reinterpret_cast<const char*>(run), size_t(p - run));
    uint32_t cp = 0;
    const size_t n = zuPackUtf8SequenceLength(p, end, cp);
    if (n == 0) {
      out.write("\xEF\xBF\xBD", 3);  // U+FFFD for a byte that starts no valid sequence
      ++p;
      run = p;
      continue;
    }
    switch (cp) {
      case '"':
        out.write("\\\"", 2);
        break;
      case '\\':
        out.write("\\\\", 2);
        break;
      case '\n':
        out.write("\\n", 2);
        break;
      case '\t':
        out.write("\\t", 2);
        break;
      case '\r':
        out.write("\\r", 2);
        break;
      case '\b':
        out.write("\\b", 2);
        break;
      case '\f':
        out.write("\\f", 2);
        break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        const char escape[6] = {'\\', 'u', kHex[(cp >> 12) & 15], kHex[(cp >> 8) & 15], kHex[(cp >> 4) & 15],
                                kHex[cp & 15]};
        out.write(escape, 6);
        break;
      }
    }
    p += n;
    run = p;
  }
  if (p != run) out.write(reinterpret_cast<const char*>(run), size_t(p - run));
  return p;
}

}  // namespace

template <class Out>
void zuPackWriteEscapedTextTo(Out& out, const char* text, size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  writeEscapedRun<false>(out, p, p + length);
}

template <class Out>
const char* zuPackWriteEscapedTextToZero(Out& out, const char* text, const char* end) {
  const auto* stop = writeEscapedRun<true>(out, reinterpret_cast<const unsigned char*>(text),
                                           reinterpret_cast<const unsigned char*>(end));
  return stop < reinterpret_cast<const unsigned char*>(end) ? reinterpret_cast<const char*>(stop) : nullptr;
}

void zuPackWriteEscapedText(std::ostream& out, const char* text) {
  if (!text) return;
  zuPackWriteEscapedText(out, text, std::strlen(text));
}

void zuPackWriteEscapedText(std::ostream& out, const char* text, size_t length) {
  if (!text) return;
  zuPackStreamText sink(out);
  zuPackWriteEscapedTextTo(sink, text, length);
}

template <class Out>
int zuPackDumpScalarAt(Out& out, const uint8_t* p, const uint8_t* end, int type, int style, bool plainNumbers) {
  const bool quoted = style == zuPackTextStyle::JSON;
  const bool plain = plainNumbers && style == zuPackTextStyle::JSON;
  // The opening or closing quote of a typed form, in the JSON style only.
  auto quote = [&] {
    if (quoted) out.put('"');
  };

  switch (type) {
    case zuPackTypes::NONE:
      out.text(style == zuPackTextStyle::YAML_BLOCK ? "~\n" : "null");
      return 0;
    case zuPackTypes::BOOL:
      out.text(pack_get_bool(p, end) ? "true" : "false");
      break;
    case zuPackTypes::INT:
      out.number(pack_get_int64(p, end));
      break;
    case zuPackTypes::UINT:
      if (plain) {
        out.number(uint64_t(pack_get_int64(p, end)));
      } else {
        quote();
        out.write("UINT(", 5);
        out.number(uint64_t(pack_get_int64(p, end)));
        out.put(')');
        quote();
      }
      break;
    case zuPackTypes::FLOAT: {
      const double d = pack_get_double_scalar(p, end);
      if (plain) {
        printJsonFloat(out, d);
        break;
      }
      char text[kNumberBuffer];
      const size_t n = formatFloat(text, d);
      const bool finite = std::isfinite(d);
      if (!finite || pack_float_precision(p, end) == zuPackPrecision::FLOAT8N) {
        quote();
        out.text(finite ? "FLOAT8N(" : "FLOAT(");
        out.write(text, n);
        out.put(')');
        quote();
      } else {
        out.write(text, n);
      }
      break;
    }
    case zuPackTypes::VECTOR: {
      const zuPackVar var(p, end, nullptr);
      float v[4] = {};
      var.asVector(v);
      const int precision = var.floatPrecision();
      if (precision != zuPackPrecision::FLOAT16 && precision != zuPackPrecision::FLOAT32) {
        zuASSERT(false);
        return 0;
      }
      quote();
      out.text(precision == zuPackPrecision::FLOAT16 ? "VECTOR16(" : "VECTOR32(");
      for (int c = 0; c < 4; ++c) {
        if (c) out.put(',');
        printFloatText(out, double(v[c]));
      }
      out.put(')');
      quote();
      break;
    }
    case zuPackTypes::STRING: {
      out.put('"');
      const char* s = pack_get_string(p, end);
      if (s) zuPackWriteEscapedTextTo(out, s, std::strlen(s));
      out.put('"');
      break;
    }
    case zuPackTypes::BLOB: {
      const zuPackVar var(p, end, nullptr);
      const int64_t size = var.size();
      const void* data = var.blobData();
      quote();
      out.write("BLOB(", 5);
      const zuGrab<zuSharedText> encoded = zuBase64::encode(data, int32_t(size > 0 ? size : 0));
      if (encoded) out.write(encoded->text().data(), encoded->text().size());
      out.put(')');
      quote();
      break;
    }
    case zuPackTypes::ARRAY:
      if (int r = dumpArray(out, zuPackVar(p, end, nullptr), quoted, plain)) return r;
      break;
    default:
      zuDEBUG_ASSERT(!"想定外の型が渡されている");
      return 10;
  }
  if (style == zuPackTextStyle::YAML_BLOCK) out.put('\n');
  return 0;
}

template <class Out>
int zuPackDumpScalarTo(Out& out, const zuPackVar& var, int style, bool plainNumbers) {
  zuDEBUG_ASSERT(var.isok());
  zuDEBUG_ASSERT(!var.isList() && !var.isDict() && !var.isItem() && !var.isAlias());
  const int type = var.isItem() ? int(zuPackTypes::ITEM) : var.type();
  return zuPackDumpScalarAt(out, var.valuePosition(), var.end(), type, style, plainNumbers);
}

template int zuPackDumpScalarAt(zuPackTextBuffer&, const uint8_t*, const uint8_t*, int, int, bool);
template int zuPackDumpScalarTo(zuPackTextBuffer&, const zuPackVar&, int, bool);
template int zuPackDumpScalarTo(zuPackStreamText&, const zuPackVar&, int, bool);
template void zuPackWriteEscapedTextTo(zuPackTextBuffer&, const char*, size_t);
template void zuPackWriteEscapedTextTo(zuPackStreamText&, const char*, size_t);
template const char* zuPackWriteEscapedTextToZero(zuPackTextBuffer&, const char*, const char*);

int zuPackDumpScalar(std::ostream& out, const zuPackVar& var, int style, bool plainNumbers) {
  zuPackStreamText sink(out);
  return zuPackDumpScalarTo(sink, var, style, plainNumbers);
}
