#pragma once

// The baker's lit set drawn through the deferred pass's own frame: a pass set up at a render size on
// a device, the scene holder it draws with, the lit set (its floor with the baked textures) made a
// model over the pass's shared table and registered on the pass, so the frame gathers its items
// through the draw registration, and the lit set's camera (2 up and 8 back, looking at the origin)
// with a directional light set through the camera set-up, its shadows off. Other baked models can
// stand on the floor.
// A frame is `render()`: the camera set-up's frame mark, then the pass's frame recorded on the
// device's back-buffer context, submitted and waited for. The pass's own operations stay open to the
// caller (lights, view kinds, switches, copies).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_resource_util.h"
#include "engine/gfx/tests/lens_images.h"
#include "engine/gfx/tests/pass_resources.h"
#include "qel_build_paths.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/texture.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/propertydatabase.h"

namespace gfx::testing {

class LitSetFrame {
public:
  // The lit set's camera and its clip distances.
  static constexpr float kEye[3] = {0.0f, 2.0f, 8.0f};
  static constexpr float kFieldOfView = 0.8f;
  static constexpr float kNear = 0.1f, kFar = 100.0f;

  // The pass at width x height on the device (whose back buffer is best that size), the lit set (or
  // another baked set standing in its place, "material_board.scn") loaded, made and registered; with
  // `lensImages`, the pass's bokeh shape and lens dirt are the baker's images of the tests' workspace
  // (lens_images.h), else the black stand-in. The sun's shadow maps are `shadowMapSize` texels a side.
  // Adds a test failure for whatever it could not make.
  LitSetFrame(zuDevice* device, uint32_t width, uint32_t height, bool lensImages = false,
              const std::string& set = "lit_set.scn", int32_t shadowMapSize = 256)
      : device_(device), lensImages_(device, lensImages), services_(device) {
    db_ = new zu::sg::zuPropertyDatabase();
    EXPECT_TRUE(common_.create(device));
    pass_ = std::make_unique<zuPBRRenderingPass>();
    EXPECT_TRUE(pass_->initialize({device, shadowMapSize, 16, 0.5f, int32_t(width), int32_t(height)}));
    pass_->setSceneCommonResources(&common_);
    EXPECT_NE(addModel(set, zu::sg::zuMatrix::identity()), nullptr);
    setLitSetCamera();
    const float down[4] = {-0.3f, -1.0f, -0.4f, 0.0f};
    const float sun[3] = {1.0f, 0.95f, 0.9f};
    pass_->setLightDirection(down);
    pass_->setLightColor(sun, 3.0f);
    // The sun casts no shadows unless a row turns them on (the pictures without them stay as taken).
    pass_->setShadows(false, false);
  }
  ~LitSetFrame() {
    for (Loaded& l : loaded_) {
      Unregister unregister{pass_.get()};
      l.model->visitPrimitives(&unregister);
      l.model->destroy();
      l.model.reset();
      l.resource.reset();
    }
    pass_->terminate();
    pass_.reset();
    common_.release();
    db_->destroy();
    device_->present(true);   // the collector frees what the objects gave back
  }
  LitSetFrame(const LitSetFrame&) = delete;
  LitSetFrame& operator=(const LitSetFrame&) = delete;

  zuPBRRenderingPass& pass() { return *pass_; }
  zuDevice* device() const { return device_; }
  // The frame holds the texture loader's slot (for the lens images); loads of other names go to
  // `loader` (borrowed, kept while the frame lives; null: none), so a test can hand textures of its own.
  void chainTextureLoader(zu::gfw::zuTextureLoader* loader) { lensImages_.chain(loader); }

