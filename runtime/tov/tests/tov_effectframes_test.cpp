// Frames of the effects kit on the software GPU through the host's API: a windowless instance with
// the render and effect modules on, the baked hero shown, and effects baked by the scene baker
// loaded with tov::Effect. The kit runs from a fixed seed and the frames step by the fixed delta, so
// each picture is the same on every run: an additive burst on the hero's hand joint 0, 30 and 60
// frames after its play; an additive burst and alpha smoke side by side; and an effect that the
// no-effect switch leaves without an instance or that its hidden bit hides, both drawn as the frame
// without effects. The game's build (TOV_RODUVA) has no effects kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/framework/tests/renderer_frame_readback.h"
#include "runtime/tov/src/tov_instance.h"
#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/fx/spfx.h"
#include "zu/tov/actor.h"
#include "zu/tov/camera.h"
#include "zu/tov/effect.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"

#ifndef TOV_RODUVA

#include "spark/spfxengine/src/engine/spfxengine_module.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kEffectFramesWidth = 320, kEffectFramesHeight = 180;
constexpr int32_t kEffectFramesSeed = 20261228;

std::string effectFramesReference(const char* name) { return std::string("../runtime/tov/tests/data/") + name; }

tov::Matrix effectFramesAt(float x, float y, float z) {
  return tov::Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}

// The host: its camera, made once the instance is ready.
struct EffectFramesHost {
  std::atomic<tovInstanceData*> instance{nullptr};
  tovHandleData* camera = nullptr;   // owned, from tovCreateNode
  tov::Camera2* view = nullptr;
};

void effectFramesReady(tovInstanceData* in, void* user) {
  auto* host = static_cast<EffectFramesHost*>(user);
  tov::Instance* instance = tov::Instance::castTo(in);
  instance->enableRenderModule();
  if (tovCreateNode(in, 1, &host->camera) == tovSUCCESS) {
    tov::Node* node = tovHandle_node(host->camera);
    auto* view = reinterpret_cast<tov::Camera2*>(node->_getPieceByTypeImpl(tov::CAMERA_PIECE));
    view->lookAt({0.4f, 2.2f, 5.5f, 1}, {0.4f, 2.2f, 0, 1}, {0, 1, 0, 0});
    host->view = view;
    instance->getSceneRenderer()->setCurrentCamera(view);
  }
  host->instance = in;
}

