// Actors through the host's class API: empty actors made by tovCreateNode (both builds), their
// defaults, range checks, attach and descendant walks of any depth; and in the full build the baked
// hero loaded by tovLoadResource on the software GPU (transforms, joints, cameras, elements, root
// motion, layers, materials, meshes and decals).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/tov/src/tov_constraintpiece.h"
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/behavior.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/log.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfw/modelunit.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/actor.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"
#include "zu/tov/physics.h"
#include "zu/tov/timelineplayer.h"

namespace {

using zu::sg::zuMatter;
using zu::sg::zuNode;

tov::Actor2* actorHost(zuNode* node) {
  zu::amf::zuActorPiece* actor = node ? node->getPiece<zu::amf::zuActorPiece>() : nullptr;
  return reinterpret_cast<tov::Actor2*>(static_cast<zuMatter*>(actor));
}
zuNode* actorTestNodeOf(tovHandleData* h) { return h ? zuMatter::cast<zuNode>(h->target) : nullptr; }
tov::Matrix actorTestTranslation(float x, float y, float z) {
  return tov::Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}
std::vector<float> actorTestFloats(const tov::Matrix& m) { return std::vector<float>(m.m, m.m + 16); }

// The log lines at warning level and above while it lives (they arrive on the logging thread).
class ActorTestLogLines {
public:
  ActorTestLogLines() : saved_(zuGetLogSink()), threshold_(zuLogLevelThreshold()) {
    zuLogSetLevelThreshold(zuLOG_DEBUG);
    zuSetLogSink(zuLogSink([this](int level, const char* text) {
      if (level < zuLOG_WARN) return;
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.emplace_back(text);
    }));
  }
  ~ActorTestLogLines() {
    zuSetLogSink(saved_);
    zuLogSetLevelThreshold(threshold_);
  }
  // Whether a line holding the text comes within five seconds.
  bool has(const std::string& text) {
    return tovtest::waitFor(
        [&] {
          std::lock_guard<std::mutex> hold(mutex_);
          for (const std::string& l : lines_)
            if (l.find(text) != std::string::npos) return true;
          return false;
        },
        std::chrono::seconds(5));
  }

  int count(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const std::string& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }

private:
  zuLogSink saved_;
  int threshold_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// ---- Empty actors (both builds, no GPU) ----------------------------------------------------------

class EmptyActors : public tovtest::RunningInstanceTest {
protected:
  tovHandleData* create() {
    tovHandleData* h = nullptr;
    EXPECT_EQ(tovCreateNode(in_, 2, &h), tovSUCCESS);
    return h;
  }
};

TEST_F(EmptyActors, CreateNodeMakesAnActorWithoutModelAndItsDefaults) {
  tovHandleData* handle = create();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(tovIsKindOfResource(handle, 2));
  {
    tovFrameLockGuard frame(in_);
    zuNode* node = actorTestNodeOf(handle);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), in_->m.sceneManager->getRoot());
    tov::Actor2* actor = actorHost(node);
    ASSERT_NE(actor, nullptr);
    EXPECT_FALSE(actor->isHide());
    EXPECT_EQ(actor->layerIndex(), -1);
    EXPECT_STREQ(actor->filename(), "");
    EXPECT_FALSE(actor->getUseCommonDecalTexture());
    EXPECT_FALSE(actor->hasObjID(8));
    EXPECT_FALSE(actor->extradata());
    EXPECT_GT(actor->aabb().min.x, actor->aabb().max.x);   // the empty box
    const zuVector& move = actor->getRootMovement();
    const zuVector& turn = actor->getRootRotation();
    EXPECT_EQ((std::vector<float>{move.x, move.y, move.z, move.w}), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ((std::vector<float>{turn.x, turn.y, turn.z, turn.w}), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(actor->getRootScale(), 1.0f);
    EXPECT_EQ(actor->getRootTransformJointName(), nullptr);
    EXPECT_EQ(actor->getAnimator(), nullptr);
    EXPECT_EQ(actor->getTimelinePlayer(false), nullptr);
    tov::TimelinePlayer* player = actor->getTimelinePlayer(true);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(actor->getTimelinePlayer(false), player);
    EXPECT_EQ(actor->getJointMatrixLocal("nothing").m[0], 1.0f);
    EXPECT_EQ(actorTestFloats(actor->getJointMatrix("nothing")), actorTestFloats(actorTestTranslation(0, 0, 0)));
    EXPECT_TRUE(actor->cameras().empty());
    EXPECT_TRUE(actor->joints().empty());
    actor->setPaused(true);
    actor->setDeltaTimeScale(0.5f);
    EXPECT_TRUE(actor->isPaused());
    EXPECT_EQ(actor->getDeltaTimeScale(), 0.5f);
    actor->setWorldMatrix(actorTestTranslation(1, 2, 3));
    EXPECT_EQ(actorTestFloats(actor->worldMatrix()), actorTestFloats(actorTestTranslation(1, 2, 3)));
    EXPECT_EQ(actorTestFloats(reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(node))->worldMatrix()),
              actorTestFloats(actorTestTranslation(1, 2, 3)));
    EXPECT_TRUE(actor->isInheritsTransform());
    actor->setInheritsTransform(false);
    EXPECT_FALSE(actor->isInheritsTransform());
    actor->setHide(true);
    EXPECT_TRUE(actor->isHide());
  }
  // The actor is found again by its address, as an actor.
  tovResourceArgs byAddress{tovRESOURCE_ARGS_VERSION, nullptr, 2, nullptr, nullptr};
  {
    tovFrameLockGuard frame(in_);
    byAddress.addr = actorTestNodeOf(handle);
  }
  tovHandleData* found = nullptr;
  EXPECT_EQ(tovGetNode(in_, &byAddress, &found), tovSUCCESS);
  EXPECT_EQ(found, handle);
  tovReleaseReference(found);

