// Twenty significant digits of a double, exactly as the C library prints them, without the general
// arbitrary-precision machinery for the values that matter most: normal numbers from 1e-8 to 1e19.
//
// A double is m * 2^e with m below 2^53. Its twenty digits are N = round(v * 10^s) for s = 19 - X,
// where X is the decimal exponent of v; v * 10^s = m * 5^s * 2^(e+s), and for s from 0 to 27 the
// product m * 5^s fits in 128 bits, so N and the bits shifted out below it (which decide the rounding,
// ties to even as the C library rounds) are exact. Everything else goes through std::to_chars, which
// prints the same text by the general method.

#include "engine/foundation/src/pack/foundation_pack_floattext.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr int kMaxScale = 27;  // 5^27 is the largest power of five below 2^64

struct Tables {
  uint64_t pow5[kMaxScale + 1];
  char pairs[200];  // "00" .. "99"
  constexpr Tables() : pow5(), pairs() {
    uint64_t p = 1;
    for (int i = 0; i <= kMaxScale; ++i, p *= 5) pow5[i] = p;
    for (int i = 0; i < 100; ++i) {
      pairs[2 * i] = char('0' + i / 10);
      pairs[2 * i + 1] = char('0' + i % 10);
    }
  }
};
constexpr Tables kTables;

constexpr uint64_t kTen19 = 10000000000000000000ull;
constexpr u128 kTen20 = u128(kTen19) * 10;

// Eight digits of n (below 10^8), leading zeros kept.
void eightDigits(char* out, uint32_t n) {
  const uint32_t high = n / 10000;
  const uint32_t low = n % 10000;
  std::memcpy(out, kTables.pairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kTables.pairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kTables.pairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kTables.pairs + 2 * (low % 100), 2);
}

// round(m * 2^e * 10^s), ties to even; 0 <= s <= kMaxScale.
u128 scaledRounded(uint64_t m, int e, int s) {
  const u128 product = u128(m) * kTables.pow5[s];
  const int shift = e + s;
  if (shift >= 0) return product << shift;
  const int drop = -shift;  // below 128: the product has at most 116 bits and the result at least 63
  u128 n = product >> drop;
  const u128 rest = product - (n << drop);
  const u128 half = u128(1) << (drop - 1);
  if (rest > half || (rest == half && (n & 1))) ++n;
  return n;
}

char* generalForm(char* out, double value) {
  return std::to_chars(out, out + kPackFloatTextSize, value, std::chars_format::general, 20).ptr;
}

}  // namespace

char* zuPackWriteFloatG20(char* out, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const int biased = int((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  if (biased == 0 && fraction == 0) {
    if (bits >> 63) *out++ = '-';
    *out++ = '0';
    return out;
  }
  if (biased == 0 || biased == 0x7FF) return generalForm(out, value);  // subnormal, infinite or NaN

  const uint64_t m = fraction | (uint64_t(1) << 52);
  const int e = biased - 1075;
  // v lies in [2^(e+52), 2^(e+53)): its decimal exponent is floor(log10(2^(e+52))) or one more
  // (78913 / 2^18 is log10(2) rounded down, exact enough for these exponents).
  int x = ((e + 52) * 78913) >> 18;
  if (x < 19 - kMaxScale || x > 18) return generalForm(out, value);
  u128 n = scaledRounded(m, e, 19 - x);
  if (n >= kTen20) n = scaledRounded(m, e, 19 - ++x);
  if (n == kTen20) {  // rounding carried into a twenty-first digit
    n = kTen19;
    ++x;
  }

  // The twenty digits: the first from n / 10^19 (n / 8 fits 64 bits and 10^19 / 8 is whole), then 19.
  char digits[24];
  const uint64_t first = uint64_t(n >> 3) / (kTen19 >> 3);
  const uint64_t rest = uint64_t(n - u128(first) * kTen19);
  digits[0] = char('0' + first);
  const uint64_t top = rest / 10000000000000000ull;  // the three digits above the last sixteen
  const uint64_t low16 = rest % 10000000000000000ull;
  digits[1] = char('0' + top / 100);
  std::memcpy(digits + 2, kTables.pairs + 2 * (top % 100), 2);
  // Short values (0.125, 1.5, 42) end in runs of zeros: eight-digit groups of zeros are not converted.
  std::memset(digits + 4, '0', 16);
  int count = 4;  // digits up to the last group that is not all zeros; trailing zeros are dropped below
  if (low16 != 0) {
    eightDigits(digits + 4, uint32_t(low16 / 100000000));
    count = 12;
    if (const uint32_t last = uint32_t(low16 % 100000000)) {
      eightDigits(digits + 12, last);
      count = 20;
    }
  }
  while (digits[count - 1] == '0') --count;

  if (bits >> 63) *out++ = '-';
  if (x < -4 || x >= 20) {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, size_t(count - 1));
      out += count - 1;
    }
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    const int magnitude = x < 0 ? -x : x;  // below 100 on this path
    std::memcpy(out, kTables.pairs + 2 * magnitude, 2);
    return out + 2;
  }
  if (x >= 0) {
    std::memcpy(out, digits, size_t(x + 1));
    out += x + 1;
    if (count > x + 1) {
      *out++ = '.';
      std::memcpy(out, digits + x + 1, size_t(count - x - 1));
      out += count - x - 1;
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  for (int i = -1; i > x; --i) *out++ = '0';
  std::memcpy(out, digits, size_t(count));
  return out + count;
}
