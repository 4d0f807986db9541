// Frames with the render module on the software GPU: a camera node made current in the scene
// renderer, the host's 3-D shapes drawn into the pass's output through the draw queue (depth-tested),
// its 2-D strip and debug text over the copy in the back buffer, screenshots, the camera row of the
// debug display, capture cameras and the object id under the picker. The game's build (TOV_RODUVA) has no render module.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/image_save.h"
#include "qel_build_paths.h"
#include "platform/window/window.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/lightpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/assert.h"
#include "zu/gfx/device.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/texture.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfx/model.h"
#include "zu/gfw/renderer.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"
#include "zu/zvk/drawqueue.h"

#ifndef TOV_RODUVA
#include "engine/gfx/tests/gfx_fixture.h"

namespace {

using tovtest::RuntimeTest;
using tovtest::waitFor;
using namespace std::chrono_literals;


// The engine's tests run in the engine's source folder.
std::string referencePath(const char* name) { return std::string("../runtime/tov/tests/data/") + name; }

// Each channel within 8, at most 0.5 % of the pixels off. Pixels inside `skip` (x0, y0, x1, y1)
// are not compared.
void comparePictures(const tovtest::Picture& picture, const tovtest::Picture& reference, const std::string& name,
                     const uint32_t* skip = nullptr) {
  ASSERT_EQ(reference.width, picture.width) << name;
  ASSERT_EQ(reference.height, picture.height) << name;
  size_t off = 0;
  for (uint32_t y = 0; y < picture.height; ++y)
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (skip && x >= skip[0] && y >= skip[1] && x < skip[2] && y < skip[3]) continue;
      for (int k = 0; k < 3; ++k)
        if (std::abs(int(picture.at(x, y)[k]) - int(reference.at(x, y)[k])) > 8) {
          ++off;
          break;
        }
    }
  EXPECT_LE(off, size_t(picture.width) * picture.height / 200) << name;
}

// Against the reference under tests/data; QEL_UPDATE_GOLDEN=1 writes the reference instead, and the
// test fails so that a run that rewrote references never passes unseen.
void compareWithReference(const tovtest::Picture& picture, const char* name, const uint32_t* skip = nullptr) {
  const std::string path = referencePath(name);
  if (std::getenv("QEL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::gpu::savePngRgba8(path.c_str(), picture.width, picture.height, picture.rgba.data(),
                                            size_t(picture.width) * 4));
    FAIL() << "reference written: " << path;
  }
  comparePictures(picture, tovtest::readPng(path), path, skip);
}

// A DDS screenshot read back through the engine's DDS reader into a texture of the running device,
// as RGBA with alpha forced opaque; empty when it cannot be read.
tovtest::Picture readDds(tovInstanceData* in, const std::string& path) {
  tovtest::Picture out;
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  tovFrameLockGuard frame(in);
  zuDevice* device = zu::gfw::zuGraphicsManager::singleton()->device();
  zuTexture loaded;
  if (!device || !loaded.createFromDDSMemory(device, bytes.data(), uint32_t(bytes.size()), 0, "screenshot")) return out;
  const zvkFormat format = loaded.getFormat();
  if (format == zvkFormat::R8G8B8A8_UNORM || format == zvkFormat::B8G8R8A8_UNORM) {
    out.width = loaded.getWidth();
    out.height = loaded.getHeight();
    out.rgba.resize(size_t(out.width) * out.height * 4);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D origin{0, 0, 0};
    const zvkExtent3D extent{out.width, out.height, 1};
    if (zvkReadTexture(loaded.getZvkTexture(), &sub, &origin, &extent, uint32_t(out.rgba.size()), out.rgba.data()) !=
        zvkSUCCESS)
      out = {};
    if (format == zvkFormat::B8G8R8A8_UNORM)
      for (size_t i = 0; i < out.rgba.size(); i += 4) std::swap(out.rgba[i], out.rgba[i + 2]);
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  }
  loaded.releaseNative();
  return out;
}

// The back buffer, alpha forced opaque: the frame, not its alpha.
tovtest::Picture backBuffer(tovInstanceData* in) {
  tovtest::Picture out = tovtest::readBackBuffer(in);
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return out;
}

// The host: the camera moves in from further away over its first frames and stays at (0, 3, 5)
// looking at the origin; after the draw a red box at the origin with a green one behind it, and a
// white 2-D strip in the top-left corner.
struct Host {
  std::atomic<int> frames{0};
  tov::Camera2* camera = nullptr;
  // The window changes on the render thread, so no present meets a window being replaced.
  platform::window::Window* window = nullptr;
  std::atomic<int> resizeAt{0};
  // Rows of the host's own debug text after the strip; the engine's status rows, which follow the
  // frame timing, are switched off then.
  bool debugText = false;
  // The host's boxes and strip (off: the frame shows the scene alone).
  bool shapes = true;
  // Called on the render thread at the start of each frame's update with the frame's number (from 1).
  std::function<void(int)> onFrame;
  // Where the camera stays after its first frames (looking at the origin).
  float eye[3] = {0, 3, 5};
};

