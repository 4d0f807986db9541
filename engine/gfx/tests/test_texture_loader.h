#pragma once

// The base of the tests' texture loaders: it registers itself in the loader's slot while it lives (when
// asked), answers nothing but what `loadTexture` of the test's own loader gives, and notes every name
// asked for there.

#include <string>
#include <vector>

#include "zu/gfw/textureloader.h"

namespace gfx::testing {

class TestTextureLoader : public zu::gfw::zuTextureLoader {
public:
  explicit TestTextureLoader(bool registered = true) {
    if (registered) zuStonPtr<zu::gfw::zuTextureLoader>::set(this);
  }
  ~TestTextureLoader() override { zuStonPtr<zu::gfw::zuTextureLoader>::clear(this); }
  TestTextureLoader(const TestTextureLoader&) = delete;
  TestTextureLoader& operator=(const TestTextureLoader&) = delete;

  zuGrab<zuTexture> findTexture(const char*) override { return {}; }
  std::vector<zuGrab<zuTexture>> loadTextures(const char* const*, size_t) override { return {}; }
  zuGrab<zuTexture> loadModelTexture(const zuFileKey&, const char*) override { return {}; }
  void forgetTexture(zuTexture*) override {}
  bool resolveModelTexturePath(char*, const char*, const zuFileKey&, size_t) override { return false; }
  zu::gfw::zuImageDecoder getImageDecoder() override { return {}; }
  void setImageDecoder(const zu::gfw::zuImageDecoder&) override {}

  std::vector<std::string> asked;
};

}  // namespace gfx::testing
