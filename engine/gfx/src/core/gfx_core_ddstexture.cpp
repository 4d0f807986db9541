// DDS file images (classic header and the DX10 extension) into textures.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gpu/types.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/device.h"
#include "zu/gfx/texture.h"

namespace {

constexpr uint32_t kMagic = 0x20534444;   // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kClassicDataOffset = 128;
constexpr uint32_t kDx10DataOffset = 148;
constexpr uint32_t kVolumeFlag = 0x00800000;
constexpr uint32_t kCubeCaps = 0xFE00;
constexpr uint32_t kFourCCFlag = 0x4, kRgbFlag = 0x40, kLuminanceFlag = 0x20000, kAlphaFlag = 0x2;
constexpr uint32_t kMaxMips = 15;
constexpr uint32_t kMaxArraySize = 2048;

constexpr uint32_t fourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Header {
  uint32_t flags, height, width, depth, mips;
  uint32_t pfFlags, fourCC, bitCount, masks[4];
  uint32_t caps2;
  bool dx10;
  uint32_t dxgiFormat, dimension, arraySize;
};

void notSupported() { zuLogError("<DEBUG_ASSERT> false && !\"Error: createTextureFromDDS (ERROR_NOT_SUPPORTED)\""); }

zvkFormat dx10Format(uint32_t dxgi) {
  struct Row {
    uint32_t dxgi;
    int32_t zvk;
  };
  static constexpr Row kRows[] = {
      {2, 51},  {3, 49},  {4, 50},  {6, 48},  {7, 46},  {8, 47},  {10, 39}, {11, 35}, {12, 37}, {13, 36}, {14, 38},
      {16, 45}, {17, 43}, {18, 44}, {20, 73}, {28, 10}, {29, 14}, {30, 12}, {31, 11}, {32, 13}, {34, 34}, {35, 30},
      {36, 32}, {37, 31}, {38, 33}, {40, 54}, {41, 42}, {42, 40}, {43, 41}, {45, 55}, {49, 6},  {50, 8},  {51, 7},
      {52, 9},  {54, 29}, {55, 52}, {56, 25}, {57, 27}, {58, 26}, {59, 28}, {61, 2},  {62, 4},  {63, 3},  {64, 5},
      {71, 58}, {72, 59}, {74, 60}, {75, 61}, {77, 62}, {78, 63}, {80, 64}, {81, 65}, {83, 66}, {84, 67}, {85, 0},
      {86, 1},  {87, 15}, {91, 72}, {95, 68}, {96, 69}, {98, 70}, {99, 71}};
  for (const Row& r : kRows)
    if (r.dxgi == dxgi) return static_cast<zvkFormat>(r.zvk);
  return zvkFormat::UNDEFINED;
}

// The classic pixel format; `swap` when the data is B8G8R8A8 to be turned into R8G8B8A8.
zvkFormat classicFormat(const Header& h, bool& swap) {
  swap = false;
  const uint32_t* m = h.masks;
  const auto masks = [m](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return m[0] == r && m[1] == g && m[2] == b && m[3] == a;
  };
  if (h.pfFlags & kRgbFlag) {
    if (h.bitCount == 16) {
      if (masks(0xF800, 0x07E0, 0x001F, 0)) return zvkFormat::B5G6R5_UNORM;
      if (masks(0x7C00, 0x03E0, 0x001F, 0x8000) || masks(0x7C00, 0x03E0, 0x001F, 0)) return zvkFormat::B5G5R5A1_UNORM;
    } else if (h.bitCount == 32) {
      if (masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000) || masks(0xFF, 0xFF00, 0xFF0000, 0)) return zvkFormat::R8G8B8A8_UNORM;
      if (masks(0xFFFF, 0xFFFF0000, 0, 0)) return zvkFormat::R16G16_UNORM;
      if (masks(0xFFFFFFFF, 0, 0, 0)) return zvkFormat::R32_FLOAT;
      if (masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000) || masks(0xFF0000, 0xFF00, 0xFF, 0)) {
        swap = true;
        return zvkFormat::R8G8B8A8_UNORM;
      }
    }
    return zvkFormat::UNDEFINED;
  }
  if (h.pfFlags & kLuminanceFlag) {
    if (h.bitCount == 8 && masks(0xFF, 0, 0, 0)) return zvkFormat::R8_UNORM;
    if (h.bitCount == 16 && masks(0xFFFF, 0, 0, 0)) return zvkFormat::R16_UNORM;
    if (h.bitCount == 16 && masks(0x00FF, 0, 0, 0xFF00)) return zvkFormat::R8G8_UNORM;
    return zvkFormat::UNDEFINED;
  }
  if (h.pfFlags & kAlphaFlag) return h.bitCount == 8 ? zvkFormat::R8_UINT : zvkFormat::UNDEFINED;
  if (h.pfFlags & kFourCCFlag) {
    switch (h.fourCC) {
      case 36: return zvkFormat::R16G16B16A16_UNORM;
      case 110: return zvkFormat::R16G16B16A16_SNORM;
      case 111: return zvkFormat::R16_FLOAT;
      case 112: return zvkFormat::R16G16_FLOAT;
      case 113: return zvkFormat::R16G16B16A16_FLOAT;
      case 114: return zvkFormat::R32_FLOAT;
      case 115: return zvkFormat::R32G32_FLOAT;
      case 116: return zvkFormat::R32G32B32A32_FLOAT;
      case fourCC("DXT1"): return zvkFormat::BC1_RGBA_UNORM;
      case fourCC("DXT3"): return zvkFormat::BC2_UNORM;
      case fourCC("DXT5"): return zvkFormat::BC3_UNORM;
      case fourCC("BC4U"): return zvkFormat::BC4_UNORM;
      case fourCC("BC4S"): return zvkFormat::BC4_SNORM;
      case fourCC("ATI2"):
      case fourCC("BC5U"): return zvkFormat::BC5_UNORM;
      case fourCC("BC5S"): return zvkFormat::BC5_SNORM;
      default: return zvkFormat::UNDEFINED;
    }
  }
  return zvkFormat::UNDEFINED;
}

