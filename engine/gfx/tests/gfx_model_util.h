#pragma once

// Models of the baked test scenes on the software GPU: a device, the pass's shared objects and a
// model created from a loaded resource, destroyed in the model unit's order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_resource_util.h"
#include "engine/gfx/tests/pass_resources.h"
#include "qel_build_paths.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"
#include "zu/sg/propertydatabase.h"

namespace gfx::testing {

inline std::vector<uint8_t> readBakedScene(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(QEL_BAKED_SCENES_DIR) / name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The bytes of material element n, for a test to give a loaded resource other materials.
inline uint8_t* materialBytes(zuModelResource& resource, uint32_t n) {
  return const_cast<zuMaterialElement*>(resource.getMaterialElement(n))->bytes;
}

class SceneModelTest : public GfxDeviceTest {
protected:
  struct Loaded {
    std::unique_ptr<zuModelResource> resource;
    std::unique_ptr<zu::gfx::scene::zuModel> model;
  };

  void SetUp() override {
    GfxDeviceTest::SetUp();
    db_ = new zu::sg::zuPropertyDatabase();
    services_ = std::make_unique<RecordingServices>(device_);
    context_ = std::make_unique<PassResources>(device_);
  }
  void TearDown() override {
    destroyModels();
    context_.reset();
    services_.reset();
    db_->destroy();
    GfxDeviceTest::TearDown();
  }

  // A model of the baked scene `name` ("cube.scn", "half/lit_set.scn" ...), or null when it did not load.
  // `patch` may change the loaded resource before the model is made of it.
  zu::gfx::scene::zuModel* model(const std::string& name,
                                 const std::function<void(zuModelResource&)>& patch = nullptr) {
    const std::vector<uint8_t> file = readBakedScene(name);
    services_->textureFolder =
        bakedTextures_ ? (std::filesystem::path(QEL_BAKED_SCENES_DIR) / name).parent_path() : std::filesystem::path();
    Loaded l;
    l.resource = std::make_unique<zuModelResource>();
    EXPECT_FALSE(file.empty()) << name;
    if (file.empty() || !l.resource->load(device_, name.c_str(), file.data(), file.size(), *services_)) return nullptr;
    if (patch) patch(*l.resource);
    l.model = std::make_unique<zu::gfx::scene::zuModel>();
    l.model->create(device_, l.resource.get(), context_->table());
    loaded_.push_back(std::move(l));
    return loaded_.back().model.get();
  }

  // Destroys the models made so far (as the model unit does) and their resources.
  void destroyModels() {
    for (Loaded& l : loaded_) {
      if (l.model) l.model->destroy();
      l.model.reset();
      l.resource.reset();
    }
    loaded_.clear();
  }

  std::unique_ptr<RecordingServices> services_;
  std::unique_ptr<PassResources> context_;
  std::vector<Loaded> loaded_;
  // Whether models load the baked texture files beside them (else each texture is a white texel).
  bool bakedTextures_ = false;
  zu::sg::zuPropertyDatabase* db_ = nullptr;   // the material and mesh property tables
};

}  // namespace gfx::testing
