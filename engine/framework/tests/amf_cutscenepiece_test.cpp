// The cut-scene piece over the baked cut-scene files of tests/data/cutscene (scenes/cutscene/, read as
// "ws://cutscene/<name>.zucutscene" with "ws://" at the baked scenes): the cast loaded under the
// piece's node from the baked models, the cuts' clips bound per actor in their timeline players, the
// walk through the cuts (placement, hide and pause of the actors a cut leaves out, clip ticks,
// re-entry at a wrap or a jump), the tick past 2^31 - 1, each refused file, the eight properties, and
// the piece in the scene's update.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/recording_movie_player.h"
#include "qel_build_paths.h"
#include "zu/amf/animator.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenefile.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/fs/path.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfx/geometrycache.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/movieplayer.h"
#include "zu/zvk/zvk.h"
#include "zu/tml/timelineplayer.h"

namespace {

using zu::amf::zuActorPiece;
using zu::cs::zuCutScenePiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::tml::zuTimelinePlayer;
namespace csload = zu::cs::zuCutSceneLoadResult;

zuShortName16 cutName16(const char* text) {
  zuShortName16 n;
  n.assign(text);
  return n;
}

zuMatrix translated(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

const zuMatrix& localOf(zuActorPiece* actor) { return actor->owner()->getPiece<zu::sg::zuTransformPiece>()->localMatrix(); }

zuTimelinePlayer* playerOf(zuActorPiece* actor) { return actor->owner()->getPiece<zuTimelinePlayer>(); }

class CutScenePieceTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    savedWs_ = zuPath::schemeDir("ws");
    zuPath::setSchemeDir("ws", QEL_BAKED_SCENES_DIR.c_str());
    provider_ = std::make_unique<zu::amf::zuResourceFileProvider>(false);   // the clips' YAML text
  }
  void TearDown() override {
    for (zuGrab<zuNode>& n : nodes_)
      if (n) n->destroy();
    nodes_.clear();
    provider_.reset();
    zuPath::setSchemeDir("ws", savedWs_.c_str());
    ActorSceneTest::TearDown();
  }

  static std::string pathOf(const char* name) { return std::string("ws://cutscene/") + name + ".zucutscene"; }

  // The cut-scene node of a baked file (kept until the test ends); null when it was refused.
  zuNode* createNode(const char* name) {
    zuGrab<zuNode> node = zuCutScenePiece::createCutSceneNode(pathOf(name).c_str());
    if (node) nodes_.push_back(node);
    return node.get();
  }
  zuCutScenePiece* load(const char* name) {
    zuNode* node = createNode(name);
    return node ? node->getPiece<zuCutScenePiece>() : nullptr;
  }

  std::string savedWs_;
  std::unique_ptr<zu::amf::zuResourceFileProvider> provider_;
  std::vector<zuGrab<zuNode>> nodes_;
};