// Each format with an sRGB twin becomes that twin; the others stay.
zvkFormat srgbTwin(zvkFormat format) {
  switch (format) {
    case zvkFormat::R8G8B8A8_UNORM: return zvkFormat::R8G8B8A8_SRGB;
    case zvkFormat::A8B8G8R8_UNORM: return zvkFormat::A8B8G8R8_SRGB;
    case zvkFormat::B8G8R8A8_UNORM: return zvkFormat::B8G8R8A8_SRGB;
    case zvkFormat::BC1_RGB_UNORM: return zvkFormat::BC1_RGB_SRGB;
    case zvkFormat::BC1_RGBA_UNORM: return zvkFormat::BC1_RGBA_SRGB;
    case zvkFormat::BC2_UNORM: return zvkFormat::BC2_SRGB;
    case zvkFormat::BC3_UNORM: return zvkFormat::BC3_SRGB;
    case zvkFormat::BC7_UNORM: return zvkFormat::BC7_SRGB;
    default: return format;
  }
}

uint32_t sliceSize(zvkFormat format, uint32_t width, uint32_t height) {
  const zvkExtent3D extent{width, height, 1};
  return zvkGetFormatDataSize(format, &extent, 1);
}

uint32_t half(uint32_t x) { return (x + 1) >> 1; }

// Bytes of one level in 64 bits: a 16384 x 16384 slice of 16-byte texels is 4 GiB, and a volume's
// depth multiplies it. 8192 rows are whole blocks of every format a DDS file names.
uint64_t levelBytes(zvkFormat format, uint32_t width, uint32_t height, uint32_t depth) {
  uint64_t slice = 0;
  for (; height > 8192; height -= 8192) slice += sliceSize(format, width, 8192);
  return (slice + sliceSize(format, width, height)) * depth;
}

