/*
 * Reads values straight out of a buffer in a compact tagged binary format, without building a tree
 * first. A position is a pair of pointers, p and end, and the lead byte at p gives the type.
 * tokenLength does the bounds checks that the stepping functions and most getters rest on:
 * pack_next moves by one token, pack_skip_value by a whole value with its nested content. A list
 * or dictionary is a header, its elements and an END code, so finding its end means walking it.
 * Failed steps return null, which the other functions accept as a position, so loops can test once
 * per round.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/key.h"
#include "zu/pack/packapi.h"

namespace {

using namespace zuPackCode;

// Built at compile time, so classifying a byte is a single table lookup. Both ends of the byte
// range are small integers held in the code itself.
constexpr std::array<int8_t, 256> makeCodeTable() {
  std::array<int8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int v = zuPackTypes::INVALID;
    if (c <= 0x7F || c >= 0xE2) v = zuPackTypes::INT;
    else if (c == 0x80) v = zuPackTypes::NONE;
    else if (c == 0x81 || c == 0x82) v = zuPackTypes::BOOL;
    else if (c == 0x83 || c == 0x84) v = zuPackTypes::INVALID;  // EXT is decided by its kind
    else if (c == 0x85) v = zuPackTypes::END;
    else if (c == 0x86 || c == 0x87) v = zuPackTypes::ITEM;
    else if (c == 0x88 || c == 0x8A || c == 0x8C || c == 0xE0) v = zuPackTypes::INT;
    else if (c == 0x89 || c == 0x8B || c == 0x8D || c == 0xE1) v = zuPackTypes::UINT;
    else if (c >= 0x8E && c <= 0x92) v = zuPackTypes::FLOAT;
    else if (c >= 0x93 && c <= 0xA5) v = zuPackTypes::ARRAY;
    else if (c == 0xA6) v = zuPackTypes::STRING;
    else if (c >= 0xA7 && c <= 0xA9) v = zuPackTypes::LIST;
    else if (c >= 0xAA && c <= 0xAC) v = zuPackTypes::BLOB;
    else if (c >= 0xAD && c <= 0xAF) v = zuPackTypes::DICT;
    else if (c >= 0xB0 && c <= 0xBF) v = zuPackTypes::BLOB;
    else if (c >= 0xC0 && c <= 0xCF) v = zuPackTypes::LIST;
    else if (c >= 0xD0 && c <= 0xDF) v = zuPackTypes::DICT;
    t[size_t(c)] = int8_t(v);
  }
  return t;
}
constexpr std::array<int8_t, 256> kCodeType = makeCodeTable();

// Indexed by the byte after EXT; pack_type checks that it is at most 7 first. For tags, anchors
// and aliases the even kind carries text and the odd kind a hash, which pack_keylike relies on.
constexpr int8_t kExtType[8] = {zuPackTypes::VECTOR, zuPackTypes::VECTOR, zuPackTypes::TAG,    zuPackTypes::TAG,
                                zuPackTypes::ANCHOR, zuPackTypes::ANCHOR, zuPackTypes::ALIAS, zuPackTypes::ALIAS};

// Payloads follow a one-byte code and so can start at any address; memcpy avoids a misaligned
// read. The bytes are taken in the machine's own order.
template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

constexpr int64_t kMalformed = -1;  // a code that cannot be stepped over
constexpr int64_t kTruncated = -2;  // a token that runs past the end of the buffer

// Bytes per array element, or -1 for a code that cannot be an element, without logging. Here 0x00
// and 0x01 are not small integers but the two vector kinds: four components of 2 or 4 bytes, so 8
// or 16.
int arrayStrideQuiet(uint8_t code) {
  switch (code) {
    case 0x81: case 0x88: case 0x89: case 0x8E: case 0x8F: return 1;
    case 0x8A: case 0x8B: case 0x90: return 2;
    case 0x8C: case 0x8D: case 0x91: return 4;
    case 0x00: case 0x92: case 0xE0: case 0xE1: return 8;
    case 0x01: return 16;
    default: return -1;
  }
}

// Array header: count, element code and header length; false when the header does not fit.
bool arrayHeader(const uint8_t* p, int64_t avail, uint64_t& count, uint8_t& elem, int& hdr) {
  // The caller must have made sure that this is an array code, because the last branch takes
  // whatever is left as the 32-bit form. Only the header is checked against avail, not the
  // elements.
  const uint8_t c = *p;
  if (c >= FIXARRAY && c <= FIXARRAY + 15) {
    hdr = 2;
    if (avail < 2) return false;
    // The count sits in the code: FIXARRAY + 3 followed by an element code is a header of 2 bytes
    // for 3 elements.
    count = c - FIXARRAY;
    elem = p[1];
  } else if (c == ARRAY8) {
    hdr = 3;
    if (avail < 3) return false;
    count = p[1];
    elem = p[2];
  } else if (c == ARRAY16) {
    hdr = 4;
    if (avail < 4) return false;
    count = load<uint16_t>(p + 1);
    elem = p[3];
  } else {
    hdr = 6;
    if (avail < 6) return false;
    count = load<uint32_t>(p + 1);
    elem = p[5];
  }
  return true;
}

// The length covers the bytes before the text, the text and its zero: a KEY with "ab" is 1 + 2 + 1
// = 4. Text without a zero before end is truncated, so an accepted token can be read as a C
// string.
int64_t textToken(const uint8_t* text, const uint8_t* end, int64_t before) {
  const void* zero = std::memchr(text, 0, size_t(end - text));
  if (!zero) return kTruncated;
  return before + (static_cast<const uint8_t*>(zero) - text) + 1;
}

// Token length with the reason for a failure (kMalformed or kTruncated). Container headers count
// alone.
int64_t tokenLength(const uint8_t* p, const uint8_t* end) {
  // Null and end count as truncated, not malformed, which keeps pack_next quiet when a walk runs
  // out of buffer.
  if (!p || p >= end) return kTruncated;
  const int64_t avail = end - p;
  const uint8_t c = *p;
  int64_t len;
  if (c <= 0x7F || c >= NEGFIXINT) return 1;
  switch (c) {
    case NIL: case TRUE: case FALSE: case END: return 1;
    // Padding is not a token. It has to be passed with pack_skip_padding, which pack_next does
    // after each step.
    case PAD: return kMalformed;
    case EXT: {
      if (avail < 2) return kTruncated;
      switch (p[1]) {
        // EXT, the kind byte and 8 bytes of payload.
        case zuPackExt::VECTOR16: len = 10; break;
        case zuPackExt::VECTOR32: len = 18; break;
        case zuPackExt::TAGHASH: case zuPackExt::ANCHORHASH: case zuPackExt::ALIASHASH: len = 6; break;
        case zuPackExt::TAG: case zuPackExt::ANCHOR: case zuPackExt::ALIAS: return textToken(p + 2, end, 2);
        default: return kMalformed;
      }
      break;
    }
    case KEY: case STRING: return textToken(p + 1, end, 1);
    case KEYHASH: case INT32: case UINT32: case FLOAT32: case LIST32: case DICT32: len = 5; break;
    case INT8: case UINT8: case FLOAT8N: case FLOAT8: case LIST8: case DICT8: len = 2; break;
    case INT16: case UINT16: case FLOAT16: case LIST16: case DICT16: len = 3; break;
    case FLOAT64: case INT64: case UINT64: len = 9; break;
    case BLOB8:
      if (avail < 2) return kTruncated;
      // Just the low six bits are the size: a byte of 0x45 means 5 bytes of data, 7 in total. The
      // wider forms leave out their two top bits in the same way.
      len = 2 + (p[1] & 0x3F);
      break;
    case BLOB16:
      if (avail < 3) return kTruncated;
      len = 3 + (load<uint16_t>(p + 1) & 0x3FFF);
      break;
    case BLOB32:
      if (avail < 5) return kTruncated;
      len = 5 + int64_t(load<uint32_t>(p + 1) & 0x3FFFFFFF);
      break;
    default:
      if (c >= FIXBLOB && c <= FIXBLOB + 15) {
        len = 1 + (c - FIXBLOB);
      } else if (c >= FIXLIST && c <= FIXDICT + 15) {
        // The count is part of the code, so the header is a single byte.
        return 1;
      } else {  // arrays
        uint64_t count;
        uint8_t elem;
        int hdr;
        if (!arrayHeader(p, avail, count, elem, hdr)) return kTruncated;
        const int stride = pack_arraystride_inner(elem);
        // Without a known element width the end of the array cannot be computed, so nothing after
        // it can be reached.
        if (stride <= 0) return kMalformed;
        len = int64_t(hdr) + int64_t(count) * stride;  // count < 2^32, stride <= 16: no overflow
      }
  }
  // The one bounds check for the lengths computed above; the getters read their payload without a
  // further check once this has passed.
  return len <= avail ? len : kTruncated;
}

// Converting a double outside the range of int64_t is undefined in C++, so such values are clamped
// and NaN becomes 0. The upper literal rounds to 2^63 as a double, hence >= and not >.
int64_t truncToInt64(double d) {
  if (!(d == d)) return 0;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(d);
}

// This and the next three templates fix what each source type yields for a target T. Numbers give
// null for const char* and "not zero" for bool; otherwise they are cast, so -1 read as uint32_t is
// 4294967295.
template <class T>
T fromSigned(int64_t v) {
  if constexpr (std::is_same_v<T, const char*>) return nullptr;
  else if constexpr (std::is_same_v<T, bool>) return v != 0;
  else return T(v);
}
template <class T>
T fromUnsigned(uint64_t v) {
  if constexpr (std::is_same_v<T, const char*>) return nullptr;
  else if constexpr (std::is_same_v<T, bool>) return v != 0;
  else return T(v);
}
// Integers go through truncToInt64, so 3.9 becomes 3. For bool, 0.5 is true and NaN is false.
template <class T>
T fromDouble(double d) {
  if constexpr (std::is_same_v<T, const char*>) return nullptr;
  else if constexpr (std::is_same_v<T, bool>) return d == d && d != 0.0;
  else if constexpr (std::is_floating_point_v<T>) return T(d);
  else return T(truncToInt64(d));
}
// The pointer leads into the buffer, so it is valid only as long as the buffer is. Text is not
// parsed: "12" read as a number gives 0.
template <class T>
T fromString(const char* s) {
  if constexpr (std::is_same_v<T, const char*>) return s;
  else return T(0);
}

// One array element converted to T.
template <class T>
T arrayElement(const uint8_t* e, uint8_t code) {
  switch (code) {
    case 0x81: return std::is_same_v<T, bool> ? T(*e != 0) : fromUnsigned<T>(*e);
    case INT8: return fromSigned<T>(int8_t(*e));
    case INT16: return fromSigned<T>(load<int16_t>(e));
    case INT32: return fromSigned<T>(load<int32_t>(e));
    case INT64: return fromSigned<T>(load<int64_t>(e));
    case UINT8: return fromUnsigned<T>(*e);
    case UINT16: return fromUnsigned<T>(load<uint16_t>(e));
    case UINT32: return fromUnsigned<T>(load<uint32_t>(e));
    case UINT64: return fromUnsigned<T>(load<uint64_t>(e));
    case FLOAT8N: case FLOAT8: return fromDouble<T>(zuFloat8ToFloat(*e));  // 1-byte floats decode as FLOAT8
    case FLOAT16: return fromDouble<T>(zuHalfToFloat(load<uint16_t>(e)));
    case FLOAT32: return fromDouble<T>(load<float>(e));
    case FLOAT64: {
      const double d = load<double>(e);
      if constexpr (std::is_same_v<T, float>) return float(d);
      return fromDouble<T>(d);
    }
    // Element codes without a conversion give zero, false or null.
    default: return T{};
  }
}

// Shared body of the pack_copyto_* functions. A scalar fills dst[0], an array is copied from
// element start on, and a list goes to listCopy; start has an effect on arrays alone. Returns the
// number of entries written, which is 0 for null, truncated or unsuitable input.
template <class T>
int copyScalarOrArray(T* dst, const uint8_t* p, const uint8_t* end, int start, int count,
                      int (*listCopy)(T*, const uint8_t*, const uint8_t*, int)) {
  if (!p || p >= end || !dst) return 0;
  const int t = pack_type(p, end);
  // Complete tokens are required here, so the getters below do not run into their assertions. A
  // container header is exempt because listCopy does its own checks.
  if (t != zuPackTypes::LIST && t != zuPackTypes::DICT && tokenLength(p, end) < 0) return 0;
  switch (t) {
    case zuPackTypes::BOOL:
      if (count < 1) return 0;
      dst[0] = fromSigned<T>(pack_get_bool(p, end) ? 1 : 0);
      if constexpr (std::is_same_v<T, bool>) dst[0] = pack_get_bool(p, end);
      return 1;
    case zuPackTypes::INT:
      if (count < 1) return 0;
      dst[0] = fromSigned<T>(pack_get_int64(p, end));
      return 1;
    case zuPackTypes::UINT:
      if (count < 1) return 0;
      // pack_get_int64 returns the bit pattern of a UINT64, and the cast back restores values
      // above INT64_MAX.
      dst[0] = fromUnsigned<T>(uint64_t(pack_get_int64(p, end)));
      return 1;
    case zuPackTypes::FLOAT:
      if (count < 1) return 0;
      // Other targets go through double, so a FLOAT64 keeps its precision.
      if constexpr (std::is_same_v<T, float>) dst[0] = pack_get_float_scalar(p, end);
      else dst[0] = fromDouble<T>(pack_get_double_scalar(p, end));
      return 1;
    case zuPackTypes::STRING:
      if (count < 1) return 0;
      dst[0] = fromString<T>(pack_get_string(p, end));
      return 1;
    case zuPackTypes::ARRAY: {
      uint64_t length;
      uint8_t elem;
      int hdr;
      if (!arrayHeader(p, end - p, length, elem, hdr)) return 0;
      // A vector element holds four numbers and has no single value to convert.
      if (elem == zuPackExt::VECTOR16 || elem == zuPackExt::VECTOR32) {
        zuASSERT(false);
        return 0;
      }
      // start may equal the length, which copies nothing. With 5 elements, start 3 and count 10, n
      // is 2.
      if (start < 0 || uint64_t(start) > length || count <= 0) return 0;
      const int stride = arrayStrideQuiet(elem);
      const uint64_t n = std::min<uint64_t>(uint64_t(count), length - uint64_t(start));
      const uint8_t* e = p + hdr + uint64_t(start) * stride;
      // No bounds check is needed in the loop, as tokenLength has already found all the elements
      // to lie inside the buffer.
      for (uint64_t i = 0; i < n; ++i, e += stride) dst[i] = arrayElement<T>(e, elem);
      return int(n);
    }
    // This is the function pointer passed as a parameter, which hides the template of the same
    // name below.
    case zuPackTypes::LIST: return listCopy(dst, p, end, count);
    default: return 0;
  }
}

// Writes one entry per list element, even for one that cannot be converted, so that positions in
// dst match positions in the list: the list 1, nil, 3 gives 1, 0, 3 for int32_t. Stops at END, at
// count, or when an element cannot be stepped over.
template <class T>
int listCopy(T* dst, const uint8_t* p, const uint8_t* end, int count) {
  p = pack_skip_padding(p, end);
  if (!zuASSERT(zuPackTypes::LIST == pack_type(p, end) && "pack_list_copyto: raw is not list.")) return 0;
  if (count <= 0 || !dst) return 0;
  const uint8_t* q = pack_next(p, end);
  int n = 0;
  while (q && q < end && n < count) {
    const int qt = pack_type(q, end);
    if (qt == zuPackTypes::END) break;
    const uint8_t* v = q;
    // Passes one anchor and then one tag, the order that skipValue accepts when validating.
    if (pack_type(v, end) == zuPackTypes::ANCHOR) v = pack_next(v, end);
    if (v && pack_type(v, end) == zuPackTypes::TAG) v = pack_next(v, end);
    T out{};
    if (v && tokenLength(v, end) >= 0) {
      switch (pack_type(v, end)) {
        case zuPackTypes::BOOL: out = fromSigned<T>(pack_get_bool(v, end)); break;
        // Integers in a list keep their low 32 bits whatever T is: 4294967301 arrives as 5. Alone
        // or in an array the same value reaches a 64-bit T whole.
        case zuPackTypes::INT: out = fromSigned<T>(int32_t(uint32_t(pack_get_int64(v, end)))); break;
        case zuPackTypes::UINT: out = fromSigned<T>(int64_t(uint32_t(pack_get_int64(v, end)))); break;
        case zuPackTypes::FLOAT: out = fromDouble<T>(pack_get_float_scalar(v, end)); break;
        case zuPackTypes::STRING: out = fromString<T>(pack_get_string(v, end)); break;
        default: break;
      }
    }
    dst[n++] = out;
    // Starts from q, not v, so that wrappers and nested containers are passed as one element.
    q = pack_skip_value(q, end);
  }
  return n;
}

}  // namespace

// A position outside the buffer reads as END, so loops that stop at END also stop where the data
// runs out.
int pack_type(const uint8_t* p, const uint8_t* end) {
  if (!p || p >= end) return zuPackTypes::END;
  const uint8_t c = *p;
  if (c != EXT) return kCodeType[c];
  // An EXT code needs its kind byte inside the buffer and within the table of eight.
  if (end - p < 2 || p[1] > 7) return zuPackTypes::INVALID;
  return kExtType[p[1]];
}

// Returns end, not null, when nothing but padding is left, so callers must compare with end as
// well.
const uint8_t* pack_skip_padding(const uint8_t* p, const uint8_t* end) {
  if (!p) return nullptr;
  while (p < end && *p == PAD) ++p;
  return p;
}

// Folds both failure reasons into -1, for callers that do not care which one it was.
int64_t pack_token_length(const uint8_t* p, const uint8_t* end) {
  const int64_t n = tokenLength(p, end);
  return n < 0 ? -1 : n;
}

// For a list or dictionary this passes the header alone and lands on the first element. The result
// may equal end.
const uint8_t* pack_next(const uint8_t* p, const uint8_t* end) {
  const int64_t n = tokenLength(p, end);
  // A malformed code raises the assertion, while truncated data just gives null.
  if (n == kMalformed) {
    zuASSERT(false);
    return nullptr;
  }
  if (n < 0) return nullptr;
  return pack_skip_padding(p + n, end);
}

// The unit depends on the type: characters for a string, bytes for a blob, and elements for an
// array, list or dictionary. Other types assert and give -1.
int64_t pack_size(const uint8_t* p, const uint8_t* end) {
  const int t = pack_type(p, end);
  const int64_t avail = p && p < end ? end - p : 0;
  switch (t) {
    case zuPackTypes::STRING: {
      const int64_t n = tokenLength(p, end);
      // Takes off the code and the closing zero: "ab" is a token of 4 bytes and has size 2.
      return n < 0 ? -1 : n - 2;
    }
    case zuPackTypes::BLOB: {
      const int64_t n = tokenLength(p, end);
      if (n < 0) return -1;
      const uint8_t c = *p;
      return n - (c == BLOB8 ? 2 : c == BLOB16 ? 3 : c == BLOB32 ? 5 : 1);
    }
    case zuPackTypes::ARRAY: {
      uint64_t count;
      uint8_t elem;
      int hdr;
      // Needs the header only, so a count can be returned even for an array whose elements are cut
      // off.
      if (!arrayHeader(p, avail, count, elem, hdr)) return -1;
      return int64_t(count);
    }
    case zuPackTypes::LIST: {
      const uint8_t c = *p;
      if (c >= FIXLIST && c <= FIXLIST + 15) return c - FIXLIST;
      const int64_t n = tokenLength(p, end);
      if (n < 0) return -1;
      return c == LIST8 ? p[1] : c == LIST16 ? load<uint16_t>(p + 1) : int64_t(load<uint32_t>(p + 1));
    }
    case zuPackTypes::DICT: {
      const uint8_t c = *p;
      if (c >= FIXDICT && c <= FIXDICT + 15) return c - FIXDICT;
      const int64_t n = tokenLength(p, end);
      if (n < 0) return -1;
      // The top bit is not part of the count but the flag read by pack_dict_ishashsorted: a DICT8
      // byte of 0x85 means 5 entries, sorted.
      return c == DICT8    ? (p[1] & 0x7F)
             : c == DICT16 ? (load<uint16_t>(p + 1) & 0x7FFF)
                           : int64_t(load<uint32_t>(p + 1) & 0x7FFFFFFFu);
    }
    default:
      zuASSERT(false);
      return -1;
  }
}

// Same as arrayStrideQuiet, but logs an unknown code.
int pack_arraystride_inner(uint8_t elementCode) {
  const int s = arrayStrideQuiet(elementCode);
  if (s < 0) zuLogError("<DEBUG_ASSERT> %s", "!\"<pack_arraystride_inner()> unknown code\"");
  return s;
}

// Payload width of a single value; an integer held in its own code counts as 1. Strings, blobs and
// containers have no fixed width and give -1 with a log entry.
int pack_stride_inner(const uint8_t* p, const uint8_t* end) {
  if (p && p < end) {
    const uint8_t c = *p;
    if (c <= 0x7F || c >= NEGFIXINT) return 1;
    switch (c) {
      case TRUE: case FALSE: case INT8: case UINT8: case FLOAT8N: case FLOAT8: return 1;
      case INT16: case UINT16: case FLOAT16: return 2;
      case INT32: case UINT32: case FLOAT32: return 4;
      case INT64: case UINT64: case FLOAT64: return 8;
      case EXT:
        if (end - p >= 2 && p[1] == zuPackExt::VECTOR16) return 8;
        if (end - p >= 2 && p[1] == zuPackExt::VECTOR32) return 16;
        break;
      default: break;
    }
  }
  zuLogError("<DEBUG_ASSERT> %s", "!\"<pack_stride_inner()> unknown code\"");
  return -1;
}

// For an array this is the width of one element, for the rest the width of the value itself.
int pack_stride(const uint8_t* p, const uint8_t* end) {
  if (pack_type(p, end) == zuPackTypes::ARRAY) {
    uint64_t count;
    uint8_t elem;
    int hdr;
    if (!arrayHeader(p, end - p, count, elem, hdr)) return -1;
    return pack_arraystride_inner(elem);
  }
  return pack_stride_inner(p, end);
}

int pack_subtype(const uint8_t* p, const uint8_t* end) {
  uint64_t count;
  uint8_t elem;
  int hdr;
  if (!zuASSERT(pack_type(p, end) == zuPackTypes::ARRAY) || !arrayHeader(p, end - p, count, elem, hdr)) return 0;
  // Must come before the table lookup, where the vector kinds 0 and 1 would be taken for small
  // integers.
  if (elem == zuPackExt::VECTOR16 || elem == zuPackExt::VECTOR32) return zuPackSubTypes::VECTOR;
  // Element types are returned negated, and 0 stands for failure.
  return -kCodeType[elem];
}

// Points to the first payload byte of an array or blob, with the whole payload known to lie inside
// the buffer. The address may be unaligned, and for an empty payload it may equal end.
const uint8_t* pack_array_data(const uint8_t* p, const uint8_t* end) {
  const int t = pack_type(p, end);
  if (!zuASSERT(t == zuPackTypes::ARRAY || t == zuPackTypes::BLOB)) return nullptr;
  if (tokenLength(p, end) < 0) return nullptr;
  const uint8_t c = *p;
  if (t == zuPackTypes::BLOB) return p + (c == BLOB8 ? 2 : c == BLOB16 ? 3 : c == BLOB32 ? 5 : 1);
  uint64_t count;
  uint8_t elem;
  int hdr;
  // The result can be ignored, as tokenLength has already accepted this header.
  arrayHeader(p, end - p, count, elem, hdr);
  return p + hdr;
}

int pack_float_precision_of_element(uint8_t code) {
  switch (code) {
    case FLOAT8N: return zuPackPrecision::FLOAT8N;
    case FLOAT8: return zuPackPrecision::FLOAT8;
    case FLOAT16: case zuPackExt::VECTOR16: return zuPackPrecision::FLOAT16;
    case FLOAT32: case zuPackExt::VECTOR32: return zuPackPrecision::FLOAT32;
    case FLOAT64: return zuPackPrecision::FLOAT64;
    default: return -1;
  }
}

// Takes a single float, a vector or an array. An array of elements that are not floats gives -1
// and asserts, like any other type.
int pack_float_precision(const uint8_t* p, const uint8_t* end) {
  const int t = pack_type(p, end);
  int r = -1;
  if (t == zuPackTypes::FLOAT) {
    r = pack_float_precision_of_element(*p);
  } else if (t == zuPackTypes::VECTOR) {
    // The kind byte can be read without a check, since pack_type reports VECTOR only when it is
    // present.
    r = p[1] == zuPackExt::VECTOR16 ? zuPackPrecision::FLOAT16 : zuPackPrecision::FLOAT32;
  } else if (t == zuPackTypes::ARRAY) {
    uint64_t count;
    uint8_t elem;
    int hdr;
    if (arrayHeader(p, end - p, count, elem, hdr)) r = pack_float_precision_of_element(elem);
  }
  if (r < 0) zuASSERT(false);
  return r;
}

// Returns the text of a key, tag, anchor or alias and sets its hash. A hash-only token returns
// null with hash set, so null alone is no sign of failure. On a real failure hash is left as it
// was, and callers should set it beforehand.
const char* pack_keylike(const uint8_t* p, const uint8_t* end, uint32_t& hash) {
  const int64_t n = tokenLength(p, end);
  const int t = pack_type(p, end);
  const bool keylike = t == zuPackTypes::ITEM || t == zuPackTypes::TAG || t == zuPackTypes::ANCHOR ||
                       t == zuPackTypes::ALIAS;
  if (!keylike || n < 0) {
    zuAssertionFailure("!\"<pack_keylike()> 想定外の型コードを検出\"", __FILE__, __LINE__);
    return nullptr;
  }
  const uint8_t* text;
  if (*p == KEY) text = p + 1;
  else if (*p == KEYHASH) {
    hash = load<uint32_t>(p + 1);
    return nullptr;
  } else if (p[1] & 1) {  // TAGHASH, ANCHORHASH, ALIASHASH
    hash = load<uint32_t>(p + 2);
    return nullptr;
  } else {
    text = p + 2;
  }
  // Removes what precedes the text and the closing zero: a TAG with "ab" has n = 5, and 5 - 2 - 1
  // = 2.
  const size_t len = size_t(n - (text - p) - 1);
  // An empty text has hash 0, the value that pack_dict_find asserts against.
  hash = len ? zuCrc32(text, len) : 0;
  return reinterpret_cast<const char*>(text);
}

// The flag is the top bit of the stored count. The fixed forms have no room for it and count as
// unsorted.
bool pack_dict_ishashsorted(const uint8_t* p, const uint8_t* end) {
  if (p && p < end) {
    const uint8_t c = *p;
    if (c >= FIXDICT && c <= FIXDICT + 15) return false;
    if (c == DICT8 && end - p >= 2) return (p[1] & 0x80) != 0;
    if (c == DICT16 && end - p >= 3) return (load<uint16_t>(p + 1) & 0x8000) != 0;
    if (c == DICT32 && end - p >= 5) return (load<uint32_t>(p + 1) & 0x80000000u) != 0;
  }
  zuASSERT(false && "pack_dict_ishashsorted: raw is't dict.");
  return false;
}

// Walks the entries in order and returns the position after the matching item, which may be an
// anchor or tag ahead of the value. The comparison uses hashes alone, and with duplicates the
// first entry wins.
const uint8_t* pack_dict_find(const uint8_t* raw, const uint8_t* end, uint32_t hash) {
  zuASSERT(zuPackTypes::DICT == pack_type(raw, end) && "pack_dict_find: raw is not dict.");
  zuASSERT(hash && "pack_dict_find: key.hash is invalid.");
  if (pack_type(raw, end) != zuPackTypes::DICT) return nullptr;
  const bool sorted = pack_dict_ishashsorted(raw, end);
  const uint8_t* p = pack_next(raw, end);
  while (p && p < end) {
    const int t = pack_type(p, end);
    if (t != zuPackTypes::ITEM) return nullptr;  // END, or a malformed dictionary
    uint32_t h = 0;
    pack_keylike(p, end, h);
    const uint8_t* v = pack_next(p, end);
    if (h == hash) return v;
    // Sorted means ascending: looking for 30 among 10, 20 and 40 stops at 40.
    if (sorted && h > hash) return nullptr;
    // If v is null the skip gives null too, which ends the loop.
    p = pack_skip_value(v, end);
  }
  return nullptr;
}

namespace {

// Steps over one value (`dictElement`: an element of a dictionary, which starts with its item).
// `validate` refuses (silently) every malformed form, a count that disagrees with the elements, a
// dictionary element that is not an item, an item anywhere but as a dictionary element's first token,
// an item without a value, and wrappers in any other shape than the readers take (at most one anchor,
// then at most one tag); otherwise a count mismatch raises the reader's assertion and the walk goes on.
const uint8_t* skipValue(const uint8_t* p, const uint8_t* end, int depth, int maxDepth, bool validate,
                         bool dictElement = false) {
  int wrapped = 0;   // the last wrapper seen: 1 the item, 2 an anchor, 3 a tag
  // Each round consumes one wrapper until the value itself is reached, so wrappers do not add to
  // the depth.
  for (bool first = true;; first = false) {
    if (!p || p >= end) return nullptr;
    const int t = pack_type(p, end);
    // An END here means that a wrapper has no value after it, or that there was no value at all.
    if (t == zuPackTypes::END) return nullptr;
    if (t == zuPackTypes::ANCHOR || t == zuPackTypes::TAG || t == zuPackTypes::ITEM) {
      if (validate) {
        if (t == zuPackTypes::ITEM && !(dictElement && first)) return nullptr;
        const int stage = t == zuPackTypes::ITEM ? 1 : t == zuPackTypes::ANCHOR ? 2 : 3;
        // The stage must rise: an anchor then a tag passes as 2, 3, while a tag then an anchor, or
        // two tags, is refused.
        if (stage <= wrapped) return nullptr;
        wrapped = stage;
      }
      const int64_t n = tokenLength(p, end);
      // Calling pack_next again raises its assertion for a malformed code; the result is null
      // either way.
      if (n < 0) return validate ? nullptr : pack_next(p, end);
      p = pack_skip_padding(p + n, end);
      continue;
    }
    if (t == zuPackTypes::LIST || t == zuPackTypes::DICT) {
      // Limits the recursion on deeply nested data. With maxDepth 0 no container is accepted,
      // while scalars still are.
      if (depth >= maxDepth) return nullptr;
      int64_t num = pack_size(p, end);
      const uint8_t* q = pack_next(p, end);
      // END closes the container, not the count, so data that runs out before END fails even when
      // all counted elements were seen.
      for (;;) {
        if (!q || q >= end) return nullptr;
        const int et = pack_type(q, end);
        if (et == zuPackTypes::END) break;
        if (t == zuPackTypes::DICT && et != zuPackTypes::ITEM) return nullptr;
        // For a dictionary one call takes the item and its value together, so num goes down once
        // per entry.
        q = skipValue(q, end, depth + 1, maxDepth, validate, t == zuPackTypes::DICT);
        --num;
      }
      // Negative when there are more elements than announced: a count of 2 with three elements
      // leaves -1.
      if (num != 0) {
        if (validate) return nullptr;
        zuAssertionFailure("!curs.isok() && !num", "engine/foundation/src/pack/foundation_pack_var", __LINE__);
      }
      return pack_next(q, end);
    }
    if (validate) {
      // Does the work of pack_next without its assertion.
      const int64_t n = tokenLength(p, end);
      if (n < 0) return nullptr;
      return pack_skip_padding(p + n, end);
    }
    return pack_next(p, end);
  }
}

}  // namespace

const uint8_t* pack_skip_value(const uint8_t* p, const uint8_t* end, int maxDepth) {
  return skipValue(p, end, 0, maxDepth, false);
}

// Checks one value, after any leading padding, and returns the position behind it and its trailing
// padding, or null. A caller that allows nothing more in the buffer must compare the result with
// end.
const uint8_t* pack_validate(const uint8_t* p, const uint8_t* end, int maxDepth) {
  return skipValue(pack_skip_padding(p, end), end, 0, maxDepth, true);
}

// Finds the first value of a file. The header is checked before the root offset is read from it,
// and the offset must lie inside the data. The value itself is not validated here.
const uint8_t* pack_root(const void* data, size_t size, zuPackNameTable* table) {
  if (!zuPackHasFileHeader(data, size)) return nullptr;
  const uint8_t* b = static_cast<const uint8_t*>(data);
  const uint8_t* end = b + size;
  const uint32_t offset = zuPackFileRootOffset(b);
  if (offset >= size) return nullptr;
  const uint8_t* p = pack_skip_padding(b + offset, end);
  if (p >= end) return nullptr;
  // An empty root, where END comes first, is not added to the table.
  if (table && pack_type(p, end) != zuPackTypes::END) table->addPack(data, size);
  return p;
}

// Accepts the two boolean codes and nothing else; numbers are not converted.
bool pack_get_bool(const uint8_t* p, const uint8_t* end) {
  if (p && p < end) {
    if (*p == TRUE) return true;
    if (*p == FALSE) return false;
  }
  zuASSERT(false);
  return false;
}

// Refuses UINT64, whose upper half does not fit the result; pack_get_int64 takes it as a bit
// pattern.
int64_t pack_get_int(const uint8_t* p, const uint8_t* end) {
  if (p && p < end && *p != UINT64 && tokenLength(p, end) >= 0) {
    const uint8_t c = *p;
    if (c <= 0x7F) return c;
    // Codes at the top of the byte range are negative numbers: 0xFF is 255 - 256 = -1.
    if (c >= NEGFIXINT) return int64_t(c) - 256;
    switch (c) {
      case INT8: return int8_t(p[1]);
      case UINT8: return p[1];
      case INT16: return load<int16_t>(p + 1);
      case UINT16: return load<uint16_t>(p + 1);
      case INT32: return load<int32_t>(p + 1);
      case UINT32: return load<uint32_t>(p + 1);
      case INT64: return load<int64_t>(p + 1);
      default: break;
    }
  }
  zuASSERT(false);
  return 0;
}

int64_t pack_get_int64(const uint8_t* p, const uint8_t* end) {
  if (p && p < end && *p == UINT64 && end - p >= 9) return int64_t(load<uint64_t>(p + 1));
  return pack_get_int(p, end);
}

float pack_get_float_scalar(const uint8_t* p, const uint8_t* end) {
  if (p && p < end && tokenLength(p, end) >= 0) {
    switch (*p) {
      // Spreads the byte over 0 to 1: 51 gives about 0.2 and 255 about 1.
      case FLOAT8N: return float(p[1]) * 0.003921569f;
      case FLOAT8: return zuFloat8ToFloat(p[1]);
      case FLOAT16: return zuHalfToFloat(load<uint16_t>(p + 1));
      case FLOAT32: return load<float>(p + 1);
      case FLOAT64: return float(load<double>(p + 1));
      default: break;
    }
  }
  zuASSERT(false);
  return 0.0f;
}

double pack_get_double_scalar(const uint8_t* p, const uint8_t* end) {
  if (p && p < end && *p == FLOAT64 && end - p >= 9) return load<double>(p + 1);
  // Relies on the narrower float codes being contiguous, from FLOAT8N to FLOAT32.
  if (p && p < end && *p >= FLOAT8N && *p <= FLOAT32) return pack_get_float_scalar(p, end);
  zuASSERT(false);
  return 0.0;
}

// Returns a pointer into the buffer; tokenLength has made sure of the closing zero.
const char* pack_get_string(const uint8_t* p, const uint8_t* end) {
  if (p && p < end && *p == STRING && tokenLength(p, end) >= 0) return reinterpret_cast<const char*>(p + 1);
  zuASSERT(false);
  return nullptr;
}

// Fills all four entries in every case, with zeros after a failure.
bool pack_get_vector(const uint8_t* p, const uint8_t* end, float out[4]) {
  if (p && p < end && *p == EXT && tokenLength(p, end) >= 0) {
    if (p[1] == zuPackExt::VECTOR32) {
      std::memcpy(out, p + 2, 16);
      return true;
    }
    if (p[1] == zuPackExt::VECTOR16) {
      for (int i = 0; i < 4; ++i) out[i] = zuHalfToFloat(load<uint16_t>(p + 2 + 2 * i));
      return true;
    }
  }
  zuASSERT(false);
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  return false;
}

// Plain functions around the template, so that each has an address the pack_copyto_* functions
// below can hand to copyScalarOrArray.
int pack_list_copyto_int32(int32_t* d, const uint8_t* p, const uint8_t* e, int c) { return listCopy(d, p, e, c); }
int pack_list_copyto_uint32(uint32_t* d, const uint8_t* p, const uint8_t* e, int c) { return listCopy(d, p, e, c); }
int pack_list_copyto_float(float* d, const uint8_t* p, const uint8_t* e, int c) { return listCopy(d, p, e, c); }
int pack_list_copyto_double(double* d, const uint8_t* p, const uint8_t* e, int c) { return listCopy(d, p, e, c); }
int pack_list_copyto_string(const char** d, const uint8_t* p, const uint8_t* e, int c) { return listCopy(d, p, e, c); }
int pack_list_copyto_int64(int64_t* d, const uint8_t* p, const uint8_t* e, int c) { return listCopy(d, p, e, c); }
int pack_list_copyto_bool(bool* d, const uint8_t* p, const uint8_t* e, int c) { return listCopy(d, p, e, c); }

// s is the first array element and c the room in d; the result is the number of entries written.
int pack_copyto_int32(int32_t* d, const uint8_t* p, const uint8_t* e, int s, int c) {
  return copyScalarOrArray(d, p, e, s, c, &pack_list_copyto_int32);
}
int pack_copyto_uint32(uint32_t* d, const uint8_t* p, const uint8_t* e, int s, int c) {
  return copyScalarOrArray(d, p, e, s, c, &pack_list_copyto_uint32);
}
int pack_copyto_float(float* d, const uint8_t* p, const uint8_t* e, int s, int c) {
  return copyScalarOrArray(d, p, e, s, c, &pack_list_copyto_float);
}
int pack_copyto_double(double* d, const uint8_t* p, const uint8_t* e, int s, int c) {
  return copyScalarOrArray(d, p, e, s, c, &pack_list_copyto_double);
}
// The pointers written lead into the buffer, and values that are not strings become null.
int pack_copyto_string(const char** d, const uint8_t* p, const uint8_t* e, int s, int c) {
  return copyScalarOrArray(d, p, e, s, c, &pack_list_copyto_string);
}
int pack_copyto_int64(int64_t* d, const uint8_t* p, const uint8_t* e, int s, int c) {
  return copyScalarOrArray(d, p, e, s, c, &pack_list_copyto_int64);
}
// Numbers are accepted here, with anything but zero and NaN as true, unlike in pack_get_bool.
int pack_copyto_bool(bool* d, const uint8_t* p, const uint8_t* e, int s, int c) {
  return copyScalarOrArray(d, p, e, s, c, &pack_list_copyto_bool);
}
