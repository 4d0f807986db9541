#include <cstring>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/textencoder.h"
#include "zu/pack/packstream.h"

namespace {

using namespace zuPackCode;

// A temporary engine block for converted array elements, freed when the writer returns.
class ScratchBlock {
public:
  explicit ScratchBlock(size_t size) : p_(static_cast<uint8_t*>(zuMemoryAllocate(size ? size : 1, 16))) {}
  ~ScratchBlock() { zuMemoryRelease(p_); }
  uint8_t* get() const { return p_; }

private:
  uint8_t* p_;
};

template <class T>
void store(uint8_t* out, T v) {
  std::memcpy(out, &v, sizeof(T));
}

}  // namespace

uint64_t zuPackStreamGrowCapacity(uint64_t current, uint64_t needed) {
  if (needed > zuPACK_STREAM_MAX_SIZE) return 0;
  uint64_t c = current ? current : 16;
  do {
    c += c / 2;
  } while (c < needed);
  c = (c + 15) & ~uint64_t(15);
  if (c > zuPACK_STREAM_MAX_SIZE) c = zuPACK_STREAM_MAX_SIZE;
  return c;
}

int32_t zuPackStream::writeNull() {
  const uint8_t b = NIL;
  return write(&b, 1);
}

int32_t zuPackStream::writeEnd() {
  const uint8_t b = END;
  return write(&b, 1);
}

int32_t zuPackStream::writeBool(bool value) {
  const uint8_t b = value ? TRUE : FALSE;
  return write(&b, 1);
}

int zuPackEncodeInt(int64_t v, uint8_t b[9]) {
  int n;
  if (v < INT32_MIN) {
    b[0] = INT64, store<int64_t>(b + 1, v), n = 9;
  } else if (v < -32768) {
    b[0] = INT32, store<int32_t>(b + 1, int32_t(v)), n = 5;
  } else if (v < -128) {
    b[0] = INT16, store<int16_t>(b + 1, int16_t(v)), n = 3;
  } else if (v < -30) {
    b[0] = INT8, b[1] = uint8_t(int8_t(v)), n = 2;
  } else if (v <= 127) {
    b[0] = uint8_t(int8_t(v)), n = 1;
  } else if (v <= 255) {
    b[0] = UINT8, b[1] = uint8_t(v), n = 2;
  } else if (v <= 32767) {
    b[0] = INT16, store<int16_t>(b + 1, int16_t(v)), n = 3;
  } else if (v <= 65535) {
    b[0] = UINT16, store<uint16_t>(b + 1, uint16_t(v)), n = 3;
  } else if (v <= INT32_MAX) {
    b[0] = INT32, store<int32_t>(b + 1, int32_t(v)), n = 5;
  } else if (v <= int64_t(UINT32_MAX)) {
    b[0] = UINT32, store<uint32_t>(b + 1, uint32_t(v)), n = 5;
  } else {
    b[0] = INT64, store<int64_t>(b + 1, v), n = 9;
  }
  return n;
}

int32_t zuPackStream::writeInt(int64_t v) {
  uint8_t b[9];
  return write(b, zuPackEncodeInt(v, b));
}

int32_t zuPackStream::writeUInt(uint64_t v) {
  uint8_t b[9];
  int n;
  if (v < 256) {
    b[0] = UINT8, b[1] = uint8_t(v), n = 2;
  } else if (v < 65536) {
    b[0] = UINT16, store<uint16_t>(b + 1, uint16_t(v)), n = 3;
  } else if (v <= UINT32_MAX) {
    b[0] = UINT32, store<uint32_t>(b + 1, uint32_t(v)), n = 5;
  } else {
    b[0] = UINT64, store<uint64_t>(b + 1, v), n = 9;
  }
  return write(b, n);
}