// two_cuts: the bar (slot 0), an entry without a model (slot 1), the lit set (slot 2); cut 0 (clip
// frames 0-10) shows the bar alone at x = -1 playing the bend, cut 1 (5-25) turns the bar and shows
// the set at y = 1.5 without a clip.
TEST_F(CutScenePieceTest, LoadsTheCastUnderItsNodeAndBindsEachCutsClips) {
  zuNode* node = createNode("two_cuts");
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name().str(), "cutscene");
  EXPECT_STREQ(node->uid().str(), "two_cuts");
  zuCutScenePiece* piece = node->getPiece<zuCutScenePiece>();
  ASSERT_NE(piece, nullptr);
  EXPECT_STREQ(piece->name().str(), "cutscene");
  EXPECT_STREQ(piece->filename().str(), "ws://cutscene/two_cuts.zucutscene");
  EXPECT_EQ(piece->framesPerSecond(), 30);

  // The actor nodes at the head of the node's children, in cast order; the empty slot has none.
  std::vector<std::string> children;
  for (zuNode* c = node->firstChild(); c; c = c->nextSibling())
    children.push_back(std::string(c->name().str()) + "#" + c->uid().str());
  EXPECT_EQ(children, (std::vector<std::string>{"bar#0", "set#2"}));
  ASSERT_EQ(piece->actors().size(), 3u);
  zuActorPiece* bar = piece->actors()[0].get();
  zuActorPiece* set = piece->actors()[2].get();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(piece->actors()[1].get(), nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(bar->owner(), node->firstChild());
  EXPECT_NE(bar->model(), nullptr);

  ASSERT_EQ(piece->cuts().size(), 2u);
  EXPECT_STREQ(piece->cuts()[1].name.bytes, "c01");
  EXPECT_EQ(piece->cuts()[1].firstFrame, 11);
  EXPECT_EQ(piece->cuts()[1].lastFrame, 31);
  EXPECT_EQ(piece->durationTick(), 64000);
  // The bar plays a clip in both cuts, the set in none: only the bar got a player.
  zuTimelinePlayer* player = playerOf(bar);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(playerOf(set), nullptr);
  for (const char* cut : {"c00", "c01"}) EXPECT_NE(player->getMotionLayerId(cutName16(cut)), -1) << cut;
  // Placed where the first cut puts them; nothing plays before the first update.
  EXPECT_EQ(localOf(bar), translated(-1, 0, 0));
  EXPECT_EQ(localOf(set), zuMatrix::identity());
  EXPECT_EQ(piece->currentTick(), 0);
  EXPECT_EQ(piece->currentCut(), -1);
  EXPECT_FALSE(player->isAnyTimelinePlaying());
}

TEST_F(CutScenePieceTest, EachCutPlacesShowsAndSeeksItsActors) {
  zuCutScenePiece* piece = load("two_cuts");
  ASSERT_NE(piece, nullptr);
  zuActorPiece* bar = piece->actors()[0].get();
  zuActorPiece* set = piece->actors()[2].get();
  zuTimelinePlayer* player = playerOf(bar);
  zuMatrix turned = zuMatrix::identity();
  const float rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0.5f, 0, 0, 1};
  std::copy(rows, rows + 16, turned.m);
  struct Row {
    int32_t delta;
    int32_t tick, cut;
    const char* playing;   // the bar's timeline
    int32_t clipTick;      // its tick once the player has run
    bool setShown;
    zuMatrix barAt, setAt;
  } steps[] = {
      {5000, 0, 0, "c00", 0, false, translated(-1, 0, 0), zuMatrix::identity()},   // the first update does not advance
      {5000, 5000, 0, "c00", 5000, false, translated(-1, 0, 0), zuMatrix::identity()},
      {17000, 22000, 1, "c01", 10000, true, turned, translated(0, 1.5f, 0)},   // frame 11: clip frame 5
      {41999, 63999, 1, "c01", 51999, true, turned, translated(0, 1.5f, 0)},
      {90000, 153999, 1, "c01", 51999, true, turned, translated(0, 1.5f, 0)},   // past the end: the last tick stays
  };
  for (const Row& row : steps) {
    SCOPED_TRACE(row.tick);
    piece->update(row.delta);
    player->update(0);
    EXPECT_EQ(piece->currentTick(), row.tick);
    EXPECT_EQ(piece->currentCut(), row.cut);
    EXPECT_EQ(player->getTimelineStatus(cutName16(row.playing)), zuTimelinePlayer::STATUS_PLAYING);
    EXPECT_EQ(player->getTimelineStatus(cutName16(row.cut ? "c00" : "c01")), zuTimelinePlayer::STATUS_NONE);
    EXPECT_EQ(player->getCurrentTick(cutName16(row.playing)), row.clipTick);
    EXPECT_FALSE(bar->isHide());
    EXPECT_FALSE(bar->isPaused());
    // The set sits the first cut out: hidden and paused there, shown and running in the second.
    EXPECT_EQ(set->isHide(), !row.setShown);
    EXPECT_EQ(set->isPaused(), !row.setShown);
    EXPECT_EQ(localOf(bar), row.barAt);
    EXPECT_EQ(localOf(set), row.setAt);
    // The clip's motion plays on the bar's animator.
    ASSERT_NE(bar->getAnimator(false), nullptr);
    EXPECT_TRUE(bar->getAnimator(false)->isAnimationPlaying());
  }
  if (HasFailure()) return;
  // A step of the whole range runs on without wrapping: it stops at 2^31 - 1, on the last tick.
  for (int i = 0; i < 3; ++i) piece->update(INT32_MAX);
  player->update(0);
  EXPECT_EQ(piece->currentTick(), INT32_MAX);
  EXPECT_EQ(piece->currentCut(), 1);
  EXPECT_EQ(player->getCurrentTick(cutName16("c01")), 51999);
}

