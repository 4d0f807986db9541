// Cut-scenes for the host. Loads through the instance: a ".zucutscene" path (kind 4, or by its
// extension) settles with a cut-scene node made on a loader worker, which joins the scene at the head
// of the root's children inactive and with its piece paused; the game's build (TOV_RODUVA) reads no
// cut-scene files, so the same load ends without an object. Then the class over the piece: its
// playback fields, its node's visibility and placement, and the actors and cameras below it (both
// builds, on cut-scene nodes made by hand), and in the full build the clock of a baked cut-scene of
// two seconds driven through it: ticks, seeks, pause, repeat and its duration.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "runtime/tov/src/tov_handle.h"
#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/actor.h"
#include "zu/tov/camera.h"
#include "zu/tov/cutscene.h"

namespace {

using zu::sg::zuMatter;
using zu::sg::zuNode;

class CutSceneLoads : public tovtest::RuntimeTest {};

TEST_F(CutSceneLoads, CutSceneFileSettlesInactiveAndPausedInTheFullBuildOnly) {
  // A cast-less cut-scene of one cut (the baked fixture "clamped"), as "ws://opening.zucutscene".
  std::filesystem::copy_file(std::string(QEL_BAKED_SCENES_DIR) + "/cutscene/clamped.zucutscene.zpk",
                             workspace_ / "opening.zucutscene.zpk");
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.asyncLoaderWorkers = 2;
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  for (int32_t kind : {4, -2}) {
    SCOPED_TRACE(kind);
    tovResourceArgs r{1302, "ws://opening.zucutscene", kind, nullptr, nullptr};
    tovHandleData* h = nullptr;
    ASSERT_EQ(tovLoadResource(in, &r, &h), tovSUCCESS);
    ASSERT_NE(h, nullptr);
#if defined(TOV_RODUVA)
    EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovERROR_NO_OBJECT);
    EXPECT_EQ(h->target, nullptr);
#else
    ASSERT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
    auto* node = zu::sg::zuMatter::cast<zu::sg::zuNode>(h->target);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(tovIsResourceOfKind(node, 4));
    EXPECT_STREQ(node->name().str(), "cutscene");
    EXPECT_STREQ(node->uid().str(), "opening");
    EXPECT_FALSE(node->isActive());
    zu::cs::zuCutScenePiece* piece = node->getPiece<zu::cs::zuCutScenePiece>();
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(piece->isPaused());
    EXPECT_EQ(piece->durationTick(), 2147462000);
    {
      tovFrameLockGuard guard(in);
      EXPECT_EQ(in->m.sceneManager->getRoot()->firstChild(), node);
    }
#endif
    tovHandleRelease(h);
  }
  tovDestroyInstance(in);
}

// ---- the class over the piece ----

tov::CutScene2* cutSceneApiHost(zu::cs::zuCutScenePiece* p) {
  return reinterpret_cast<tov::CutScene2*>(static_cast<zuMatter*>(p));
}
template <class Host>
Host* cutSceneApiAs(zuMatter* m) {
  return reinterpret_cast<Host*>(m);
}
tov::Matrix cutSceneApiTranslation(float x, float y, float z) {
  return tov::Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}
std::vector<float> cutSceneApiFloats(const tov::Matrix& m) { return std::vector<float>(m.m, m.m + 16); }

// A node under `parent` (kept by it), named, with the pieces given.
zuNode* cutSceneApiChild(zuNode* parent, const char* name) {
  zuGrab<zuNode> node = zuNode::create();
  node->setName(zuInternedString(name));
  node->setParent(parent, true);
  return node.get();
}
template <class Piece>
Piece* cutSceneApiAdd(zuNode* node) {
  zuGrab<Piece> piece = Piece::create();
  piece->setOwner(node, true);
  return piece.get();
}

// A cut-scene made as the loader makes its node ("cutscene", a transform, the piece), under a parent
// node moved to x = 10; the rows hold the frame lock while they touch it.
class CutSceneApi : public tovtest::RunningInstanceTest {
protected:
  void SetUp() override {
    RunningInstanceTest::SetUp();
    parent_ = zuNode::create();
    zu::sg::zuTransformPiece* parentPlace = cutSceneApiAdd<zu::sg::zuTransformPiece>(parent_.get());
    zu::sg::zuMatrix moved = zu::sg::zuMatrix::identity();
    moved.m[12] = 10;
    parentPlace->setWorldMatrix(moved);
    node_ = cutSceneApiChild(parent_.get(), "cutscene");
    cutSceneApiAdd<zu::sg::zuTransformPiece>(node_);
    piece_ = cutSceneApiAdd<zu::cs::zuCutScenePiece>(node_);
    cutScene_ = cutSceneApiHost(piece_);
  }
  void TearDown() override {
    parent_->destroy();
    parent_.reset();
    RunningInstanceTest::TearDown();
  }