// An instance on its own thread with the render module and the effects kit on (seeded), the baked
// hero loaded and shown, and the baked effects in the workspace's "vfx" folder. Frames then run
// only when a test steps them, each by the fixed delta.
class EffectFrames : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    SPFXEngine::fixSeedForTesting(&kEffectFramesSeed);
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(QEL_BAKED_SCENES_DIR) / "hero.fbx.scn", workspace_ / "hero.fbx.scn");
    fs::create_directories(workspace_ / "vfx");
    for (const char* name : {"additive_burst", "alpha_smoke"})
      for (const char* suffix : {".vfxb", ".desktop.vfxt"})
        fs::copy_file(fs::path(QEL_BAKED_SCENES_DIR) / "effects" / (std::string(name) + suffix),
                      workspace_ / "vfx" / (std::string(name) + suffix));
    const tovCreateInstanceArgs create = args(uint16_t(kEffectFramesWidth), uint16_t(kEffectFramesHeight));
    runner_ = std::thread([this, create] {
      tovExecuteInstantArgs a{};
      a.create = create;
      a.userData = &host_;
      a.onReady = &effectFramesReady;
      tovExecuteInstant(&a);
    });
    ASSERT_TRUE(tovtest::waitFor([&] { return host_.instance.load() != nullptr; }, 20s));
    in_ = host_.instance.load();
    ASSERT_NE(host_.camera, nullptr);
    tov::Instance::castTo(in_)->enableEffectModule();
    ASSERT_TRUE(tovtest::waitFor([] { return zu::fx::spfx::isInitialized(); }));
    tovResourceArgs r{tovRESOURCE_ARGS_VERSION, "ws://hero.fbx", -2, nullptr, nullptr};
    ASSERT_EQ(tovLoadResource(in_, &r, &hero_), tovSUCCESS);
    ASSERT_EQ(tovWaitResource(hero_, 0xFFFFFFFFu), tovSUCCESS);
    {
      tovFrameLockGuard lock(in_);
      tov::Node* node = tovHandle_node(hero_);
      ASSERT_NE(node, nullptr);
      actor_ = reinterpret_cast<tov::Actor2*>(node->_getPieceByTypeImpl(tov::ACTOR_PIECE));
      ASSERT_NE(actor_, nullptr);
      actor_->setHide(false);
      in_->m.deltaTickFixed.store(1);
      in_->m.paused.store(1);
    }
    ASSERT_NO_FATAL_FAILURE(step(2));
  }
  void TearDown() override {
    if (in_) {
      {
        tovFrameLockGuard lock(in_);
        for (auto& node : effects_) node->release();
        effects_.clear();
        in_->m.paused.store(0);
      }
      for (tovHandleData* h : {hero_, host_.camera})
        if (h) tovReleaseReference(h);
      tovDestroyInstance(in_);
      in_ = nullptr;
    }
    if (runner_.joinable()) runner_.join();
    zu::amf::zuFXPiece::setNoEffect(false);
    SPFXEngine::fixSeedForTesting(nullptr);
    RuntimeTest::TearDown();
  }

  // Runs `n` frames of the fixed delta, one after the other, and leaves the instance paused.
  void step(int n) {
    for (int i = 0; i < n; ++i) {
      in_->m.singleFrameStep.store(1);
      in_->m.paused.store(0);
      ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.singleFrameStep.load() == 0 && in_->m.paused.load() != 0; }));
    }
  }
  // The effect file's node in the scene (held by the test until it ends) and its effect; null when no
  // node was made. Under the frame lock.
  tov::Effect* load(const char* path) {
    zuGrab<tov::Node> node = tov::Effect::loadFromFile(path, 0, 0);
    if (!node) return nullptr;
    zu::sg::zuNode* n = static_cast<zu::sg::zuNode*>(reinterpret_cast<zu::sg::zuMatter*>(node.get()));
    in_->m.sceneManager->addNode(n);
    n->grab();
    effects_.push_back(n);
    auto* piece = n->getPiece<zu::amf::zuFXPiece>();
    return reinterpret_cast<tov::Effect*>(static_cast<zu::sg::zuMatter*>(piece));
  }
  // The back buffer of the last frame, opaque.
  tovtest::Picture frame() {
    tovtest::Picture out = tovtest::readBackBuffer(in_);
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    EXPECT_EQ(out.width, kEffectFramesWidth);
    return out;
  }
  void compare(const tovtest::Picture& picture, const char* name) {
    zvk::testing::compareWithReference(picture.rgba, picture.width, picture.height, effectFramesReference(name),
                                       name);
  }
  // The world point's pixel in the camera's picture. The camera's projection has no aspect ratio;
  // the pass narrows x to the picture's.
  void pixelOf(const float p[3], uint32_t& x, uint32_t& y) {
    tovFrameLockGuard lock(in_);
    const tov::Matrix view = host_.view->viewMatrix(), projection = host_.view->projectionMatrix();
    float eye[4], clip[4];
    for (int c = 0; c < 4; ++c)
      eye[c] = p[0] * view.m[c] + p[1] * view.m[4 + c] + p[2] * view.m[8 + c] + view.m[12 + c];
    for (int c = 0; c < 4; ++c)
      clip[c] = eye[0] * projection.m[c] + eye[1] * projection.m[4 + c] + eye[2] * projection.m[8 + c] +
                eye[3] * projection.m[12 + c];
    const float u = (clip[0] / clip[3] * float(kEffectFramesHeight) / float(kEffectFramesWidth) + 1) * 0.5f;
    const float v = (1 - clip[1] / clip[3]) * 0.5f;
    x = uint32_t(u * kEffectFramesWidth);
    y = uint32_t(v * kEffectFramesHeight);
  }
  // Pixels within `radius` of (x, y) whose red channel is 40 above the other picture's.
  static size_t brighter(const tovtest::Picture& a, const tovtest::Picture& b, uint32_t x, uint32_t y,
                         uint32_t radius) {
    size_t n = 0;
    for (uint32_t py = y > radius ? y - radius : 0; py <= std::min(y + radius, kEffectFramesHeight - 1); ++py)
      for (uint32_t px = x > radius ? x - radius : 0; px <= std::min(x + radius, kEffectFramesWidth - 1); ++px)
        n += int(b.at(px, py)[0]) > int(a.at(px, py)[0]) + 40;
    return n;
  }
  // Pixels whose channels differ by more than 24 between the two pictures.
  static size_t apart(const tovtest::Picture& a, const tovtest::Picture& b) {
    return renderer_frames::pixelsApart(a.rgba, b.rgba, 24);
  }

  EffectFramesHost host_;
  std::thread runner_;
  tovInstanceData* in_ = nullptr;
  tovHandleData* hero_ = nullptr;
  tov::Actor2* actor_ = nullptr;
  std::vector<zu::sg::zuNode*> effects_;
};