zuGrab<zuTexture> createTextureFromDDS(zuDevice* device, const Header& h, const uint8_t* data, uint32_t dataSize,
                                       bool srgb, const char* name) {
  uint32_t width = h.width, height = h.height;
  const uint32_t depth = h.depth ? h.depth : 1;
  uint32_t mips = h.mips ? h.mips : 1;
  if (mips > kMaxMips || width == 0 || height == 0) return notSupported(), nullptr;
  const bool volume = h.flags & kVolumeFlag;
  // Sizes the GPU layer can never make are refused before anything is sized from them.
  if (width > platform::gpu::kMaxTextureSize || height > platform::gpu::kMaxTextureSize ||
      (volume && depth > platform::gpu::kMaxTextureDepth))
    return notSupported(), nullptr;
  const bool cube = h.caps2 & kCubeCaps;
  zvkFormat format;
  uint32_t layers;
  std::vector<uint8_t> swapped;   // the caller's bytes are read in place unless they need a byte swap
  if (h.dx10) {
    if (h.dimension != 3 || h.arraySize > kMaxArraySize) return notSupported(), nullptr;
    format = dx10Format(h.dxgiFormat);
    layers = cube ? 6 : h.arraySize;
  } else {
    bool swap = false;
    format = classicFormat(h, swap);
    if (format == zvkFormat::UNDEFINED) return notSupported(), nullptr;
    layers = cube ? 6 : 1;
    if (swap) {
      swapped.assign(data, data + dataSize);
      for (uint32_t i = 0; i + 4 <= dataSize; i += 4) std::swap(swapped[i], swapped[i + 2]);
      data = swapped.data();
    }
  }
  if (srgb) format = srgbTwin(format);
  const uint32_t layerCount = layers ? layers : 1;

  // Bytes of one layer in the file (levels unpadded), each level checked against the file's bytes
  // before anything is allocated for it.
  std::vector<uint64_t> levelSize(mips);
  uint64_t layerBytes = 0;
  for (uint32_t i = 0, w = width, hh = height, d = depth; i < mips; ++i, w = half(w), hh = half(hh), d = half(d)) {
    levelSize[i] = levelBytes(format, w, hh, volume ? d : 1);
    layerBytes += levelSize[i];
    if (format != zvkFormat::UNDEFINED && layerBytes * layerCount > dataSize)
      return notSupported(), nullptr;   // truncated: the image would be read past its end
  }
  // zvk's layout (levels padded to 4) holds at most the file's levels and their padding.
  const zvkExtent3D extent{width, height, volume ? depth : 1};
  const uint64_t total = uint64_t(layerCount) * zvkGetFormatDataSize(format, &extent, mips);

  // zvk wants level by level, every layer of a level together, levels starting at multiples of 4.
  std::vector<uint8_t> packed;
  const uint8_t* source = data;
  if (format != zvkFormat::UNDEFINED && ((layerCount > 1 && mips > 1) || dataSize != total)) {
    // Sized from the level sizes themselves, so the writes below stay inside whatever zvk answers.
    size_t packedSize = 0;
    for (uint32_t i = 0; i < mips; ++i) {
      packedSize += size_t(levelSize[i]) * layerCount;
      if (i + 1 < mips) packedSize = (packedSize + 3) & ~size_t(3);
    }
    packed.assign(std::max(packedSize, size_t(total)), 0);
    size_t write = 0, levelOffset = 0;
    for (uint32_t i = 0; i < mips; ++i) {
      for (uint32_t l = 0; l < layerCount; ++l) {
        std::memcpy(packed.data() + write, data + l * layerBytes + levelOffset, levelSize[i]);
        write += levelSize[i];
      }
      levelOffset += levelSize[i];
      if (i + 1 < mips) write = (write + 3) & ~size_t(3);
    }
    source = packed.data();
  }

  // Levels larger than the device allows are skipped (single 2-D images only).
  uint32_t skip = 0;
  if ((volume ? depth : 1) <= 1 && layerCount <= 1) {
    const uint32_t limit = device->getMaxTextureSize(name);
    for (uint32_t size = std::max(width, height); size > limit && skip + 1 < mips; size = half(size)) ++skip;
  }
  size_t start = 0;
  for (uint32_t i = 0; i < skip; ++i) {
    start += levelSize[i];
    if (!packed.empty()) start = (start + 3) & ~size_t(3);
    width = half(width);
    height = half(height);
  }
  mips -= skip;
  const zuTextureInitData init{source + start, sliceSize(format, width, 1), sliceSize(format, width, height)};

  if (volume)
    return device->createTexture3D({width, height, depth, mips, format, zvkFormat::UNDEFINED, 0, zuBindFlags::SHADER_RESOURCE,
                                    0, 0, name ? name : "gfx.core.texture(volume,dds)"},
                                   &init);
  return device->createTexture2D({width, height, mips, layerCount, format, zvkFormat::UNDEFINED, 1, 0, 0,
                                  zuBindFlags::SHADER_RESOURCE, 0, cube ? zuRESOURCE_MISC_TEXTURECUBE : 0u,
                                  name ? name : (cube ? "gfx.core.texture(cube,dds)" : "gfx.core.texture(2D,dds)")},
                                 &init);
}

}  // namespace