// The zvk objects of the instance's device: bytes and count over every kind.
std::pair<uint64_t, uint32_t> liveTotals() {
  zu::gfw::zuGraphicsManager* manager = zu::gfw::zuGraphicsManager::singleton();
  zvkInstanceData* zvk = manager && manager->device() ? manager->device()->getZvkInstance() : nullptr;
  return zvk ? gfx::testing::liveTotals(zvk) : std::pair<uint64_t, uint32_t>{};
}

// A baked model (a ".scn" of the baker) loaded through the graphics manager's model cache, made a
// model unit on the pass's shared table and drawn by the pass (its draws registered there, as an
// actor's would be), each mesh with one object id. On the render thread.
class BakedModel {
public:
  bool load(const char* name, uint32_t objectId) {
    zu::gfw::zuGraphicsManager* manager = zu::gfw::zuGraphicsManager::singleton();
    pass_ = manager ? manager->renderingPass() : nullptr;
    if (!pass_) return false;
    const std::string path = std::string(QEL_BAKED_SCENES_DIR) + "/" + name;
    zuFileProvider::findEntry(key_, path.c_str());
    path_ = path;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const zuPackVar pack = zuPackVar::copyOf(bytes.data(), bytes.size());
    holder_ = manager->loadModelResource(key_, pack, QEL_BAKED_SCENES_DIR.c_str(), path_.c_str());
    unit_ = holder_ ? manager->createModelUnit(key_, path_.c_str()) : nullptr;
    if (!unit_) return false;
    zu::gfx::scene::zuModel* model = unit_->model();
    for (uint32_t i = 0; i < model->getMeshCount(); ++i) model->getMesh(i)->setObjectId(objectId);
    model->registerDraws(pass_);
    return true;
  }
  // Takes the draws off the pass, tears the unit down and lets it and the resource go (the cache
  // drops the resource at its next purge, the device the GPU objects at its next collection).
  void drop() {
    if (unit_) {
      struct Unregister final : zuPrimitiveVisitor {
        explicit Unregister(::zuPBRRenderingPass* pass) : pass(pass) {}
        void visitPrimitive(zu::gfx::scene::zuPrimitive* primitive) override { pass->removeDrawItem(primitive); }
        ::zuPBRRenderingPass* pass;
      } unregister{pass_};
      unit_->model()->visitPrimitives(&unregister);
      unit_->destroy();
    }
    unit_ = nullptr;
    holder_ = nullptr;
  }
  bool loaded() const { return bool(unit_); }

private:
  ::zuPBRRenderingPass* pass_ = nullptr;
  zuFileKey key_;
  std::string path_;
  zuGrab<zu::gfw::zuModelResourceHolder> holder_;
  zuGrab<zu::gfw::zuModelUnit> unit_;
};

