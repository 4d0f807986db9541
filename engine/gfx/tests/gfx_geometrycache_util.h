#pragma once

// Geometry-cache files written field by field as the file format lays them out (not through the
// engine's or the baker's structs), with LZ4 blocks assembled by hand, for the tests and the fuzz seeds.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gfx::testing {

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void putFloat(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(out, v);
}
inline void putBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// One frame: its uncompressed parts and, for a compressed file, the stored block.
struct CbaFrame {
  std::vector<uint8_t> vertices;
  std::vector<uint32_t> indices;
  std::vector<uint8_t> trailing;
  std::vector<uint8_t> block;   // the LZ4 block of a compressed file

  std::vector<uint8_t> raw() const {
    std::vector<uint8_t> out(vertices);
    for (uint32_t i : indices) put32(out, i);
    putBytes(out, trailing);
    return out;
  }
};

struct CbaFile {
  uint8_t magic[4] = {'C', 'B', 'A', 0};
  int32_t version = 1;
  uint32_t fps = 30;
  float startTime = 0, endTime = 1;
  uint32_t vertexCapacity = 0, indexCapacity = 0, compressedCapacity = 0;
  uint32_t flags = 0;   // bit 0: 36-byte vertices; bit 1: LZ4 frames
  std::vector<CbaFrame> frames;
  // When set, every frame-table record's compressed size is this instead of its block's length.
  int64_t compressedSizeOverride = -1;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(magic, magic + 4);
    put32(out, uint32_t(version));
    put32(out, fps);
    putFloat(out, startTime);
    putFloat(out, endTime);
    put32(out, uint32_t(frames.size()));
    put32(out, vertexCapacity);
    put32(out, indexCapacity);
    put32(out, 0xDEADBEEF);   // not read
    put32(out, compressedCapacity);
    put32(out, flags);
    const bool compressed = flags & 2;
    uint32_t offset = uint32_t(44 + 20 * frames.size());
    std::vector<uint8_t> data;
    for (const CbaFrame& f : frames) {
      put32(out, uint32_t(f.vertices.size()));
      put32(out, uint32_t(f.indices.size() * 4));
      put32(out, uint32_t(f.trailing.size()));
      put32(out, offset);
      const std::vector<uint8_t> stored = compressed ? f.block : f.raw();
      put32(out, compressed ? uint32_t(compressedSizeOverride >= 0 ? compressedSizeOverride : int64_t(stored.size())) : 0);
      putBytes(data, stored);
      offset += uint32_t(stored.size());
    }
    putBytes(out, data);
    return out;
  }
};

// An LZ4 length field: the nibble and the bytes that follow the token or the literals.
inline void lz4Length(uint32_t length, uint8_t& nibble, std::vector<uint8_t>& extra) {
  if (length < 15) {
    nibble = uint8_t(length);
    return;
  }
  nibble = 15;
  length -= 15;
  while (length >= 255) {
    extra.push_back(255);
    length -= 255;
  }
  extra.push_back(uint8_t(length));
}

// An LZ4 block of two sequences: `head` as literals followed by a match that repeats the last
// `distance` bytes for `matchLength` bytes, then `tail` as the final literals (at least 12 bytes, as
// the block format wants of a block's end).
inline std::vector<uint8_t> lz4RepeatBlock(const std::vector<uint8_t>& head, uint16_t distance, uint32_t matchLength,
                                           const std::vector<uint8_t>& tail) {
  std::vector<uint8_t> out;
  uint8_t literalNibble = 0, matchNibble = 0;
  std::vector<uint8_t> literalExtra, matchExtra;
  lz4Length(uint32_t(head.size()), literalNibble, literalExtra);
  lz4Length(matchLength - 4, matchNibble, matchExtra);
  out.push_back(uint8_t(literalNibble << 4 | matchNibble));
  putBytes(out, literalExtra);
  putBytes(out, head);
  out.push_back(uint8_t(distance & 0xFF));
  out.push_back(uint8_t(distance >> 8));
  putBytes(out, matchExtra);
  // The last sequence: literals only.
  literalExtra.clear();
  lz4Length(uint32_t(tail.size()), literalNibble, literalExtra);
  out.push_back(uint8_t(literalNibble << 4));
  putBytes(out, literalExtra);
  putBytes(out, tail);
  return out;
}

// An LZ4 block of literals only.
inline std::vector<uint8_t> lz4LiteralBlock(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  uint8_t nibble = 0;
  std::vector<uint8_t> extra;
  lz4Length(uint32_t(bytes.size()), nibble, extra);
  out.push_back(uint8_t(nibble << 4));
  putBytes(out, extra);
  putBytes(out, bytes);
  return out;
}

// `count` vertices of `stride` bytes whose bytes count up from `seed`.
inline std::vector<uint8_t> patternVertices(uint32_t count, uint32_t stride, uint8_t seed) {
  std::vector<uint8_t> v(size_t(count) * stride);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(seed + i);
  return v;
}

// A raw cache of 68-byte vertices: three frames of 4, 3 and 4 vertices with 6, 3 and 0 indices.
inline CbaFile rawThreeFrames() {
  CbaFile f;
  f.endTime = 0.1f;
  f.vertexCapacity = 4;
  f.indexCapacity = 6;
  f.frames = {{patternVertices(4, 68, 1), {0, 1, 2, 2, 1, 3}, {0xAA, 0xBB}, {}},
              {patternVertices(3, 68, 101), {2, 1, 0}, {}, {}},
              {patternVertices(4, 68, 201), {}, {0xCC}, {}}};
  return f;
}

// An LZ4 cache of 36-byte vertices: frame 0 repeats one vertex four times through a match, frame 1 is
// stored as literals.
inline CbaFile lz4TwoFrames() {
  CbaFile f;
  f.flags = 3;
  f.endTime = 2.0f / 30.0f;
  f.vertexCapacity = 4;
  f.indexCapacity = 6;
  const std::vector<uint8_t> vertex = patternVertices(1, 36, 7);
  CbaFrame repeated;
  for (int i = 0; i < 4; ++i) putBytes(repeated.vertices, vertex);
  repeated.indices = {0, 1, 2, 2, 1, 3};
  repeated.trailing = {1, 2, 3, 4};
  std::vector<uint8_t> tail;
  for (uint32_t i : repeated.indices) put32(tail, i);
  putBytes(tail, repeated.trailing);
  repeated.block = lz4RepeatBlock(vertex, 36, 36 * 3, tail);
  CbaFrame literal{patternVertices(2, 36, 90), {1, 0, 1}, {}, {}};
  literal.block = lz4LiteralBlock(literal.raw());
  f.frames = {repeated, literal};
  f.compressedCapacity = uint32_t(std::max(repeated.block.size(), literal.block.size()));
  return f;
}

}  // namespace gfx::testing
