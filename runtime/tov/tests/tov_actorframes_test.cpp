// Frames of an actor on the software GPU through the host's API: the baked hero loaded by
// tovLoadResource, shown with setHide(false), turned by the host's behaviour in each onUpdate and seen
// by a camera made with tovCreateNode; a second camera capturing it into a texture (a third on the
// same texture gives the frame's warning; the actor's own camera captures only while the actor is
// shown); the actor-position markers; the picker naming the actor under it; and the host's movie
// frame on the hero's badge. The game's build (TOV_RODUVA) has no render module.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "runtime/tov/src/tov_actormarkers.h"
#include "runtime/tov/src/tov_instance.h"
#include "engine/framework/tests/renderer_frame_readback.h"
#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/foundation/log.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/device.h"
#include "zu/gfx/texture.h"
#include "zu/tov/actor.h"
#include "zu/tov/behavior.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"

#ifndef TOV_RODUVA

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kActorFramesWidth = 320, kActorFramesHeight = 180;
constexpr float kActorFramesStep = 0.2617994f;   // 15 degrees a turn
constexpr uint32_t kActorFramesCaptureSize = 128;

// The engine's tests run in the engine's source folder.
std::string actorFramesReference(const char* name) { return std::string("../runtime/tov/tests/data/") + name; }

tov::Matrix actorFramesTurn(float angle, float x = 0, float y = 0, float z = 0) {
  const float c = std::cos(angle), s = std::sin(angle);
  return tov::Matrix{{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1}};
}

// Where a world point lands in the camera's picture, as picker coordinates (0..1 from the top left).
// The camera's projection has no aspect ratio; the pass narrows x to the picture's.
void actorFramesProject(const tov::Camera2* camera, const float p[3], float& u, float& v) {
  const tov::Matrix view = camera->viewMatrix(), projection = camera->projectionMatrix();
  float eye[4], clip[4];
  for (int c = 0; c < 4; ++c)
    eye[c] = p[0] * view.m[c] + p[1] * view.m[4 + c] + p[2] * view.m[8 + c] + view.m[12 + c];
  for (int c = 0; c < 4; ++c)
    clip[c] = eye[0] * projection.m[c] + eye[1] * projection.m[4 + c] + eye[2] * projection.m[8 + c] +
              eye[3] * projection.m[12 + c];
  u = (clip[0] / clip[3] * float(kActorFramesHeight) / float(kActorFramesWidth) + 1) * 0.5f;
  v = (1 - clip[1] / clip[3]) * 0.5f;
}

// The largest channel difference of one pixel in two pictures.
int actorFramesApart(const tovtest::Picture& a, const tovtest::Picture& b, uint32_t x, uint32_t y) {
  int most = 0;
  for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])));
  return most;
}

// A grey render-target texture for capture cameras (render thread).
zuGrab<zuTexture> actorFramesGreyTexture() {
  const std::vector<uint32_t> grey(kActorFramesCaptureSize * kActorFramesCaptureSize, 0xFF808080u);
  const zuTexture2DDesc desc{kActorFramesCaptureSize, kActorFramesCaptureSize, 1, 1, zvkFormat::R8G8B8A8_UNORM,
                             zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
                             zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET, 0, 0, "actorframes.capture"};
  const zuTextureInitData init{grey.data(), kActorFramesCaptureSize * 4, 0};
  return zu::gfw::zuGraphicsManager::singleton()->device()->createTexture2D(desc, &init);
}

// The host: a camera and a turning behaviour made before the first frame; the behaviour turns the
// actor by 15 degrees in each onUpdate until it has made `turns` turns, and runs what the test hands
// to the render thread.
struct ActorFramesHost {
  std::atomic<tovInstanceData*> instance{nullptr};
  tovHandleData* camera = nullptr;   // owned, from tovCreateNode
  tov::Camera2* view = nullptr;
  std::atomic<tov::Actor2*> actor{nullptr};
  std::atomic<int> turns{0};
  std::atomic<int> turned{0};
  std::atomic<int> frames{0};
  std::atomic<int> settledAt{0};   // the frame in which the last turn asked for was made
  std::mutex jobsMutex;
  std::vector<std::function<void()>> jobs;
};