void attachHost(tovInstanceData* in, Host* host) {
  zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
  zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
  b->setOnUpdate([host](int32_t) {
    const int n = host->frames + 1;
    if (host->onFrame) host->onFrame(n);
    if (host->window && n == host->resizeAt.load()) host->window->resize(640, 360);
    ++host->frames;
    const float away = n < 4 ? float(4 - n) : 0.0f;
    if (host->camera) host->camera->lookAt({host->eye[0], host->eye[1], host->eye[2] + away, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
  });
  b->setOnPostRender([in, host] {
    zvk::DrawQueue* queue = tovGetDrawQueue(in);
    if (!queue || !host->shapes) return;
    zu::sg::zuMatrix box = zu::sg::zuMatrix::identity();
    queue->drawBox(box, {1, 0, 0, 1}, true);
    box.at(0, 0) = box.at(1, 1) = box.at(2, 2) = 3;
    box.at(3, 2) = -3;
    queue->drawBox(box, {0, 1, 0, 1}, true);
  });
  b->setOnPostDraw([in, host] {
    zvk::DrawQueue* queue = tovGetDrawQueue(in);
    if (!queue || !host->shapes) return;
    queue->setCullMode(zvkCullMode::NONE);
    const zvkColor white{1, 1, 1, 1};
    const zvk::DrawQueue::Vertex strip[4] = {
        {0, 0, 0, 0, 0, white}, {32, 0, 0, 0, 0, white}, {0, 16, 0, 0, 0, white}, {32, 16, 0, 0, 0, white}};
    queue->drawTriStrip(strip, 4, nullptr);
    if (!host->debugText) return;
    zu::gfw::zuIRenderer* r = in->m.renderer;
    const uint32_t yellow = 0xFF00FFFFu, cyan = 0xFFFFFF00u, magenta = 0xFFFF00FFu;
    r->printDebugText(3, &yellow, "HOST ROW 3", false);
    r->printDebugText(4, &cyan, "camera 0 3 5", false);
    r->printDebugText(-1, &magenta, "bottom row", true);
    r->beginFrame();
    r->drawDebug2D(true);
    r->endFrame();
  });
  b->setOwner(node.get());
  in->m.sceneManager->addNode(node.get());
}

// On the loop's thread before the first frame: the render module, a camera node made current, the host.
struct Ready {
  Host* host;
  tovHandleData* cameraNode = nullptr;   // the camera node's one reference, kept while frames run
  std::atomic<tovInstanceData*> instance{nullptr};
};

void onReady(tovInstanceData* in, void* user) {
  Ready* ready = static_cast<Ready*>(user);
  tov::Instance* instance = tov::Instance::castTo(in);
  instance->enableRenderModule();
  if (ready->host->debugText) in->m.enableRenderUI.store(0);
  tovHandleData* handle = nullptr;
  if (tovCreateNode(in, 1, &handle) == tovSUCCESS) {
    tov::Node* node = tovHandle_node(handle);
    ready->host->camera = reinterpret_cast<tov::Camera2*>(node->_getPieceByTypeImpl(tov::CAMERA_PIECE));
    instance->getSceneRenderer()->setCurrentCamera(ready->host->camera);
    ready->cameraNode = handle;
  }
  attachHost(in, ready->host);
  ready->instance = in;
}

class RenderModuleFrames : public RuntimeTest {
protected:
  // Runs the instance on its own thread through tovExecuteInstant until the test ends it.
  void start(tovCreateInstanceArgs create) {
    runner_ = std::thread([this, create] {
      tovExecuteInstantArgs args{};
      args.create = create;
      args.userData = &ready_;
      args.onReady = &onReady;
      status_ = tovExecuteInstant(&args);
    });
    ASSERT_TRUE(waitFor([&] { return ready_.instance.load() != nullptr; }, 20s));
    in_ = ready_.instance;
  }
  void TearDown() override {
    stop();
    RuntimeTest::TearDown();
  }
  // Stops the loop when it leaves scope. A test whose frame hook or window refers to its own locals
  // declares one after them, so a failed assertion ends the frames before those locals go.
  struct StopAtExit {
    RenderModuleFrames* frames;
    ~StopAtExit() { frames->stop(); }
  };
  // Ends the loop and waits for its thread.
  void stop() {
    if (in_) {
      {
        tovFrameLockGuard frame(in_);
        host_.camera = nullptr;
      }
      if (ready_.cameraNode) tovReleaseReference(ready_.cameraNode);
      tovDestroyInstance(in_);
      in_ = nullptr;
    }
    if (runner_.joinable()) runner_.join();
  }
  // Screenshot at a frame after the camera settled; true once written and a frame later.
  bool screenshot(const std::string& path) {
    const int from = host_.frames.load();
    if (tovSaveScreenShot(in_, path.c_str()) != tovSUCCESS) return false;
    return waitFor([&] { return std::filesystem::exists(path) && host_.frames.load() >= from + 3; });
  }

  Host host_;
  Ready ready_{&host_};
  std::thread runner_;
  tovInstanceData* in_ = nullptr;
  tovStatus status_ = tovSUCCESS;
};

TEST_F(RenderModuleFrames, ACameraOverTheHostsShapesWindowless) {
  ASSERT_NO_FATAL_FAILURE(start(args(320, 180)));
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= 8; }));

  const std::string png = (workspace_ / "camera.png").string();
  const std::string dds = (workspace_ / "camera.dds").string();
  ASSERT_TRUE(screenshot(png));
  ASSERT_TRUE(screenshot(dds));
  const tovtest::Picture frame = backBuffer(in_);
  ASSERT_EQ(frame.width, 320u);
  ASSERT_EQ(frame.height, 180u);
  compareWithReference(frame, "rendermodule_camera.png");
  // The red box stands at the centre, the green one behind it shows around it, the sky box's
  // environment around both; the strip is the host's 2-D drawing over the copy.
  EXPECT_GT(frame.at(160, 95)[0], 150);
  EXPECT_LT(frame.at(160, 95)[1], 80);
  EXPECT_GT(frame.at(160, 20)[1], 150);   // the green box behind, above the red one
  EXPECT_EQ(frame.at(4, 4)[1], 255);
  // The screenshot is the pass's output: the same frame without the 2-D strip.
  const uint32_t strip[4] = {0, 0, 32, 16};
  tovtest::Picture shot = tovtest::readPng(png);
  for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
  comparePictures(shot, frame, png, strip);
  compareWithReference(shot, "rendermodule_camera.png", strip);
  // The DDS one holds the same pixels.
  const tovtest::Picture ddsShot = readDds(in_, dds);
  ASSERT_EQ(ddsShot.width, 320u);
  ASSERT_EQ(ddsShot.height, 180u);
  comparePictures(ddsShot, frame, dds, strip);

  const std::vector<tovDebugRow> rows = [&] {
    tovFrameLockGuard frame(in_);
    return tovComposeDebugDisplay(in_, 0);
  }();
  std::vector<std::string> texts;
  for (const tovDebugRow& row : rows) texts.push_back(row.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "[CAMERA](eye:0.00 3.00 5.00)(aim:0.00 0.00 0.00)(Z:0.001 1e+06)"),
            texts.end());
  // The pass counts no draws: the draw row stays away.
  for (const std::string& text : texts) EXPECT_NE(text.rfind("[Draw]", 0), 0u) << text;

  tov::SceneRenderer2* sceneRenderer = tov::Instance::castTo(in_)->getSceneRenderer();
  EXPECT_EQ(sceneRenderer->getPBRScreenWidth(), 320u);
  EXPECT_EQ(sceneRenderer->getPBRScreenHeight(), 180u);
  EXPECT_EQ(sceneRenderer->getPBRScreenReservedWidth(), 512u);    // the targets' reserve: powers of two
  EXPECT_EQ(sceneRenderer->getPBRScreenReservedHeight(), 256u);

  // The host's external-effect record reaches the pass, which hands it to the effects kit. Every frame
  // makes an update of its own, so the frame lock is held from the count before to the count after.
  tov::UpdateEffectArg effect;
  EXPECT_FLOAT_EQ(effect.ambientColor[0], 0.3f);
  EXPECT_FLOAT_EQ(effect.lightDirection[1], -1.0f);
  effect.lightColor[3] = 4.0f;
  {
    tovFrameLockGuard frame(in_);
    const ::zuPBRRenderingPass* pass = zu::gfw::zuGraphicsManager::singleton()->renderingPass();
    ASSERT_NE(pass, nullptr);
    const uint64_t updatesBefore = pass->effectUpdateCounter();
    tov::Instance::castTo(in_)->updateEffectExternal(effect);
    effect.lightColor[3] = 0.0f;
    EXPECT_EQ(pass->effectUpdateCounter(), updatesBefore + 1);
    // Every frame set the pass up from the current camera and its parameter block.
    EXPECT_GE(pass->frameNumber(), 8);
    const zuPBRRenderPath* path = pass->renderPath(size_t(pass->currentRenderPath()));
    ASSERT_NE(path, nullptr);
    EXPECT_FLOAT_EQ(path->views_[0].eye[1], 3.0f);
    EXPECT_FLOAT_EQ(path->views_[0].eye[2], 5.0f);
    EXPECT_FLOAT_EQ(pass->zNear(), 0.001f);
    EXPECT_FLOAT_EQ(pass->exposure(), 2.5f);
    EXPECT_FLOAT_EQ(pass->displayGamma(), 2.2f);
  }

  zuVector eye{}, aim{}, up{};
  zuRadian fov{};
  EXPECT_TRUE(tov::Instance::castTo(in_)->getCurrentCameraCoord(&eye, &aim, &up, &fov));
  EXPECT_FLOAT_EQ(eye.z, 5.0f);
  EXPECT_FLOAT_EQ(fov.value, 0.7853982f);
}

