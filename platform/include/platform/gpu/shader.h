#pragma once

#include <string>
#include <vector>

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// Where a shader's Direct3D registers land in GL, found from the reflection of its SPIR-V when the
// shader is made. Graphics stage S (vertex 0 ... pixel 4) owns uniform-buffer bindings S*14+N for
// its constant buffers bN, texture units S*16 onwards (one per (texture, sampler) pair the code
// samples with, up to 16) and storage-buffer bindings S*8 onwards (up to 8); compute uses the same
// bindings from 0 (16 storage buffers, 8 images for its uN textures), as it never runs in a draw.
struct ShaderBindings {
  struct ConstantBuffer {
    uint32_t reg;       // b register
    uint32_t binding;   // GL uniform-buffer binding
  };
  struct Pair {
    uint32_t texture;   // t register
    int32_t sampler;    // s register; -1 for a texture read without a sampler (Load)
    uint32_t unit;      // GL texture unit
  };
  struct StorageBuffer {
    uint32_t reg;
    bool writable;      // u register when true, t register otherwise
    uint32_t binding;   // GL storage-buffer binding
  };
  struct Image {
    uint32_t reg;       // u register
    uint32_t unit;      // GL image unit
  };
  struct Input {
    std::string semantic;   // upper case, without the index
    uint32_t index;
    uint32_t location;
  };
  std::vector<ConstantBuffer> constantBuffers;
  std::vector<Pair> pairs;
  std::vector<StorageBuffer> storageBuffers;
  std::vector<Image> images;
  std::vector<Input> inputs;               // vertex shaders: attributes by semantic
  uint32_t outputLocations = 0;            // pixel shaders: bit N set when the code writes SV_TargetN
};

// One stage's code: a separable GL program made from the SPIR-V it was given.
class Shader final : public Object {
 public:
  ShaderStage stage() const { return stage_; }
  const ShaderBindings& bindings() const { return bindings_; }
  const std::string& glsl() const { return glsl_; }
  uint32_t glProgram() const { return program_; }
  // The program to draw with. Under a blend state that blends render target 0 with the second
  // source, a pixel shader writing SV_Target0 and SV_Target1 draws with a variant in which
  // SV_Target1 is that second source; the variant is built the first time it is asked for and
  // kept. Other shaders, and a variant GL refuses, answer glProgram(). Call under the GL lock.
  uint32_t glProgram(bool dualSourceBlend);

 private:
  friend class Device;
  Shader(Device* device, ShaderStage stage) : Object(device), stage_(stage) {}
  ~Shader() override;
  void labelGlObject() override;
  ShaderStage stage_;
  ShaderBindings bindings_;
  std::string glsl_;
  uint32_t program_ = 0;
  std::vector<uint32_t> spirv_;      // kept for the dual-source variant of a pixel shader only
  uint32_t dualSourceProgram_ = 0;
  bool dualSourceRefused_ = false;
};

// Turns SPIR-V into GLSL 4.50 for a separable program of `stage`, assigning GL bindings as above.
// Returns false (with the reason in `error`) for code that is not SPIR-V of that stage. With
// `dualSource`, the pixel shader's SV_Target1 output becomes the second colour of location 0
// (index 1), as dual-source blending reads it; that asks for pixel code writing SV_Target0 and
// SV_Target1.
bool translateSpirv(const void* code, size_t size, ShaderStage stage, std::string& glsl, ShaderBindings& bindings,
                    std::string& error, bool dualSource = false);

}  // namespace platform::gpu
