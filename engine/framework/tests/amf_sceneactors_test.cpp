// The scene's actors in the update pass: one job per actor on the global job manager, or one after
// the other on the calling thread without one. Sixteen actors (some nested, some hidden) stepped for
// a few frames come out the same inline and on one and four workers; the statistics count them. So do
// sixteen actors of the 40-bone chain whose animators play three motions shared by all of them, and
// sixteen actors loaded from the baked hero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/matrix_convention_table.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/model.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuJointPiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;

zuPackVar floatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}

// What one frame leaves of one actor.
struct ActorState {
  float rootMovement[4];
  zuMatrix modelMatrix;
  zuMatrix cameraJoint;
  bool visible;
  bool operator==(const ActorState& o) const {
    for (int i = 0; i < 4; ++i)
      if (rootMovement[i] != o.rootMovement[i]) return false;
    return modelMatrix == o.modelMatrix && cameraJoint == o.cameraJoint && visible == o.visible;
  }
};

class SceneActorsTest : public amf::testing::ActorSceneTest {
protected:
  static constexpr int kActors = 16;
  static constexpr int kFrames = 4;

  // Builds the scene, steps it kFrames frames and gives every actor's state after each frame. With
  // `workers` at 0 there is no global job manager.
  std::vector<std::vector<ActorState>> run(int workers) {
    std::unique_ptr<zuJobManager> jobs;
    if (workers > 0) {
      jobs = std::make_unique<zuJobManager>();
      jobs->createGlobal(64, workers);
    }
    std::vector<std::vector<ActorState>> frames;
    {
      zu::amf::zuSceneManager scene;
      std::vector<zuActorPiece*> actors;
      std::vector<zuJointPiece*> movers;
      zuNode* previous = nullptr;
      for (int k = 0; k < kActors; ++k) {
        zuActorPiece* actor = nullptr;
        zuNode* node = scene_.actorNode("lit_set.scn", &actor);
        const float at[3] = {0, 1, 0};
        zuJointPiece* mover = amf::testing::ActorScene::graftBone(actor, actor->findJoint("props"), "mover", at);
        actor->setRootTransformJoint(mover);
        const amf::testing::ActorPlacement& p = amf::testing::actorPlacements()[size_t(k) % amf::testing::actorPlacements().size()];
        node->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(amf::testing::toFloat(p.matrix()));
        // Every fourth actor rides on the one before it; every fifth is hidden.
        if (k % 4 == 3 && previous)
          node->setParent(previous);
        else
          scene.addNode(node);
        if (k % 5 == 4) actor->setHide(true);
        actor->setDeltaTimeScale(0.5f * float(k % 3));
        actors.push_back(actor);
        movers.push_back(mover);
        previous = node;
      }
      for (int f = 0; f < kFrames; ++f) {
        for (int k = 0; k < kActors; ++k) {
          movers[size_t(k)]->setProperty(zuKey("translate.x"), floatValue(float(10 * k + f)));
          movers[size_t(k)]->setProperty(zuKey("translate.z"), floatValue(float(-3 * f)));
        }
        scene.update(2000);
        std::vector<ActorState> states;
        for (zuActorPiece* a : actors) {
          ActorState s{};
          const zuVector& m = a->getRootMovement();
          s.rootMovement[0] = m.x;
          s.rootMovement[1] = m.y;
          s.rootMovement[2] = m.z;
          s.rootMovement[3] = m.w;
          s.modelMatrix = a->model()->modelMatrix();
          s.cameraJoint = a->findJoint("camera")->worldMatrix();
          s.visible = a->model()->isVisible();
          states.push_back(s);
        }
        frames.push_back(states);
      }
      zu::amf::zuSceneStatistics stats;
      scene.getStatistics(&stats);
      EXPECT_EQ(stats.actors, kActors);
      // Hidden: 4, 9 and 14; 15 rides on 14.
      EXPECT_EQ(stats.activeActors, kActors - 4);
      // The scene manager destroys the actors with its tree.
    }
    if (jobs) jobs->destroyGlobal();
    return frames;
  }
};