// one_cut: clip frames 2-6, 10000 ticks, the bar at z = 2.
TEST_F(CutScenePieceTest, EveryWrapOfARepeatEntersTheCutAgain) {
  zuCutScenePiece* piece = load("one_cut");
  ASSERT_NE(piece, nullptr);
  ASSERT_EQ(piece->durationTick(), 10000);
  piece->setRepeat(true);
  zuActorPiece* bar = piece->actors()[0].get();
  zuTimelinePlayer* player = playerOf(bar);
  piece->update(0);
  // Moved away and its clip stopped by hand: only an entry puts both back.
  const auto disturb = [&] {
    bar->setLocalMatrix(zuMatrix::identity());
    player->stopTimelineAll();
  };
  disturb();
  struct Row {
    int32_t delta;
    bool entered;
    int32_t tick;
  } steps[] = {{4000, false, 4000}, {5999, false, 9999}, {1, true, 10000}, {9000, false, 19000}, {3000, true, 22000}};
  for (const Row& row : steps) {
    SCOPED_TRACE(row.tick);
    piece->update(row.delta);
    player->update(0);
    EXPECT_EQ(piece->currentTick(), row.tick);
    EXPECT_EQ(localOf(bar), row.entered ? translated(0, 0, 2) : zuMatrix::identity());
    EXPECT_EQ(player->getTimelineStatus(cutName16("c00")),
              row.entered ? zuTimelinePlayer::STATUS_PLAYING : zuTimelinePlayer::STATUS_NONE);
    if (row.entered) {
      EXPECT_EQ(player->getCurrentTick(cutName16("c00")), row.tick % 10000 + 4000);
    }
    disturb();
  }
  // A sum past 2^31 - 1 folds back to duration + (sum mod duration): the same tick, a new loop.
  piece->setCurrentTick(INT32_MAX - 500);
  piece->update(0);
  disturb();
  piece->update(2000);
  EXPECT_EQ(piece->currentTick(), int32_t(10000 + (int64_t(INT32_MAX) + 1500) % 10000));
  EXPECT_EQ(localOf(bar), translated(0, 0, 2));
}

TEST_F(CutScenePieceTest, APausedCutSceneHoldsItsActorsAtItsTick) {
  zuCutScenePiece* piece = load("two_cuts");
  ASSERT_NE(piece, nullptr);
  zuActorPiece* bar = piece->actors()[0].get();
  zuActorPiece* set = piece->actors()[2].get();
  zuTimelinePlayer* player = playerOf(bar);
  piece->setCurrentTick(6000);
  piece->setPaused(true);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Whatever else moved them, every update puts hide state and clip tick back.
    set->setHide(false);
    set->setPaused(false);
    player->setCurrentTick(cutName16("c00"), 777);
    piece->update(2000);
    player->update(0);
    EXPECT_EQ(piece->currentTick(), 6000);
    EXPECT_TRUE(set->isHide());
    EXPECT_TRUE(set->isPaused());
    EXPECT_EQ(player->getCurrentTick(cutName16("c00")), 6000);
  }
  // A jump to the tick it already has enters the cut again.
  bar->setLocalMatrix(zuMatrix::identity());
  piece->update(0);
  EXPECT_EQ(localOf(bar), zuMatrix::identity()) << "no entry without a jump";
  bar->setLocalMatrix(zuMatrix::identity());
  piece->setCurrentTick(piece->currentTick());
  EXPECT_EQ(piece->currentCut(), -1);
  piece->update(0);
  EXPECT_EQ(localOf(bar), translated(-1, 0, 0));
}

