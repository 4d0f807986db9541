#pragma once

// Drawing resources of the GUI layer: textures around zvk textures, the draw environment and the
// shader set, each reference counted and held through NmRefCounted.

#include <cstddef>
#include <cstdint>

#include "gui/nutmeg/nmlog.h"
#include "zu/zvk/zvk.h"

namespace nutmeg::dw {

// A counted drawing resource (one thread; the last release deletes it).
template <typename T>
class NmDwResource : public NmRefCountedAttr {};

// Pixel formats of NmTexture::create.
enum NmPixelFormat : int16_t {
  NmPixelRGBA8 = 0,      // bytes r, g, b, a
  NmPixelRGBA4 = 1,      // 16-bit word: red bits 12-15, green 8-11, blue 4-7, alpha 0-3
  NmPixelRGB5A1 = 2,     // 16-bit word: red bits 11-15, green 6-10, blue 1-5, alpha bit 0
  NmPixelRGB8 = 3,       // not convertible
  NmPixelRGB565 = 4,     // not convertible
  NmPixelLA8 = 5,        // luminance byte, alpha byte
  NmPixelR8 = 6,         // one 8-bit channel
  NmPixelA8 = 7,         // alpha byte
};

// Bytes a pixel of the format takes in the GUI's memory reckoning (4, 2, 2, 3, 2, 2, 2, 2 for
// formats 0 to 7); 0 for any other value.
inline int32_t NmPixelBytes(int32_t format) {
  constexpr int32_t kBytes[] = {4, 2, 2, 3, 2, 2, 2, 2};
  return format >= 0 && format < 8 ? kBytes[format] : 0;
}

class NmTexture final : public NmDwResource<NmTexture> {
 public:
  enum Flags : uint16_t { kOwns = 1, kLinear = 2, kRepeat = 4 };
  static constexpr int32_t kRegistryCapacity = 8192;

  NmTexture();
  ~NmTexture() override;

  // Uploads width x height pixels of the format (expanded to 8-bit RGBA where needed) on the
  // drawing layer's instance. Empty with an error line on failure. A repeat request on a size that
  // is not a power of two is turned into clamping with a warning.
  static NmRefCounted<NmTexture> create(int32_t format, int32_t width, int32_t height, const void* pixels,
                                        bool linear, bool repeat);
  // A texture from a TGA file in memory: 24- or 32-bit pixels (stored blue, green, red, alpha) in
  // their stored row order, uploaded as RGBA8 (alpha 0xFF for 24-bit files). Any other depth, or a
  // header, identification field or pixel block that runs past `length`, gives an empty holder
  // without a log line; a failed upload logs as create does.
  static NmRefCounted<NmTexture> createFromTga(const void* data, size_t length, bool linear, bool repeat);
  // A render target of the format, owned, linearly filtered and clamped.
  static NmRefCounted<NmTexture> createForAttachment(int32_t format, int32_t width, int32_t height);
  // A texture that belongs to someone else: not owned, linear, clamped, format -1.
  static NmRefCounted<NmTexture> wrap(zvk::Texture* texture, int16_t width, int16_t height);

  zvk::Texture* texture() const { return texture_; }
  uint16_t flags() const { return flags_; }
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  int16_t format() const { return format_; }

  // The live textures, oldest first.
  static int32_t registryCount();
  static NmTexture* registryAt(int32_t index);

 private:
  zvk::Texture* texture_ = nullptr;
  uint16_t flags_ = kLinear;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  int16_t format_ = 0;
};

// The current draw colour (and three matrices nothing reads yet).
class NmDrawEnv final : public NmDwResource<NmDrawEnv> {
 public:
  NmDrawEnv();
  float matrices[3][16];
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};

  // The colour as a 0xAABBGGRR vertex colour (each channel × 255, clamped).
  uint32_t colorWord() const;
};

class NmShaderSet final : public NmDwResource<NmShaderSet> {};

}  // namespace nutmeg::dw
