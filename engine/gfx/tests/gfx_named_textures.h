#pragma once

// A texture loader for the tests, registered in the loader's slot while it lives (or, made unregistered,
// chained behind the loader that holds the slot): it answers loads of the names it holds with one
// texture, nothing for other names, and notes every name asked for.

#include <set>
#include <string>
#include <vector>

#include "zu/gfw/textureloader.h"

namespace gfx::testing {

class NamedTextures final : public zu::gfw::zuTextureLoader {
public:
  NamedTextures(zuTexture* texture, std::set<std::string> names, bool registered = true)
      : texture_(texture), names_(std::move(names)) {
    if (registered) zuStonPtr<zu::gfw::zuTextureLoader>::set(this);
  }
  ~NamedTextures() override { zuStonPtr<zu::gfw::zuTextureLoader>::clear(this); }
  zuGrab<zuTexture> loadTexture(const char* name) override {
    asked.push_back(name);
    return names_.count(name) ? zuGrab<zuTexture>(texture_) : zuGrab<zuTexture>();
  }
  zuGrab<zuTexture> findTexture(const char*) override { return {}; }
  std::vector<zuGrab<zuTexture>> loadTextures(const char* const*, size_t) override { return {}; }
  zuGrab<zuTexture> loadModelTexture(const zuFileKey&, const char*) override { return {}; }
  void forgetTexture(zuTexture*) override {}
  bool resolveModelTexturePath(char*, const char*, const zuFileKey&, size_t) override { return false; }
  zu::gfw::zuImageDecoder getImageDecoder() override { return {}; }
  void setImageDecoder(const zu::gfw::zuImageDecoder&) override {}

  std::vector<std::string> asked;

private:
  zuTexture* texture_;
  std::set<std::string> names_;
};

}  // namespace gfx::testing