  float m[16] = {};
  EXPECT_EQ(tovGetJointMatrix(handle, "hips", m), tovERROR_NOT_FOUND);
  EXPECT_EQ(tovGetJointMatrix(nullptr, "hips", m), tovERROR_INVALID_ARGS);
  // The owned handle takes the actor out of the scene with its last reference.
  tovReleaseReference(handle);
  tovFrameLockGuard frame(in_);
  EXPECT_EQ(in_->m.sceneManager->getRoot()->firstChild(), nullptr);
}

// Out-of-range layers, stencil references and decal levels are ignored with their lines.
TEST_F(EmptyActors, OutOfRangeValuesAreIgnoredWithALine) {
  tovHandleData* handle = create();
  tovFrameLockGuard frame(in_);
  tov::Actor2* actor = actorHost(actorTestNodeOf(handle));
  ASSERT_NE(actor, nullptr);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* line;
  } cases[] = {
      {"layer 32", [&] { actor->setLayerIndex(32); }, "actorに設定しようとしているレイヤー番号(32)は不正なため無視します。"},
      {"layer -1", [&] { actor->setLayerIndex(-1); }, "actorに設定しようとしているレイヤー番号(-1)は不正なため無視します。"},
      {"unknown layer name", [&] { actor->setLayerIndexByName("nowhere"); },
       "アクターに設定しようとしているレイヤー名(nowhere)は不正なため無視します。"},
      {"stencil 256", [&] { actor->setStencilReference(256); }, "actorに設定しようとしているステンシル番号(256)は不正なため無視します。"},
      {"stencil -1", [&] { actor->setStencilReference(-1); }, "actorに設定しようとしているステンシル番号(-1)は不正なため無視します。"},
      {"decal set 16", [&] { actor->setDecalTextureSize(16, 4, 4); }, "想定外のLODの範囲です:16"},
      {"decal set -1", [&] { actor->setDecalTextureSize(-1, 4, 4); }, "想定外のLODの範囲です:-1"},
  };
  for (Case& c : cases) {
    ActorTestLogLines log;
    c.call();
    EXPECT_TRUE(log.has(c.line)) << c.what;
  }
  ActorTestLogLines log;
  int width = 7, height = 9;
  actor->getDecalTextureSize(16, &width, &height);
  EXPECT_TRUE(log.has("想定外のLODの範囲です:16"));
  EXPECT_EQ(width, 7);
  EXPECT_EQ(height, 9);
  tovReleaseReference(handle);
}

// Walks below the actor's node are depth first, each node's pieces in order, and go as deep as the
// tree: a 300-joint chain whose every link has a later sibling waiting.
TEST_F(EmptyActors, JointAndCameraWalksReachEveryDepth) {
  tovHandleData* handle = create();
  tovFrameLockGuard frame(in_);
  zuNode* top = actorTestNodeOf(handle);
  tov::Actor2* actor = actorHost(top);
  // A camera on the actor's own node is not below it.
  zuGrab<zu::gfw::zuCameraPiece> own = zu::gfw::zuCameraPiece::create();
  own->setOwner(top);
  EXPECT_TRUE(actor->cameras().empty());

  constexpr int kDepth = 300;
  std::vector<zu::sg::zuPiece*> expected;
  zuNode* parent = top;
  for (int i = 0; i < kDepth; ++i) {
    zuGrab<zuNode> link = zuNode::create();
    zuGrab<zuNode> sibling = zuNode::create();
    link->setParent(parent, true);
    sibling->setParent(parent, true);
    zuGrab<zu::amf::zuJointPiece> joint(new zu::amf::zuJointPiece());
    joint->setOwner(link.get());
    expected.push_back(joint.get());
    parent = link.get();
  }
  zuGrab<zu::gfw::zuCameraPiece> deep = zu::gfw::zuCameraPiece::create();
  deep->setOwner(parent);

  zuArray<tov::Joint*> joints = actor->joints();
  ASSERT_EQ(joints.size(), size_t(kDepth));
  for (int i = 0; i < kDepth; ++i) EXPECT_EQ(reinterpret_cast<zuMatter*>(joints[i]), static_cast<zuMatter*>(expected[i])) << i;
  zuArray<tov::Camera2*> cameras = actor->cameras();
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_EQ(reinterpret_cast<zuMatter*>(cameras[0]), static_cast<zuMatter*>(deep.get()));
  tovReleaseReference(handle);
}

// The animator on the actor's own node is found, never made; a layer outside 0 to 3 is refused with
// its line.
TEST_F(EmptyActors, AnimatorIsFoundNotMadeAndStopsOnlyItsFourLayers) {
  tovHandleData* handle = create();
  tovFrameLockGuard frame(in_);
  zuNode* top = actorTestNodeOf(handle);
  tov::Actor2* actor = actorHost(top);
  EXPECT_EQ(actor->getAnimator(), nullptr);
  EXPECT_EQ(top->getPiece<zu::amf::zuAnimator>(), nullptr);
  zuGrab<zu::amf::zuAnimator> made = zu::amf::zuAnimator::create();
  made->setOwner(top);
  tov::Animator* animator = actor->getAnimator();
  EXPECT_EQ(reinterpret_cast<zuMatter*>(animator), static_cast<zuMatter*>(made.get()));
#ifndef TOV_RODUVA
  EXPECT_FALSE(animator->isAnimationPlaying());
#endif
  ActorTestLogLines log;
  animator->stopMotionLayer(0);
  animator->stopMotionLayer(3);
  animator->stopMotionLayer(4);
  // Lines come in order: once layer 4's is there, none came for 0 or 3.
  EXPECT_TRUE(log.has("不正なアニメーションレイヤー番号は無視しました: layerId=4"));
  EXPECT_EQ(log.count("不正なアニメーションレイヤー番号"), 1);
  tovReleaseReference(handle);
}