int zuPackEncodeDouble(double value, int precision, uint8_t b[9]) {
  if (precision == zuPackPrecision::SMALLEST) precision = zuPackSmallestPrecision(value);
  int n;
  switch (precision) {
    case zuPackPrecision::FLOAT8N: {
      const float f = float(value);
      zuASSERT(0.0f <= f && f <= 1.0f && "Float8N境界エラー 0.0～1.0 の間で指定してください。");
      b[0] = FLOAT8N;
      const float scaled = f * 255.0f;
      b[1] = scaled == scaled && scaled > -2147483648.0f && scaled < 2147483648.0f ? uint8_t(int32_t(scaled)) : 0;
      n = 2;
      break;
    }
    case zuPackPrecision::FLOAT8:
      b[0] = FLOAT8, b[1] = zuFloatToFloat8(float(value)), n = 2;
      break;
    case zuPackPrecision::FLOAT16:
      b[0] = FLOAT16, store<uint16_t>(b + 1, zuFloatToHalf(float(value))), n = 3;
      break;
    case zuPackPrecision::FLOAT32:
      b[0] = FLOAT32, store<float>(b + 1, float(value)), n = 5;
      break;
    case zuPackPrecision::FLOAT64:
      b[0] = FLOAT64, store<double>(b + 1, value), n = 9;
      break;
    default:
      zuASSERT(false);
      return 0;
  }
  return n;
}

int32_t zuPackStream::writeDouble(double value, int precision) {
  uint8_t b[9];
  const int n = zuPackEncodeDouble(value, precision, b);
  return n ? write(b, n) : tell();
}

int32_t zuPackStream::writeFloat(float value, int precision) {
  if (precision == zuPackPrecision::SMALLEST) precision = zuPackSmallestPrecision(value);
  return writeDouble(double(value), precision);
}

int32_t zuPackStream::writeVector(const float v[4], int precision) {
  if (precision == zuPackPrecision::SMALLEST) precision = std::max(zuPackSmallestPrecision(v, 4), 2);
  uint8_t b[18] = {EXT, 0};
  if (precision == zuPackPrecision::FLOAT16) {
    b[1] = zuPackExt::VECTOR16;
    for (int i = 0; i < 4; ++i) store<uint16_t>(b + 2 + 2 * i, zuFloatToHalf(v[i]));
    return write(b, 10);
  }
  if (precision == zuPackPrecision::FLOAT32) {
    b[1] = zuPackExt::VECTOR32;
    std::memcpy(b + 2, v, 16);
    return write(b, 18);
  }
  zuASSERT(false);
  return tell();
}

int32_t zuPackStream::writeString(const char* text, int encoding) {
  return writeString(text, text ? std::strlen(text) : 0, encoding);
}

int32_t zuPackStream::writeString(const char* text, size_t length, int encoding) {
  // Texts are stored zero-terminated, so a text ends at its first zero byte.
  if (text && length) {
    const void* zero = std::memchr(text, 0, length);
    if (zero) length = size_t(static_cast<const char*>(zero) - text);
  }
  const uint8_t code = STRING;
  const uint8_t zero = 0;
  if (!text || !length) {
    write(&code, 1);
    return write(&zero, 1);
  }
  if (length > zuPACK_STREAM_MAX_SIZE) return tell();
  if (encoding == zuPackEncoding::DETECT) encoding = zuTextEncoder::detectEncoding(text, int(length));
  if (encoding == zuPackEncoding::SJIS) {
    // Converted through a zero-terminated copy; inline up to 256 bytes.
    const size_t capacity = zuTextEncoder::utf8CapacityForSJIS(length);
    char small[256];
    char* buffer = capacity + length + 1 <= sizeof(small)
                       ? small
                       : static_cast<char*>(zuMemoryAllocate(capacity + length + 1, 0));
    char* source = buffer + capacity;
    std::memcpy(source, text, length);
    source[length] = 0;
    const char* utf8 = zuTextEncoder::encodeSJIStoUTF8(buffer, source, capacity);
    write(&code, 1);
    if (utf8 && *utf8) write(utf8, int32_t(std::strlen(utf8)));
    const int32_t r = write(&zero, 1);
    if (buffer != small) zuMemoryRelease(buffer);
    return r;
  }
  write(&code, 1);
  write(text, int32_t(length));
  return write(&zero, 1);
}