// The same frame with the host's debug text over the strip: three rows in their own colours, one
// centred on the bottom row, none of the engine's timing rows.
// A frame of 40 x 30 (the bloom chain's smallest levels below a texel a side) draws every effect of a
// preset that turns each one on: frames go on and show the host's red box at the centre.
TEST_F(RenderModuleFrames, ATinyFrameDrawsEveryEffectOfAPreset) {
  std::filesystem::create_directories(workspace_ / "presets");
  std::ofstream(workspace_ / "presets" / "every_effect.yaml")
      << "enableShadowMap: true\nenableBloom: true\nenableLensFlare: true\nglareType: 1\n"
         "enableSSRefrection: true\nenableSSS: true\nenableSSAO: true\nenableMotionBlur: true\n"
         "enableDOF: true\nenableFog: true\nenableHSLFog: true\nenableVolumetricFog: true\nenableNoise: true\n"
         "enableShadowBlur: true\nenableLightShaft: true\nenableSRAA: true\nenableLensDirt: true\n";
  ASSERT_NO_FATAL_FAILURE(start(args(40, 30)));
  // The instance (not in debug mode) silences hard checks: this row hears them.
  static std::atomic<int> failures{0};
  static std::string first;
  failures = 0;
  zuSetAssertionHook([](const char* expression, const char* file, int line) {
    if (failures++ == 0) first = std::string(file) + ":" + std::to_string(line) + " " + expression;
  });
  {
    tovFrameLockGuard frame(in_);
    host_.camera->setPreset("every_effect");
  }
  const int from = host_.frames.load();
  const bool framesRan = waitFor([&] { return host_.frames.load() >= from + 8; });
  {
    tovFrameLockGuard frame(in_);
    zuSetAssertionHook([](const char*, const char*, int) {});
  }
  ASSERT_TRUE(framesRan);
  EXPECT_EQ(failures.load(), 0) << first;
  {
    tovFrameLockGuard frame(in_);
    const ::zuPBRRenderingPass* pass = zu::gfw::zuGraphicsManager::singleton()->renderingPass();
    ASSERT_NE(pass, nullptr);
    for (zu::gfw::zuPassSwitch which : {zu::gfw::zuPassSwitch::BLOOM, zu::gfw::zuPassSwitch::LENS_FLARE})
      EXPECT_TRUE(pass->switchOn(which)) << int(which);
  }
  const tovtest::Picture frame = backBuffer(in_);
  ASSERT_EQ(frame.width, 40u);
  ASSERT_EQ(frame.height, 30u);
  EXPECT_GT(frame.at(20, 16)[0], 150);
  EXPECT_LT(frame.at(20, 16)[1], 80);
}

