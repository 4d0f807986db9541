/*
 * Turns a DDS image in memory into an immutable texture and a view of it on the graphics device.
 * parseDdsLayout does the checking without a device: it tests the header, asks formatOf for the
 * format, settles volume, cube map and mip counts, then gives each face and mip an offset and
 * pitches inside the image. readDds runs that pass first, points the device's initial data
 * straight into the caller's bytes, and creates the texture and then the view. A refusal on the
 * way ends the work with false and a text for the caller. No state is kept between calls.
 */
#include "spark/spfxengine/src/engine/device/dds_reader.h"

#include <cstring>

#include "platform/gpu/device.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"

namespace SPFXEngine::DirectX11 {
namespace {

using platform::gpu::Format;

// Byte offsets of the file (the four-byte magic, then the 124-byte header, then the 20-byte
// extension of DX10 images).
constexpr size_t kHeaderEnd = 128;
constexpr size_t kExtendedHeaderEnd = 148;
constexpr size_t kHeaderSizeField = 4;
constexpr size_t kHeightField = 12;
constexpr size_t kWidthField = 16;
constexpr size_t kDepthField = 24;
constexpr size_t kMipCountField = 28;
constexpr size_t kPixelFormatSizeField = 76;
constexpr size_t kPixelFormatFlagsField = 80;
constexpr size_t kFourCcField = 84;
constexpr size_t kBitCountField = 88;
constexpr size_t kRedMaskField = 92;
constexpr size_t kAlphaMaskField = 104;
constexpr size_t kCaps2Field = 112;
// This field and the next three lie past byte 128, so they may be read only once formatOf has
// found the DX10 code and at least 148 bytes.
constexpr size_t kDxgiFormatField = 128;
constexpr size_t kDimensionField = 132;
constexpr size_t kMiscFlagField = 136;
constexpr size_t kArraySizeField = 140;

constexpr uint32_t kPixelFormatFourCc = 0x4;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kDx10MiscTextureCube = 0x4;
constexpr uint32_t kDx10DimensionTexture2D = 3;
constexpr uint32_t kDx10DimensionTexture3D = 4;

// Packs the first letter into the lowest byte, as a little-endian read of the file gives it: DXT1
// becomes 0x31545844.
constexpr uint32_t fourCc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Copies instead of casting, because the image may start at any address and a misaligned uint32_t
// read is undefined. The caller must have checked that offset + 4 lies inside the image.
uint32_t readWord(const uint8_t* bytes, size_t offset) {
  uint32_t v;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

struct FormatInfo {
  // UNKNOWN doubles as the refusal: formatOf returns a default FormatInfo for an image it does not
  // take, and parseDdsLayout stops on it.
  Format format = Format::UNKNOWN;
  bool block = false;
  uint32_t bytes = 0;  // per texel, or per 4 x 4 block
};

// Counts the halvings of the largest side down to 1, plus the full-size level: 256 x 64 x 1 gives
// 8 halvings and so 9 levels.
uint32_t fullMipCount(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t largest = width > height ? width : height;
  if (depth > largest) largest = depth;
  uint32_t count = 1;
  while (largest > 1) {
    largest >>= 1;
    ++count;
  }
  return count;
}

// Always answers false, so that a failed check can return it directly. A null error just drops the
// text.
bool refuse(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The format the pixel format names; Format::UNKNOWN for one the reader does not take.
FormatInfo formatOf(const uint8_t* bytes, size_t size, bool* extended, std::string* error) {
  *extended = false;
  uint32_t flags = readWord(bytes, kPixelFormatFlagsField);
  if (flags & kPixelFormatFourCc) {
    uint32_t code = readWord(bytes, kFourCcField);
    // The float formats carry a plain number in this field and the block-compressed ones four
    // letters; both compare as one 32-bit value.
    switch (code) {
      case 111: return {Format::R16_FLOAT, false, 2};
      case 113: return {Format::R16G16B16A16_FLOAT, false, 8};
      case 114: return {Format::R32_FLOAT, false, 4};
      case 116: return {Format::R32G32B32A32_FLOAT, false, 16};
      case fourCc('D', 'X', 'T', '1'): return {Format::BC1_UNORM, true, 8};
      case fourCc('D', 'X', 'T', '3'): return {Format::BC2_UNORM, true, 16};
      case fourCc('D', 'X', 'T', '5'): return {Format::BC3_UNORM, true, 16};
      case fourCc('D', 'X', '1', '0'): {
        *extended = true;
        // The caller has checked only the first 128 bytes, so the extension needs its own test
        // before the format at byte 128 is read.
        if (size < kExtendedHeaderEnd) {
          refuse(error, "DDS image: the DX10 header needs 148 bytes, the image has " + std::to_string(size));
          return {};
        }
        uint32_t dxgi = readWord(bytes, kDxgiFormatField);
        if (dxgi == uint32_t(Format::BC7_UNORM)) return {Format::BC7_UNORM, true, 16};
        refuse(error, "DDS image: DX10 format " + std::to_string(dxgi) + " is not read (only BC7_UNORM, 98)");
        return {};
      }
      default:
        refuse(error, "DDS image: four-character code " + std::to_string(code) + " is not read");
        return {};
    }
  }
  uint32_t bits = readWord(bytes, kBitCountField);
  // Both 8-bit formats take one byte per texel; the alpha mask alone tells them apart.
  if (bits == 8) return {readWord(bytes, kAlphaMaskField) == 0xFF ? Format::A8_UNORM : Format::R8_UNORM, false, 1};
  // A red mask in bits 16 to 23 means the bytes lie in memory as B, G, R, A. Any other red mask is
  // read as red first.
  if (bits == 32)
    return {readWord(bytes, kRedMaskField) == 0x00FF0000u ? Format::B8G8R8A8_UNORM : Format::R8G8B8A8_UNORM, false,
            4};
  refuse(error, "DDS image: uncompressed images of " + std::to_string(bits) + " bits per texel are not read");
  return {};
}

}  // namespace

// After false, the layout may be untouched or partly filled, so use it only after true. The layout
// pointer must not be null; error may be.
bool parseDdsLayout(const void* data, size_t size, DdsLayout* layout, std::string* error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes || size < 4 || std::memcmp(bytes, "DDS ", 4) != 0)
    return refuse(error, "DDS image: no \"DDS \" magic");
  // Past this check, every field of the plain header can be read without another size test.
  if (size < kHeaderEnd)
    return refuse(error, "DDS image: the header needs 128 bytes, the image has " + std::to_string(size));
  if (readWord(bytes, kHeaderSizeField) != 124 || readWord(bytes, kPixelFormatSizeField) != 32)
    return refuse(error, "DDS image: header size " + std::to_string(readWord(bytes, kHeaderSizeField)) +
                             " and pixel format size " + std::to_string(readWord(bytes, kPixelFormatSizeField)) +
                             " (124 and 32 expected)");

  bool extended = false;
  FormatInfo info = formatOf(bytes, size, &extended, error);
  if (info.format == Format::UNKNOWN) return false;

  DdsLayout& out = *layout;
  // Clears what an earlier call left behind; pixelBytes is summed up below and has to start at 0.
  out = DdsLayout{};
  out.format = info.format;
  out.width = readWord(bytes, kWidthField);
  out.height = readWord(bytes, kHeightField);
  uint32_t depth = readWord(bytes, kDepthField);
  // Depths 0 and 1 both mean a flat image.
  out.depth = depth >= 2 ? depth : 1;
  bool cube = (readWord(bytes, kCaps2Field) & kCaps2CubeMap) != 0;
  if (extended) {
    uint32_t dimension = readWord(bytes, kDimensionField);
    uint32_t arraySize = readWord(bytes, kArraySizeField);
    if (dimension != kDx10DimensionTexture2D && dimension != kDx10DimensionTexture3D)
      return refuse(error, "DDS image: DX10 resource dimension " + std::to_string(dimension) + " is not read");
    if (arraySize > 1) return refuse(error, "DDS image: texture arrays are not read");
    if (readWord(bytes, kMiscFlagField) & kDx10MiscTextureCube) cube = true;
    // A 2-D DX10 image ignores the header's depth field. This has to come before the cube test
    // below, or a cube map with a depth written there would be refused as a volume.
    if (dimension == kDx10DimensionTexture2D) out.depth = 1;
  }
  if (out.width == 0 || out.height == 0)
    return refuse(error, "DDS image: size " + std::to_string(out.width) + " x " + std::to_string(out.height));
  if (out.width > platform::gpu::kMaxTextureSize || out.height > platform::gpu::kMaxTextureSize ||
      out.depth > platform::gpu::kMaxTextureDepth)
    return refuse(error, "DDS image: " + std::to_string(out.width) + " x " + std::to_string(out.height) + " x " +
                             std::to_string(out.depth) + " is larger than a texture can be");
  if (cube && out.depth > 1) return refuse(error, "DDS image: a cube map cannot be a volume");
  if (cube && out.width != out.height)
    return refuse(error, "DDS image: cube faces must be square, not " + std::to_string(out.width) + " x " +
                             std::to_string(out.height));
  out.faces = cube ? 6 : 1;

  uint32_t mips = readWord(bytes, kMipCountField);
  out.mipLevels = mips ? mips : 1;
  uint32_t mostMips = fullMipCount(out.width, out.height, out.depth);
  // Checked before the product and the shifts below: with at most 32 levels, faces * mipLevels
  // cannot overflow and no 32-bit side is shifted by 32 or more.
  if (out.mipLevels > mostMips)
    return refuse(error, "DDS image: " + std::to_string(out.mipLevels) + " mip levels, at most " +
                             std::to_string(mostMips) + " for its size");
  out.subresourceCount = out.faces * out.mipLevels;
  // The subresources array has 96 fixed places, and the loop below fills it without a bounds test
  // of its own.
  if (out.subresourceCount > kDdsMaxSubresources)
    return refuse(error, "DDS image: " + std::to_string(out.subresourceCount) + " subresources, at most 96");

  // Face after face, mip after mip; every one must end inside the image.
  uint64_t offset = extended ? kExtendedHeaderEnd : kHeaderEnd;
  uint32_t index = 0;
  for (uint32_t face = 0; face < out.faces; ++face) {
    for (uint32_t mip = 0; mip < out.mipLevels; ++mip) {
      // Each side halves on its own and stops at 1: for an 8 x 2 image, mip 2 is 2 x 1.
      uint32_t w = out.width >> mip ? out.width >> mip : 1;
      uint32_t h = out.height >> mip ? out.height >> mip : 1;
      uint32_t d = out.depth >> mip ? out.depth >> mip : 1;
      uint64_t pitch, slice;
      if (info.block) {
        // Partial blocks count as whole ones, and a row here is a row of blocks: BC1 at 10 x 10
        // has 3 x 3 blocks of 8 bytes, so the pitch is 24 and the slice 72.
        pitch = uint64_t(info.bytes) * ((w + 3) / 4 ? (w + 3) / 4 : 1);
        slice = pitch * ((h + 3) / 4 ? (h + 3) / 4 : 1);
      } else {
        pitch = uint64_t(info.bytes) * w;
        slice = pitch * h;
      }
      uint64_t bytesOfMip = slice * d;
      // A 256 x 256 BC1 image with one mip needs 512 * 64 = 32768 bytes after the header, so 32896
      // in all. Spare bytes at the end are accepted.
      if (offset + bytesOfMip > size)
        return refuse(error, "DDS image: face " + std::to_string(face) + " mip " + std::to_string(mip) +
                                 " ends at byte " + std::to_string(offset + bytesOfMip) + " of " +
                                 std::to_string(size));
      DdsSubresource& sub = out.subresources[index++];
      sub.offset = size_t(offset);
      sub.rowPitch = uint32_t(pitch);
      sub.slicePitch = uint32_t(slice);
      sub.depth = d;
      offset += bytesOfMip;
      out.pixelBytes += bytesOfMip;
    }
  }
  return true;
}

// On success the caller owns one reference to the texture and one to the view. On failure neither
// is handed out, and image->error holds the reason.
bool readDds(platform::gpu::Device& device, const void* data, size_t size, DdsImage* image) {
  *image = DdsImage{};
  DdsLayout layout;
  if (!parseDdsLayout(data, size, &layout, &image->error)) return false;

  const auto* bytes = static_cast<const uint8_t*>(data);
  platform::gpu::SubresourceData initial[kDdsMaxSubresources];
  for (uint32_t i = 0; i < layout.subresourceCount; ++i) {
    // No pixels are copied here: the pointers lead into data, which must stay valid until the
    // create call below returns. Face after face, mip after mip is also how DirectX 11 numbers
    // subresources: face * mipLevels + mip.
    initial[i].sysMem = bytes + layout.subresources[i].offset;
    initial[i].sysMemPitch = layout.subresources[i].rowPitch;
    initial[i].sysMemSlicePitch = layout.subresources[i].slicePitch;
  }

  platform::gpu::Texture* texture = nullptr;
  platform::gpu::Result r;
  if (layout.depth > 1) {
    platform::gpu::Texture3DDesc desc;
    desc.width = layout.width;
    desc.height = layout.height;
    desc.depth = layout.depth;
    desc.mipLevels = layout.mipLevels;
    desc.format = layout.format;
    desc.usage = platform::gpu::Usage::IMMUTABLE;
    desc.bindFlags = platform::gpu::BIND_SHADER_RESOURCE;
    r = device.createTexture3D(desc, initial, &texture);
  } else {
    platform::gpu::Texture2DDesc desc;
    desc.width = layout.width;
    desc.height = layout.height;
    desc.mipLevels = layout.mipLevels;
    desc.arraySize = layout.faces;
    desc.format = layout.format;
    desc.usage = platform::gpu::Usage::IMMUTABLE;
    desc.bindFlags = platform::gpu::BIND_SHADER_RESOURCE;
    // Without this flag the six slices would be a plain texture array, not a cube map.
    if (layout.faces == 6) desc.miscFlags = platform::gpu::RESOURCE_MISC_TEXTURECUBE;
    r = device.createTexture2D(desc, initial, &texture);
  }
  if (platform::gpu::failed(r) || !texture) {
    image->error = "DDS image: the graphics device refused the texture (" + std::to_string(r) + ")";
    return false;
  }
  platform::gpu::ShaderResourceView* view = nullptr;
  r = device.createShaderResourceView(texture, nullptr, &view);
  if (platform::gpu::failed(r) || !view) {
    // The texture has not been stored in image yet, so its reference has to be dropped here or it
    // would leak.
    texture->release();
    image->error = "DDS image: the graphics device refused the view (" + std::to_string(r) + ")";
    return false;
  }
  image->texture = texture;
  image->view = view;
  image->pixelBytes = uint32_t(layout.pixelBytes);
  return true;
}

}  // namespace SPFXEngine::DirectX11
