/*
 * Describes a DDS image in a plain struct and writes it out as the bytes of a file, for tests that
 * need valid and deliberately broken input. Nothing is validated: ddsFile stores the fields as
 * they are and appends the data, so header and data may contradict each other.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace gfx::testing {

// The pixel-format part of a DDS header.
struct DdsPixelFormat {
  uint32_t flags, fourCC, bitCount, masks[4];
};

// Takes exactly four characters plus the terminator and puts the first in the lowest byte: "DXT1"
// becomes 0x31545844.
constexpr uint32_t ddsFourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

inline const DdsPixelFormat kDdsA8R8G8B8{0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
inline const DdsPixelFormat kDdsA8B8G8R8{0x41, 0, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}};
inline const DdsPixelFormat kDdsX8R8G8B8{0x40, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}};
inline const DdsPixelFormat kDdsR5G6B5{0x40, 0, 16, {0xF800, 0x07E0, 0x001F, 0}};
inline const DdsPixelFormat kDdsL8{0x20000, 0, 8, {0xFF, 0, 0, 0}};
inline const DdsPixelFormat kDdsA8{0x2, 0, 8, {0, 0, 0, 0xFF}};
inline DdsPixelFormat ddsFourCCFormat(uint32_t code) { return {0x4, code, 0, {0, 0, 0, 0}}; }

// Tests fill this by position, as in {4, 4, 0, 1}, so the order of the fields matters.
struct DdsImage {
  uint32_t width = 4, height = 4, depth = 0, mips = 1;
  uint32_t flags = 0, caps2 = 0;
  DdsPixelFormat format = kDdsA8B8G8R8;
  bool dx10 = false;
  uint32_t dxgiFormat = 0, dimension = 3, arraySize = 1;
};

// A DDS file image of the header and the data as given.
inline std::vector<uint8_t> ddsFile(const DdsImage& d, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(d.dx10 ? 148 : 128, 0);
  // Copies in host byte order without a bounds check, so at + 4 must stay within the header.
  const auto put = [&out](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
  put(0, 0x20534444);
  put(4, 124);
  put(8, 0x1007 | d.flags);
  put(12, d.height);
  put(16, d.width);
  put(24, d.depth);
  put(28, d.mips);
  put(76, 32);
  // With dx10 set, format is ignored and dxgiFormat tells the layout instead.
  const DdsPixelFormat pf = d.dx10 ? ddsFourCCFormat(ddsFourCC("DX10")) : d.format;
  put(80, pf.flags);
  put(84, pf.fourCC);
  put(88, pf.bitCount);
  for (int i = 0; i < 4; ++i) put(92 + 4 * i, pf.masks[i]);
  put(108, 0x1000);
  put(112, d.caps2);
  if (d.dx10) {
    put(128, d.dxgiFormat);
    put(132, d.dimension);
    put(140, d.arraySize);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace gfx::testing