// Attach by host address: a live node or actor is followed, an unknown address refused untouched,
// and a null target or element removes the follow.
TEST_F(EmptyActors, AttachResolvesTargetsThroughTheLiveRegistry) {
  tovHandleData* a = create();
  tovHandleData* b = create();
  tovFrameLockGuard frame(in_);
  zuNode* follower = actorTestNodeOf(a);
  tov::Actor2* actor = actorHost(follower);
  tov::Actor2* target = actorHost(actorTestNodeOf(b));
  tov::Node* targetNode = reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(actorTestNodeOf(b)));

  alignas(16) static char notAnObject[256] = {};
  EXPECT_EQ(actor->attachTo(reinterpret_cast<tov::Node*>(notAnObject)), tovERROR_INVALID_DATA);
  EXPECT_EQ(actor->attachTo(reinterpret_cast<tov::Actor2*>(notAnObject), "grip", true), tovERROR_INVALID_DATA);
  EXPECT_EQ(tov::zuConstraintPiece::find(follower), nullptr);

  EXPECT_EQ(actor->attachTo(targetNode), tovSUCCESS);
  ASSERT_NE(tov::zuConstraintPiece::find(follower), nullptr);
  EXPECT_EQ(tov::zuConstraintPiece::find(follower)->targetNode(), actorTestNodeOf(b));
  // The follow step runs with the hierarchy update.
  target->setWorldMatrix(actorTestTranslation(4, 5, 6));
  actor->updateHierarchyNodeTransforms();
  EXPECT_EQ(actorTestFloats(actor->worldMatrix()), actorTestFloats(actorTestTranslation(4, 5, 6)));
  EXPECT_EQ(actor->attachTo(static_cast<tov::Node*>(nullptr)), tovSUCCESS);
  EXPECT_EQ(tov::zuConstraintPiece::find(follower), nullptr);

  EXPECT_EQ(actor->attachTo(target, "grip", false), tovSUCCESS);
  ASSERT_NE(tov::zuConstraintPiece::find(follower), nullptr);
  EXPECT_FALSE(tov::zuConstraintPiece::find(follower)->keepScale());
  EXPECT_EQ(actor->attachTo(target, nullptr, true), tovSUCCESS);
  EXPECT_EQ(tov::zuConstraintPiece::find(follower), nullptr);
  tovReleaseReference(a);
  tovReleaseReference(b);
}

// The actor's own elements: stored, replaced, and found with their node and matrix.
TEST_F(EmptyActors, OwnElementsNameTheirNodeAndPlacement) {
  tovHandleData* handle = create();
  tovFrameLockGuard frame(in_);
  zuNode* top = actorTestNodeOf(handle);
  tov::Actor2* actor = actorHost(top);
  zuGrab<zuNode> hand = zu::sg::zuTransformPiece::createTransformNode();
  hand->setName(zuInternedString("hand"));
  hand->setParent(top, true);
  actor->setWorldMatrix(actorTestTranslation(10, 0, 0));
#ifdef TOV_RODUVA
  const float away[3] = {0, 1, 0};
  const float none[3] = {0, 0, 0};
  actor->addElementID("tip", away, none);
  // The older form names no node: the element sits on the actor's own node.
  EXPECT_EQ(actor->getElementIDNode("tip"), reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(top)));
#else
  actor->addElementID("tip", "hand", zuVector3{0, 0, 0}, zuVector3{0, 0, 0});
  actor->addElementID("tip", "hand", zuVector3{0, 1, 0}, zuVector3{0, 0, 0});   // replaces
  EXPECT_EQ(actor->getElementIDNode("tip"), reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(hand.get())));
#endif
  EXPECT_EQ(actorTestFloats(actor->getElementIDMatrix("tip")), actorTestFloats(actorTestTranslation(10, 1, 0)));
  EXPECT_EQ(actor->getElementIDNode("missing"), nullptr);
  EXPECT_EQ(actorTestFloats(actor->getElementIDMatrix("missing")), actorTestFloats(actorTestTranslation(0, 0, 0)));
  tovReleaseReference(handle);
}

}  // namespace

// ---- The baked hero through the resource loader (full build, software GPU) -----------------------

#ifndef TOV_RODUVA