  zuGrab<zuNode> parent_;
  zuNode* node_ = nullptr;
  zu::cs::zuCutScenePiece* piece_ = nullptr;
  tov::CutScene2* cutScene_ = nullptr;
};

TEST_F(CutSceneApi, PlaybackFieldsHideAndPlacementReadAndWriteThePieceAndItsNode) {
  tovFrameLockGuard frame(in_);
  EXPECT_STREQ(cutScene_->filename(), "");
  EXPECT_EQ(cutScene_->currentTick(), 0);
  EXPECT_EQ(cutScene_->durationTick(), 0);   // no cuts
  EXPECT_FALSE(cutScene_->isPaused());
  EXPECT_FALSE(cutScene_->isRepeat());
  cutScene_->setPaused(true);
  cutScene_->setRepeat(true);
  EXPECT_TRUE(piece_->isPaused());
  EXPECT_TRUE(piece_->isRepeat());
  EXPECT_TRUE(cutScene_->isPaused());
  EXPECT_TRUE(cutScene_->isRepeat());
  // A seek is there at once, before any update.
  cutScene_->setCurrentTick(50000);
  EXPECT_EQ(cutScene_->currentTick(), 50000);

  EXPECT_FALSE(cutScene_->isHide());
  cutScene_->setHide(true);
  EXPECT_TRUE(cutScene_->isHide());
  EXPECT_FALSE(node_->isActive());
  cutScene_->setHide(false);
  EXPECT_FALSE(cutScene_->isHide());
  EXPECT_TRUE(node_->isActive());

  // The node's world matrix: a world placement at x = 4 below the parent at x = 10 leaves the node's
  // own transform at x = -6.
  cutScene_->setMatrix(cutSceneApiTranslation(4, 2, 0));
  EXPECT_EQ(cutSceneApiFloats(cutScene_->matrix()), cutSceneApiFloats(cutSceneApiTranslation(4, 2, 0)));
  EXPECT_FLOAT_EQ(node_->getPiece<zu::sg::zuTransformPiece>()->localMatrix().m[12], -6.0f);
}

TEST_F(CutSceneApi, WithoutANodeOrTransformItIsHiddenAtTheIdentityAndHasNoCast) {
  tovFrameLockGuard frame(in_);
  zuGrab<zu::cs::zuCutScenePiece> loose = zu::cs::zuCutScenePiece::create();
  tov::CutScene2* alone = cutSceneApiHost(loose.get());
  EXPECT_TRUE(alone->isHide());
  alone->setHide(false);
  EXPECT_TRUE(alone->isHide());
  alone->setMatrix(cutSceneApiTranslation(1, 2, 3));
  EXPECT_EQ(cutSceneApiFloats(alone->matrix()), cutSceneApiFloats(cutSceneApiTranslation(0, 0, 0)));
  ASSERT_NE(alone->actors(), nullptr);
  EXPECT_TRUE(alone->actors()->empty());
  EXPECT_TRUE(alone->cameras()->empty());

  // A node without a transform: shown, at the identity, placing it does nothing.
  zuNode* bare = cutSceneApiChild(parent_.get(), "bare");
  tov::CutScene2* unplaced = cutSceneApiHost(cutSceneApiAdd<zu::cs::zuCutScenePiece>(bare));
  EXPECT_FALSE(unplaced->isHide());
  unplaced->setMatrix(cutSceneApiTranslation(1, 2, 3));
  EXPECT_EQ(cutSceneApiFloats(unplaced->matrix()), cutSceneApiFloats(cutSceneApiTranslation(0, 0, 0)));
}