TEST_F(RenderModuleFrames, TheHostsDebugTextOverTheCameraFrame) {
  host_.debugText = true;
  ASSERT_NO_FATAL_FAILURE(start(args(320, 180)));
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= 8; }));
  compareWithReference(backBuffer(in_), "rendermodule_camera_text.png");
}

// The same in an offscreen window resized once: the back buffer follows the window, and so does the
// pass's render size (the red box stays at the centre).
TEST_F(RenderModuleFrames, ACameraInAWindowResizedOnce) {
  auto window = platform::window::Window::create(platform::window::WindowDesc{"render module", 320, 180, true});
  ASSERT_TRUE(window);
  const StopAtExit stopAtExit{this};
  host_.window = window.get();
  tovCreateInstanceArgs a = args(320, 180);
  a.hwnd = window.get();
  ASSERT_NO_FATAL_FAILURE(start(a));
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= 8; }));
  compareWithReference(backBuffer(in_), "rendermodule_camera.png");
  const int from = host_.frames.load();
  host_.resizeAt = from + 2;
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= from + 6; }));
  const tovtest::Picture resized = backBuffer(in_);
  ASSERT_EQ(resized.width, 640u);
  EXPECT_GT(resized.at(320, 190)[0], 150);   // the red box, still at the centre
  EXPECT_LT(resized.at(320, 190)[1], 80);
}

// End to end with a baked model: the cube made a model unit through the graphics manager's cache and
// drawn by the pass under the camera node's camera, in an offscreen window resized once (the pass
// renders at the window's new size). The screenshot is the pass's output and the back buffer its copy;
// torn down, the unit leaves the device's objects as they were before it.
TEST_F(RenderModuleFrames, ABakedModelUnitInAWindowResizedOnce) {
  auto window = platform::window::Window::create(platform::window::WindowDesc{"render module", 320, 180, true});
  ASSERT_TRUE(window);
  BakedModel cube;
  std::atomic<bool> loaded{false}, measured{false};
  std::atomic<int> dropAt{0};
  std::pair<uint64_t, uint32_t> before, withModel, after;
  const StopAtExit stopAtExit{this};
  host_.shapes = false;
  host_.window = window.get();
  host_.resizeAt = 2;
  host_.onFrame = [&](int n) {
    // A first unit drawn and torn down: what the pass makes for its first drawn object stays with it.
    if (n == 4) cube.load("cube.scn", 42);
    if (n == 6) cube.drop();
    if (n == 9) {
      before = liveTotals();
      loaded = cube.load("cube.scn", 42);
      withModel = liveTotals();
    }
    if (dropAt.load() && n == dropAt.load()) cube.drop();
    if (dropAt.load() && n == dropAt.load() + 3) {
      after = liveTotals();
      measured = true;
    }
  };
  tovCreateInstanceArgs a = args(320, 180);
  a.hwnd = window.get();
  ASSERT_NO_FATAL_FAILURE(start(a));
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= 12; }));
  ASSERT_TRUE(loaded.load());
  EXPECT_GT(withModel.second, before.second);   // the model's buffers and textures

  const std::string png = (workspace_ / "model.png").string();
  ASSERT_TRUE(screenshot(png));
  tovtest::Picture shot = tovtest::readPng(png);
  for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
  ASSERT_EQ(shot.width, 640u);
  ASSERT_EQ(shot.height, 360u);
  compareWithReference(shot, "rendermodule_model.png");
  const tovtest::Picture frame = backBuffer(in_);
  comparePictures(frame, shot, "the back buffer against the screenshot");
  // The lit cube stands at the centre over the sky box's environment (no longer the black of an
  // empty target).
  const uint8_t* centre = frame.at(320, 180);
  EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 60);
  EXPECT_GT(int(frame.at(4, 4)[0]) + frame.at(4, 4)[1] + frame.at(4, 4)[2], 150);

  dropAt = host_.frames.load() + 1;
  ASSERT_TRUE(waitFor([&] { return measured.load(); }));
  EXPECT_EQ(after, before);
}

