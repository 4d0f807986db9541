#pragma once

// Texture and shader services that make nothing, for the gfx benchmarks' baked models: their
// materials draw with the default textures.

#include "zu/gfx/modelresource.h"

class NoServices final : public zuModelResourceServices {
public:
  zuGrab<zuTexture> loadTexture(const zuFileKey&, const char*) override { return {}; }
  void releaseTexture(zuTexture*) override {}
  bool resolveTexturePath(char*, const char*, const zuFileKey&, size_t) override { return false; }
  const void* loadShader(const zuFileKey&, const char*) override { return nullptr; }
  size_t shaderSize(const void*) override { return 0; }
  void releaseShader(const void*) override {}
  bool resolveShaderPath(char*, const char*, const zuFileKey&, size_t) override { return false; }
};