// An additive burst on the hero's hand joint, 0, 30 and 60 frames after its play: the white-hot
// burst at the hand, the cone of shrinking orange sparks above it, and the last faint ones.
TEST_F(EffectFrames, ABurstOnTheHerosHandAtFrames0_30And60) {
  const tovtest::Picture plain = frame();
  {
    tovFrameLockGuard lock(in_);
    tov::Effect* burst = load("ws://vfx/additive_burst.vfxb");
    ASSERT_NE(burst, nullptr);
    // The effect follows the hand joint (whose matrix carries the skeleton's unit scale, which moves
    // no particle faster).
    ASSERT_EQ(burst->attach(actor_, "hand"), tovSUCCESS);
    burst->play(true, false, 1.0f);
  }
  ASSERT_NO_FATAL_FAILURE(step(1));
  const tovtest::Picture frame0 = frame();
  ASSERT_NO_FATAL_FAILURE(step(30));
  const tovtest::Picture frame30 = frame();
  ASSERT_NO_FATAL_FAILURE(step(30));
  const tovtest::Picture frame60 = frame();
  compare(frame0, "effectframes_hand_0.png");
  compare(frame30, "effectframes_hand_30.png");
  compare(frame60, "effectframes_hand_60.png");
  // The burst starts at the hand: bright pixels there that the plain frame lacks.
  uint32_t handX = 0, handY = 0;
  const float handAt[3] = {0.7f, 1.4f, 0.0f};
  pixelOf(handAt, handX, handY);
  EXPECT_GT(brighter(plain, frame0, handX, handY, 6), 0u) << "at the hand";
  // Half a second on, the sparks have spread above the hero, far from the hand; a second on, the
  // few left have all but faded.
  EXPECT_GT(apart(plain, frame30), 10u);
  EXPECT_EQ(brighter(plain, frame30, handX, handY, 6), 0u) << "at the hand";
  EXPECT_LT(apart(plain, frame60), apart(plain, frame30));
}

// An additive burst and alpha smoke side by side, left and right of the hero, 20 frames after
// their play.
TEST_F(EffectFrames, AdditiveAndAlphaSpritesSideBySide) {
  {
    tovFrameLockGuard lock(in_);
    tov::Effect* burst = load("ws://vfx/additive_burst.vfxb");
    tov::Effect* smoke = load("ws://vfx/alpha_smoke.vfxb");
    ASSERT_NE(burst, nullptr);
    ASSERT_NE(smoke, nullptr);
    burst->setWorldMatrix(effectFramesAt(-1.2f, 1.2f, 0));
    smoke->setWorldMatrix(effectFramesAt(1.4f, 1.0f, 0));
    burst->play(true, false, 1.0f);
    smoke->play(true, false, 1.0f);
  }
  ASSERT_NO_FATAL_FAILURE(step(20));
  compare(frame(), "effectframes_additive_alpha.png");
}

// With the no-effect switch on, the effect file gives a node without an instance: its play draws
// nothing and the frame is the frame without effects.
TEST_F(EffectFrames, TheNoEffectSwitchLeavesTheFrameWithoutEffects) {
  const tovtest::Picture plain = frame();
  compare(plain, "effectframes_plain.png");
  zu::amf::zuFXPiece::setNoEffect(true);
  {
    tovFrameLockGuard lock(in_);
    tov::Effect* burst = load("ws://vfx/additive_burst.vfxb");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(static_cast<zu::amf::zuFXPiece*>(reinterpret_cast<zu::sg::zuMatter*>(burst))->instance(), nullptr);
    burst->setWorldMatrix(effectFramesAt(0.4f, 1.3f, 0.5f));
    burst->play(true, false, 1.0f);
  }
  ASSERT_NO_FATAL_FAILURE(step(10));
  EXPECT_EQ(zu::fx::spfx::drawCallCount(-1), 0);
  compare(frame(), "effectframes_plain.png");
}

// An effect whose node is hidden hands its instance hidden bit 0, the display bit of the burst's
// emitter: the frame is the frame without effects while the effect plays on; shown again, the burst
// is back.
TEST_F(EffectFrames, TheHiddenDisplayBitLeavesTheFrameWithoutEffects) {
  tov::Effect* burst = nullptr;
  {
    tovFrameLockGuard lock(in_);
    burst = load("ws://vfx/additive_burst.vfxb");
    ASSERT_NE(burst, nullptr);
    burst->setWorldMatrix(effectFramesAt(0.4f, 1.3f, 0.5f));
    burst->play(true, false, 1.0f);
  }
  ASSERT_NO_FATAL_FAILURE(step(10));
  const tovtest::Picture plain = tovtest::readPng(effectFramesReference("effectframes_plain.png"));
  EXPECT_GT(apart(plain, frame()), 40u);
  {
    tovFrameLockGuard lock(in_);
    effects_.back()->setVisible(false);
  }
  ASSERT_NO_FATAL_FAILURE(step(2));
  {
    tovFrameLockGuard lock(in_);
    EXPECT_FALSE(burst->getVisibility());
    EXPECT_TRUE(burst->isPlaying());
  }
  compare(frame(), "effectframes_plain.png");
  {
    tovFrameLockGuard lock(in_);
    effects_.back()->setVisible(true);
  }
  ASSERT_NO_FATAL_FAILURE(step(2));
  EXPECT_GT(apart(plain, frame()), 40u);
}

}  // namespace

#endif