// The cut-scene's movie players start at frame 12.
constexpr uint32_t kCutSceneMovieStart = 12;

// screen_cuts: the movie screen and the cape (a mesh with the waving grid's geometry cache) in two
// cuts of three frames. Entering a cut starts the actors' movies again from their start and puts
// their caches back at their start; frames within a cut leave both running.
TEST_F(CutScenePieceTest, EnteringACutRestartsTheActorsMoviesAndCaches) {
  std::vector<std::string> calls;
  zu::gfx::scene::zuMoviePlayerManager movies;
  movies.initialise(new movie_testing::RecordingMoviePlayerFactory(&calls, kCutSceneMovieStart), 1);
  zu::gfx::scene::zuGeometryCacheManager caches;
  caches.initialize(scene_.manager().device(), 1);
  zuNode* node = createNode("screen_cuts");
  ASSERT_NE(node, nullptr);
  zuCutScenePiece* piece = node->getPiece<zuCutScenePiece>();
  ASSERT_EQ(piece->actors()[0]->model()->moviePlayers().size(), 1u);
  zu::gfx::scene::zuGeometryCachePlayer* cache = nullptr;
  zu::gfx::scene::zuModel* cape = piece->actors()[1]->model();
  for (uint32_t i = 0; i < cape->getMeshCount() && !cache; ++i) cache = cape->getMesh(i)->geometryCache();
  ASSERT_NE(cache, nullptr);
  struct Row {
    int32_t delta, cut;
    bool entered;
  } steps[] = {{0, 0, true}, {2000, 0, false}, {2000, 0, false}, {2000, 1, true}, {2000, 1, false}};
  for (const Row& row : steps) {
    SCOPED_TRACE(row.delta);
    calls.clear();
    // The cache has run on since the last update.
    cache->setState(zu::gfx::scene::zuGeometryCachePlayer::STATE_PLAYING);
    cache->setRestart(false);
    cache->advance(0);
    cache->advance(4000);
    ASSERT_NE(cache->time(), cache->startOffset());
    piece->update(row.delta);
    EXPECT_EQ(piece->currentCut(), row.cut);
    const std::vector<std::string> restarted{"seek 12", "play"};
    EXPECT_EQ(calls, row.entered ? restarted : std::vector<std::string>());
    EXPECT_EQ(cache->restart(), row.entered);
    EXPECT_EQ(cache->time() == cache->startOffset(), row.entered);
  }
  node->destroy();   // the models hand their players and caches back while the managers live
  nodes_.clear();
  caches.shutdown();
  movies.shutdown();
}

// An actor below a paused cut-scene gets no time: its animator stands still.
TEST_F(CutScenePieceTest, ActorsBelowAPausedCutSceneGetNoTime) {
  zuCutScenePiece* piece = load("one_cut");
  ASSERT_NE(piece, nullptr);
  zuActorPiece* actor = nullptr;
  zuNode* node = scene_.actorNode("skinned_bar.scn", &actor);
  node->setParent(piece->owner());
  zuGrab<zu::gfw::zuMotionSource> bend =
      zu::gfw::zuMotionSource::load((std::string(QEL_BAKED_SCENES_DIR) + "/skinned_bar_bend.take").c_str());
  ASSERT_TRUE(bend);
  zu::amf::zuAnimator* animator = actor->getAnimator(true);
  zu::amf::zuAnimator::MotionDesc d;
  d.source = bend.get();
  animator->registerMotion(cutName16("bend"), d);
  ASSERT_NE(animator->playMotion(cutName16("bend"), 0, -1.0f, 1.0f), 0u);
  zu::amf::zuJointPiece* bone1 = actor->findJoint("bone1");
  ASSERT_NE(bone1, nullptr);
  actor->update(0);
  const zuMatrix start = bone1->worldMatrix();
  piece->setPaused(true);
  actor->update(30000);
  EXPECT_EQ(bone1->worldMatrix(), start);
  piece->setPaused(false);
  actor->update(30000);
  EXPECT_NE(bone1->worldMatrix(), start);
}

