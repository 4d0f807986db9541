/*
 * Computes MD5 digests over chaining values, a 64-byte buffer and a byte count that all belong to
 * the caller. md5Update sends whole blocks to md5Transform and parks the remainder in the buffer;
 * md5Final feeds the padding and the bit length through md5Update, then writes out the chaining
 * values. The count isn't stored here, so the caller has to add up the lengths and pass the
 * running total each time. Starting a digest means setting the chaining values to kMd5Initial and
 * the count to 0.
 */
#include "crypto/md5.h"

#include <cstring>

namespace qel::crypto {
namespace {

// n must be from 1 to 31, since a shift by 32 is undefined for a 32-bit value; the steps below use
// 4 to 23.
inline uint32_t rotl(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

inline void putLE(uint8_t* out, uint32_t v) {
  out[0] = uint8_t(v);
  out[1] = uint8_t(v >> 8);
  out[2] = uint8_t(v >> 16);
  out[3] = uint8_t(v >> 24);
}

// Message word i of a block, read in place: a plain load on a little-endian machine, wherever the
// block lies, so a block straight from the caller's data is never copied first.
inline uint32_t word(const uint8_t* block, int i) {
  // memcpy makes the load valid at any address; reading through a cast pointer would break
  // alignment and aliasing rules.
  uint32_t w;
  std::memcpy(&w, block + i * 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  return w;
}

// The four round functions of RFC 1321, in forms that need one operation fewer than the letter of
// the definition (F and G select bits; I's complement folds into an or-not).
inline uint32_t f(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// Where a bit of z is 1 this gives y ^ x ^ y = x, and where it is 0 it gives y.
inline uint32_t g(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t h(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t i(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

}  // namespace

// The 64 steps written out: every message index, shift and sine constant is a constant of the code.
#define QEL_MD5_STEP(fn, a, b, c, d, k, s, t) a = b + rotl(a + fn(b, c, d) + word(block, k) + t, s)

// Each step overwrites only its first argument, and the next step names the four variables in
// rotated roles, so no values are moved between steps. After four steps the roles are back where
// they began. The block is only read, so it may be the caller's own data.
void md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // The first round takes the message words in order, 0 to 15.
  QEL_MD5_STEP(f, a, b, c, d, 0, 7, 0xd76aa478);
  QEL_MD5_STEP(f, d, a, b, c, 1, 12, 0xe8c7b756);
  QEL_MD5_STEP(f, c, d, a, b, 2, 17, 0x242070db);
  QEL_MD5_STEP(f, b, c, d, a, 3, 22, 0xc1bdceee);
  QEL_MD5_STEP(f, a, b, c, d, 4, 7, 0xf57c0faf);
  QEL_MD5_STEP(f, d, a, b, c, 5, 12, 0x4787c62a);
  QEL_MD5_STEP(f, c, d, a, b, 6, 17, 0xa8304613);
  QEL_MD5_STEP(f, b, c, d, a, 7, 22, 0xfd469501);
  QEL_MD5_STEP(f, a, b, c, d, 8, 7, 0x698098d8);
  QEL_MD5_STEP(f, d, a, b, c, 9, 12, 0x8b44f7af);
  QEL_MD5_STEP(f, c, d, a, b, 10, 17, 0xffff5bb1);
  QEL_MD5_STEP(f, b, c, d, a, 11, 22, 0x895cd7be);
  QEL_MD5_STEP(f, a, b, c, d, 12, 7, 0x6b901122);
  QEL_MD5_STEP(f, d, a, b, c, 13, 12, 0xfd987193);
  QEL_MD5_STEP(f, c, d, a, b, 14, 17, 0xa679438e);
  QEL_MD5_STEP(f, b, c, d, a, 15, 22, 0x49b40821);

  // The word index now advances by 5 modulo 16, starting at 1: 1, 6, 11, 0 and so on.
  QEL_MD5_STEP(g, a, b, c, d, 1, 5, 0xf61e2562);
  QEL_MD5_STEP(g, d, a, b, c, 6, 9, 0xc040b340);
  QEL_MD5_STEP(g, c, d, a, b, 11, 14, 0x265e5a51);
  QEL_MD5_STEP(g, b, c, d, a, 0, 20, 0xe9b6c7aa);
  QEL_MD5_STEP(g, a, b, c, d, 5, 5, 0xd62f105d);
  QEL_MD5_STEP(g, d, a, b, c, 10, 9, 0x02441453);
  QEL_MD5_STEP(g, c, d, a, b, 15, 14, 0xd8a1e681);
  QEL_MD5_STEP(g, b, c, d, a, 4, 20, 0xe7d3fbc8);
  QEL_MD5_STEP(g, a, b, c, d, 9, 5, 0x21e1cde6);
  QEL_MD5_STEP(g, d, a, b, c, 14, 9, 0xc33707d6);
  QEL_MD5_STEP(g, c, d, a, b, 3, 14, 0xf4d50d87);
  QEL_MD5_STEP(g, b, c, d, a, 8, 20, 0x455a14ed);
  QEL_MD5_STEP(g, a, b, c, d, 13, 5, 0xa9e3e905);
  QEL_MD5_STEP(g, d, a, b, c, 2, 9, 0xfcefa3f8);
  QEL_MD5_STEP(g, c, d, a, b, 7, 14, 0x676f02d9);
  QEL_MD5_STEP(g, b, c, d, a, 12, 20, 0x8d2a4c8a);

  // Here it advances by 3 from 5: 5, 8, 11, 14, 1.
  QEL_MD5_STEP(h, a, b, c, d, 5, 4, 0xfffa3942);
  QEL_MD5_STEP(h, d, a, b, c, 8, 11, 0x8771f681);
  QEL_MD5_STEP(h, c, d, a, b, 11, 16, 0x6d9d6122);
  QEL_MD5_STEP(h, b, c, d, a, 14, 23, 0xfde5380c);
  QEL_MD5_STEP(h, a, b, c, d, 1, 4, 0xa4beea44);
  QEL_MD5_STEP(h, d, a, b, c, 4, 11, 0x4bdecfa9);
  QEL_MD5_STEP(h, c, d, a, b, 7, 16, 0xf6bb4b60);
  QEL_MD5_STEP(h, b, c, d, a, 10, 23, 0xbebfbc70);
  QEL_MD5_STEP(h, a, b, c, d, 13, 4, 0x289b7ec6);
  QEL_MD5_STEP(h, d, a, b, c, 0, 11, 0xeaa127fa);
  QEL_MD5_STEP(h, c, d, a, b, 3, 16, 0xd4ef3085);
  QEL_MD5_STEP(h, b, c, d, a, 6, 23, 0x04881d05);
  QEL_MD5_STEP(h, a, b, c, d, 9, 4, 0xd9d4d039);
  QEL_MD5_STEP(h, d, a, b, c, 12, 11, 0xe6db99e5);
  QEL_MD5_STEP(h, c, d, a, b, 15, 16, 0x1fa27cf8);
  QEL_MD5_STEP(h, b, c, d, a, 2, 23, 0xc4ac5665);

  // Here it advances by 7 from 0: 0, 7, 14, 5, 12.
  QEL_MD5_STEP(i, a, b, c, d, 0, 6, 0xf4292244);
  QEL_MD5_STEP(i, d, a, b, c, 7, 10, 0x432aff97);
  QEL_MD5_STEP(i, c, d, a, b, 14, 15, 0xab9423a7);
  QEL_MD5_STEP(i, b, c, d, a, 5, 21, 0xfc93a039);
  QEL_MD5_STEP(i, a, b, c, d, 12, 6, 0x655b59c3);
  QEL_MD5_STEP(i, d, a, b, c, 3, 10, 0x8f0ccc92);
  QEL_MD5_STEP(i, c, d, a, b, 10, 15, 0xffeff47d);
  QEL_MD5_STEP(i, b, c, d, a, 1, 21, 0x85845dd1);
  QEL_MD5_STEP(i, a, b, c, d, 8, 6, 0x6fa87e4f);
  QEL_MD5_STEP(i, d, a, b, c, 15, 10, 0xfe2ce6e0);
  QEL_MD5_STEP(i, c, d, a, b, 6, 15, 0xa3014314);
  QEL_MD5_STEP(i, b, c, d, a, 13, 21, 0x4e0811a1);
  QEL_MD5_STEP(i, a, b, c, d, 4, 6, 0xf7537e82);
  QEL_MD5_STEP(i, d, a, b, c, 11, 10, 0xbd3af235);
  QEL_MD5_STEP(i, c, d, a, b, 2, 15, 0x2ad7d2bb);
  QEL_MD5_STEP(i, b, c, d, a, 9, 21, 0xeb86d391);

  // The incoming values are added, not replaced, which chains this block to the ones before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef QEL_MD5_STEP

void md5Update(uint32_t state[4], uint8_t buffer[64], uint64_t bytesBefore, const void* data, size_t length) {
  // Returning early keeps a null pointer away from memcpy and leaves state and buffer unchanged.
  if (!data || length == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t used = size_t(bytesBefore & 63);
  // A partly filled buffer must be completed first, because its bytes come before the new ones.
  // With 60 bytes waiting and 10 arriving, 4 complete the block, which is transformed, and the
  // other 6 end up at the start of the buffer.
  if (used > 0) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(buffer + used, p, take);
    p += take;
    length -= take;
    used += take;
    // The block is still incomplete, so the new bytes just wait. Going on would reach the last
    // memcpy and copy to the start of the buffer.
    if (used < 64) return;
    md5Transform(state, buffer);
  }
  for (; length >= 64; p += 64, length -= 64) md5Transform(state, p);
  // At most 63 bytes are left here. None may be left, and the old buffer content then no longer
  // counts, as the caller's total is a multiple of 64.
  std::memcpy(buffer, p, length);
}

void md5Final(uint32_t state[4], uint8_t buffer[64], uint64_t totalBytes, uint8_t digest[16]) {
  static const uint8_t kPadding[64] = {0x80};
  uint8_t bits[8];
  // The length is written in bits, low word first. Shifting by 29 gives the upper half of
  // totalBytes * 8: 2^29 bytes yield a low word of 0 and a high word of 1.
  putLE(bits, uint32_t(totalBytes << 3));
  putLE(bits + 4, uint32_t(totalBytes >> 29));
  const size_t used = size_t(totalBytes & 63);
  // The padding is 1 to 64 bytes long and ends at position 56 of a block, leaving room for the 8
  // length bytes. With 55 bytes used it is 1; with 56 used the length no longer fits, so it is 64
  // and runs into the next block.
  const size_t pad = used < 56 ? 56 - used : 120 - used;
  md5Update(state, buffer, totalBytes, kPadding, pad);
  // These 8 bytes complete the block, so md5Update transforms it at once and the state is final
  // before it is written out.
  md5Update(state, buffer, totalBytes + pad, bits, 8);
  for (int i = 0; i < 4; ++i) putLE(digest + i * 4, state[i]);
}

void md5Digest(const void* data, size_t length, uint8_t digest[16]) {
  uint32_t state[4] = {kMd5Initial[0], kMd5Initial[1], kMd5Initial[2], kMd5Initial[3]};
  // The buffer needs no initial value: the count starts at 0, so bytes are read from it only after
  // they were written.
  uint8_t buffer[64];
  md5Update(state, buffer, 0, data, length);
  md5Final(state, buffer, length, digest);
}

}  // namespace qel::crypto