namespace {

// An instance on a thread of its own with the render module on; the hero model in its workspace,
// loaded with tovLoadResource and settled.
class HeroActorApi : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The hero, the pose rigs (two files with a mesh "hips" each), the material board and its textures;
    // a layer table in the workspace's configuration.
    const std::filesystem::path baked(QEL_BAKED_SCENES_DIR);
    // (Loads take a model as an actor by its ".fbx" name.)
    std::filesystem::copy_file(baked / "hero.fbx.scn", workspace_ / "hero.fbx.scn");
    for (const char* model : {"pose_source", "pose_target", "material_board"})
      std::filesystem::copy_file(baked / (std::string(model) + ".scn"), workspace_ / (std::string(model) + ".fbx.scn"));
    for (const auto& entry : std::filesystem::directory_iterator(baked))
      if (entry.path().filename().string().rfind("board_", 0) == 0) std::filesystem::copy_file(entry.path(), workspace_ / entry.path().filename());
    std::filesystem::create_directories(workspace_.parent_path() / "config");
    std::ofstream(workspace_.parent_path() / "config" / "tov.conf")
        << "layers:\n  front: {layerIndex: 7}\n  far: {layerIndex: 40}\n  nameless: {}\n";
    tovCreateInstanceArgs create = args(64, 64);
    runner_ = std::thread([this, create] {
      tovExecuteInstantArgs a{};
      a.create = create;
      a.userData = &instance_;
      a.onReady = [](tovInstanceData* in, void* user) {
        tov::Instance::castTo(in)->enableRenderModule();
        static_cast<std::atomic<tovInstanceData*>*>(user)->store(in);
      };
      tovExecuteInstant(&a);
    });
    ASSERT_TRUE(tovtest::waitFor([&] { return instance_.load() != nullptr; }, std::chrono::seconds(20)));
    in_ = instance_.load();
    hero_ = load();
    ASSERT_NE(hero_, nullptr);
  }
  void TearDown() override {
    tovReleaseReference(hero_);
    if (in_) tovDestroyInstance(in_);
    if (runner_.joinable()) runner_.join();
    RuntimeTest::TearDown();
  }
  tovHandleData* load(const char* path = "ws://hero.fbx") {
    tovResourceArgs r{tovRESOURCE_ARGS_VERSION, path, -2, nullptr, nullptr};
    tovHandleData* h = nullptr;
    EXPECT_EQ(tovLoadResource(in_, &r, &h), tovSUCCESS);
    EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
    return h;
  }
  zuNode* node() { return actorTestNodeOf(hero_); }
  tov::Actor2* actor() { return actorHost(node()); }

  std::atomic<tovInstanceData*> instance_{nullptr};
  tovInstanceData* in_ = nullptr;
  std::thread runner_;
  tovHandleData* hero_ = nullptr;
};

TEST_F(HeroActorApi, JointsCamerasAndJointMatrices) {
  tovFrameLockGuard frame(in_);
  tov::Actor2* hero = actor();
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(hero->isHide());
  hero->setHide(false);
  EXPECT_FALSE(hero->isHide());
  EXPECT_STREQ(hero->filename(), "ws://hero.fbx");
  EXPECT_GE(hero->layerIndex(), 0);

  std::vector<std::string> names;
  for (tov::Joint* j : hero->joints()) names.push_back(j->owner()->name());
  // Every model node is a joint, depth first in the model's order.
  EXPECT_EQ(names, (std::vector<std::string>{"hero", "root", "hips", "spine", "head", "eye", "badge", "arm", "hand", "glow",
                                             "body"}));
  zuArray<tov::Camera2*> cameras = hero->cameras();
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_STREQ(cameras[0]->owner()->name(), "eye");

  hero->setWorldMatrix(actorTestTranslation(2, 0, -1));
  hero->updateHierarchyNodeTransforms();
  zuNode* hips = node()->getNodeByPath("hero/root/hips");
  ASSERT_NE(hips, nullptr);
  const tov::Matrix byActor = hero->getJointMatrix("hero/root/hips");
  const zu::sg::zuMatrix engine = hips->getPiece<zu::amf::zuJointPiece>()->worldMatrix();
  EXPECT_EQ(actorTestFloats(byActor), std::vector<float>(engine.m, engine.m + 16));
  // The joint follows the actor.
  hero->setWorldMatrix(actorTestTranslation(5, 0, -1));
  hero->updateHierarchyNodeTransforms();
  EXPECT_NEAR(hero->getJointMatrix("hero/root/hips").m[12] - byActor.m[12], 3.0f, 1e-4f);
  hero->setWorldMatrix(actorTestTranslation(2, 0, -1));
  hero->updateHierarchyNodeTransforms();
  // The node's world matrix is its joint's; the flat function reads the same joint by name.
  EXPECT_EQ(actorTestFloats(reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(hips))->worldMatrix()), actorTestFloats(byActor));
  float flat[16] = {};
  EXPECT_EQ(tovGetJointMatrix(hero_, "hips", flat), tovSUCCESS);
  EXPECT_EQ(std::vector<float>(flat, flat + 16), actorTestFloats(byActor));
  EXPECT_EQ(tovGetJointMatrix(hero_, "tail", flat), tovERROR_NOT_FOUND);

  // Local matrices: read back as set; missing joints read the identity and take nothing.
  tov::Matrix local = hero->getJointMatrixLocal("hero/root/hips/spine");
  local.m[13] += 0.25f;
  hero->setJointMatrixLocal("hero/root/hips/spine", local, true);
  EXPECT_EQ(actorTestFloats(hero->getJointMatrixLocal("hero/root/hips/spine")), actorTestFloats(local));
  hero->setJointMatrixLocal("hero/root/nothing", local, true);
  EXPECT_EQ(actorTestFloats(hero->getJointMatrixLocal("hero/root/nothing")), actorTestFloats(actorTestTranslation(0, 0, 0)));
  tov::Joint* spine = reinterpret_cast<tov::Joint*>(static_cast<zuMatter*>(node()->getNodeByPath("hero/root/hips/spine")->getPiece<zu::amf::zuJointPiece>()));
  EXPECT_STREQ(spine->getJointGroup(), "upper");
  EXPECT_TRUE(spine->visibility());
  spine->setVisibility(false, true);
  EXPECT_FALSE(spine->visibility());
}