// Models of the movie, refraction and colour-only materials (the movie screen; the board's colour-only
// and refraction panels) made units through the graphics manager and drawn: every mesh is set up and
// drawn with no hard check failing.
TEST_F(RenderModuleFrames, ModelsOfEveryMaterialKindMadeUnitsAndDrawn) {
  BakedModel screen, board;
  std::atomic<bool> loaded{false}, dropped{false};
  static std::atomic<int> failures{0};
  static std::string first;
  failures = 0;
  const StopAtExit stopAtExit{this};
  host_.shapes = false;
  host_.onFrame = [&](int n) {
    if (n == 6) loaded = screen.load("movie_screen.scn", 7) && board.load("material_board.scn", 8);
    if (n == 12) {
      screen.drop();
      board.drop();
      dropped = true;
    }
  };
  ASSERT_NO_FATAL_FAILURE(start(args(160, 90)));
  zuSetAssertionHook([](const char* expression, const char* file, int line) {
    if (failures++ == 0) first = std::string(file) + ":" + std::to_string(line) + " " + expression;
  });
  const bool ran = waitFor([&] { return dropped.load() && host_.frames.load() >= 14; });
  {
    tovFrameLockGuard frame(in_);
    zuSetAssertionHook([](const char*, const char*, int) {});
  }
  ASSERT_TRUE(ran);
  EXPECT_TRUE(loaded.load());
  EXPECT_EQ(failures.load(), 0) << first;
}

// The object under the picker, read back a frame later: the G-buffer's id target holds the draw's
// record, which the pass names the model's object id; where nothing was drawn, 0.
TEST_F(RenderModuleFrames, ThePickedObjectIsTheModelUnderThePicker) {
  BakedModel cube;
  std::atomic<bool> loaded{false};
  const StopAtExit stopAtExit{this};
  host_.shapes = false;
  host_.onFrame = [&](int n) {
    if (n == 1) loaded = cube.load("cube.scn", 42);
  };
  tovCreateInstanceArgs a = args(320, 180);
  a.debugMode = 1;
  a.enableRpc = 1;
  ASSERT_NO_FATAL_FAILURE(start(a));
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= 4; }));
  ASSERT_TRUE(loaded.load());
  tovSetPickerUV(in_, 0.5f, 0.5f);
  EXPECT_TRUE(waitFor([&] { return tovGetPickedObjID(in_) == 42u; }, 5s));
  tovSetPickerUV(in_, 0.02f, 0.02f);   // the corner, where no object is drawn
  const int from = host_.frames.load();
  EXPECT_TRUE(waitFor([&] { return host_.frames.load() >= from + 2; }));
  EXPECT_TRUE(waitFor([&] { return tovGetPickedObjID(in_) == 0u; }, 5s));
  {
    tovFrameLockGuard frame(in_);
    cube.drop();
  }
}

