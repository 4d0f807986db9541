#include "zu/foundation/base64.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zu/foundation/assert.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoding table: a character's 6-bit value, or kSkipped for the bytes that do not count (below '!'
// and from 0x80 up). Counted characters outside the alphabet, '=' among them, count as 0.
constexpr uint8_t kSkipped = 0x80;
constexpr std::array<uint8_t, 256> makeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (int ch = 0; ch < 256; ++ch) table[ch] = ch >= 0x21 && ch <= 0x7F ? 0 : kSkipped;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = uint8_t(i);
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = makeDecodeTable();

// Encoding table: the two characters of every 12-bit value, so three bytes take two look-ups.
constexpr std::array<std::array<char, 2>, 4096> makePairTable() {
  std::array<std::array<char, 2>, 4096> table{};
  for (int v = 0; v < 4096; ++v) table[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return table;
}
constexpr std::array<std::array<char, 2>, 4096> kPairs = makePairTable();

inline bool isCounted(unsigned char ch) { return (kDecode[ch] & kSkipped) == 0; }

// The four group tables: a character's 6 bits already at their place among the three bytes of its
// group, laid out as those bytes sit in memory (first byte lowest), so a group is the OR of four
// look-ups. Skipped bytes carry kGroupSkipped, above the three bytes, so one test finds them.
constexpr uint32_t kGroupSkipped = 0x01000000;
enum : int { kFirst, kSecond, kThird, kFourth };
constexpr uint32_t placeInGroup(int position, uint32_t v) {
  // Byte 0 = a << 2 | b >> 4, byte 1 = (b & 15) << 4 | c >> 2, byte 2 = (c & 3) << 6 | d.
  switch (position) {
    case kFirst: return v << 2;
    case kSecond: return v >> 4 | (v & 15) << 12;
    case kThird: return (v >> 2) << 8 | (v & 3) << 22;
    default: return v << 16;
  }
}
constexpr std::array<uint32_t, 256> makeGroupTable(int position) {
  std::array<uint32_t, 256> table{};
  for (int ch = 0; ch < 256; ++ch) {
    table[ch] = (kDecode[ch] & kSkipped) ? kGroupSkipped : placeInGroup(position, kDecode[ch]);
  }
  return table;
}
constexpr std::array<uint32_t, 256> kGroup0 = makeGroupTable(kFirst);
constexpr std::array<uint32_t, 256> kGroup1 = makeGroupTable(kSecond);
constexpr std::array<uint32_t, 256> kGroup2 = makeGroupTable(kThird);
constexpr std::array<uint32_t, 256> kGroup3 = makeGroupTable(kFourth);

inline uint32_t groupOf(const unsigned char* p) {
  return kGroup0[p[0]] | kGroup1[p[1]] | kGroup2[p[2]] | kGroup3[p[3]];
}

// Counted characters among n bytes. Sixteen (or eight) bytes are tested at once for one below '!' or
// from 0x80 up; only blocks holding such a byte are counted one by one.
size_t countCounted(const unsigned char* p, size_t n) {
  size_t skipped = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // As signed bytes, exactly the counted ones are greater than 0x20.
  const __m128i space = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned counted = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, space)));
    if (counted != 0xFFFF) skipped += 16 - size_t(std::popcount(counted));
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t belowFirst = (w - kOnes * 0x21) & ~w & kHigh;
    if (((w & kHigh) | belowFirst) == 0) continue;
    for (size_t k = i; k < i + 8; ++k) skipped += kDecode[p[k]] >> 7;
  }
  for (; i < n; ++i) skipped += kDecode[p[i]] >> 7;
  return n - skipped;
}

// The three bytes of the next four counted characters from *p, which moves past them, in memory
// order in the low 24 bits. The caller knows that four more counted characters follow.
inline uint32_t nextGroup(const unsigned char*& p, const unsigned char* end) {
  if (end - p >= 4) {
    const uint32_t group = groupOf(p);
    if ((group & kGroupSkipped) == 0) {
      p += 4;
      return group;
    }
  }
  unsigned char chars[4] = {'A', 'A', 'A', 'A'};  // worth 0 where the text ends early
  for (unsigned char& ch : chars) {
    while (p < end && !isCounted(*p)) ++p;
    if (p < end) ch = *p++;
  }
  return groupOf(chars);
}

inline void storeGroup(uint8_t* out, uint32_t group) {
  out[0] = uint8_t(group);
  out[1] = uint8_t(group >> 8);
  out[2] = uint8_t(group >> 16);
}

}  // namespace

zuGrab<zuSharedText> zuBase64::encode(const void* bytes, int32_t length) {
  if (!zuASSERT(length >= 0 && (bytes != nullptr || length == 0))) return nullptr;
  const size_t bufsize = (size_t(length) + 2) / 3 * 4;
  std::string text(bufsize, '\0');
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  const uint8_t* const end = in + length;
  char* out = text.data();
  for (; end - in >= 3; in += 3, out += 4) {
    const uint32_t v = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    std::memcpy(out, kPairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[v & 0xFFF].data(), 2);
  }
  // A short last group counts its missing bytes as zero and pads the characters they would fill.
  if (in < end) {
    const bool pair = end - in == 2;
    const uint32_t v = uint32_t(in[0]) << 16 | (pair ? uint32_t(in[1]) << 8 : 0u);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = pair ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
  return zuGrab<zuSharedText>(zuSharedText::create(std::move(text)));
}

zuMemoryBuffer::Handle zuBase64::decode(const char* text) {
  if (!zuASSERT(text != nullptr)) return nullptr;
  const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = begin + std::strlen(text);
  const size_t length = countCounted(begin, size_t(end - begin));
  if (!zuASSERT((length % 4) == 0)) return nullptr;
  // Padding is read from the last two counted characters.
  unsigned char last = 0, beforeLast = 0;
  int found = 0;
  for (const unsigned char* p = end; p != begin && found < 2;) {
    if (!isCounted(*--p)) continue;
    (found++ == 0 ? last : beforeLast) = *p;
  }
  size_t outLength = length * 6 / 8;
  if (length >= 2 && beforeLast == '=') {
    outLength -= 2;
  } else if (length >= 1 && last == '=') {
    outLength -= 1;
  }
  zuMemoryBuffer::Handle buffer;
  if (!zuMemoryBuffer::allocate(buffer, uint32_t(outLength), 16)) return nullptr;
  if (outLength == 0) return buffer;
  uint8_t* out = static_cast<uint8_t*>(zuMemoryBuffer::lock(buffer));
  if (!out) return nullptr;
  // Each group of four counted characters gives three bytes; padding gives none. While eight bytes of
  // room remain, two groups are read at once and their six bytes stored as one word.
  const unsigned char* p = begin;
  size_t written = 0;
  while (outLength - written >= 8 && end - p >= 8) {
    const uint32_t first = groupOf(p);
    const uint32_t second = groupOf(p + 4);
    if (((first | second) & kGroupSkipped) != 0) {
      storeGroup(out + written, nextGroup(p, end));
      written += 3;
      continue;
    }
    const uint64_t bytes = uint64_t(first) | uint64_t(second) << 24;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + written, &bytes, 8);
    } else {
      storeGroup(out + written, first);
      storeGroup(out + written + 3, second);
    }
    p += 8;
    written += 6;
  }
  for (; outLength - written >= 3; written += 3) storeGroup(out + written, nextGroup(p, end));
  if (written < outLength) {
    const uint32_t group = nextGroup(p, end);
    for (int shift = 0; written < outLength; shift += 8) out[written++] = uint8_t(group >> shift);
  }
  zuMemoryBuffer::unlock(buffer);
  return buffer;
}