// The flat joint reader reads the scene between frames. A behaviour's update (the frame holds the
// lock) moves the hero halfway, lets a host thread call, then finishes the move: the call returns the
// finished place, never the half-made one.
TEST_F(HeroActorApi, JointMatrixIsReadBetweenFrames) {
  std::mutex mutex;
  std::condition_variable changed;
  bool halfway = false, finished = false;
  zuGrab<zuNode> driver = zuNode::create();
  zuGrab<zu::amf::zuBehavior> behaviour(new zu::amf::zuBehavior());
  behaviour->setOnUpdate([&, moved = false](int32_t) mutable {
    if (moved) return;
    moved = true;
    tov::Actor2* hero = actor();
    hero->setWorldMatrix(actorTestTranslation(10, 0, 0));
    hero->updateHierarchyNodeTransforms();
    {
      std::lock_guard<std::mutex> hold(mutex);
      halfway = true;
    }
    changed.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hero->setWorldMatrix(actorTestTranslation(20, 0, 0));
    hero->updateHierarchyNodeTransforms();
    std::lock_guard<std::mutex> hold(mutex);
    finished = true;
  });
  {
    tovFrameLockGuard frame(in_);
    behaviour->setOwner(driver.get());
    in_->m.sceneManager->addNode(driver.get());
  }
  {
    std::unique_lock<std::mutex> hold(mutex);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return halfway; }));
  }
  float during[16] = {};
  ASSERT_EQ(tovGetJointMatrix(hero_, "hips", during), tovSUCCESS);
  {
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_TRUE(finished);
  }
  float after[16] = {};
  {
    tovFrameLockGuard frame(in_);
    ASSERT_EQ(tovGetJointMatrix(hero_, "hips", after), tovSUCCESS);
    driver->destroy();
  }
  EXPECT_EQ(std::vector<float>(during, during + 16), std::vector<float>(after, after + 16));
}

TEST_F(HeroActorApi, RootMotionElementsAndRelatedPieces) {
  tovFrameLockGuard frame(in_);
  tov::Actor2* hero = actor();
  EXPECT_STREQ(hero->getRootTransformJointName(), "hips");
  hero->setRootTransformJointByName("hips");   // the same: nothing changes
  EXPECT_STREQ(hero->getRootTransformJointName(), "hips");
  hero->setRootTransformJointByName(nullptr);
  EXPECT_EQ(hero->getRootTransformJointName(), nullptr);
  EXPECT_EQ(hero->getRootScale(), 1.0f);
  EXPECT_EQ(hero->getRootRotation().w, 1.0f);
  hero->setRootTransformJointByName("hips");
  EXPECT_STREQ(hero->getRootTransformJointName(), "hips");

  EXPECT_EQ(hero->getElementIDNode("grip"),
            reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(node()->getNodeByPath("hero/root/hips/arm/hand"))));
  EXPECT_EQ(hero->getElementIDNode("absent"), nullptr);
  // The actor's own element comes before the model's.
  hero->addElementID("grip", "hero/root/hips", zuVector3{0, 0, 0}, zuVector3{0, 0, 0});
  EXPECT_EQ(hero->getElementIDNode("grip"),
            reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(node()->getNodeByPath("hero/root/hips"))));
  EXPECT_TRUE(hero->extradata());

  EXPECT_EQ(hero->getAnimator(), nullptr);
  EXPECT_EQ(hero->findEffect(tov::Key("nothing")), nullptr);
  // The model's two collision items, by name and in walk order (the body on the spine first).
  tov::Collision* body = hero->getCollision("body");
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(body->owner()->name(), "spine");
  EXPECT_EQ(hero->getCollision("tail"), nullptr);
  std::vector<tov::Collision*> every, fists;
  hero->eachCollision(tov::CollisionCallback([&](tov::Collision* c) { every.push_back(c); }));
  hero->eachCollision("fist", tov::CollisionCallback([&](tov::Collision* c) { fists.push_back(c); }));
  ASSERT_EQ(every.size(), 2u);
  EXPECT_EQ(every[0], body);
  EXPECT_EQ(fists, std::vector<tov::Collision*>{every[1]});
}

// Layers, stencil, materials and decals reach the model; two and three floats arrive as four.
TEST_F(HeroActorApi, RenderingAndMaterialSetters) {
  tovFrameLockGuard frame(in_);
  tov::Actor2* hero = actor();
  zu::gfx::scene::zuModel* model = node()->getPiece<zu::amf::zuActorPiece>()->model();
  ASSERT_NE(model, nullptr);
  hero->setLayerIndex(5);
  EXPECT_EQ(hero->layerIndex(), 5);
  hero->setLayerIndex(32);
  EXPECT_EQ(hero->layerIndex(), 5);
  hero->setStencilReference(200);
  EXPECT_EQ(model->stencilReference(), 200);
  hero->setStencilReference(256);
  EXPECT_EQ(model->stencilReference(), 200);

  zu::gfx::scene::zuMaterialBase* material = nullptr;
  for (uint32_t i = 0; i < model->getMaterialCount() && !material; ++i) material = model->getMaterial(i);
  ASSERT_NE(material, nullptr);
  struct Case {
    std::function<void()> set;
    std::vector<float> albedo;
  } cases[] = {
      {[&] { hero->setMaterialParameter(nullptr, "AlbedoColor", 0.25f, 0.5f); }, {0.25f, 0.5f, 1, 1}},
      {[&] { hero->setMaterialParameter("", "AlbedoColor", 0.25f, 0.5f, 0.75f); }, {0.25f, 0.5f, 0.75f, 1}},
      {[&] { hero->setMaterialParameter(nullptr, "AlbedoColor", 0.25f, 0.5f, 0.75f, 0.125f); }, {0.25f, 0.5f, 0.75f, 0.125f}},
      {[&] { hero->setAlbedoColor(0.5f, 0.5f, 0.5f, 0.5f); }, {0.5f, 0.5f, 0.5f, 0.5f}},
  };
  for (Case& c : cases) {
    c.set();
    const float* albedo = material->getAlbedoColor();
    EXPECT_EQ(std::vector<float>(albedo, albedo + 4), c.albedo);
  }
  hero->setEmissiveScale(3.0f);
  EXPECT_EQ(material->getEmissiveScale(), 3.0f);

  hero->setDecalTextureSize(15, 64, 32);
  int width = 0, height = 0;
  hero->getDecalTextureSize(15, &width, &height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 32);
  hero->setUseCommonDecalTexture(true);
  EXPECT_TRUE(hero->getUseCommonDecalTexture());

  // Mesh visibility by name prefix, in any case: the body's model node.
  zu::gfx::scene::zuHierarchyNode* bodyNode = nullptr;
  for (uint32_t i = 0; i < model->getHierarchyNodeCount(); ++i)
    if (std::strcmp(model->getHierarchyNode(i)->name().str(), "body") == 0) bodyNode = model->getHierarchyNode(i);
  ASSERT_NE(bodyNode, nullptr);
  hero->setHideMesh("BOD", true);
  EXPECT_EQ(bodyNode->ownVisibility(), 0);
  hero->setMeshVisibility("bo", true);
  EXPECT_NE(bodyNode->ownVisibility(), 0);

  EXPECT_FALSE(hero->replaceTexture("ws://nothing.dds", "ws://other.dds"));
}