TEST_F(CutSceneApi, ActorsAndCamerasAreCollectedBelowTheNodeInWalkOrderAtAnyDepth) {
  tovFrameLockGuard frame(in_);
  // The cut-scene's own node carries an actor and a camera: neither is below it.
  cutSceneApiAdd<zu::amf::zuActorPiece>(node_);
  cutSceneApiAdd<zu::gfw::zuCameraPiece>(node_);
  EXPECT_TRUE(cutScene_->actors()->empty());
  EXPECT_TRUE(cutScene_->cameras()->empty());

  // hero (actor) > hero/eye (camera); crowd > 40 nested levels, each with an actor beside the next
  // level (40 pending siblings at the bottom); last (actor, camera).
  std::vector<zuMatter*> actors, cameras;
  zuNode* hero = cutSceneApiChild(node_, "hero");
  actors.push_back(cutSceneApiAdd<zu::amf::zuActorPiece>(hero));
  cameras.push_back(cutSceneApiAdd<zu::gfw::zuCameraPiece>(cutSceneApiChild(hero, "eye")));
  zuNode* level = cutSceneApiChild(node_, "crowd");
  std::vector<zuNode*> besides;
  for (int i = 0; i < 40; ++i) {
    zuNode* deeper = cutSceneApiChild(level, "level");
    besides.push_back(cutSceneApiChild(level, "extra"));
    level = deeper;
  }
  // Walk order: down the levels first, then the extras from the deepest up.
  for (auto it = besides.rbegin(); it != besides.rend(); ++it) actors.push_back(cutSceneApiAdd<zu::amf::zuActorPiece>(*it));
  zuNode* last = cutSceneApiChild(node_, "last");
  actors.push_back(cutSceneApiAdd<zu::amf::zuActorPiece>(last));
  cameras.push_back(cutSceneApiAdd<zu::gfw::zuCameraPiece>(last));

  std::unique_ptr<zuArray<tov::Actor2*>> foundActors = cutScene_->actors();
  std::unique_ptr<zuArray<tov::Camera2*>> foundCameras = cutScene_->cameras();
  ASSERT_EQ(foundActors->size(), actors.size());
  for (size_t i = 0; i < actors.size(); ++i)
    EXPECT_EQ((*foundActors)[i], cutSceneApiAs<tov::Actor2>(actors[i])) << i;
  ASSERT_EQ(foundCameras->size(), cameras.size());
  for (size_t i = 0; i < cameras.size(); ++i)
    EXPECT_EQ((*foundCameras)[i], cutSceneApiAs<tov::Camera2>(cameras[i])) << i;
  // The pieces are not held by the arrays.
  EXPECT_EQ(actors[0]->referenceCount(), 1);
}

#if !defined(TOV_RODUVA)

// two_seconds: no cast, two cuts of 30 frames each (time-line frames 0-59), loaded from the baked
// file as the kind-4 load loads it and stepped as the scene steps it.
TEST_F(CutSceneApi, TheClockOfABakedCutSceneTicksSeeksPausesAndRepeats) {
  std::filesystem::copy_file(std::string(QEL_BAKED_SCENES_DIR) + "/cutscene/two_seconds.zucutscene.zpk",
                             workspace_ / "two_seconds.zucutscene.zpk");
  tovFrameLockGuard frame(in_);
  zuGrab<zuNode> node = zu::cs::zuCutScenePiece::createCutSceneNode("ws://two_seconds.zucutscene");
  ASSERT_TRUE(node);
  zu::cs::zuCutScenePiece* piece = node->getPiece<zu::cs::zuCutScenePiece>();
  tov::CutScene2* cs = cutSceneApiHost(piece);
  EXPECT_STREQ(cs->filename(), "ws://two_seconds.zucutscene");
  EXPECT_EQ(cs->durationTick(), 120000);   // (59 + 1) x 2000

  struct Step {
    const char* what;
    int32_t seek;   // -1: none
    bool paused, repeat;
    int32_t delta;
    int32_t tick;   // after the update
    int32_t cut;
  } steps[] = {
      {"the first update enters at 0", -1, false, false, 2000, 0, 0},
      {"then it runs", -1, false, false, 2000, 2000, 0},
      {"on into the second cut", -1, false, false, 60000, 62000, 1},
      {"a seek back re-enters without running", 4000, false, false, 2000, 4000, 0},
      {"paused it stays", -1, true, false, 30000, 4000, 0},
      {"a seek while paused still lands", 70000, true, false, 2000, 70000, 1},
      {"running again", -1, false, false, 48000, 118000, 1},
      {"without repeat it stays on the last cut past the end", -1, false, false, 10000, 128000, 1},
      {"with repeat the time line wraps to the first cut", 118000, false, true, 0, 118000, 1},
      {"", -1, false, true, 4000, 122000, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.seek >= 0) {
      cs->setCurrentTick(s.seek);
      EXPECT_EQ(cs->currentTick(), s.seek);
    }
    cs->setPaused(s.paused);
    cs->setRepeat(s.repeat);
    piece->update(s.delta);
    EXPECT_EQ(cs->currentTick(), s.tick);
    EXPECT_EQ(piece->currentCut(), s.cut);
  }
}

#endif  // TOV_RODUVA

}  // namespace
