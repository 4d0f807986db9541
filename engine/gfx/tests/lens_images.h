#pragma once

// The pass's lens images for the tests: a texture loader, registered in the loader's slot while it
// lives, that answers the two names the toolkit holder loads, "ws://bokehshapes/bokehshape00.dds"
// and "ws://lensdirt/lensdirt00.dds", with the baker's images of the tests' workspace
// (QEL_BAKED_SCENES_DIR/ws/, made at build time), or with nothing, so the black stand-in shows.
// Other loads go to the loader chained behind it, when a test chains one, else get nothing. Each name
// asked for is noted.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qel_build_paths.h"
#include "engine/gfx/tests/test_texture_loader.h"
#include "zu/gfx/texture.h"

namespace gfx::testing {

class LensImages final : public TestTextureLoader {
public:
  static constexpr const char* kBokehShape = "ws://bokehshapes/bokehshape00.dds";
  static constexpr const char* kLensDirt = "ws://lensdirt/lensdirt00.dds";

  // `baked`: answer with the baker's images (a test failure when one cannot be read); otherwise none.
  LensImages(zuDevice* device, bool baked) : device_(device), baked_(baked) {}

  // The baked file behind a workspace name.
  static std::filesystem::path file(const std::string& name) {
    return std::filesystem::path(QEL_BAKED_SCENES_DIR) / "ws" / name.substr(5);
  }

  // Loads of the names this loader does not answer go to `next` (borrowed; null: none).
  void chain(zu::gfw::zuTextureLoader* next) { next_ = next; }

  zuGrab<zuTexture> loadTexture(const char* name) override {
    asked.push_back(name);
    const std::string n = name;
    if (n != kBokehShape && n != kLensDirt) return next_ ? next_->loadTexture(name) : zuGrab<zuTexture>();
    if (!baked_) return {};
    std::ifstream in(file(n), std::ios::binary);
    const std::vector<uint8_t> dds((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zuGrab<zuTexture> texture(new zuTexture);
    const bool made = !dds.empty() && texture->createFromDDSMemory(device_, dds.data(), uint32_t(dds.size()), 0, name);
    EXPECT_TRUE(made) << file(n);
    return made ? texture : zuGrab<zuTexture>();
  }

private:
  zuDevice* device_;
  bool baked_;
  zu::gfw::zuTextureLoader* next_ = nullptr;
};

}  // namespace gfx::testing