// Each refused file: no node, its result from load, its lines.
TEST_F(CutScenePieceTest, RefusedFilesMakeNoNode) {
  struct Row {
    const char* name;
    int32_t result;
    std::vector<std::pair<int, std::string>> lines;
  } rows[] = {
      {"missing", csload::UNREADABLE, {{zuLOG_WARN, "カットシーンファイルが読み込めません"}}},
      {"refused_version", csload::VERSION, {{zuLOG_WARN, "カットシーンファイルが対応していないバージョン"}}},
      {"refused_actor", csload::ACTOR,
       {{zuLOG_ERROR, "アクターの初期化に失敗 <ws://cutscene/../no_such_model>"}, {zuLOG_WARN, "カットシーンのアクター読み込みに失敗"}}},
      {"refused_nocuts", csload::NO_CUTS,
       {{zuLOG_ERROR, "カットシーンデータにカットが無い <ws://cutscene/refused_nocuts.zucutscene.zpk>"}}},
      {"refused_backwards", csload::BAD_CUT, {}},
      {"refused_clip", csload::CLIP, {{zuLOG_WARN, "カットシーンのモーションクリップ読み込みに失敗"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      CapturedLog log;
      EXPECT_EQ(zuCutScenePiece::createCutSceneNode(pathOf(row.name).c_str()).get(), nullptr);
      for (const auto& [level, line] : row.lines) EXPECT_EQ(log.count(level, line), 1) << line;
    }
    // The same through load on a piece of a node of its own.
    zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
    zuGrab<zuCutScenePiece> piece = zuCutScenePiece::create();
    piece->setOwner(node.get());
    EXPECT_EQ(piece->load(pathOf(row.name).c_str()), row.result);
    EXPECT_TRUE(piece->filename().isNull() || piece->filename().length() == 0);
    node->destroy();
  }
  // A piece without a node has nowhere to put a cast.
  zuGrab<zuCutScenePiece> alone = zuCutScenePiece::create();
  EXPECT_EQ(alone->load(pathOf("two_cuts").c_str()), csload::UNREADABLE);
}

TEST_F(CutScenePieceTest, TheEightPropertiesReadAndWriteThePiece) {
  zuNode* node = createNode("two_cuts");
  ASSERT_NE(node, nullptr);
  zuCutScenePiece* piece = node->getPiece<zuCutScenePiece>();
  const auto get = [piece](const char* key) { return piece->getProperty(zuKey(key)); };
  const auto set = [piece](const char* key, int64_t v) {
    return piece->setProperty(zuKey(key), zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); }));
  };
  EXPECT_STREQ(get("filename").toString(""), "ws://cutscene/two_cuts.zucutscene");
  EXPECT_EQ(get("durationTick").toInt(-1), 64000);
  EXPECT_FALSE(get("hide").toBool(true));
  EXPECT_TRUE(set("hide", 1));
  EXPECT_FALSE(node->isActive());
  EXPECT_TRUE(get("hide").toBool(false));
  EXPECT_TRUE(set("hide", 0));
  EXPECT_TRUE(node->isActive());
  EXPECT_TRUE(set("paused", 1));
  EXPECT_TRUE(piece->isPaused());
  EXPECT_TRUE(get("paused").toBool(false));
  EXPECT_TRUE(set("repeat", 1));
  EXPECT_TRUE(piece->isRepeat());
  EXPECT_TRUE(get("repeat").toBool(false));
  piece->update(0);
  EXPECT_TRUE(set("currentTick", 30000));
  EXPECT_EQ(piece->currentTick(), 30000);
  EXPECT_EQ(piece->currentCut(), -1);   // a jump
  EXPECT_EQ(get("currentTick").toInt(-1), 30000);
  // Read-only keys keep their values.
  EXPECT_FALSE(set("durationTick", 5));
  EXPECT_FALSE(set("filename", 5));
  EXPECT_EQ(get("durationTick").toInt(-1), 64000);

  // References to the actor and camera nodes below the piece's node, depth first.
  const auto addresses = [&get](const char* key) {
    std::vector<uint64_t> out;
    const zuPackVar list = get(key);
    EXPECT_TRUE(list.isList()) << key;
    for (zuPackVar e = list.begin(); e.isok(); e = e.next()) out.push_back(e.find(zuKey("addr")).toUInt());
    return out;
  };
  EXPECT_EQ(addresses("actors"), (std::vector<uint64_t>{uint64_t(uintptr_t(piece->actors()[0]->owner())),
                                                         uint64_t(uintptr_t(piece->actors()[2]->owner()))}));
  std::vector<uint64_t> cameras;
  zu::sg::zuTraverser walk(node);
  while (zu::gfw::zuCameraPiece* c = walk.nextPiece<zu::gfw::zuCameraPiece>())
    cameras.push_back(uint64_t(uintptr_t(c->owner())));
  EXPECT_EQ(cameras.size(), piece->actors()[2]->cameras().size());
  EXPECT_EQ(addresses("cameras"), cameras);

  // Which keys animation may drive.
  struct Flag {
    const char* key;
    bool animatable;
  } flags[] = {{"filename", false}, {"hide", true},          {"paused", true},  {"repeat", true},
               {"currentTick", true}, {"durationTick", false}, {"actors", false}, {"cameras", false}};
  for (const Flag& f : flags) {
    const zu::sg::zuPropertyDescriptor* d = piece->findPropertyDescription(zuKey(f.key));
    ASSERT_NE(d, nullptr) << f.key;
    EXPECT_EQ((d->flags & zu::sg::zuPropertyFlags::ANIMATABLE) != 0, f.animatable) << f.key;
  }
  EXPECT_STREQ(piece->findPropertyDescription(zuKey("durationTick"))->label.str(), "長さ");
  // Without a node: hidden, and hiding does nothing.
  zuGrab<zuCutScenePiece> alone = zuCutScenePiece::create();
  EXPECT_TRUE(alone->getProperty(zuKey("hide")).toBool(false));
  EXPECT_EQ(alone->getProperty(zuKey("durationTick")).toInt(-1), 0);
  EXPECT_TRUE(alone->getProperty(zuKey("actors")).isList());
}

// In the scene: the scene-graph piece lists the cut-scene, updates it (also while its node is hidden)
// before the timeline players and the actors, and counts it.
TEST_F(CutScenePieceTest, TheSceneUpdatesItsCutScenes) {
  zu::amf::zuSceneManager scene;
  zuNode* node = createNode("two_cuts");
  ASSERT_NE(node, nullptr);
  zuCutScenePiece* piece = node->getPiece<zuCutScenePiece>();
  node->setActive(false);
  scene.addNode(node);
  zu::amf::zuSceneStatistics stats;
  scene.getStatistics(&stats);
  EXPECT_EQ(stats.cutScenes, 1);
  EXPECT_EQ(stats.actors, 2);
  scene.update(0);
  scene.update(22000);
  EXPECT_EQ(piece->currentTick(), 22000);
  EXPECT_EQ(piece->currentCut(), 1);
  // The player has run after the cut-scene in the same update.
  EXPECT_EQ(playerOf(piece->actors()[0].get())->getCurrentTick(cutName16("c01")), 10000);
  node->destroy();
  scene.getStatistics(&stats);
  EXPECT_EQ(stats.cutScenes, 0);
}

}  // namespace