// The picker end to end, without a debug listener: tovSetPickerUV and enableObjIDPick in frame 6,
// whose draw copies the id texel; frame 7's draw reads it back, so the host sees the box's id from
// frame 8 on. With the box filling the view, (u, v) at -1, NaN and 1.0 pick texels of the frame (its
// corners), never outside it. A host thread reads the id all the while.
TEST_F(RenderModuleFrames, ThePickedIdArrivesAFrameAfterItsCopyAndAnyUVPicksInsideTheFrame) {
  BakedModel cube;
  std::atomic<bool> loaded{false};
  constexpr int kLast = 24;
  std::vector<uint32_t> seen(kLast + 1, 0xFFFFFFFFu);   // at the start of each frame's update
  host_.shapes = false;
  host_.eye[0] = 0, host_.eye[1] = 0, host_.eye[2] = 0.7f;   // inside 0.2 of the box's face
  const float nan = std::nanf("");
  const struct {
    int frame;
    float u, v;
  } picks[] = {{6, 0.5f, 0.5f}, {10, -1.0f, -1.0f}, {14, nan, nan}, {18, 1.0f, 1.0f}, {22, 0.0f, 1.0f}};
  const StopAtExit stopAtExit{this};
  host_.onFrame = [&](int n) {
    tovInstanceData* in = ready_.instance.load();
    if (n == 1) loaded = cube.load("cube.scn", 42);
    if (n <= kLast) seen[size_t(n)] = tovGetPickedObjID(in);
    for (const auto& p : picks)
      if (n == p.frame) {
        tovSetPickerUV(in, p.u, p.v);
        tov::Instance::castTo(in)->enableObjIDPick(true);
      }
  };
  ASSERT_NO_FATAL_FAILURE(start(args(320, 180)));
  std::atomic<bool> reading{true};
  std::atomic<uint32_t> strays{0};
  std::thread reader([&] {
    while (reading.load())
      if (uint32_t id = tovGetPickedObjID(in_); id != 0 && id != 42) ++strays;
  });
  // Frames are slow under the thread sanitizer.
  const bool ran = waitFor([&] { return host_.frames.load() > kLast; }, 120s);
  reading = false;
  reader.join();
  ASSERT_TRUE(ran);
  ASSERT_TRUE(loaded.load());
  EXPECT_EQ(strays.load(), 0u);
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(seen[size_t(n)], 0u) << "frame " << n;
  for (int n = 8; n <= kLast; ++n) EXPECT_EQ(seen[size_t(n)], 42u) << "frame " << n;
  {
    tovFrameLockGuard frame(in_);
    cube.drop();
  }
}

// Cameras with a capture target render into it before the main view, each through a view of its
// own; two cameras on one texture both render, with a warning every frame.
TEST_F(RuntimeTest, CaptureCamerasRenderIntoTheirTextures) {
  tovCreateInstanceArgs a = args(64, 32);
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  tov::Instance::castTo(in)->enableRenderModule();
  std::atomic<int> frames{0};
  tovtest::Picture captured;   // the whole texture, read on the render thread at frame 3
  zuGrab<zuTexture> target;
  zu::gfw::zuCameraPiece* second = nullptr;
  std::atomic<int> warnings{0};
  const zuLogSink saved = zuGetLogSink();
  zuLogSetLevelThreshold(zuLOG_DEBUG);   // the fixture puts the threshold back
  zuSetLogSink(zuLogSink([&warnings, saved](int level, const char* text) {
    if (saved) saved(level, text);
    if (level == zuLOG_WARN && std::string(text).rfind("同一のテクスチャに複数のカメラがキャプチャしようとしています <", 0) == 0)
      ++warnings;
  }));
  {
    tovFrameLockGuard guard(in);
    zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
    zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
    b->setOnUpdate([&, in](int32_t) {
      const int n = ++frames;
      zu::gfw::zuGraphicsManager* manager = zu::gfw::zuGraphicsManager::singleton();
      if (n == 1) {
        // A grey texture and a capture camera on it.
        std::vector<uint32_t> grey(128 * 128, 0xFF808080u);
        const zuTexture2DDesc desc{128, 128, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0,
                                   zuTextureUsage::DEFAULT,
                                   zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET, 0, 0, "capture"};
        const zuTextureInitData init{grey.data(), 128 * 4, 0};
        target = manager->device()->createTexture2D(desc, &init);
        zuGrab<zu::sg::zuNode> camera = zu::gfw::createCameraNode("capture");
        zu::gfw::zuCameraPiece* piece = camera->getPiece<zu::gfw::zuCameraPiece>();
        piece->setCaptureTarget(target->getZvkTexture(), true);
        in->m.sceneManager->addNode(camera.get());
      }
      if (n == 4) {
        zuGrab<zu::sg::zuNode> camera = zu::gfw::createCameraNode("second");
        second = camera->getPiece<zu::gfw::zuCameraPiece>();
        second->setCaptureTarget(target->getZvkTexture(), true);
        in->m.sceneManager->addNode(camera.get());
      }
      if (n == 3 && target) {
        captured.width = captured.height = 128;
        captured.rgba.resize(128 * 128 * 4);
        const zvkTextureSubresource sub{0, 0, 1};
        const zvkOffset3D offset{0, 0, 0};
        const zvkExtent3D extent{128, 128, 1};
        if (zvkReadTexture(target->getZvkTexture(), &sub, &offset, &extent, uint32_t(captured.rgba.size()),
                           captured.rgba.data()) != zvkSUCCESS)
          captured = {};
      }
      if (n == 7 && second) second->setCaptureTarget(nullptr, false);
      if (n == 8) target = nullptr;   // on the render thread, with the device; the camera then reads none
    });
    b->setOwner(node.get());
    in->m.sceneManager->addNode(node.get());
  }
  ASSERT_TRUE(waitFor([&] { return frames.load() >= 9; }, 20s));
  tovDestroyInstance(in);
  zuSetLogSink(saved);
  // The grey texture is wholly overwritten by the pass's output of the capture camera: the sky box's
  // environment where no object was drawn (not black), and the capture's own flag copies
  // the output's alpha with it (no object: 0); the host draws nothing into captures.
  ASSERT_EQ(captured.width, 128u);
  EXPECT_GT(int(captured.at(0, 0)[0]) + captured.at(0, 0)[1] + captured.at(0, 0)[2], 150);
  EXPECT_EQ(captured.at(0, 0)[3], 0);
  compareWithReference(captured, "rendermodule_capture.png");
  // Frames 4, 5 and 6 had both cameras on the texture: each names its camera every frame.
  EXPECT_EQ(warnings.load(), 6);
}


