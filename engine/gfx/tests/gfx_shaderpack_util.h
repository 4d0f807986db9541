#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zu/gfx/shader.h"
#include "zu/pack/packstream.h"

namespace gfx::testing {

// One texture entry of a shader pack; a null type and a slot or sampler index of -1 are left out.
struct PackTexture {
  std::string name;
  const char* type;
  int32_t slot, samplerIndex;
  bool used;
};

// The bytes of a shader-pack file holding `code` (none: no "shader" entry).
inline std::vector<uint8_t> shaderPack(const std::vector<uint8_t>& code, const std::vector<PackTexture>& textures,
                                       const std::vector<zuShaderPackSampler>& samplers) {
  std::vector<zuShaderPackTexture> entries;
  for (const PackTexture& t : textures) entries.push_back({t.name.c_str(), t.type, t.slot, t.samplerIndex, t.used});
  zuPackWriterInline<256, 16> out;
  zuWriteShaderPack(out, code.data(), uint32_t(code.size()), entries.data(), entries.size(), samplers.data(),
                    samplers.size());
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

}  // namespace gfx::testing