bool zuTexture::createFromDDSMemory(zuDevice* device, const void* image, uint32_t size, uint8_t srgb, const char* name) {
  if (!device || !image || size == 0) return false;
  zuDEBUG_ASSERT(nullptr == texture_);
  zuLogDebug("createFromDDSSMemory %s", name ? name : "");
  const uint8_t* b = static_cast<const uint8_t*>(image);
  bool made = false;
  if (size >= kClassicDataOffset && read32(b) == kMagic && read32(b + 4) == kHeaderSize && read32(b + 76) == 32) {
    Header h{};
    h.flags = read32(b + 8);
    h.height = read32(b + 12);
    h.width = read32(b + 16);
    h.depth = read32(b + 24);
    h.mips = read32(b + 28);
    h.pfFlags = read32(b + 80);
    h.fourCC = read32(b + 84);
    h.bitCount = read32(b + 88);
    for (int i = 0; i < 4; ++i) h.masks[i] = read32(b + 92 + 4 * i);
    h.caps2 = read32(b + 112);
    h.dx10 = (h.pfFlags & kFourCCFlag) && h.fourCC == fourCC("DX10");
    if (!h.dx10 || size >= kDx10DataOffset) {
      if (h.dx10) {
        h.dxgiFormat = read32(b + 128);
        h.dimension = read32(b + 132);
        h.arraySize = read32(b + 140);
      }
      const uint32_t offset = h.dx10 ? kDx10DataOffset : kClassicDataOffset;
      setDataSize(size - offset);
      zuGrab<zuTexture> texture = createTextureFromDDS(device, h, b + offset, size - offset, srgb, name);
      if (texture) {
        copyFrom(texture.get());
        made = true;
      }
    }
  }
  flags_ |= kLoaderTracked;
  return made;
}