TEST_F(SceneActorsTest, SixteenActorsComeOutTheSameInlineAndOnOneAndFourWorkers) {
  const std::vector<std::vector<ActorState>> inline_ = run(0);
  ASSERT_EQ(inline_.size(), size_t(kFrames));
  // The update returned with every actor stepped: each took its joint's motion of that frame.
  for (int f = 0; f < kFrames; ++f)
    for (int k = 0; k < kActors; ++k) EXPECT_FLOAT_EQ(inline_[size_t(f)][size_t(k)].rootMovement[0], 0.01f * float(10 * k + f));
  // The nested actors' model matrices are their parents' placements composed with their own.
  const zuMatrix nested = inline_[kFrames - 1][3].modelMatrix;
  EXPECT_TRUE(amf::testing::matricesNear(
      nested, amf::testing::multiply(amf::testing::actorPlacements()[3].matrix(), amf::testing::actorPlacements()[2].matrix())));
  EXPECT_FALSE(inline_[kFrames - 1][4].visible);
  EXPECT_TRUE(inline_[kFrames - 1][5].visible);
  for (int workers : {1, 4}) {
    const std::vector<std::vector<ActorState>> threaded = run(workers);
    ASSERT_EQ(threaded.size(), inline_.size()) << workers;
    for (int f = 0; f < kFrames; ++f)
      for (int k = 0; k < kActors; ++k)
        EXPECT_TRUE(threaded[size_t(f)][size_t(k)] == inline_[size_t(f)][size_t(k)])
            << workers << " workers, frame " << f << ", actor " << k;
  }
}

// Sixteen actors the loader made of the baked hero (hidden before they join, shown after), each placed
// and its hips (the model's root joint) moved every frame: inline and on four workers alike.
class LoadedActorsTest : public amf::testing::ActorSceneTest {
protected:
  static constexpr int kActors = 16;
  static constexpr int kFrames = 3;

  std::vector<ActorState> run(int workers) {
    std::unique_ptr<zuJobManager> jobs;
    if (workers > 0) {
      jobs = std::make_unique<zuJobManager>();
      jobs->createGlobal(64, workers);
    }
    std::vector<ActorState> states;
    {
      zu::amf::zuSceneManager scene;
      std::vector<zuActorPiece*> actors;
      for (int k = 0; k < kActors; ++k) {
        zuGrab<zuNode> node = zuActorPiece::createActorNode((std::string(QEL_BAKED_SCENES_DIR) + "/hero.fbx").c_str());
        EXPECT_NE(node, nullptr);
        if (!node) return {};
        zuActorPiece* actor = node->getPiece<zuActorPiece>();
        actor->setHide(true);
        scene.addNode(node.get());
        actor->setHide(k % 5 == 4);
        const amf::testing::ActorPlacement& p = amf::testing::actorPlacements()[size_t(k) % amf::testing::actorPlacements().size()];
        node->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(amf::testing::toFloat(p.matrix()));
        actors.push_back(actor);
      }
      for (int f = 0; f < kFrames; ++f) {
        for (int k = 0; k < kActors; ++k) actors[size_t(k)]->findJoint("hips")->setProperty(zuKey("translate.x"), floatValue(float(k + f)));
        scene.update(2000);
        for (zuActorPiece* a : actors) {
          ActorState s{};
          const zuVector& m = a->getRootMovement();
          s.rootMovement[0] = m.x;
          s.rootMovement[1] = m.y;
          s.rootMovement[2] = m.z;
          s.rootMovement[3] = m.w;
          s.modelMatrix = a->model()->modelMatrix();
          s.cameraJoint = a->findJoint("eye")->worldMatrix();
          s.visible = a->model()->isVisible();
          states.push_back(s);
        }
      }
    }
    if (jobs) jobs->destroyGlobal();
    return states;
  }
};

TEST_F(LoadedActorsTest, SixteenLoadedActorsComeOutTheSameInlineAndOnFourWorkers) {
  const std::vector<ActorState> inline_ = run(0);
  ASSERT_EQ(inline_.size(), size_t(kFrames * kActors));
  EXPECT_FLOAT_EQ(inline_.back().rootMovement[0], 0.01f * float(kActors - 1 + kFrames - 1));
  EXPECT_FALSE(inline_[4].visible);
  EXPECT_TRUE(inline_[5].visible);
  const std::vector<ActorState> threaded = run(4);
  ASSERT_EQ(threaded.size(), inline_.size());
  for (size_t i = 0; i < inline_.size(); ++i) EXPECT_TRUE(threaded[i] == inline_[i]) << i;
}

// Every joint of the chain of each actor after each frame, the actors' animators playing "sway",
// "twist" and "curl" on layers 0 to 2 (weights 1, 0.5 and 0.3) from the same three motion sources.
class AnimatedActorsTest : public amf::testing::ActorSceneTest {
protected:
  static constexpr int kActors = 16;
  static constexpr int kFrames = 4;
  static constexpr int kBones = 40;

