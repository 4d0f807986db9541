/*
 * Makes and tracks the GUI's textures around zvk textures, and packs draw colours. Pixels go
 * through `create`, which expands the compact formats to RGBA8 before the upload; TGA data is
 * reordered to RGBA8 and takes the same path, while attachments and wrapped textures fill their
 * holders directly. Each NmTexture enters one shared registry while there is room and leaves it in
 * its destructor, so what remains at exit is counted as leaked. The registry has no lock, so
 * textures must be made and dropped on one thread.
 */
#include "gui/nutmeg/nmtexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui/nutmeg/nmdwapi.h"

namespace nutmeg::dw {

namespace {

// Every live texture in creation order. At exit, textures still here are reported as leaks.
struct Registry {
  // Plain pointers that hold no reference; the destructor of each texture has to remove its entry,
  // or `registryAt` would return a dead object.
  NmTexture* textures[NmTexture::kRegistryCapacity] = {};
  int32_t count = 0;

  Registry() {
    // The log's sink list is made first so that it is still there when the report below runs.
    NmLogAddSlot(NmRefCounted<NmSlot>());
  }
  ~Registry() {
    if (count > 0) NmLogError("leak textures = %d", count);
    count = 0;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

constexpr char kCreateFailed[] = "<NmTexture::create()> is failed.";
// "On iOS a texture whose size is not a power of two cannot repeat" (Shift-JIS).
constexpr char kRepeatNeedsPowerOfTwo[] =
    "iOS\x82\xc5\x82\xcd"
    "2\x82\xcc\x8a\x4b\x8f\xe6\x89\xf0\x91\x9c\x93\x78\x82\xc5\x82\xcd\x82\xc8\x82\xa2\x83\x65\x83\x4e\x83\x58"
    "\x83\x60\x83\x83\x82\xcd"
    "Repeat\x82\xc9\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";

// The zvk format each pixel format is uploaded as.
zvkFormat uploadFormat(int32_t format) {
  return format == NmPixelR8 ? zvkFormat::R8_UNORM : zvkFormat::R8G8B8A8_UNORM;
}

// A power of two has a single bit set: 64 & 63 is 0, but 96 & 95 is 64. The first test keeps out
// 0, which would otherwise pass.
bool isPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// Expands `count` pixels of a compact format into bytes r, g, b, a. False for a format that has no
// expansion.
bool expandToRgba8(int32_t format, const uint8_t* in, uint8_t* out, size_t count) {
  if (uploadFormat(format) != zvkFormat::R8G8B8A8_UNORM) {
    if (uploadFormat(format) != zvkFormat::R8_UNORM) NmLogError("%s", kCreateFailed);
    return false;
  }
  switch (format) {
    case NmPixelRGBA4:
      for (size_t i = 0; i < count; ++i, in += 2, out += 4) {
        const uint8_t low = in[0], high = in[1];
        // Times 17 spreads 0-15 evenly over 0-255: 15 gives 255 and 8 gives 136.
        out[0] = uint8_t((high >> 4) * 17);
        out[1] = uint8_t((high & 15) * 17);
        out[2] = uint8_t((low >> 4) * 17);
        out[3] = uint8_t((low & 15) * 17);
      }
      return true;
    case NmPixelRGB5A1: {
      constexpr float kScale = 255.0f / 31.0f;
      for (size_t i = 0; i < count; ++i, in += 2, out += 4) {
        // The word is stored low byte first. Each 5-bit channel is scaled and cut to a whole
        // number, so 16 becomes 131.
        const uint16_t word = uint16_t(in[0] | (in[1] << 8));
        out[0] = uint8_t(float((word >> 11) & 31) * kScale);
        out[1] = uint8_t(float((word >> 6) & 31) * kScale);
        out[2] = uint8_t(float((word >> 1) & 31) * kScale);
        out[3] = (word & 1) ? 255 : 0;
      }
      return true;
    }
    case NmPixelLA8:
      for (size_t i = 0; i < count; ++i, in += 2, out += 4) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
      }
      return true;
    case NmPixelA8:
      for (size_t i = 0; i < count; ++i, ++in, out += 4) {
        out[0] = out[1] = out[2] = 0;
        out[3] = *in;
      }
      return true;
    // NmPixelRGB8 and NmPixelRGB565 end here, which makes `create` fail for them.
    default:
      return false;
  }
}

zvkCreateTextureArgs describe(int32_t format, int32_t width, int32_t height, uint32_t usage) {
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc.code = zvkTEXTURE_DESC_CODE;
  args.desc.format = uploadFormat(format);
  args.desc.extent = {uint32_t(width), uint32_t(height), 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = usage;
  args.name = "NmTexture";
  return args;
}

}  // namespace

NmTexture::NmTexture() {
  Registry& r = registry();
  // With the registry full the texture still works but is not listed; its destructor then finds no
  // entry and leaves the count alone.
  if (r.count < kRegistryCapacity) r.textures[r.count++] = this;
}

NmTexture::~NmTexture() {
  // A wrapped texture lacks kOwns and is left to its owner.
  if (texture_ != nullptr && (flags_ & kOwns)) zvkDestroyTexture(texture_);
  flags_ &= uint16_t(~kOwns);
  texture_ = nullptr;
  Registry& r = registry();
  NmTexture** end = r.textures + r.count;
  NmTexture** found = std::find(r.textures, end, this);
  if (found != end) {
    // Closing the gap by shifting, not by swapping in the last entry, keeps the order of creation
    // that `registryAt` shows.
    std::move(found + 1, end, found);
    --r.count;
  }
}

int32_t NmTexture::registryCount() { return registry().count; }

NmTexture* NmTexture::registryAt(int32_t index) {
  const Registry& r = registry();
  return index >= 0 && index < r.count ? r.textures[index] : nullptr;
}

NmRefCounted<NmTexture> NmTexture::create(int32_t format, int32_t width, int32_t height, const void* pixels,
                                          bool linear, bool repeat) {
  // A 64 x 48 texture asked to repeat is still made, but clamped, because 48 is not a power of
  // two.
  if (repeat && !(isPowerOfTwo(width) && isPowerOfTwo(height))) {
    NmLogWarn("%s", kRepeatNeedsPowerOfTwo);
    repeat = false;
  }
  // The upper limit comes from the 16-bit width and height fields, which would cut a larger size.
  if (format < NmPixelRGBA8 || format > NmPixelA8 || width <= 0 || height <= 0 || width > 0xFFFF ||
      height > 0xFFFF) {
    NmLogError("%s", kCreateFailed);
    return {};
  }
  zvkCreateTextureArgs args = describe(format, width, height, 0);
  args.dataSize = zvkGetTextureDepthPitch(args.desc.format, uint32_t(width), uint32_t(height));
  args.data = pixels;
  std::vector<uint8_t> expanded;
  if (format != NmPixelRGBA8 && format != NmPixelR8) {
    expanded.assign(args.dataSize, 0);
    // A compact format needs pixels to expand, so null fails here; for RGBA8 and R8 a null pointer
    // is passed on in `args.data`.
    if (pixels == nullptr ||
        !expandToRgba8(format, static_cast<const uint8_t*>(pixels), expanded.data(), size_t(width) * size_t(height))) {
      NmLogError("%s", kCreateFailed);
      return {};
    }
    args.data = expanded.data();
  }
  zvk::Texture* created = nullptr;
  if (zvkCreateTexture(NmDwApi::getInstance(), &args, &created) != zvkSUCCESS) {
    NmLogError("%s", kCreateFailed);
    return {};
  }
  // The NmTexture is made only after the upload has succeeded, so a failed call never touches the
  // registry.
  NmRefCounted<NmTexture> holder(new NmTexture);
  holder->texture_ = created;
  holder->flags_ = uint16_t(kOwns | (linear ? kLinear : 0) | (repeat ? kRepeat : 0));
  holder->width_ = uint16_t(width);
  holder->height_ = uint16_t(height);
  holder->format_ = int16_t(format);
  return holder;
}

NmRefCounted<NmTexture> NmTexture::createFromTga(const void* data, size_t length, bool linear, bool repeat) {
  constexpr size_t kHeaderBytes = 18;
  if (data == nullptr || length < kHeaderBytes) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  const int32_t depth = bytes[16];
  if (depth != 24 && depth != 32) return {};
  const size_t width = size_t(bytes[12] | (bytes[13] << 8));
  const size_t height = size_t(bytes[14] | (bytes[15] << 8));
  // The pixels start after the 18-byte header and the identification field, whose length is byte
  // 0.
  const size_t start = kHeaderBytes + bytes[0];
  const size_t stride = size_t(depth / 8);
  // Both sides are at most 0xFFFF, so the pixel count and its byte sizes fit in 64 bits.
  const size_t count = width * height;
  // Testing `start` first keeps the subtraction from wrapping below zero. A 2 x 2 image of 24 bits
  // needs 12 bytes after `start`. A zero width or height passes here and is refused by `create`,
  // with its error line.
  if (start > length || count * stride > length - start) return {};

  std::vector<uint8_t> rgba(count * 4);
  const uint8_t* in = bytes + start;
  uint8_t* out = rgba.data();
  for (size_t i = 0; i < count; ++i, in += stride, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = depth == 32 ? in[3] : 0xFF;
  }
  return create(NmPixelRGBA8, int32_t(width), int32_t(height), rgba.data(), linear, repeat);
}

NmRefCounted<NmTexture> NmTexture::createForAttachment(int32_t format, int32_t width, int32_t height) {
  zvk::Texture* created = nullptr;
  const bool valid = format >= NmPixelRGBA8 && format <= NmPixelA8 && width > 0 && height > 0 &&
                     width <= 0xFFFF && height <= 0xFFFF;
  zvkCreateTextureArgs args = describe(format, width, height, zvkTextureUsage::ATTACHMENT_BIT);
  // `valid` is tested first, so zvk never sees a bad size. No pixels are expanded here, so
  // NmPixelRGB8 is accepted and gets an RGBA8 target.
  if (!valid || zvkCreateTexture(NmDwApi::getInstance(), &args, &created) != zvkSUCCESS) {
    NmLogError("<NmTexture::createForAttachment()> is failed.");
    return {};
  }
  NmRefCounted<NmTexture> holder(new NmTexture);
  holder->texture_ = created;
  holder->flags_ = kOwns | kLinear;
  holder->width_ = uint16_t(width);
  holder->height_ = uint16_t(height);
  holder->format_ = int16_t(format);
  return holder;
}

NmRefCounted<NmTexture> NmTexture::wrap(zvk::Texture* texture, int16_t width, int16_t height) {
  NmRefCounted<NmTexture> holder(new NmTexture);
  holder->texture_ = texture;
  holder->flags_ = kLinear;
  holder->width_ = uint16_t(width);
  holder->height_ = uint16_t(height);
  // Format -1 marks a texture of unknown layout, for which `NmPixelBytes` gives 0.
  holder->format_ = -1;
  return holder;
}

NmDrawEnv::NmDrawEnv() {
  for (auto& matrix : matrices) {
    // Indexes 0, 5, 10 and 15 are the diagonal, so each matrix starts as the identity.
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
}

uint32_t NmDrawEnv::colorWord() const {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    const float scaled = color[i] * 255.0f;
    const uint32_t byte = scaled > 255.0f ? 255u : scaled > 0.0f ? uint32_t(scaled) : 0u;  // NaN gives 0
    // Red lands in the lowest byte: colour (1, 0, 0, 1) gives 0xFF0000FF. Fractions are cut, so
    // 0.5 becomes 127.
    word |= byte << (8 * i);
  }
  return word;
}

}  // namespace nutmeg::dw