void actorFramesUpdate(ActorFramesHost* host) {
  const int frame = host->frames.load() + 1;
  tov::Actor2* actor = host->actor.load();
  if (actor && host->turned.load() < host->turns.load()) {
    const int n = host->turned.load() + 1;
    actor->setWorldMatrix(actorFramesTurn(float(n) * kActorFramesStep));
    host->turned = n;
    if (n == host->turns.load()) host->settledAt = frame;
  }
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard<std::mutex> hold(host->jobsMutex);
    jobs.swap(host->jobs);
  }
  for (auto& job : jobs) job();
  host->frames = frame;
}

void actorFramesReady(tovInstanceData* in, void* user) {
  auto* host = static_cast<ActorFramesHost*>(user);
  tov::Instance* instance = tov::Instance::castTo(in);
  instance->enableRenderModule();
  if (tovCreateNode(in, 1, &host->camera) == tovSUCCESS) {
    tov::Node* node = tovHandle_node(host->camera);
    host->view = reinterpret_cast<tov::Camera2*>(node->_getPieceByTypeImpl(tov::CAMERA_PIECE));
    host->view->lookAt({0, 1.4f, 3.6f, 1}, {0, 1.0f, 0, 1}, {0, 1, 0, 0});
    instance->getSceneRenderer()->setCurrentCamera(host->view);
  }
  tov::Node* node = tov::Node::createEmptyNode(instance, nullptr);
  node->setName("turner");
  tov::Behavior* behavior = tov::Behavior::createBehavior(instance, nullptr, node, "turner");
  behavior->onUpdate().connect([host] { actorFramesUpdate(host); });
  host->instance = in;
}