zu::gfx::scene::zuHierarchyNode* actorTestModelNode(zu::gfx::scene::zuModel* model, const char* name) {
  for (uint32_t i = 0; i < model->getHierarchyNodeCount(); ++i)
    if (std::strcmp(model->getHierarchyNode(i)->name().str(), name) == 0) return model->getHierarchyNode(i);
  return nullptr;
}
size_t actorTestShadowCasterBoxes(zu::amf::zuActorPiece* actor) {
  zu::gfx::scene::zuAABBCollector collector;
  actor->modelUnit()->collectMeshes(collector, false, true);
  return collector.entries().size();
}

// The shadow switches are this actor's: the shadow casters' bounds (which fit the shadow cascades)
// take the hero's body in and drop it again, every node receives or not, and a second hero of the
// same file keeps its nodes as loaded.
TEST_F(HeroActorApi, ShadowSwitchesReachEveryNodeOfThisActorOnly) {
  tovHandleData* second = load();
  ASSERT_NE(second, nullptr);
  tovFrameLockGuard frame(in_);
  tov::Actor2* hero = actor();
  zu::amf::zuActorPiece* piece = node()->getPiece<zu::amf::zuActorPiece>();
  zu::amf::zuActorPiece* other = actorTestNodeOf(second)->getPiece<zu::amf::zuActorPiece>();
  zu::gfx::scene::zuModel* model = piece->model();
  ASSERT_NE(model, nullptr);
  const auto receivers = [](zu::gfx::scene::zuModel* m) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < m->getHierarchyNodeCount(); ++i)
      n += (m->getHierarchyNode(i)->renderFlags() & zu::gfx::scene::zuHierarchyNode::kShadowReceive) ? 1 : 0;
    return n;
  };
  // As baked, the hero neither casts nor receives.
  EXPECT_EQ(actorTestShadowCasterBoxes(piece), 0u);
  EXPECT_EQ(receivers(model), 0u);
  struct Case {
    std::function<void()> set;
    size_t casters;        // the body only: the badge's movie material never casts
    uint32_t receivers;
  } cases[] = {
      {[&] { hero->setShadowCast(true); }, 1, 0},
      {[&] { hero->setShadowReceive(true); }, 1, model->getHierarchyNodeCount()},
      {[&] { hero->setShadowCast(false); }, 0, model->getHierarchyNodeCount()},
      {[&] { hero->setShadowReceive(false); }, 0, 0},
      {[&] { hero->setShadowCast(true); }, 1, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].set();
    EXPECT_EQ(actorTestShadowCasterBoxes(piece), cases[i].casters) << i;
    EXPECT_EQ(receivers(model), cases[i].receivers) << i;
    EXPECT_EQ(actorTestShadowCasterBoxes(other), 0u) << i;
    EXPECT_EQ(receivers(other->model()), 0u) << i;
  }
  tovReleaseReference(second);
}