  std::vector<zuMatrix> run(int workers) {
    std::unique_ptr<zuJobManager> jobs;
    if (workers > 0) {
      jobs = std::make_unique<zuJobManager>();
      jobs->createGlobal(64, workers);
    }
    std::vector<zuGrab<zu::gfw::zuMotionSource>> sources;
    for (const char* take : {"sway", "twist", "curl"}) {
      const std::string path = std::string(QEL_BAKED_SCENES_DIR) + "/skinned_chain_" + take + ".take";
      sources.push_back(zu::gfw::zuMotionSource::load(path.c_str()));
      EXPECT_TRUE(sources.back()) << path;
      if (!sources.back()) return {};
      sources.back()->setLayerId(int32_t(sources.size() - 1));
    }
    std::vector<zuMatrix> joints;
    {
      zu::amf::zuSceneManager scene;
      std::vector<zuActorPiece*> actors;
      for (int k = 0; k < kActors; ++k) {
        zuActorPiece* actor = nullptr;
        scene.addNode(scene_.actorNode("skinned_chain.scn", &actor));
        zu::amf::zuAnimator* animator = actor->getAnimator(true);
        for (size_t m = 0; m < sources.size(); ++m) {
          zuShortName16 name;
          name.assign(("m" + std::to_string(m)).c_str());
          zu::amf::zuAnimator::MotionDesc d;
          d.source = sources[m].get();
          animator->registerMotion(name, d);
          animator->playMotion(name, 0, m == 0 ? -1.0f : m == 1 ? 0.5f : 0.3f, 1.0f + 0.25f * float(k % 4));
        }
        actors.push_back(actor);
      }
      for (int f = 0; f < kFrames; ++f) {
        scene.update(2000);
        for (zuActorPiece* a : actors)
          for (int b = 0; b < kBones; ++b) {
            char name[8];
            std::snprintf(name, sizeof name, "bone%02d", b);
            joints.push_back(a->findJoint(name)->worldMatrix());
          }
      }
    }
    if (jobs) jobs->destroyGlobal();
    return joints;
  }
};

TEST_F(AnimatedActorsTest, SixteenAnimatedChainsComeOutTheSameInlineAndOnOneAndFourWorkers) {
  const std::vector<zuMatrix> inline_ = run(0);
  ASSERT_EQ(inline_.size(), size_t(kFrames * kActors * kBones));
  // The first update samples tick 0, where the chain lies straight along +X; three frames later the
  // motions have bent it, and its last bone has left that line.
  amf::testing::DMatrix straight = amf::testing::DMatrix::identity();
  for (int a = 0; a < 3; ++a) straight.at(a, a) = amf::testing::kWorldPerModel;
  straight.at(3, 0) = 0.25 * (kBones - 1);
  EXPECT_TRUE(amf::testing::matricesNear(inline_[kBones - 1], straight));
  const zuMatrix& tip = inline_[size_t((kFrames - 1) * kActors * kBones + kBones - 1)];
  EXPECT_GT(std::fabs(tip.at(3, 1)) + std::fabs(tip.at(3, 2)), 1.0f);
  for (int workers : {1, 4}) {
    const std::vector<zuMatrix> threaded = run(workers);
    ASSERT_EQ(threaded.size(), inline_.size()) << workers;
    for (size_t i = 0; i < inline_.size(); ++i)
      ASSERT_TRUE(threaded[i] == inline_[i]) << workers << " workers, joint record " << i;
  }
}

// The late update's scene box holds the visible meshes of the active actors; a hidden actor far away
// adds nothing, and a tree change empties the box until the next late update.
class SceneBoundsTest : public amf::testing::ActorSceneTest {};

TEST_F(SceneBoundsTest, TheSceneBoxHoldsTheActiveActorsMeshes) {
  zu::amf::zuSceneManager scene;
  zuActorPiece* near = nullptr;
  zuActorPiece* far = nullptr;
  scene.addNode(scene_.actorNode("lit_set.scn", &near));
  scene.addNode(scene_.actorNode("lit_set.scn", &far));
  zuMatrix away = zuMatrix::identity();
  away.at(3, 0) = 1000;
  far->setWorldMatrix(away);
  far->setHide(true);
  scene.update(2000);
  scene.lateUpdate();
  zu::amf::zuSceneBounds bounds{};
  ASSERT_NE(scene.getBounds(&bounds), nullptr);
  const zuAABB box = near->aabb();
  EXPECT_FLOAT_EQ(bounds.min[0], box.min.x);
  EXPECT_FLOAT_EQ(bounds.max[0], box.max.x);
  EXPECT_FLOAT_EQ(bounds.max[2], box.max.z);
  EXPECT_LT(bounds.max[0], 100.0f);
  EXPECT_EQ(bounds.children.size(), near->model()->getMeshCount());
  far->setHide(false);
  scene.update(2000);
  scene.lateUpdate();
  scene.getBounds(&bounds);
  EXPECT_GT(bounds.max[0], 900.0f);
  zuGrab<zuNode> extra = zuNode::create();
  scene.addNode(extra.get());
  scene.getBounds(&bounds);
  EXPECT_GT(bounds.min[0], bounds.max[0]);
}

}  // namespace