bool zuEncodeDDSImage(std::vector<uint8_t>& out, zvkFormat format, uint32_t width, uint32_t height, const void* pixels,
                      uint32_t rowPitch) {
  out.clear();
  // Block-compressed formats are written as rows of 4 x 4 blocks, as the GPU holds them. The file
  // format has one code for BC1 with and without alpha (the blocks are the same).
  const bool compressed = format >= zvkFormat::BC1_RGB_UNORM && format <= zvkFormat::BC7_SRGB;
  const zvkFormat coded = format == zvkFormat::BC1_RGB_UNORM  ? zvkFormat::BC1_RGBA_UNORM
                          : format == zvkFormat::BC1_RGB_SRGB ? zvkFormat::BC1_RGBA_SRGB
                                                              : format;
  uint32_t dxgi = 0;
  for (uint32_t candidate = 1; candidate < 256 && dxgi == 0; ++candidate)
    if (dx10Format(candidate) == coded) dxgi = candidate;
  // Four texels in a row: the size of one level is rounded up to 4 bytes.
  const zvkExtent3D four{4, 1, 1};
  const uint32_t texel = format == zvkFormat::UNDEFINED ? 0 : zvkGetFormatDataSize(format, &four, 1) / 4;
  // Formats of whole texels or of BC blocks that the reader knows are written; no other blocks.
  const bool otherBlocks = format >= zvkFormat::ETC2_R8G8B8A1_SRGB;
  if (dxgi == 0 || otherBlocks || (!compressed && (texel == 0 || texel > 16)) || width == 0 || height == 0 || !pixels)
    return false;
  const zvkExtent3D row{width, 1, 1};
  const uint32_t pitch = compressed ? zvkGetFormatDataSize(format, &row, 1) : width * texel;
  const uint32_t rows = compressed ? (height + 3) / 4 : height;
  if (pitch == 0 || rowPitch < pitch) return false;

  uint32_t header[37] = {};
  header[0] = kMagic;
  header[1] = kHeaderSize;
  // caps, height, width, pixel format, and the row pitch (the whole level's size for blocks)
  header[2] = 0x1 | 0x2 | 0x4 | 0x1000 | (compressed ? 0x80000 : 0x8);
  header[3] = height;
  header[4] = width;
  header[5] = compressed ? pitch * rows : pitch;
  header[7] = 1;                                 // one level
  header[19] = 32;                               // pixel format size
  header[20] = kFourCCFlag;
  header[21] = fourCC("DX10");
  header[27] = 0x1000;                           // a texture
  header[32] = dxgi;
  header[33] = 3;                                // two-dimensional
  header[35] = 1;                                // one layer
  out.resize(kDx10DataOffset + size_t(pitch) * rows);
  std::memcpy(out.data(), header, kDx10DataOffset);
  const uint8_t* source = static_cast<const uint8_t*>(pixels);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(out.data() + kDx10DataOffset + size_t(pitch) * y, source + size_t(rowPitch) * y, pitch);
  return true;
}

bool zuEncodeDDSLevels(std::vector<uint8_t>& out, zvkFormat format, uint32_t width, uint32_t height,
                       const std::vector<std::vector<uint8_t>>& levels) {
  out.clear();
  const bool compressed = format >= zvkFormat::BC1_RGB_UNORM && format <= zvkFormat::BC7_SRGB;
  const zvkExtent3D four{4, 1, 1};
  const uint32_t texel = format == zvkFormat::UNDEFINED ? 0 : zvkGetFormatDataSize(format, &four, 1) / 4;
  if (compressed || texel == 0 || levels.empty() || levels.size() > 15) return false;
  uint32_t w = width, h = height;
  for (const std::vector<uint8_t>& level : levels) {
    if (level.size() != size_t(w) * h * texel) return false;
    w = std::max(w / 2, 1u);
    h = std::max(h / 2, 1u);
  }
  // The first level as a one-level image, then the header told of the others and they follow.
  if (!zuEncodeDDSImage(out, format, width, height, levels[0].data(), width * texel)) return out.clear(), false;
  if (levels.size() > 1) {
    uint32_t header[37];
    std::memcpy(header, out.data(), sizeof header);
    header[2] |= 0x20000;          // the mip count is given
    header[7] = uint32_t(levels.size());
    header[27] |= 0x400008;        // complex, mip map
    std::memcpy(out.data(), header, sizeof header);
    for (size_t i = 1; i < levels.size(); ++i) out.insert(out.end(), levels[i].begin(), levels[i].end());
  }
  return true;
}