// The setters that have no read-back through the host's class: each one's effect on the model.
TEST_F(HeroActorApi, HierarchyVisibilityDecalsAndMaterialSettersTakeEffect) {
  tovFrameLockGuard frame(in_);
  tov::Actor2* hero = actor();
  zu::gfx::scene::zuModel* model = node()->getPiece<zu::amf::zuActorPiece>()->model();
  ASSERT_NE(model, nullptr);

  // A node hidden without propagating hides its subtree only once the visibilities are recomputed.
  zu::gfx::scene::zuHierarchyNode* spine = actorTestModelNode(model, "spine");
  zu::gfx::scene::zuHierarchyNode* head = actorTestModelNode(model, "head");
  ASSERT_TRUE(spine && head);
  spine->setVisibility(false, false);
  EXPECT_EQ(head->visibleInHierarchy(), 1);
  hero->updateHierarchyNodeVisibilities();
  EXPECT_EQ(head->visibleInHierarchy(), 0);
  EXPECT_FALSE(head->isVisible());
  spine->setVisibility(true, false);
  hero->updateHierarchyNodeVisibilities();
  EXPECT_EQ(head->visibleInHierarchy(), 1);

  // Every mesh's decal slots are marked for clearing.
  EXPECT_FALSE(model->hasDecalClearRequests());
  hero->clearDecalTexture();
  EXPECT_TRUE(model->hasDecalClearRequests());
  for (uint32_t i = 0; i < model->getMeshCount(); ++i)
    EXPECT_TRUE(model->isDecalTextureClearRequested(model->getMesh(i)->getDecalTextureName(), 0)) << i;

  // Every distinct material of every mesh takes each value.
  std::vector<zu::gfx::scene::zuMaterialBase*> materials;
  for (uint32_t i = 0; i < model->getMaterialCount(); ++i)
    if (model->getMaterial(i)) materials.push_back(model->getMaterial(i));
  ASSERT_GE(materials.size(), 2u);   // the skin and the badge's movie material
  using Material = zu::gfx::scene::zuMaterialBase;
  struct Case {
    const char* what;
    std::function<void()> set;
    std::function<bool(const Material*)> took;
  } cases[] = {
      {"alpha test on", [&] { hero->setAlphaTest(true); }, [](const Material* m) { return m->alphaTest(); }},
      {"alpha test off", [&] { hero->setAlphaTest(false); }, [](const Material* m) { return !m->alphaTest(); }},
      {"alpha threshold", [&] { hero->setAlphaTestThreshold(0.375f); },
       [](const Material* m) { return m->alphaTestThreshold() == 0.375f; }},
      {"post-effect culling", [&] { hero->setPostEffectCullingMaskFlags(0x5u); },
       [](const Material* m) { return m->getPosteffectCullingMaskFlags() == 0x5u; }},
  };
  for (Case& c : cases) {
    c.set();
    for (const Material* m : materials) EXPECT_TRUE(c.took(m)) << c.what << " " << m->nameCrc();
  }
  // Roughness and the first UV set live in the lit materials (the skin).
  Material* skin = nullptr;
  for (Material* m : materials)
    if (m->nameCrc() == zuKey("skin").hash) skin = m;
  ASSERT_NE(skin, nullptr);
  hero->setRoughness(0.625f);
  EXPECT_EQ(skin->getRoughness(), 0.625f);
  hero->setUVOffset0(zuVector{0.25f, 0.5f, 0.0f, 0.0f});
  hero->setUVScale0(zuVector{2.0f, 3.0f, 1.0f, 1.0f});
  EXPECT_EQ(std::vector<float>(skin->getUVOffset01(), skin->getUVOffset01() + 2), (std::vector<float>{0.25f, 0.5f}));
  EXPECT_EQ(std::vector<float>(skin->getUVScale01(), skin->getUVScale01() + 2), (std::vector<float>{2.0f, 3.0f}));
}

// Layers by the names of the workspace's layer table: a name with its index, an index above 31 and
// an entry without one are refused with the layer-number line, an absent name with the name line,
// and the "#N" form is no name here.
TEST_F(HeroActorApi, LayerNamesComeFromTheWorkspaceTable) {
  tovFrameLockGuard frame(in_);
  tov::Actor2* hero = actor();
  ASSERT_NE(node()->getPiece<zu::amf::zuActorPiece>()->model(), nullptr);
  hero->setLayerIndex(3);
  struct Case {
    const char* name;
    int layer;
    const char* line;   // the warning expected, null for none
  } cases[] = {
      {"front", 7, nullptr},
      {"far", 7, "actorに設定しようとしているレイヤー番号(40)は不正なため無視します。"},
      {"nameless", 7, "actorに設定しようとしているレイヤー番号(-1)は不正なため無視します。"},
      {"absent", 7, "アクターに設定しようとしているレイヤー名(absent)は不正なため無視します。"},
      {"#2", 7, "アクターに設定しようとしているレイヤー名(#2)は不正なため無視します。"},
  };
  for (const Case& c : cases) {
    ActorTestLogLines log;
    hero->setLayerIndexByName(c.name);
    EXPECT_EQ(hero->layerIndex(), c.layer) << c.name;
    if (c.line) {
      EXPECT_TRUE(log.has(c.line)) << c.name;
    }
  }
}

// Meshes from a model of another file: the target rig's "hips" draws with the source rig's mesh and
// material; a prefix that names no mesh says so.
TEST_F(HeroActorApi, ReplaceMeshTakesAnotherModelsMesh) {
  tovHandleData* source = load("ws://pose_source.fbx");
  tovHandleData* target = load("ws://pose_target.fbx");
  ASSERT_TRUE(source && target);
  tovFrameLockGuard frame(in_);
  zu::amf::zuActorPiece* from = actorTestNodeOf(source)->getPiece<zu::amf::zuActorPiece>();
  zu::amf::zuActorPiece* to = actorTestNodeOf(target)->getPiece<zu::amf::zuActorPiece>();
  ASSERT_TRUE(from->model() && to->model());
  ASSERT_NE(from->model()->resource(), to->model()->resource());
  zu::gfx::scene::zuMesh* hips = to->model()->getMesh(0);
  ASSERT_NE(hips->getMaterial(0), from->model()->getMesh(0)->getMaterial(0));
  tov::Actor2* host = actorHost(actorTestNodeOf(target));
  host->replaceMesh(actorHost(actorTestNodeOf(source)), "HIPS");
  EXPECT_EQ(hips->sourceMesh(), from->model()->getMesh(0));
  EXPECT_EQ(hips->getMaterial(0), from->model()->getMesh(0)->getMaterial(0));
  EXPECT_EQ(hips->model(), to->model());
  {
    ActorTestLogLines log;
    host->replaceMesh(actorHost(actorTestNodeOf(source)), "tail");
    EXPECT_TRUE(log.has("<zuModel::replaceMesh>'tail'で始まるメッシュが無い"));
  }
  tovReleaseReference(target);
  tovReleaseReference(source);
}