// The scene's lights in a running instance: a point light and a spot light added to the scene reach
// the pass's light lists every frame, and with the renderer's light switch on their gizmos are drawn
// over the frame (in the lights' colours); the lights alone change nothing over the sky.
TEST_F(RenderModuleFrames, TheScenesLightsReachThePassAndTheirGizmosAreDrawn) {
  host_.shapes = false;
  ASSERT_NO_FATAL_FAILURE(start(args(320, 180)));
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= 6; }));
  const tovtest::Picture sky = backBuffer(in_);
  const auto lightNode = [](uint8_t kind, const float colour[4], float x, float y, float z) {
    zuGrab<zu::sg::zuNode> node = zu::amf::zuLightPiece::createWithNode();
    zu::amf::zuLightPiece* light = node->getPiece<zu::amf::zuLightPiece>();
    light->setLightType(kind);
    light->setColor(colour);
    light->setIntensity(2);
    light->setDistanceLimit(4);
    light->setConeAngle(0.8f);
    zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
    m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
    node->getPiece<zu::sg::zuTransformPiece>()->setWorldMatrix(m);
    return node;
  };
  const float magenta[4] = {1, 0, 1, 1}, cyan[4] = {0, 1, 1, 1};
  zuGrab<zu::sg::zuNode> point = lightNode(zu::amf::zuLightPiece::POINT, magenta, 1.0f, 0.5f, 0.0f);
  zuGrab<zu::sg::zuNode> spot = lightNode(zu::amf::zuLightPiece::SPOT, cyan, -1.0f, 1.0f, 0.0f);
  {
    tovFrameLockGuard frame(in_);
    in_->m.sceneManager->addNode(point.get());
    in_->m.sceneManager->addNode(spot.get());
  }
  int from = host_.frames.load();
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= from + 4; }));
  {
    tovFrameLockGuard frame(in_);
    const zuLightManager* lists = zu::gfw::zuGraphicsManager::singleton()->renderingPass()->getLightManager();
    EXPECT_EQ(lists->getPointLightCount(), 1u);
    EXPECT_EQ(lists->getSpotLightCount(), 1u);
    EXPECT_EQ(lists->pointLights().records[0].position[0], 1.0f);
  }
  const tovtest::Picture lit = backBuffer(in_);
  comparePictures(lit, sky, "lights without gizmos");
  {
    tovFrameLockGuard frame(in_);
    in_->m.renderer->getSettings()->showLights = 1;
    // Gizmos twice their usual size: at this distance the point light's is a handful of pixels.
    in_->m.renderer->getSettings()->lightGizmoScale *= 2;
  }
  from = host_.frames.load();
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= from + 4; }));
  const tovtest::Picture gizmos = backBuffer(in_);
  ASSERT_EQ(gizmos.width, sky.width);
  size_t magentaPixels = 0, cyanPixels = 0;
  for (uint32_t y = 0; y < gizmos.height; ++y)
    for (uint32_t x = 0; x < gizmos.width; ++x) {
      const uint8_t* g = gizmos.at(x, y);
      const uint8_t* s = sky.at(x, y);
      const bool changed = std::abs(int(g[0]) - s[0]) + std::abs(int(g[1]) - s[1]) + std::abs(int(g[2]) - s[2]) > 60;
      if (!changed) continue;
      magentaPixels += g[0] > 150 && g[1] < 100 && g[2] > 150;
      cyanPixels += g[0] < 100 && g[1] > 150 && g[2] > 150;
    }
  EXPECT_GT(magentaPixels, 10u);
  EXPECT_GT(cyanPixels, 10u);
  {
    tovFrameLockGuard frame(in_);
    point->destroy();
    spot->destroy();
  }
}

}  // namespace
#endif
