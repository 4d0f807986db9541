#pragma once

// The GPU resources every mesh, material and primitive draw shares, fetched by index: the mesh
// shaders of each stage, the vertex input layouts, seven default textures (five solid colours and the
// decal-light depth pair), one small structured buffer and the decal-light render target. The
// graphics manager makes one holder, fills it with `create` before the pass and releases it after.
//
// A getter answers the stored object without adding a reference, or null with its error line,
// "<zuSceneCommonResourceHolder::getVertexShader(%d)> is failed." and the like, for an index outside
// its table (a negative index fails like a too large one). Without the device's geometry or
// tessellation stage those shaders are not made and their getters answer null for valid indices
// without a line.

#include <cstdint>
#include <map>
#include <memory>

#include "zu/foundation/memorybuffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/resourceholder.h"

class zuDevice;
class zuRenderBuffer;

class zuSceneCommonResourceHolder : public zuIResourceHolder {
public:
  // Input layouts of mesh streams and geometry caches.
  enum InputLayout : int32_t {
    INPUT_FULL = 0, INPUT_FULL_SKINNED = 1, INPUT_HALF = 2, INPUT_HALF_SKINNED = 3, INPUT_GEOMETRY_CACHE = 4,
    INPUT_GEOMETRY_CACHE_HALF = 5, kInputLayoutCount = 6
  };
  static constexpr int32_t kVertexShaderCount = 42, kPixelShaderCount = 23, kGeometryShaderCount = 1,
                           kHullShaderCount = 3, kDomainShaderCount = 4, kComputeShaderCount = 4,
                           kDefaultTextureCount = 7, kBufferCount = 7, kRenderTargetCount = 1;
  // The decal-light target's edge.
  static constexpr uint32_t kDecalLightSize = 1024;

  // The shader tables hold, in index order, the files of zu/gfx/meshshaderfiles.h.

  // Finds a shader binary by its "res://shaders/..." path; null when there is none.
  using ShaderLookup = zuMemoryBuffer::Handle (*)(const char* path);

  // All slots null, both name maps empty. The lookup defaults to the built-in table and the
  // workspace's shader files.
  zuSceneCommonResourceHolder();
  explicit zuSceneCommonResourceHolder(ShaderLookup lookup);
  ~zuSceneCommonResourceHolder() override;
  zuSceneCommonResourceHolder(const zuSceneCommonResourceHolder&) = delete;
  zuSceneCommonResourceHolder& operator=(const zuSceneCommonResourceHolder&) = delete;

  // Fills every table. A shader whose binary is missing (other than a pending pixel shader) empties
  // the holder again and answers false.
  bool create(zuDevice* device);
  // Drops every object; the holder may be filled again.
  void release();

  zuShader* getVertexShader(int32_t index) override;
  // Looks the 32-byte key up in the name map (nothing fills it yet).
  zuShader* getPixelShader(const char* key) override;
  zuShader* getPixelShader(int32_t index) override;
  zuShader* getGeometryShader(int32_t index) override;
  zuShader* getHullShader(int32_t index) override;
  zuShader* getDomainShader(int32_t index) override;
  zuShader* getComputeShader(int32_t index) override;
  zuVertexFormat* getInputLayout(int32_t index) override;
  zuBuffer* getBuffer(int32_t index) override;
  // This holder has no constant buffers: always null with its line.
  zuConstantBuffer* getConstantBuffer(int32_t index) override;
  zuTexture* getDefaultTexture(int32_t index) override;
  zuRenderBuffer* getRenderTarget(int32_t index);

private:
  // A 32-byte pixel-shader key, ordered by its four 64-bit words in turn, each unsigned.
  struct Key {
    uint64_t words[4] = {};
    bool operator<(const Key& other) const;
  };
  using NameMap = std::map<Key, zuDeviceObjectOwner<zuShader>>;

  bool createShaders_(zuDevice* device);
  void createInputLayouts_(zuDevice* device);
  void createDefaultTextures_(zuDevice* device);

  ShaderLookup lookup_;
  zuDeviceObjectOwner<zuShader> vertexShaders_[kVertexShaderCount];
  zuDeviceObjectOwner<zuShader> pixelShaders_[kPixelShaderCount];
  NameMap pixelShadersByName_;
  NameMap secondNameMap_;
  zuDeviceObjectOwner<zuShader> geometryShaders_[kGeometryShaderCount];
  zuDeviceObjectOwner<zuShader> hullShaders_[kHullShaderCount];
  zuDeviceObjectOwner<zuShader> domainShaders_[kDomainShaderCount];
  zuDeviceObjectOwner<zuShader> computeShaders_[kComputeShaderCount];
  zuDeviceObjectOwner<zuVertexFormat> inputLayouts_[kInputLayoutCount];
  zuGrab<zuTexture> defaultTextures_[kDefaultTextureCount];
  zuGrab<zuBuffer> buffers_[kBufferCount];
  std::unique_ptr<zuRenderBuffer> renderTargets_[kRenderTargetCount];
};