// A texture the board's model loaded is replaced by a file: the old one is then bound nowhere (a
// second replacement of it finds nothing), the new one is (it can be replaced back); then by a
// texture of the host's. The host holds the frame lock throughout, as over any call that changes the
// scene: each swap is a job of the render thread's, waited for with the lock handed over.
TEST_F(HeroActorApi, ReplaceTextureSwitchesTheModelsUses) {
  tovHandleData* board = load("ws://material_board.fbx");
  ASSERT_NE(board, nullptr);
  zvkCreateTextureArgs texture{};
  texture.code = zvkCREATE_TEXTURE_ARGS_CODE;
  texture.desc.code = zvkTEXTURE_DESC_CODE;
  texture.desc.format = zvkFormat::R8G8B8A8_UNORM;
  texture.desc.extent = {4, 4, 1};
  texture.desc.mipLevels = 1;
  texture.desc.arrayLayers = 1;
  texture.name = "host texture";
  zvkTextureData* hosts = nullptr;
  ASSERT_EQ(zvkCreateTexture(tovGetDrawHandle(in_), &texture, &hosts), zvkSUCCESS);
  {
    tovFrameLockGuard frame(in_);
    tov::Actor2* host = actorHost(actorTestNodeOf(board));
    ASSERT_NE(actorTestNodeOf(board)->getPiece<zu::amf::zuActorPiece>()->model(), nullptr);
    tovtest::letTheFrameReachTheLock();
    tovtest::returnsWithin("Actor2::replaceTexture", [&] {
      EXPECT_TRUE(host->replaceTexture("ws://board_bump.dds", "ws://board_noise.dds"));
      EXPECT_FALSE(host->replaceTexture("ws://board_bump.dds", "ws://board_checker.dds"));
      EXPECT_TRUE(host->replaceTexture("ws://board_noise.dds.txb", "ws://board_bump.dds"));
      EXPECT_TRUE(host->replaceTexture("ws://board_bump.dds", hosts));
    });
    EXPECT_TRUE(in_->m.frameLock.ownedByCaller());
  }
  // The board's meshes let the wrapper of the host's texture go with the board.
  tovReleaseReference(board);
  tovInvokeJobArgs flip{tovINVOKE_JOB_ARGS_VERSION, 0, nullptr, 1};
  ASSERT_EQ(tovInvokeJob(tovJob([](void*) {}), &flip), tovSUCCESS);
  zvkDestroyTexture(hosts);
}

// Pose and meshes from another actor, given by address: a second hero's upper-body pose comes over;
// an address that is no actor is refused and changes nothing.
TEST_F(HeroActorApi, PoseFromAnotherActorByAddress) {
  tovHandleData* second = load();
  ASSERT_NE(second, nullptr);
  tovFrameLockGuard frame(in_);
  tov::Actor2* hero = actor();
  tov::Actor2* other = actorHost(actorTestNodeOf(second));
  ASSERT_NE(other, hero);
  // The source's spine moved in the world: its pose (the joint's SRT) follows.
  tov::Matrix moved = other->getJointMatrix("hero/root/hips/spine");
  moved.m[12] += 50.0f;
  other->setJointMatrix("hero/root/hips/spine", moved);
  other->updateHierarchyNodeTransforms();
  const tov::Matrix bent = other->getJointMatrixLocal("hero/root/hips/spine");
  const tov::Matrix before = hero->getJointMatrixLocal("hero/root/hips/spine");

  alignas(16) static char notAnActor[256] = {};
  EXPECT_EQ(hero->fetchJointSRT(reinterpret_cast<tov::Actor2*>(notAnActor), "upper"), tovERROR_INVALID_DATA);
  EXPECT_EQ(hero->fetchJointSRT(nullptr, "upper"), tovERROR_INVALID_ARGS);
  EXPECT_EQ(hero->fetchJointSRT(other, nullptr), tovERROR_INVALID_ARGS);
  EXPECT_EQ(actorTestFloats(hero->getJointMatrixLocal("hero/root/hips/spine")), actorTestFloats(before));
  {
    ActorTestLogLines log;
    hero->replaceMesh(reinterpret_cast<tov::Actor2*>(notAnActor), "body");
    EXPECT_TRUE(log.has("is no actor"));
  }

  EXPECT_EQ(hero->fetchJointSRT(other, "upper"), tovSUCCESS);
  hero->updateHierarchyNodeTransforms();
  const tov::Matrix fetched = hero->getJointMatrixLocal("hero/root/hips/spine");
  EXPECT_NE(actorTestFloats(before), actorTestFloats(bent));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(fetched.m[i], bent.m[i], 1e-4f) << i;
  tovReleaseReference(second);
}

// The instance's actor factory (the timeline loader's node creator): a hidden hero under the root.
TEST_F(HeroActorApi, InstanceFactoryMakesHiddenActorsUnderTheRoot) {
  tovFrameLockGuard frame(in_);
  zuGrab<zuNode> made(in_->createActorNode("ws://hero.fbx"));
  ASSERT_NE(made, nullptr);
  made->release();   // the factory's reference, now held by the grab
  EXPECT_EQ(made->parent(), in_->m.sceneManager->getRoot());
  EXPECT_TRUE(actorHost(made.get())->isHide());
  EXPECT_EQ(in_->createActorNode("ws://absent.fbx"), nullptr);
  made->destroy();
}

}  // namespace

#endif  // TOV_RODUVA