int32_t zuPackStream::writeKeyLike_(uint8_t textKind, uint8_t hashKind, const zuKey& key) {
  uint8_t b[6];
  int hdr;
  const bool ext = textKind != KEY;
  if (ext) {
    b[0] = EXT;
    b[1] = key.text ? textKind : hashKind;
    hdr = 2;
  } else {
    b[0] = key.text ? KEY : KEYHASH;
    hdr = 1;
  }
  if (!key.text) {
    store<uint32_t>(b + hdr, key.hash);
    return write(b, hdr + 4);
  }
  write(b, hdr);
  const size_t len = std::strlen(key.text);
  return write(key.text, int32_t(len + 1));
}

int32_t zuPackStream::writeKey(const zuKey& key) { return writeKeyLike_(KEY, KEYHASH, key); }
int32_t zuPackStream::writeTag(const zuKey& key) { return writeKeyLike_(zuPackExt::TAG, zuPackExt::TAGHASH, key); }
int32_t zuPackStream::writeAnchor(const zuKey& key) {
  return writeKeyLike_(zuPackExt::ANCHOR, zuPackExt::ANCHORHASH, key);
}
int32_t zuPackStream::writeAlias(const zuKey& key) {
  return writeKeyLike_(zuPackExt::ALIAS, zuPackExt::ALIASHASH, key);
}

int32_t zuPackStream::beginList(uint32_t count) {
  uint8_t b[5];
  if (count <= 15) return b[0] = uint8_t(FIXLIST + count), write(b, 1);
  if (count <= 255) return b[0] = LIST8, b[1] = uint8_t(count), write(b, 2);
  if (count <= 65535) return b[0] = LIST16, store<uint16_t>(b + 1, uint16_t(count)), write(b, 3);
  return b[0] = LIST32, store<uint32_t>(b + 1, count), write(b, 5);
}

int32_t zuPackStream::beginDict(uint32_t count, bool sorted) {
  uint8_t b[5];
  const uint32_t s = sorted ? 1 : 0;
  if (count <= 15) return b[0] = uint8_t(FIXDICT + count), write(b, 1);
  if (count <= 127) return b[0] = DICT8, b[1] = uint8_t(s << 7 | count), write(b, 2);
  if (count <= 32767) return b[0] = DICT16, store<uint16_t>(b + 1, uint16_t(s << 15 | count)), write(b, 3);
  return b[0] = DICT32, store<uint32_t>(b + 1, s << 31 | (count & 0x7FFFFFFFu)), write(b, 5);
}

int32_t zuPackStream::writePadding(int32_t position, uint32_t alignment) {
  if (alignment <= 1) return tell();
  const uint32_t pad = (alignment - uint32_t(position) % alignment) % alignment;
  const uint8_t b = PAD;
  int32_t r = tell();
  for (uint32_t i = 0; i < pad; ++i) r = write(&b, 1);
  return r;
}

int32_t zuPackStream::writeArrayHeader(uint32_t count, uint8_t elementCode, uint32_t elementSize) {
  uint8_t b[6];
  int hdr;
  if (count <= 15) {
    b[0] = uint8_t(FIXARRAY + count), b[1] = elementCode, hdr = 2;
  } else if (count < 256) {
    b[0] = ARRAY8, b[1] = uint8_t(count), b[2] = elementCode, hdr = 3;
  } else if (count > 65535) {
    b[0] = ARRAY32, store<uint32_t>(b + 1, count), b[5] = elementCode, hdr = 6;
  } else {
    b[0] = ARRAY16, store<uint16_t>(b + 1, uint16_t(count)), b[3] = elementCode, hdr = 4;
  }
  writePadding(tell() + hdr, elementSize);
  return write(b, hdr);
}

int32_t zuPackStream::writeBoolArray(const uint8_t* values, uint32_t count) {
  writeArrayHeader(count, TRUE, 1);
  return count ? write(values, int32_t(count)) : tell();
}

