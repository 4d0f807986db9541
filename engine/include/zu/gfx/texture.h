#pragma once

// The engine's texture: a counted GPU resource that owns, or only refers to, one zvk texture, with
// the Direct3D-11-shaped description it was made from.

#include <cstdint>

#include "zu/foundation/internedstring.h"
#include "zu/gfx/deviceobject.h"
#include "zu/zvk/zvk.h"

class zuDevice;
class zuTexture;

// Values of the descriptions' usage, bind, CPU-access and misc fields.
struct zuTextureUsage {
  enum : uint32_t { DEFAULT = 0, IMMUTABLE = 1, DYNAMIC = 2, STAGING = 3 };
};
struct zuBindFlags {
  enum : uint32_t { SHADER_RESOURCE = 0x8, RENDER_TARGET = 0x20, DEPTH_STENCIL = 0x40, UNORDERED_ACCESS = 0x80 };
};
constexpr uint32_t zuCPU_ACCESS_WRITE = 0x10000;
constexpr uint32_t zuRESOURCE_MISC_TEXTURECUBE = 0x4;

struct zuTexture1DDesc {
  uint32_t width, mipLevels, arrayLayers;
  zvkFormat format, viewFormat;
  uint32_t usage, bindFlags, cpuAccessFlags, miscFlags;
  const char* name;
};

struct zuTexture2DDesc {
  uint32_t width, height, mipLevels, arrayLayers;
  zvkFormat format, viewFormat;
  uint32_t sampleCount, sampleQuality;
  uint32_t usage, bindFlags, cpuAccessFlags, miscFlags;
  const char* name;
};

struct zuTexture3DDesc {
  uint32_t width, height, depth, mipLevels;
  zvkFormat format, viewFormat;
  uint32_t usage, bindFlags, cpuAccessFlags, miscFlags;
  const char* name;
};

struct zuTextureInitData {
  const void* data;
  uint32_t rowPitch, slicePitch;
};

// The texture loader's notification that a tracked texture's zvk texture goes away; the graphics
// framework registers its implementation in the slot (empty until then).
class zuTextureReleaseListener {
public:
  virtual ~zuTextureReleaseListener() = default;
  virtual void onTextureReleased(zuTexture* texture) = 0;
};

class zuTexture : public zuDeviceResource {
public:
  enum class Dimension : int32_t { NONE = 0, TEXTURE1D = 1, TEXTURE2D = 2, TEXTURE3D = 3 };

  zuTexture() = default;
  ~zuTexture() override;

  void releaseNative() override;
  uint32_t getDataSize() const override { return flags_ & kSizeMask; }
  uint32_t getResourceKind() const override { return 1; }
  void* getNativeHandle() const override { return texture_; }

  // True when zvk made the texture; the description is kept either way.
  bool create1D(zuDevice* device, const zuTexture1DDesc& desc, const zuTextureInitData* init);
  bool create2D(zuDevice* device, const zuTexture2DDesc& desc, const zuTextureInitData* init);
  bool create3D(zuDevice* device, const zuTexture3DDesc& desc, const zuTextureInitData* init);

  // Built-in textures: made through the device, then taken over.
  void create2DWithData(zuDevice* device, zvkFormat format, uint32_t width, uint32_t height, const void* data,
                        const char* name);
  // 32 x 32 R8G8B8A8 texels all holding `value` (bytes R, G, B, A in memory order).
  void createSolid(zuDevice* device, uint32_t value, const char* name);
  void create1dTone(zuDevice* device, const void* data, uint32_t width);
  void createRandom2D(zuDevice* device);
  void createRandom3D(zuDevice* device);
  void createDynamic2D(zuDevice* device, zvkFormat format, uint32_t width, uint32_t height);

  // Wraps an existing zvk texture; `isRef` leaves its destruction to its owner.
  void createFromZvkTexture(zuDevice* device, zvkTextureData* texture, bool isRef, bool loaderTracked,
                            const char* name);

  // Makes the texture from a DDS file image: true when a texture was made. The texture is marked as
  // tracked by the loader either way.
  bool createFromDDSMemory(zuDevice* device, const void* image, uint32_t size, uint8_t srgb, const char* name);

  // Writes the texture's first level to a ".png" or ".dds" file (the device's saveDDSTextureToFile).
  bool saveToFile(zuDevice* device, const char* path);

  // Takes over the other texture's zvk texture and state; the other no longer owns anything.
  void copyFrom(zuTexture* other);
  // Destroys and re-creates the zvk texture at the new size (contents lost); borrowed textures stay.
  void resize(zuDevice* device, uint32_t width, uint32_t height);
  // Resizes a 2-D texture in place through zvk.
  zvkStatus resize2D(uint32_t width, uint32_t height);

  // What binding the texture shows from now on, shader and unordered-access views alike: levels
  // baseMip to baseMip + mipCount - 1 and layers baseLayer to baseLayer + layerCount - 1, each clamped
  // to the texture (a base beyond it shows its last level or layer). An unordered-access binding keeps
  // the range it was bound with.
  void setViewRange(uint32_t baseMip, uint32_t mipCount, uint32_t baseLayer, uint32_t layerCount);

  uint32_t getWidth() const;
  uint32_t getHeight() const;
  uint32_t getDepth() const;
  uint32_t getArrayLayers() const;
  uint32_t getMipLevels() const;
  zvkFormat getFormat() const;
  const char* getName() const { return name_.str(); }

  zvkTextureData* getZvkTexture() const { return texture_; }
  Dimension dimension() const { return dimension_; }
  bool isRef() const { return flags_ & kIsRef; }
  bool isLoaderTracked() const { return flags_ & kLoaderTracked; }
  const zuTexture2DDesc& desc2D() const { return desc_.d2; }

private:
  static constexpr uint32_t kSizeMask = 0x3FFFFFFFu;
  static constexpr uint32_t kIsRef = 1u << 30;
  static constexpr uint32_t kLoaderTracked = 1u << 31;

  // What the three creates from a description hand to zvk: the format given to zvk, the format the
  // data size is computed on, the extent and the description's usage values.
  struct NativeDesc {
    zvkFormat descFormat, format;
    uint32_t width, height, depth, mipLevels, arrayLayers;
    uint32_t usage, bindFlags, miscFlags;
    bool cubeAllowed;
    const char* name;
    const char* defaultName;
  };

  void setDataSize(uint32_t size) { flags_ = (flags_ & ~kSizeMask) | (size & kSizeMask); }
  zvkStatus createNative(zuDevice* device, const NativeDesc& desc, const zuTextureInitData* init);
  void takeOver(const zuGrab<zuTexture>& made, const char* name, bool loaderTracked);

  zvkTextureData* texture_ = nullptr;
  uint32_t flags_ = 0;
  Dimension dimension_ = Dimension::NONE;
  union Desc {
    zuTexture1DDesc d1;
    zuTexture2DDesc d2;
    zuTexture3DDesc d3;
  } desc_{};
  zuInternedString name_;
};
