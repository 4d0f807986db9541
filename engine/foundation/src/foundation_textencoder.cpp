#include "zu/foundation/textencoder.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memory.h"

namespace {

#include "engine/foundation/src/foundation_cp932_table.inc"

constexpr int CP_SJIS = 932;
constexpr int CP_UTF8 = 65001;
// Written for Shift-JIS cells the code page does not assign.
constexpr uint32_t kUnassignedPacked = 0xA096E2u;  // U+25A0

inline uint8_t byteAt(const char* p, size_t i) { return static_cast<uint8_t>(p[i]); }

// The first n bytes at p as one packed code, first byte lowest.
inline uint32_t packBytes(const char* p, size_t n) {
  uint32_t packed = 0;
  for (size_t i = 0; i < n; ++i) packed |= uint32_t(byteAt(p, i)) << (8 * i);
  return packed;
}

inline bool isSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Index of a packed UTF-8 value in the character table, -1 when absent: halve the sorted column down
// to at most eight entries, then scan them.
int findUtf8(uint32_t packed) {
  int lo = 0, hi = kCp932Count;
  while (lo + 8 < hi) {
    const int mid = (lo + hi) / 2;
    if (packed < kCp932Utf8[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  for (int i = lo; i < hi; ++i) {
    if (kCp932Utf8[i] == packed) return i;
  }
  return -1;
}

// Packed UTF-8 of a Shift-JIS pair from the decoding rows; 0 when the lead byte has no row.
uint32_t rowCell(uint8_t lead, uint8_t trail) {
  const int row = kSjisRowOfLead[lead];
  if (row < 0 || trail < 0x40) return 0;
  const uint8_t* cell = kSjisRows[row][trail - 0x40];
  return uint32_t(cell[0]) | uint32_t(cell[1]) << 8 | uint32_t(cell[2]) << 16;
}

// Bytes of a packed code up to its first zero byte (at least one).
size_t packedLength(uint32_t packed) {
  size_t n = 1;
  while (n < 4 && ((packed >> (8 * n)) & 0xFF) != 0) ++n;
  return n;
}

void putPacked(char* out, uint32_t packed, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((packed >> (8 * i)) & 0xFF);
}

// Appends n bytes of a packed code when they fit with a terminator after them.
bool append(char* dst, size_t capacity, size_t& used, uint32_t packed, size_t n) {
  if (used + n + 1 > capacity) return false;
  putPacked(dst + used, packed, n);
  used += n;
  return true;
}

bool overlaps(const char* dst, size_t capacity, const char* src, size_t srcBytes) {
  return dst < src + srcBytes && src < dst + capacity;
}

// Runs `convert` (dst, src, capacity) -> bool. When dst overlaps the source the result is built in a
// second buffer and copied over the source only on success, so a failed in-place conversion leaves
// the text as it was; otherwise a failure leaves dst empty.
template <class Convert>
char* convertSafely(char* dst, const char* src, size_t capacity, size_t srcBytes, Convert convert) {
  if (!zuASSERT(dst != nullptr && src != nullptr)) return nullptr;
  if (capacity == 0) return nullptr;
  if (!overlaps(dst, capacity, src, srcBytes)) {
    if (convert(dst, src, capacity)) return dst;
    dst[0] = '\0';
    return nullptr;
  }
  char* scratch = static_cast<char*>(zuMemoryAllocate(capacity, 0));
  if (!scratch) return nullptr;
  const bool ok = convert(scratch, src, capacity);
  if (ok) std::memcpy(dst, scratch, std::strlen(scratch) + 1);
  zuMemoryRelease(scratch);
  return ok ? dst : nullptr;
}

uint32_t packedFromCodePoint(uint32_t cp) {
  if (cp < 0x80) return cp;
  if (cp < 0x800) return (0xC0 | (cp >> 6)) | (0x80 | (cp & 0x3F)) << 8;
  return (0xE0 | (cp >> 12)) | (0x80 | ((cp >> 6) & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16;
}

// Bytes that may follow a UTF-8 first byte in the classifier's pattern; the range reaches 0xDF so that
// a Shift-JIS trail byte cannot end a sequence early.
inline bool isContinuation(uint8_t b) { return b >= 0x80 && b <= 0xDF; }

// The classifier over [p, end); end null for a zero-terminated text.
const char* classify(uint32_t* code, const char* p, const char* end, int* charClass) {
  auto at = [&](size_t i) -> uint8_t { return (end && p + i >= end) ? 0 : byteAt(p, i); };
  *charClass = zuTextEncoder::CLASS_SINGLE;
  const uint8_t b = at(0);
  if ((end && p >= end) || b == 0) {
    *code = 0;
    return p;
  }
  const size_t need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (need > 0) {
    bool ok = true;
    for (size_t i = 1; i <= need && ok; ++i) ok = isContinuation(at(i));
    if (ok) {
      // Every byte checked above lies before `end`.
      *code = packBytes(p, need + 1);
      *charClass = zuTextEncoder::CLASS_UTF8;
      return p + need + 1;
    }
  }
  const uint8_t t = at(1);
  if (isSjisLead(b) && t >= 0x40 && t <= 0xFC && t != 0x7F) {
    *code = b | uint32_t(t) << 8;
    *charClass = zuTextEncoder::CLASS_SJIS;
    return p + 2;
  }
  *code = b;
  return p + 1;
}

// Shift-JIS [src, src + length) to UTF-8; half-width katakana become U+FF61-U+FF9F, anything the code
// page does not assign U+25A0.
bool sjisToUtf8(char* dst, size_t capacity, size_t& used, const char* src, size_t length) {
  for (size_t i = 0; i < length;) {
    const uint8_t b = byteAt(src, i);
    uint32_t packed;
    if (b < 0x80) {
      packed = b;
      i += 1;
    } else if (b >= 0xA1 && b <= 0xDF) {
      packed = packedFromCodePoint(0xFF61 + (b - 0xA1));
      i += 1;
    } else if (isSjisLead(b) && i + 1 < length && byteAt(src, i + 1) >= 0x40) {
      packed = rowCell(b, byteAt(src, i + 1));
      if (packed == 0) packed = kUnassignedPacked;
      i += 2;
    } else {
      packed = kUnassignedPacked;
      i += 1;
    }
    if (!append(dst, capacity, used, packed, packedLength(packed))) return false;
  }
  return true;
}

// UTF-8 [src, src + length) to Shift-JIS; characters the code page lacks become '?'.
bool utf8ToSjis(char* dst, size_t capacity, size_t& used, const char* src, size_t length) {
  auto cont = [&](size_t i) { return i < length && (byteAt(src, i) & 0xC0) == 0x80; };
  for (size_t i = 0; i < length;) {
    const uint8_t b = byteAt(src, i);
    size_t n = 1;
    if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      n = 3;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      n = 4;
    }
    uint32_t out = '?';
    size_t outBytes = 1;
    if (b < 0x80) {
      out = b;
    } else if (n == 2 || n == 3) {
      const int index = findUtf8(packBytes(src + i, n));
      const uint32_t cp = n == 3 ? (b & 0x0F) << 12 | (byteAt(src, i + 1) & 0x3F) << 6 | (byteAt(src, i + 2) & 0x3F)
                                 : 0;
      if (index >= 0) {
        out = kCp932Code[index][0] | uint32_t(kCp932Code[index][1]) << 8;
        outBytes = 2;
      } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
        out = 0xA1 + (cp - 0xFF61);
      }
    }
    if (!append(dst, capacity, used, out, outBytes)) return false;
    i += n;
  }
  return true;
}

int normaliseCodePage(int codePage) { return codePage == 0 ? CP_UTF8 : codePage; }

// Converts [src, src + length) between code pages into dst; the result must be non-empty and fit
// with its terminator.
bool convertRange(char* dst, size_t capacity, int dstCodePage, const char* src, size_t length, int srcCodePage) {
  size_t used = 0;
  bool ok;
  if (srcCodePage == dstCodePage) {
    ok = length + 1 <= capacity;
    if (ok) {
      std::memmove(dst, src, length);
      used = length;
    }
  } else if (srcCodePage == CP_SJIS && dstCodePage == CP_UTF8) {
    ok = sjisToUtf8(dst, capacity, used, src, length) && used > 0;
  } else if (srcCodePage == CP_UTF8 && dstCodePage == CP_SJIS) {
    ok = utf8ToSjis(dst, capacity, used, src, length) && used > 0;
  } else {
    zuLogError("<zuTextEncoder::convertCodePage> code page %d to %d is not supported", srcCodePage, dstCodePage);
    ok = false;
  }
  if (ok) dst[used] = '\0';
  return ok;
}

#ifndef TOV_RODUVA

// Splits the source into runs of one non-zero class (single bytes join any run); runs of `fromClass`
// are converted from one code page to the other, every other run is copied.
bool convertRuns(char* dst, const char* src, size_t capacity, int fromClass, int fromCodePage, int toCodePage) {
  size_t used = 0;
  const char* p = src;
  while (*p) {
    const char* runStart = p;
    int runClass = zuTextEncoder::CLASS_SINGLE;
    while (*p) {
      uint32_t code;
      int c;
      const char* next = classify(&code, p, nullptr, &c);
      if (c != zuTextEncoder::CLASS_SINGLE) {
        if (runClass == zuTextEncoder::CLASS_SINGLE) {
          runClass = c;
        } else if (c != runClass) {
          break;
        }
      }
      p = next;
    }
    const size_t length = size_t(p - runStart);
    if (runClass == fromClass) {
      if (!convertRange(dst + used, capacity - used, toCodePage, runStart, length, fromCodePage)) return false;
      used += std::strlen(dst + used);
    } else {
      if (used + length + 1 > capacity) return false;
      std::memcpy(dst + used, runStart, length);
      used += length;
    }
  }
  if (used + 1 > capacity) return false;
  dst[used] = '\0';
  return true;
}

#endif

uint32_t sjisCharToUtf8(uint32_t sjis) {
  const uint8_t lead = sjis & 0xFF;
  const uint32_t cell = rowCell(lead, (sjis >> 8) & 0xFF);
  return cell != 0 ? cell : lead;
}

uint32_t utf8CharToSjis(uint32_t utf8) {
  const uint8_t first = utf8 & 0xFF;
  if (first < 0xC0 || first > 0xEF) return first;
  const int index = findUtf8(utf8);
  if (index < 0) return first;
  return kCp932Code[index][0] | uint32_t(kCp932Code[index][1]) << 8;
}

#ifdef TOV_RODUVA

bool depleted(const char* function) {
  zuLogError("<zuTextEncoder::%s> buffer is depletion.", function);
  return false;
}

bool sjisToUtf8Text(char* dst, const char* src, size_t capacity) {
  size_t used = 0;
  for (size_t i = 0; byteAt(src, i) != 0;) {
    const uint8_t b = byteAt(src, i);
    uint32_t sjis = b;
    if (isSjisLead(b) && byteAt(src, i + 1) >= 0x40) {
      sjis |= uint32_t(byteAt(src, i + 1)) << 8;
      i += 2;
    } else {
      i += 1;
    }
    const uint32_t utf8 = sjisCharToUtf8(sjis);
    if (!append(dst, capacity, used, utf8, packedLength(utf8))) return depleted("encodeSJIStoUTF8");
  }
  dst[used] = '\0';
  return true;
}

// The bytes of one UTF-8 character as this build reads them: a lead byte 0xC2-0xEF with a following
// byte that has its top bit set takes two or three bytes; a sequence cut short by the terminator gives
// the lead byte alone.
size_t utf8CharLength(const char* p) {
  const uint8_t b = byteAt(p, 0);
  if (b < 0xC2 || b >= 0xF0) return 1;
  if ((byteAt(p, 1) & 0x80) == 0) return 1;
  if (b < 0xE0) return 2;
  return byteAt(p, 2) != 0 ? 3 : 1;
}

bool utf8ToSjisText(char* dst, const char* src, size_t capacity) {
  size_t used = 0;
  for (size_t i = 0; byteAt(src, i) != 0;) {
    const size_t n = utf8CharLength(src + i);
    const uint32_t utf8 = packBytes(src + i, n);
    i += n;
    const uint32_t sjis = utf8CharToSjis(utf8);
    const size_t outBytes = sjis > 0xFF ? 2 : 1;
    if (!append(dst, capacity, used, sjis, outBytes)) return depleted("encodeUTF8toSJIS");
  }
  dst[used] = '\0';
  return true;
}

#endif

}  // namespace

const char* zuTextEncoder::decodeSJISChar(uint32_t* code, const char* text) {
  if (!zuASSERT(code != nullptr && text != nullptr)) return text;
  const uint8_t b = byteAt(text, 0);
  if (b == 0) {
    *code = 0;
    return text;
  }
  const uint8_t t = byteAt(text, 1);
  if (isSjisLead(b) && t >= 0x40) {
    *code = b | uint32_t(t) << 8;
    return text + 2;
  }
  *code = b;
  return text + 1;
}

const char* zuTextEncoder::skipBOM(const char* text) {
  if (text && byteAt(text, 0) == 0xEF && byteAt(text, 1) == 0xBB && byteAt(text, 2) == 0xBF) return text + 3;
  return text;
}

uint32_t zuTextEncoder::unicodeToPackedUTF8(uint16_t codePoint) {
  for (int i = 0; i < kCp932Count; ++i) {
    if (kCp932Unicode[i] == codePoint) return kCp932Utf8[i];
  }
  return 0;
}

uint32_t zuTextEncoder::sjisToUtf8Char(uint32_t sjis) { return sjisCharToUtf8(sjis); }

uint32_t zuTextEncoder::utf8ToSjisChar(uint32_t utf8) { return utf8CharToSjis(utf8); }

const char* zuTextEncoder::classifyChar(uint32_t* code, const char* text, int* charClass) {
  int ignored;
  if (!zuASSERT(code != nullptr && text != nullptr)) return text;
  return classify(code, text, nullptr, charClass ? charClass : &ignored);
}

bool zuTextEncoder::isUTF8String(const char* text, bool* pureAscii) {
  bool ascii = true;
  bool ok = zuASSERT(text != nullptr);
  for (const char* p = text; ok && *p != '\0';) {
    const uint8_t b = byteAt(p, 0);
    if (b < 0x80) {
      ++p;
      continue;
    }
    if (b < 0xC0) {
      ok = false;
      break;
    }
    const size_t need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    for (size_t i = 1; i <= need && ok; ++i) ok = isContinuation(byteAt(p, i));
    p += need + 1;
    ascii = false;
  }
  if (pureAscii) *pureAscii = ok && ascii;
  return ok;
}

char* zuTextEncoder::convertCodePage(char* dst, size_t dstCapacity, int dstCodePage, const char* src, int srcLength,
                                     int srcCodePage) {
  if (!zuASSERT(src != nullptr)) return nullptr;
  const size_t length = srcLength < 0 ? std::strlen(src) : size_t(srcLength);
  const int to = normaliseCodePage(dstCodePage);
  const int from = normaliseCodePage(srcCodePage);
  return convertSafely(dst, src, dstCapacity, length, [&](char* out, const char* in, size_t capacity) {
    return convertRange(out, capacity, to, in, length, from);
  });
}

char* zuTextEncoder::sjisToUTF8Buffer(char* dst, size_t capacity, const char* src) {
  return convertCodePage(dst, capacity, CP_UTF8, src, -1, CP_SJIS);
}

char* zuTextEncoder::utf8ToSystemCodePage(char* dst, size_t capacity, const char* src) {
  return convertCodePage(dst, capacity, 0, src, -1, CP_UTF8);
}

char* zuTextEncoder::encodeUTF8toSJISBuffer(char* dst, size_t capacity, const char* src) {
  return convertCodePage(dst, capacity, CP_SJIS, src, -1, CP_UTF8);
}

#ifndef TOV_RODUVA

int zuTextEncoder::detectEncoding(const char* str, int length) {
  if (!zuDEBUG_ASSERT(str)) return CLASS_SINGLE;
  const char* end = length < 0 ? nullptr : str + length;
  const size_t available = end ? size_t(length) : std::strlen(str);
  if (available == 0) return CLASS_SINGLE;
  if (available >= 3 && skipBOM(str) != str) return CLASS_UTF8;
  int found = CLASS_SINGLE;
  for (const char* p = str; end ? p < end : *p != '\0';) {
    uint32_t code;
    int c;
    const char* next = classify(&code, p, end, &c);
    // A zero byte inside an explicit length is one single-byte character, not the end.
    p = next > p ? next : p + 1;
    if (c == CLASS_SINGLE) continue;
    if (found == CLASS_SINGLE) {
      found = c;
    } else if (c != found) {
      return CLASS_MIXED;
    }
  }
  return found;
}

const char* zuTextEncoder::decodeUTF8Char(uint32_t* code, const char* text) {
  if (!text) return nullptr;
  if (!zuASSERT(code != nullptr)) return text;
  const uint8_t b = byteAt(text, 0);
  *code = 0;
  if (b == 0 || (b >= 0x80 && b < 0xC0)) return text;
  if (b < 0x80) {
    *code = b;
    return text + 1;
  }
  const size_t need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  uint32_t packed = b;
  for (size_t i = 1; i <= need; ++i) {
    const uint8_t c = byteAt(text, i);
    if (!isContinuation(c)) return text;  // also stops at the terminator
    packed |= uint32_t(c) << (8 * i);
  }
  *code = packed;
  return text + need + 1;
}

char* zuTextEncoder::encodeSJIStoUTF8(char* dst, const char* src, size_t capacity) {
  if (!zuASSERT(src != nullptr)) return nullptr;
  return convertSafely(dst, src, capacity, std::strlen(src) + 1, [](char* out, const char* in, size_t cap) {
    return convertRuns(out, in, cap, CLASS_SJIS, CP_SJIS, CP_UTF8);
  });
}

char* zuTextEncoder::encodeUTF8toSJIS(char* dst, const char* src, size_t capacity) {
  if (!zuASSERT(src != nullptr)) return nullptr;
  return convertSafely(dst, src, capacity, std::strlen(src) + 1, [](char* out, const char* in, size_t cap) {
    return convertRuns(out, in, cap, CLASS_UTF8, CP_UTF8, CP_SJIS);
  });
}

#else  // TOV_RODUVA

int zuTextEncoder::detectEncoding(const char* str, int length) {
  if (!str) {
    (void)zuASSERT(false);
    return CLASS_SINGLE;
  }
  const size_t available = length < 0 ? std::strlen(str) : size_t(length);
  auto at = [&](size_t i) -> uint8_t { return i < available ? byteAt(str, i) : 0; };
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return CLASS_UTF8;
  // Every byte position in turn; the first decisive one wins.
  for (size_t i = 0; i < available; ++i) {
    const uint8_t b = at(i);
    if (b <= 0x80) continue;
    if (b >= 0xC2 && b <= 0xEF && (at(i + 1) & 0x80)) {
      uint32_t packed = b | uint32_t(at(i + 1)) << 8;
      if (b >= 0xE0) packed |= uint32_t(at(i + 2)) << 16;
      if (findUtf8(packed) >= 0) return CLASS_UTF8;
    }
    if (isSjisLead(b) && at(i + 1) >= 0x40 && kSjisRowOfLead[b] >= 0) return CLASS_SJIS;
  }
  return CLASS_SINGLE;
}

const char* zuTextEncoder::decodeUTF8Char(uint32_t* code, const char* text) {
  if (!text) return nullptr;
  if (!zuASSERT(code != nullptr)) return text;
  if (byteAt(text, 0) == 0) {
    *code = 0;
    return text;
  }
  const size_t n = utf8CharLength(text);
  *code = packBytes(text, n);
  return text + n;
}

char* zuTextEncoder::encodeSJIStoUTF8(char* dst, const char* src, size_t capacity) {
  if (!zuASSERT(src != nullptr)) return nullptr;
  if (capacity == 0) {
    depleted("encodeSJIStoUTF8");
    return nullptr;
  }
  return convertSafely(dst, src, capacity, std::strlen(src) + 1, sjisToUtf8Text);
}

char* zuTextEncoder::encodeUTF8toSJIS(char* dst, const char* src, size_t capacity) {
  if (!zuASSERT(src != nullptr)) return nullptr;
  if (capacity == 0) {
    depleted("encodeUTF8toSJIS");
    return nullptr;
  }
  return convertSafely(dst, src, capacity, std::strlen(src) + 1, utf8ToSjisText);
}

#endif