// An instance on its own thread with the render module on, the host's camera current, and the hero
// loaded by tovLoadResource (hidden, as loads arrive) with the host's behaviour turning it.
class ActorFrames : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "hero.fbx.scn", workspace_ / "hero.fbx.scn");
    const tovCreateInstanceArgs create = args(uint16_t(kActorFramesWidth), uint16_t(kActorFramesHeight));
    runner_ = std::thread([this, create] {
      tovExecuteInstantArgs a{};
      a.create = create;
      a.userData = &host_;
      a.onReady = &actorFramesReady;
      tovExecuteInstant(&a);
    });
    ASSERT_TRUE(tovtest::waitFor([&] { return host_.instance.load() != nullptr; }, 20s));
    in_ = host_.instance.load();
    ASSERT_NE(host_.view, nullptr);
    tovResourceArgs r{tovRESOURCE_ARGS_VERSION, "ws://hero.fbx", -2, nullptr, nullptr};
    ASSERT_EQ(tovLoadResource(in_, &r, &hero_), tovSUCCESS);
    ASSERT_EQ(tovWaitResource(hero_, 0xFFFFFFFFu), tovSUCCESS);
    tov::Node* node = tovHandle_node(hero_);
    ASSERT_NE(node, nullptr);
    host_.actor = reinterpret_cast<tov::Actor2*>(node->_getPieceByTypeImpl(tov::ACTOR_PIECE));
    ASSERT_NE(host_.actor.load(), nullptr);
  }
  void TearDown() override {
    if (in_) {
      {
        tovFrameLockGuard frame(in_);
        host_.actor = nullptr;
      }
      handles_.push_back(hero_);
      handles_.push_back(host_.camera);
      for (tovHandleData* h : handles_)
        if (h) tovReleaseReference(h);
      tovDestroyInstance(in_);
      in_ = nullptr;
    }
    if (runner_.joinable()) runner_.join();
    RuntimeTest::TearDown();
  }

  tov::Actor2* actor() { return host_.actor.load(); }
  // Turns the actor until it has made `turns` turns in all, and waits for two frames drawn after.
  void turnTo(int turns) {
    host_.settledAt = 0;
    host_.turns = turns;
    ASSERT_TRUE(tovtest::waitFor([&] {
      const int at = host_.settledAt.load();
      return at && host_.frames.load() >= at + 2;
    }));
  }
  // Waits for `n` more frames.
  void frames(int n) {
    const int from = host_.frames.load();
    ASSERT_TRUE(tovtest::waitFor([&] { return host_.frames.load() >= from + n; }));
  }
  // Runs the job on the render thread at the start of the next frame's update, and waits for it.
  void onRenderThread(std::function<void()> job) {
    std::atomic<bool> done{false};
    {
      std::lock_guard<std::mutex> hold(host_.jobsMutex);
      host_.jobs.push_back([&] {
        job();
        done = true;
      });
    }
    ASSERT_TRUE(tovtest::waitFor([&] { return done.load(); }));
  }
  // The G-buffer draws of the last frame, every view's.
  uint32_t gbufferDraws() {
    tovDrawStatus status{2100, {}};
    EXPECT_EQ(tovGetDrawStatus(in_, &status), tovSUCCESS);
    return status.counters[0];
  }
  // The back buffer of the last frame, opaque.
  tovtest::Picture frame() {
    tovtest::Picture out = tovtest::readBackBuffer(in_);
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    EXPECT_EQ(out.width, kActorFramesWidth);
    return out;
  }
  void compare(const tovtest::Picture& picture, const char* name) {
    zvk::testing::compareWithReference(picture.rgba, picture.width, picture.height, actorFramesReference(name), name);
  }
  // The world point's pixel in the main camera's picture.
  void pixelOf(const float p[3], uint32_t& x, uint32_t& y) {
    float u = 0, v = 0;
    {
      tovFrameLockGuard frame(in_);
      actorFramesProject(host_.view, p, u, v);
    }
    x = uint32_t(u * kActorFramesWidth);
    y = uint32_t(v * kActorFramesHeight);
  }

  // A camera node made by tovCreateNode (its owned handle released when the test ends), looking at
  // the hero from `eye`.
  tov::Camera2* camera(const zuVector& eye) {
    tovHandleData* h = nullptr;
    EXPECT_EQ(tovCreateNode(in_, 1, &h), tovSUCCESS);
    if (!h) return nullptr;
    handles_.push_back(h);
    tovFrameLockGuard frame(in_);
    auto* c = reinterpret_cast<tov::Camera2*>(tovHandle_node(h)->_getPieceByTypeImpl(tov::CAMERA_PIECE));
    c->lookAt(eye, {0, 1.5f, 0, 1}, {0, 1, 0, 0});
    return c;
  }
  // The texture's texels, read on the render thread, opaque.
  tovtest::Picture texels(zuTexture* texture) {
    tovtest::Picture out;
    onRenderThread([&] {
      out.width = texture->getWidth();
      out.height = texture->getHeight();
      out.rgba.resize(size_t(out.width) * out.height * 4);
      const zvkTextureSubresource sub{0, 0, 1};
      const zvkOffset3D offset{0, 0, 0};
      const zvkExtent3D extent{out.width, out.height, 1};
      EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(out.rgba.size()),
                               out.rgba.data()),
                zvkSUCCESS);
    });
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return out;
  }
  // The hero shown and turned 60 degrees.
  void showTurned() {
    {
      tovFrameLockGuard lock(in_);
      actor()->setHide(false);
    }
    turnTo(4);
  }

  ActorFramesHost host_;
  std::thread runner_;
  tovInstanceData* in_ = nullptr;
  tovHandleData* hero_ = nullptr;
  std::vector<tovHandleData*> handles_;
};

