#pragma once

// One compiled shader of one stage over a zvk shader, with the texture and sampler reflection that a
// pixel shader's pack carries; and the vertex format, a copied array of vertex element descriptions.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zu/foundation/array.h"
#include "zu/gfx/deviceobject.h"
#include "zu/zvk/zvk.h"

class zuDevice;
class zuPackStream;

struct zuShaderTextureInfo {
  char name[128];
  int32_t type;           // 1 Texture1D ... 7 TextureCubeArray, 0 other
  int32_t slot;           // -1 when absent
  int32_t samplerIndex;   // into the sampler list; -1 when absent
  bool used;
};

struct zuShaderSamplerInfo {
  char name[128];
  int32_t type;   // 1 SamplerState, 2 SamplerComparisonState, 0 other
  int32_t slot;
};

struct zuShaderReflection : zuMemoryAllocatable<zuShaderReflection> {
  zuArray<zuShaderTextureInfo, -1> textures;
  zuArray<zuShaderSamplerInfo, -1> samplers;
  const void* code = nullptr;   // inside the caller's pack; valid during creation only
  uint32_t codeSize = 0;
};

// Reads a shader pack of `size` bytes (never beyond them). False, with an error line, when the bytes
// are no valid pack or hold no "shader"/"vk" code.
bool zuReadShaderPack(const void* data, size_t size, zuShaderReflection& out);

// Reflection entries as the shader build writes them into a pack.
struct zuShaderPackTexture {
  const char* name;
  const char* type;       // null: no "type"
  int32_t slot;           // -1: no "slot"
  int32_t samplerIndex;   // -1: no "sampler_index"
  bool used;
};
struct zuShaderPackSampler {
  const char* name;
  const char* type;
  int32_t slot;
};

// Writes a shader-pack file onto the stream: {"version" 2, "shader" {"vk" code, "type" "ps"},
// "textures", "samplers", "cbuffer_version" 2, "cbuffer_layouts" []}; without code, no "shader".
void zuWriteShaderPack(zuPackStream& out, const void* code, uint32_t codeSize, const zuShaderPackTexture* textures,
                       size_t textureCount, const zuShaderPackSampler* samplers, size_t samplerCount);

class zuShader : public zuDeviceObject {
public:
  zuShader() = default;
  ~zuShader() override;
  void releaseNative() override;

  // Pixel-stage code is a shader pack; every other stage a SPIR-V module. `keepCode` keeps a copy of
  // a pixel shader's code.
  void create(zuDevice* device, const zvkCreateShaderArgs& args, bool keepCode);
  // Plain code of any stage, without reflection.
  void createWithoutMeta(zuDevice* device, const zvkCreateShaderArgs& args, bool keepCode);
  void storeCode(const void* code, size_t size);

  // The sampler slot the texture at `textureSlot` is sampled with; -1 when none.
  int32_t findSamplerSlot(int32_t textureSlot) const;
  bool hasTextureSlot(int32_t textureSlot) const;

  zvkShaderData* getZvkShader() const { return zvkShader_; }
  const zuShaderReflection* reflection() const { return info_.get(); }
  const uint8_t* keptCode() const { return code_.get(); }
  uint64_t keptCodeSize() const { return codeSize_; }
  uint32_t keptCodeHash() const { return codeHash_; }

private:
  std::unique_ptr<zuShaderReflection> info_;
  zvkShaderData* zvkShader_ = nullptr;
  zuOwnedBlock<uint8_t> code_;
  uint64_t codeSize_ = 0;
  uint32_t codeHash_ = 0;
};

struct zuVertexElement {
  const char* semanticName;
  uint32_t semanticIndex;
  zvkFormat format;
  uint32_t inputSlot;
  uint32_t byteOffset;
  uint32_t inputRate;   // 0 per vertex, 1 per instance
  uint32_t instanceStepRate;
};
static_assert(sizeof(zuVertexElement) == 32);

class zuVertexFormat : public zuDeviceObject {
public:
  void releaseNative() override { elements_.clear(); }
  void setElements(const zuVertexElement* elements, uint32_t count);
  const zuArray<zuVertexElement, -1>& elements() const { return elements_; }

private:
  zuArray<zuVertexElement, -1> elements_;
};
