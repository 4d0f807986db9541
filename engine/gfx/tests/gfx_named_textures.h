#pragma once

// A texture loader for the tests, registered in the loader's slot while it lives (or, made unregistered,
// chained behind the loader that holds the slot): it answers loads of the names it holds with one
// texture, nothing for other names, and notes every name asked for.

#include <set>
#include <string>
#include <vector>

#include "engine/gfx/tests/test_texture_loader.h"

namespace gfx::testing {

class NamedTextures final : public TestTextureLoader {
public:
  NamedTextures(zuTexture* texture, std::set<std::string> names, bool registered = true)
      : TestTextureLoader(registered), texture_(texture), names_(std::move(names)) {}
  zuGrab<zuTexture> loadTexture(const char* name) override {
    asked.push_back(name);
    return names_.count(name) ? zuGrab<zuTexture>(texture_) : zuGrab<zuTexture>();
  }

private:
  zuTexture* texture_;
  std::set<std::string> names_;
};

}  // namespace gfx::testing