namespace {

// Writes count elements of `width` bytes, each the low bytes of a 64-bit value.
template <class V>
int32_t writeIntElements(zuPackStream& s, const V* values, uint32_t count, int width, uint8_t code) {
  s.writeArrayHeader(count, code, uint32_t(width));
  if (!count) return s.tell();
  if (width == 8 && sizeof(V) == 8) return s.write(values, int32_t(count * 8));
  const uint64_t bytes = uint64_t(count) * uint64_t(width);
  if (bytes > zuPACK_STREAM_MAX_SIZE) return s.tell();
  ScratchBlock tmp{size_t(bytes)};
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t v = uint64_t(values[i]);
    std::memcpy(tmp.get() + size_t(i) * width, &v, size_t(width));  // little-endian low bytes
  }
  return s.write(tmp.get(), int32_t(bytes));
}

uint8_t signedCode(int width) { return width == 1 ? INT8 : width == 2 ? INT16 : width == 4 ? INT32 : INT64; }
uint8_t unsignedCode(int width) { return width == 1 ? UINT8 : width == 2 ? UINT16 : width == 4 ? UINT32 : UINT64; }

template <class V>
int32_t writeUnsigned(zuPackStream& s, const V* values, uint32_t count, int width) {
  if (width == 0) {
    if (count == 0) {
      width = 4;
    } else {
      uint64_t mx = 0;
      for (uint32_t i = 0; i < count; ++i) mx = std::max<uint64_t>(mx, values[i]);
      width = mx < 256 ? 1 : mx < 65536 ? 2 : mx > UINT32_MAX ? 8 : 4;
    }
  }
  if (width != 1 && width != 2 && width != 4 && width != 8) {
    zuASSERT(false);
    return s.tell();
  }
  return writeIntElements(s, values, count, width, unsignedCode(width));
}

}  // namespace

int32_t zuPackStream::writeIntArray(const int64_t* values, uint32_t count, int width) {
  if (width == 0) {
    if (count == 0) {
      width = 4;
    } else {
      int64_t mn = 0, mx = 0;
      for (uint32_t i = 0; i < count; ++i) mn = std::min(mn, values[i]), mx = std::max(mx, values[i]);
      width = mn >= -128 && mx <= 127           ? 1
              : mn >= -32768 && mx <= 32767     ? 2
              : mn < INT32_MIN || mx > INT32_MAX ? 8
                                                 : 4;
    }
  }
  if (width != 1 && width != 2 && width != 4 && width != 8) {
    zuASSERT(false);
    return tell();
  }
  return writeIntElements(*this, values, count, width, signedCode(width));
}

int32_t zuPackStream::writeUIntArray(const uint32_t* values, uint32_t count, int width) {
  return writeUnsigned(*this, values, count, width);
}

int32_t zuPackStream::writeUInt64Array(const uint64_t* values, uint32_t count, int width) {
  return writeUnsigned(*this, values, count, width);
}

namespace {

template <class V>
int32_t writeFloatElements(zuPackStream& s, const V* values, uint32_t count, int precision) {
  const bool isDouble = sizeof(V) == 8;
  if (precision == zuPackPrecision::SMALLEST) {
    precision = zuPackSmallestPrecision(values, count);
    if (precision < 0) precision = isDouble ? zuPackPrecision::FLOAT64 : zuPackPrecision::FLOAT32;
  }
  if (precision == zuPackPrecision::FLOAT8N) {
    zuAssertionFailure("<pack_write_array_float> FLOAT8Nは配列には非対応", __FILE__, __LINE__);
    return s.tell();
  }
  if (precision < zuPackPrecision::FLOAT8 || precision > zuPackPrecision::FLOAT64 ||
      (!isDouble && precision == zuPackPrecision::FLOAT64)) {
    zuAssertionFailure("<pack_write_array_float> floatingが想定外", __FILE__, __LINE__);
    return s.tell();
  }
  static constexpr uint8_t codes[5] = {FLOAT8N, FLOAT8, FLOAT16, FLOAT32, FLOAT64};
  static constexpr uint32_t sizes[5] = {1, 1, 2, 4, 8};
  const uint32_t size = sizes[precision];
  s.writeArrayHeader(count, codes[precision], size);
  if (!count) return s.tell();
  if (size == sizeof(V)) return s.write(values, int32_t(count * size));  // raw copy
  const uint64_t bytes = uint64_t(count) * size;
  if (bytes > zuPACK_STREAM_MAX_SIZE) return s.tell();
  ScratchBlock tmp{size_t(bytes)};
  uint8_t* out = tmp.get();
  for (uint32_t i = 0; i < count; ++i) {
    const float f = float(values[i]);
    if (precision == zuPackPrecision::FLOAT8) out[i] = zuFloatToFloat8(f);
    else if (precision == zuPackPrecision::FLOAT16) store<uint16_t>(out + 2 * size_t(i), zuFloatToHalf(f));
    else store<float>(out + 4 * size_t(i), f);
  }
  return s.write(out, int32_t(bytes));
}

}  // namespace

