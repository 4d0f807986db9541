/*
 * Builds a geometry cache in memory as a header, a table of frame records and the frames' bytes,
 * and separately the pack of playback values that goes with a cache. waveFrame makes one frame of
 * an animated test grid, and a list of such frames goes to writeGeometryCache. The frames and the
 * options must agree on the vertex size, which is not checked. Both writers return bytes and leave
 * saving them to the caller.
 */
#pragma once

// Writes geometry caches (".cba") and their side-car packs: the scene baker's writer, also used by the
// benchmarks to make their caches. Frames are stored raw or as one LZ4 block each.

#include <lz4.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zu/gfx/geometrycache.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace scenebake {

// Frames may differ in size: each part's byte count goes into the frame's own record, and the
// parts are stored in the order declared here.
struct GeometryCacheFrameData {
  std::vector<uint8_t> vertices;   // whole vertices of the cache's stride
  std::vector<uint32_t> indices;
  std::vector<uint8_t> trailing;   // read with the frame, never uploaded
};

struct GeometryCacheOptions {
  bool smallVertices = false;   // 36-byte vertices, else 68-byte
  bool compress = false;
  uint32_t fps = 30;
  float startTime = 0;   // seconds
  // The default of 0 is not negative, so it is written as an end time of 0. Set a negative value,
  // as geometryCache does, to have the end computed.
  float endTime = 0;     // seconds; the frames' length when negative
};

// The side-car's values; an absent value is not written.
struct GeometryCacheSideCar {
  std::optional<std::string> path;
  std::optional<int64_t> start, end;
  std::optional<bool> loop;
  std::vector<int64_t> startOffset;   // one value, or a range [a, b]
};

// `data` must not point into `out`, as the insert may move its storage.
inline void appendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// Copies the object's bytes as they lie in memory, in the machine's byte order, so T must be
// trivially copyable.
template <class T>
void appendValue(std::vector<uint8_t>& out, T value) {
  appendBytes(out, &value, sizeof value);
}

inline std::vector<uint8_t> writeGeometryCache(const std::vector<GeometryCacheFrameData>& frames,
                                               const GeometryCacheOptions& options) {
  using zu::gfx::scene::zuGeometryCacheFrame;
  using zu::gfx::scene::zuGeometryCacheHeader;
  // Only turns byte counts into vertex counts: 17,408 bytes at 68 each are 256 vertices.
  const uint32_t stride = options.smallVertices ? 36 : 68;
  std::vector<std::vector<uint8_t>> stored;
  std::vector<zuGeometryCacheFrame> table;
  zuGeometryCacheHeader header{};
  std::memcpy(header.magic, zuGeometryCacheHeader::kMagic, 4);
  header.version = zuGeometryCacheHeader::kVersion;
  header.fps = options.fps;
  header.frameCount = uint32_t(frames.size());
  header.flags = (options.smallVertices ? zuGeometryCacheHeader::kSmallVertices : 0) |
                 (options.compress ? zuGeometryCacheHeader::kCompressed : 0);
  for (const GeometryCacheFrameData& f : frames) {
    std::vector<uint8_t> raw(f.vertices);
    appendBytes(raw, f.indices.data(), f.indices.size() * 4);
    appendBytes(raw, f.trailing.data(), f.trailing.size());
    // These are the uncompressed sizes even when the frame is compressed. The two zeros are filled
    // in later, except that a raw frame keeps a compressedSize of 0.
    zuGeometryCacheFrame record{uint32_t(f.vertices.size()), uint32_t(f.indices.size() * 4),
                                uint32_t(f.trailing.size()), 0, 0};
    // The capacities are the largest of any one frame, not sums: frames of 100 and 240 vertices
    // give 240.
    header.vertexCapacity = std::max(header.vertexCapacity, uint32_t(f.vertices.size() / stride));
    header.indexCapacity = std::max(header.indexCapacity, uint32_t(f.indices.size()));
    if (options.compress) {
      // LZ4's bound is its worst case, so the output has room even for data that does not shrink;
      // the block is then cut to the bytes used.
      std::vector<uint8_t> block(size_t(LZ4_compressBound(int(raw.size()))));
      const int n = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), reinterpret_cast<char*>(block.data()),
                                         int(raw.size()), int(block.size()));
      block.resize(size_t(n > 0 ? n : 0));
      record.compressedSize = uint32_t(block.size());
      header.compressedCapacity = std::max(header.compressedCapacity, record.compressedSize);
      stored.push_back(std::move(block));
    } else {
      stored.push_back(std::move(raw));
    }
    table.push_back(record);
  }
  // An fps of 0 counts as 30 here to avoid dividing by zero, while the header keeps the 0. 45
  // frames at 30 last 1.5 s, so a start of 2 gives a computed end of 3.5.
  const float length = float(frames.size()) / float(options.fps ? options.fps : 30);
  header.startTime = options.startTime;
  header.endTime = options.endTime < 0 ? options.startTime + length : options.endTime;

  std::vector<uint8_t> out;
  // Offsets count from the start of the file and need the whole table's size, hence this second
  // pass. Stored frames of 100 and 60 bytes start at H and H + 100, where H is the header plus the
  // table.
  uint32_t offset = uint32_t(sizeof header + table.size() * sizeof(zuGeometryCacheFrame));
  for (size_t i = 0; i < table.size(); ++i) {
    table[i].offset = offset;
    offset += uint32_t(stored[i].size());
  }
  // The order of these appends must match the offsets computed above.
  appendValue(out, header);
  appendBytes(out, table.data(), table.size() * sizeof(zuGeometryCacheFrame));
  for (const std::vector<uint8_t>& s : stored) appendBytes(out, s.data(), s.size());
  return out;
}