// Counts the lines of one text at warning level while it lives.
class ActorFramesWarnings {
public:
  explicit ActorFramesWarnings(std::string prefix) : prefix_(std::move(prefix)), saved_(zuGetLogSink()) {
    zuLogSetLevelThreshold(zuLOG_DEBUG);   // the fixture puts the threshold back
    zuSetLogSink(zuLogSink([this](int level, const char* text) {
      if (saved_) saved_(level, text);
      if (level == zuLOG_WARN && std::string(text).rfind(prefix_, 0) == 0) ++count;
    }));
  }
  ~ActorFramesWarnings() { zuSetLogSink(saved_); }
  std::atomic<int> count{0};

private:
  std::string prefix_;
  zuLogSink saved_;
};

// Loaded actors arrive hidden; shown, the host's behaviour turns the hero 15 degrees a frame, so a
// frame after two turns and one after four show it turned apart, each only where the hero stands.
TEST_F(ActorFrames, ABehaviourTurnsTheShownActorBeforeTheCreatedCamera) {
  frames(2);
  const tovtest::Picture hidden = frame();
  {
    tovFrameLockGuard lock(in_);
    EXPECT_TRUE(actor()->isHide());
    actor()->setHide(false);
  }
  ASSERT_NO_FATAL_FAILURE(turnTo(2));
  const tovtest::Picture turned30 = frame();
  ASSERT_NO_FATAL_FAILURE(turnTo(4));
  const tovtest::Picture turned60 = frame();
  compare(turned60, "actorframes_turned.png");
  {
    tovFrameLockGuard lock(in_);
    const tov::Matrix world = actor()->worldMatrix();
    EXPECT_NEAR(world.m[0], 0.5f, 1e-5f);   // cos 60
    EXPECT_NEAR(world.m[8], 0.8660254f, 1e-5f);
  }
  // The hero stands where nothing stood while it was hidden, between its feet and its head.
  uint32_t feetX = 0, feetY = 0, headX = 0, headY = 0;
  const float feet[3] = {0, 1.05f, 0}, head[3] = {0, 2.15f, 0};
  pixelOf(feet, feetX, feetY);
  pixelOf(head, headX, headY);
  ASSERT_LT(headY, feetY);
  const uint32_t middle = (headY + feetY) / 2;
  EXPECT_GT(actorFramesApart(hidden, turned60, feetX, middle), 30) << "the hero's body";
  // The turn moved the arm and the badge: the two frames differ, and only near the hero.
  size_t apart = 0, apartAway = 0;
  for (uint32_t y = 0; y < kActorFramesHeight; ++y)
    for (uint32_t x = 0; x < kActorFramesWidth; ++x) {
      if (actorFramesApart(turned30, turned60, x, y) <= 24) continue;
      ++apart;
      const bool near = x + 60 > feetX && x < feetX + 60 && y + 10 > headY && y < feetY + 10;
      apartAway += !near;
    }
  EXPECT_GT(apart, 40u);
  EXPECT_EQ(apartAway, 0u);
}