  // A placement (row vectors): turned by `turn` radians about y, scaled, then moved to (x, y, z).
  static zu::sg::zuMatrix placement(float turn, float scale, float x, float y, float z) {
    zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
    const float c = std::cos(turn), s = std::sin(turn);
    m.at(0, 0) = c * scale, m.at(0, 2) = -s * scale, m.at(1, 1) = scale, m.at(2, 0) = s * scale, m.at(2, 2) = c * scale;
    m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
    return m;
  }
  // What the golden frames stand on the floor: a cube at (-1.8, 0.5, 0.6) turned 0.5, one scaled 1.2
  // at (0.4, 0.6, -1.6) turned -0.3, and the fine level of the sphere scaled 0.8 at (1.9, 0.8, 0.4).
  void addCubesAndSphere() {
    EXPECT_NE(addModel("cube.scn", placement(0.5f, 1.0f, -1.8f, 0.5f, 0.6f)), nullptr);
    EXPECT_NE(addModel("cube.scn", placement(-0.3f, 1.2f, 0.4f, 0.6f, -1.6f)), nullptr);
    EXPECT_NE(addModel("lod_sphere.scn", placement(0.0f, 0.8f, 1.9f, 0.8f, 0.4f), 0), nullptr);
  }
  // The top-left width x height of an 8-bit RGBA or BGRA texture (the back buffer's) as RGBA bytes.
  static std::vector<uint8_t> rgbaOf(zuTexture* texture, uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{width, height, 1};
    EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(rgba.size()), rgba.data()),
              zvkSUCCESS);
    if (texture->getFormat() == zvkFormat::B8G8R8A8_UNORM)
      for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    return rgba;
  }
  std::vector<uint8_t> backBuffer(uint32_t width, uint32_t height) const {
    return rgbaOf(device_->getBackBufferTexture(), width, height);
  }

  // A baked model ("cube.scn", "lod_sphere.scn" ...) with its baked textures, placed by `placement` (row
  // vectors), made over the pass's shared table and registered on the pass (only the meshes of level
  // of detail `lod` when it is not negative); null when it did not load.
  zu::gfx::scene::zuModel* addModel(const std::string& name, const zu::sg::zuMatrix& placement, int32_t lod = -1) {
    const std::filesystem::path file = std::filesystem::path(QEL_BAKED_SCENES_DIR) / name;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << file;
    services_.textureFolder = file.parent_path();
    Loaded l;
    l.resource = std::make_unique<zuModelResource>();
    if (bytes.empty() || !l.resource->load(device_, name.c_str(), bytes.data(), bytes.size(), services_)) {
      ADD_FAILURE() << name << " did not load";
      return nullptr;
    }
    l.model = std::make_unique<zu::gfx::scene::zuModel>();
    l.model->create(device_, l.resource.get(), &pass_->sharedResources());
    l.model->modelMatrix() = placement;
    if (lod < 0) l.model->registerDraws(pass_.get());
    else l.model->registerDrawsOfLod(pass_.get(), lod);
    loaded_.push_back(std::move(l));
    return loaded_.back().model.get();
  }

  // The set's own model (the lit set, or the set that stands in its place); null when it did not load.
  zu::gfx::scene::zuModel* setModel() const { return loaded_.empty() ? nullptr : loaded_.front().model.get(); }

  // The lit set's camera through the camera set-up: eye (0, 2, 8) looking at the origin, y up.
  void setLitSetCamera() {
    zu::gfw::zuIPBRPassSetup& setup = *pass_;
    setup.setEye({kEye[0], kEye[1], kEye[2], 1.0f});
    setup.setAim({0.0f, 0.0f, 0.0f, 1.0f});
    setup.setUpVector({0.0f, 1.0f, 0.0f, 0.0f});
    setup.setFieldOfView(kFieldOfView);
    setup.setClipDistances(kNear, kFar);
  }

  // One frame: the frame mark, the pass's frame recorded on the back-buffer context, submitted, waited.
  void render(zuJobGroup* jobs = nullptr) {
    pass_->beginFrameSetUp();
    record([&](zuContext*) { pass_->execute(device_, jobs); });
  }
  // Records `body` on the back-buffer context, submits and waits.
  template <class Body>
  void record(Body&& body) {
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    body(context);
    context->endCommand();
    EXPECT_EQ(context->submit(), zvkSUCCESS);
    zvkQueueWaitIdle(device_->getZvkInstance());
  }

private:
  // Takes each primitive's draw registration off the pass.
  struct Unregister final : zuPrimitiveVisitor {
    explicit Unregister(zuPBRRenderingPass* pass) : pass(pass) {}
    void visitPrimitive(zu::gfx::scene::zuPrimitive* primitive) override { pass->removeDrawItem(primitive); }
    zuPBRRenderingPass* pass;
  };
  struct Loaded {
    std::unique_ptr<zuModelResource> resource;
    std::unique_ptr<zu::gfx::scene::zuModel> model;
  };

  zuDevice* device_;
  LensImages lensImages_;   // the toolkit's bokeh shape and lens dirt
  zu::sg::zuPropertyDatabase* db_ = nullptr;   // the material and mesh property tables
  RecordingServices services_;
  zuSceneCommonResourceHolder common_;
  std::unique_ptr<zuPBRRenderingPass> pass_;
  std::vector<Loaded> loaded_;
};

// A test over the lit set on a windowless device of the golden frames' size (320 x 180), made in
// SetUp; the test's own SetUp makes the frame. At the end the frame goes first, then what the test
// keeps on the device (`releaseBeforeDevice`), then the device.
class LitSetFrameTest : public ::testing::Test {
public:
  static constexpr uint32_t kFrameWidth = 320, kFrameHeight = 180;

protected:
  void SetUp() override {
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = kFrameWidth;
    settings.height = kFrameHeight;
    ASSERT_TRUE(device_->initialise(settings));
  }
  void TearDown() override {
    frame_.reset();
    releaseBeforeDevice();
    if (device_) device_->terminate();
    delete device_;
    device_ = nullptr;
  }
  virtual void releaseBeforeDevice() {}

  zuDevice* device_ = nullptr;
  std::unique_ptr<LitSetFrame> frame_;
};

}  // namespace gfx::testing