// Half precision, rounded to nearest; tiny values flush to zero.
inline uint16_t toHalf(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  const uint32_t sign = (x >> 16) & 0x8000;
  // Moves the exponent from the float's bias of 127 to the half's 15: 1.0 has 127 stored, becomes
  // 15 and ends as 0x3C00.
  const int32_t exponent = int32_t((x >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = x & 0x7FFFFF;
  if (exponent <= 0) return uint16_t(sign);   // tiny values flush to zero
  // Magnitudes from 65,536 up become infinity, and so does a NaN.
  if (exponent >= 31) return uint16_t(sign | 0x7C00);
  // The low 13 bits are dropped below, and 0x1000 is half of the lowest bit kept.
  mantissa += 0x1000;   // round to nearest
  // Rounding carried into the exponent, leaving a zero mantissa: 1.99999 becomes 0x4000, which is
  // 2.0. From exponent 30 the carry gives infinity.
  if (mantissa & 0x800000) return uint16_t(sign | uint32_t(exponent + 1) << 10);
  return uint16_t(sign | uint32_t(exponent) << 10 | mantissa >> 13);
}

// A grid over [-1, 1] x [-1, 1] in the xz plane whose height runs as a wave along x, one frame per
// 1/30 s; the trailing bytes carry the frame number.
inline GeometryCacheFrameData waveFrame(uint32_t grid, uint32_t frame, bool small) {
  // `grid` must be at least 2, since the spacing divides by grid - 1; geometryCache refuses less.
  const float kPi = 3.14159265f;
  // The phase advances a full turn per second, so frame 30 repeats frame 0 and 30 frames loop
  // without a jump.
  auto height = [&](float x, float z, float t) { return 0.1f * std::sin(kPi * (x + 2.0f * t)) * std::cos(0.5f * kPi * z); };
  // Frame 0 is its own previous frame, which makes its velocity zero.
  const float t = float(frame) / 30.0f, previous = float(frame == 0 ? 0 : frame - 1) / 30.0f;
  GeometryCacheFrameData out;
  for (uint32_t j = 0; j < grid; ++j) {
    for (uint32_t i = 0; i < grid; ++i) {
      const float u = float(i) / float(grid - 1), v = float(j) / float(grid - 1);
      const float x = 2.0f * u - 1.0f, z = 2.0f * v - 1.0f;
      const float y = height(x, z, t);
      // dx and dz are the slopes of `height` along x and z, from which the normal and tangent are
      // built. A change to the wave must be made here too.
      const float dx = 0.1f * kPi * std::cos(kPi * (x + 2.0f * t)) * std::cos(0.5f * kPi * z);
      const float dz = -0.05f * kPi * std::sin(kPi * (x + 2.0f * t)) * std::sin(0.5f * kPi * z);
      float n[3] = {-dx, 1.0f, -dz};
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (float& c : n) c /= len;
      const float tx = 1.0f / std::sqrt(1.0f + dx * dx);
      const float tangent[4] = {tx, dx * tx, 0.0f, 1.0f};
      if (small) {
        zu::gfx::scene::zuGeometryCacheSmallVertex sv{};
        sv.position[0] = x, sv.position[1] = y, sv.position[2] = z;
        for (int k = 0; k < 3; ++k) sv.normal[k] = toHalf(n[k]);
        for (int k = 0; k < 4; ++k) sv.tangent[k] = toHalf(tangent[k]);
        sv.uv[0] = u, sv.uv[1] = v;
        appendValue(out.vertices, sv);
      } else {
        zu::gfx::scene::zuGeometryCacheVertex fv{};
        fv.position[0] = x, fv.position[1] = y, fv.position[2] = z;
        std::memcpy(fv.normal, n, sizeof n);
        std::memcpy(fv.tangent, tangent, sizeof tangent);
        fv.uv[0] = fv.uv1[0] = u;
        fv.uv[1] = fv.uv1[1] = v;
        // The movement since the previous frame, not a speed per second; x and z never move.
        fv.velocity[1] = y - height(x, z, previous);
        appendValue(out.vertices, fv);
      }
    }
  }
  for (uint32_t j = 0; j + 1 < grid; ++j) {
    for (uint32_t i = 0; i + 1 < grid; ++i) {
      // With a grid of 16 the first cell gives 0, 16, 1 and 1, 16, 17. This winding faces +Y, like
      // the normals.
      const uint32_t a = j * grid + i, b = a + 1, c = a + grid, d = c + 1;
      out.indices.insert(out.indices.end(), {a, c, b, b, c, d});
    }
  }
  appendValue(out.trailing, frame);
  return out;
}

inline std::vector<uint8_t> writeGeometryCacheSideCar(const GeometryCacheSideCar& side) {
  namespace keys = zu::gfx::scene::zuGeometryCacheSideCar;
  zuPackWriterInline<1024, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    // The braces end the root dictionary and the writer before file.finish() runs.
    zuPackWriter w(&out);
    zuPackWriter::DictScope root(w);
    if (side.path) {
      w.writeKey(zuKey::fromHash(keys::kPath));
      w.writeString(side.path->c_str());
    }
    if (side.start) {
      w.writeKey(zuKey::fromHash(keys::kStart));
      w.writeInt(*side.start);
    }
    if (side.end) {
      w.writeKey(zuKey::fromHash(keys::kEnd));
      w.writeInt(*side.end);
    }
    // Tests whether a value is present, not what it is: a loop of false is still written.
    if (side.loop) {
      w.writeKey(zuKey::fromHash(keys::kLoop));
      w.writeBool(*side.loop);
    }
    // One offset is stored as a plain integer, two or more as an array, and none leaves the key
    // out.
    if (side.startOffset.size() == 1) {
      w.writeKey(zuKey::fromHash(keys::kStartOffset));
      w.writeInt(side.startOffset[0]);
    } else if (side.startOffset.size() >= 2) {
      w.writeKey(zuKey::fromHash(keys::kStartOffset));
      w.writeIntArray(side.startOffset.data(), uint32_t(side.startOffset.size()));
    }
  }
  file.finish();
  // Copied out because the pack's buffer ends with this function.
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

}  // namespace scenebake