// A second camera renders the shown hero into a texture of its own before the main view; a third one
// on the same texture renders as well (the frame draws the hero three times), and each of the two
// names itself in a warning every frame until the third lets the texture go.
TEST_F(ActorFrames, ASecondCameraCapturesTheActorIntoATexture) {
  ASSERT_NO_FATAL_FAILURE(showTurned());
  zuGrab<zuTexture> target;
  onRenderThread([&] { target = actorFramesGreyTexture(); });
  ASSERT_TRUE(target);
  const tovtest::Picture main = frame();
  const uint32_t oneView = gbufferDraws();
  EXPECT_GT(oneView, 0u);
  tov::Camera2* side = camera({2.4f, 2.2f, 1.2f, 1});
  ASSERT_NE(side, nullptr);
  {
    tovFrameLockGuard lock(in_);
    EXPECT_EQ(side->setCaptureTarget(target->getZvkTexture(), true), tovSUCCESS);
  }
  ASSERT_NO_FATAL_FAILURE(frames(3));
  const tovtest::Picture captured = texels(target.get());
  ASSERT_EQ(captured.width, kActorFramesCaptureSize);
  compare(captured, "actorframes_capture.png");
  EXPECT_EQ(gbufferDraws(), 2 * oneView);
  // The main view is drawn as before, after the capture.
  EXPECT_LE(renderer_frames::pixelsApart(main.rgba, frame().rgba, 8), size_t(kActorFramesWidth));

  ActorFramesWarnings warnings("同一のテクスチャに複数のカメラがキャプチャしようとしています <");
  tov::Camera2* front = camera({0, 1.6f, 2.4f, 1});
  ASSERT_NE(front, nullptr);
  {
    tovFrameLockGuard lock(in_);
    front->setCaptureTarget(target->getZvkTexture(), true);
  }
  const int from = host_.frames.load();
  ASSERT_NO_FATAL_FAILURE(frames(4));
  const uint32_t threeViews = gbufferDraws();
  int shared = 0;
  {
    tovFrameLockGuard lock(in_);
    shared = host_.frames.load() - from;
    front->setCaptureTarget(nullptr, false);
  }
  // Both rendered: the last frame drew the hero in three views.
  EXPECT_EQ(threeViews, 3 * oneView);
  // Each camera of each of those frames named itself (lines reach the sink on the logging thread),
  // and none does once the third camera has let go.
  EXPECT_TRUE(tovtest::waitFor([&] { return warnings.count.load() >= 2 * shared; }, 5s)) << warnings.count.load();
  ASSERT_NO_FATAL_FAILURE(frames(3));
  const int after = warnings.count.load();
  ASSERT_NO_FATAL_FAILURE(frames(3));
  EXPECT_EQ(warnings.count.load(), after);
  EXPECT_LE(after, 2 * (shared + 1));
  compare(texels(target.get()), "actorframes_capture.png");
  onRenderThread([&] {
    side->setCaptureTarget(nullptr, false);
    target = nullptr;
  });
}

// The hero's own camera (on its head joint) captures only while the hero is shown: hidden, the
// actor's node is inactive and the texture keeps its grey; shown, the camera's view fills it.
TEST_F(ActorFrames, AnActorsOwnCameraCapturesOnlyWhileTheActorIsShown) {
  zuGrab<zuTexture> target;
  onRenderThread([&] { target = actorFramesGreyTexture(); });
  ASSERT_TRUE(target);
  {
    tovFrameLockGuard lock(in_);
    zuArray<tov::Camera2*> cameras = actor()->cameras();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0]->setCaptureTarget(target->getZvkTexture(), true), tovSUCCESS);
  }
  ASSERT_NO_FATAL_FAILURE(frames(3));
  const auto greyTexels = [](const tovtest::Picture& picture) {
    size_t n = 0;
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
      n += picture.rgba[i] == 0x80 && picture.rgba[i + 1] == 0x80 && picture.rgba[i + 2] == 0x80;
    return n;
  };
  EXPECT_EQ(greyTexels(texels(target.get())), size_t(kActorFramesCaptureSize) * kActorFramesCaptureSize);
  ASSERT_NO_FATAL_FAILURE(showTurned());
  ASSERT_NO_FATAL_FAILURE(frames(2));
  EXPECT_LT(greyTexels(texels(target.get())), size_t(kActorFramesCaptureSize));
  onRenderThread([&] {
    actor()->cameras()[0]->setCaptureTarget(nullptr, false);
    target = nullptr;
  });
}