int32_t zuPackStream::writeFloatArray(const float* values, uint32_t count, int precision) {
  return writeFloatElements(*this, values, count, precision);
}

int32_t zuPackStream::writeDoubleArray(const double* values, uint32_t count, int precision) {
  return writeFloatElements(*this, values, count, precision);
}

int32_t zuPackStream::writeVectorArray(const float* values, uint32_t count, int precision) {
  if (precision == zuPackPrecision::SMALLEST) {
    precision = zuPackSmallestPrecision(values, size_t(count) * 4) == zuPackPrecision::FLOAT32 ? zuPackPrecision::FLOAT32
                                                                                              : zuPackPrecision::FLOAT16;
  }
  if (precision == zuPackPrecision::FLOAT32) {
    writeArrayHeader(count, zuPackExt::VECTOR32, 16);
    if (!count) return tell();
    if (uint64_t(count) * 16 > zuPACK_STREAM_MAX_SIZE) return tell();
    return write(values, int32_t(count * 16));
  }
  if (precision == zuPackPrecision::FLOAT16) {
    writeArrayHeader(count, zuPackExt::VECTOR16, 8);
    if (!count) return tell();
    const uint64_t bytes = uint64_t(count) * 8;
    if (bytes > zuPACK_STREAM_MAX_SIZE) return tell();
    ScratchBlock tmp{size_t(bytes)};
    for (size_t i = 0; i < size_t(count) * 4; ++i) store<uint16_t>(tmp.get() + 2 * i, zuFloatToHalf(values[i]));
    return write(tmp.get(), int32_t(bytes));
  }
  zuAssertionFailure("<pack_write_array_float> floatingが想定外", __FILE__, __LINE__);
  return tell();
}

int zuPackStream::writeBlob(const void* data, uint32_t length, int alignClass) {
  uint8_t b[5];
  int hdr;
  if (alignClass < 0) alignClass = 0;
  if (length <= 15 && alignClass == 0) {
    b[0] = uint8_t(FIXBLOB + length);
    hdr = 1;
  } else if (length < 64 && alignClass <= 3) {
    hdr = 2;
    writePadding(tell() + hdr, zuPackBlobAlignment[alignClass]);
    b[0] = BLOB8;
    b[1] = uint8_t(length | uint32_t(alignClass) << 6);
  } else if (length <= 0x3FFF && alignClass <= 4) {
    if (alignClass < 1) alignClass = 1;
    hdr = 3;
    writePadding(tell() + hdr, zuPackBlobAlignment[alignClass]);
    b[0] = BLOB16;
    store<uint16_t>(b + 1, uint16_t(uint32_t(alignClass - 1) << 14 | length));
  } else if (length <= 0x3FFFFFFF && alignClass <= 5) {
    if (alignClass < 2) alignClass = 2;
    hdr = 5;
    writePadding(tell() + hdr, zuPackBlobAlignment[alignClass]);
    b[0] = BLOB32;
    store<uint32_t>(b + 1, uint32_t(alignClass - 2) << 30 | length);
  } else {
    // Refused whole: a blob without its header would corrupt the pack.
    zuAssertionFailure("BLOBが長すぎる", __FILE__, __LINE__);
    return -1;
  }
  write(b, hdr);
  if (length) write(data, int32_t(length));
  return alignClass;
}