// With the instance's switch on, each actor of the scene is marked at its world matrix: a yellow
// sphere at its place and its axes eight times their length (the turned hero at the origin, an actor
// without a model made with tovCreateNode up and to the left); off again, the frame is as before.
TEST_F(ActorFrames, TheActorPositionMarkersFollowTheInstancesSwitch) {
  tovHandleData* empty = nullptr;
  ASSERT_EQ(tovCreateNode(in_, 2, &empty), tovSUCCESS);
  handles_.push_back(empty);
  const float emptyAt[3] = {-1.2f, 0.6f, 0.0f}, heroAt[3] = {0, 0, 0};
  {
    tovFrameLockGuard lock(in_);
    auto* other = reinterpret_cast<tov::Actor2*>(tovHandle_node(empty)->_getPieceByTypeImpl(tov::ACTOR_PIECE));
    other->setWorldMatrix(actorFramesTurn(0, emptyAt[0], emptyAt[1], emptyAt[2]));
  }
  ASSERT_NO_FATAL_FAILURE(showTurned());
  const tovtest::Picture plain = frame();
  EXPECT_FALSE(tovShowActorPosition(in_));
  tovSetShowActorPosition(in_, true);
  ASSERT_NO_FATAL_FAILURE(frames(3));
  const tovtest::Picture marked = frame();
  compare(marked, "actorframes_markers.png");
  const auto yellowNear = [&](const tovtest::Picture& picture, const float at[3]) {
    uint32_t cx = 0, cy = 0;
    pixelOf(at, cx, cy);
    int n = 0;
    for (uint32_t y = cy > 10 ? cy - 10 : 0; y < std::min(cy + 10, kActorFramesHeight); ++y)
      for (uint32_t x = cx > 10 ? cx - 10 : 0; x < std::min(cx + 10, kActorFramesWidth); ++x) {
        const uint8_t* p = picture.at(x, y);
        n += p[0] > 200 && p[1] > 200 && p[2] < 100;
      }
    return n;
  };
  EXPECT_GE(yellowNear(marked, heroAt), 4);
  EXPECT_GE(yellowNear(marked, emptyAt), 4);
  EXPECT_EQ(yellowNear(plain, heroAt), 0);
  EXPECT_EQ(yellowNear(plain, emptyAt), 0);
  tovSetShowActorPosition(in_, false);
  ASSERT_NO_FATAL_FAILURE(frames(3));
  EXPECT_LE(renderer_frames::pixelsApart(plain.rgba, frame().rgba, 8), size_t(kActorFramesWidth));
}

// The picker at the hero's body names one of the hero's meshes; at the sky, nothing.
TEST_F(ActorFrames, ThePickerNamesTheActorUnderIt) {
  ASSERT_NO_FATAL_FAILURE(showTurned());
  float u = 0, v = 0;
  const float body[3] = {0, 1.3f, 0};
  {
    tovFrameLockGuard lock(in_);
    actorFramesProject(host_.view, body, u, v);
  }
  tovEnableObjIDPick(in_, true);
  tovSetPickerUV(in_, u, v);
  uint32_t id = 0;
  ASSERT_TRUE(tovtest::waitFor([&] { return (id = tovGetPickedObjID(in_)) != 0; }, 20s));
  {
    tovFrameLockGuard lock(in_);
    EXPECT_TRUE(actor()->hasObjID(id)) << id;
  }
  tovSetPickerUV(in_, 0.05f, 0.05f);
  EXPECT_TRUE(tovtest::waitFor([&] { return tovGetPickedObjID(in_) == 0; }, 20s));
}

// The host's movie frame reaches the hero's badge, whose movie texture showed black before.
TEST_F(ActorFrames, TheHostsMovieFrameShowsOnTheBadge) {
  ASSERT_NO_FATAL_FAILURE(showTurned());
  const float badge[3] = {0.1299f, 1.7f, 0.075f};
  uint32_t x = 0, y = 0;
  pixelOf(badge, x, y);
  const tovtest::Picture before = frame();
  EXPECT_LT(int(before.at(x, y)[0]) + before.at(x, y)[1] + before.at(x, y)[2], 60);
  std::vector<uint8_t> magenta;
  for (int i = 0; i < 16; ++i) magenta.insert(magenta.end(), {255, 0, 255, 255});
  EXPECT_EQ(tovBindMovieTexture(hero_, 4, 4, magenta.data()), tovSUCCESS);
  ASSERT_NO_FATAL_FAILURE(frames(3));
  const tovtest::Picture after = frame();
  const uint8_t* p = after.at(x, y);
  EXPECT_GT(p[0], 150);
  EXPECT_LT(p[1], 100);
  EXPECT_GT(p[2], 150);
  compare(after, "actorframes_badge.png");
}

}  // namespace

#endif
