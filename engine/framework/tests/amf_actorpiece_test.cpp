// Actors over the baker's models: the "filename" and "hide" properties, render layers by number,
// name and "#N", the delta-time scale and the pause as the model's clips see them, the model's movies
// and geometry caches running again at every update's start, the root-transform
// joint's motion taken out as root movement (x 0.01), rotation and forced scale, the camera list, an
// actor without a model, and the dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_take_util.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/matrix_convention_table.h"
#include "qel_build_paths.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/moviedecoderpiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfx/externalmovieplayer.h"
#include "zu/gfx/geometrycache.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/movieplayer.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/transformpiece.h"

namespace {

using amf::testing::DMatrix;
using zu::amf::zuActorPiece;
using zu::amf::zuJointPiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;

zuPackVar intValue(int64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
zuPackVar floatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}

class ActorTest : public amf::testing::ActorSceneTest {};

TEST_F(ActorTest, FilenameIsReadOnlyAndReadsEmptyWithoutAName) {
  zuActorPiece* actor = nullptr;
  scene_.actorNode("skinned_bar.scn", &actor);
  EXPECT_STREQ(actor->getProperty(zuKey("filename")).toString(), "");
  actor->setFilename(zuInternedString("chara/hero"));
  EXPECT_STREQ(actor->getProperty(zuKey("filename")).toString(), "chara/hero");
  EXPECT_FALSE(actor->setProperty(zuKey("filename"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("x"); })));
  EXPECT_STREQ(actor->filename().str(), "chara/hero");
  const zu::sg::zuPropertyDescriptor* d = actor->findPropertyDescription(zuKey("filename"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, zu::sg::zuPropertyType::STRING);
  EXPECT_STREQ(d->label.str(), "ファイル名");
  EXPECT_EQ(d->order, 13);
  EXPECT_EQ(d->flags & (zu::sg::zuPropertyFlags::WRITABLE | zu::sg::zuPropertyFlags::ANIMATABLE), 0u);
  EXPECT_STREQ(actor->name().str(), "actor");
  EXPECT_STREQ(actor->getTypeInfo()->name(), "ActorPiece");
}

// "hide" is the node's active bit: writing it sets the model's visibility; an active actor under an
// inactive parent is not hidden, yet not visible.
TEST_F(ActorTest, HideIsTheNodesActiveBitAndSetsTheModelsVisibility) {
  zuActorPiece* actor = nullptr;
  zuNode* node = scene_.actorNode("skinned_bar.scn", &actor);
  const zu::sg::zuPropertyDescriptor* d = actor->findPropertyDescription(zuKey("hide"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, zu::sg::zuPropertyType::INT);
  EXPECT_STREQ(d->label.str(), "隠す");
  EXPECT_EQ(d->order, 15);
  using namespace zu::sg::zuPropertyFlags;
  EXPECT_EQ(d->flags & (READABLE | WRITABLE | ANIMATABLE), READABLE | WRITABLE | ANIMATABLE);

  EXPECT_FALSE(actor->getProperty(zuKey("hide")).toBool(true));
  EXPECT_TRUE(actor->setProperty(zuKey("hide"), intValue(1)));
  EXPECT_FALSE(node->isActive());
  EXPECT_TRUE(actor->isHide());
  EXPECT_TRUE(actor->getProperty(zuKey("hide")).toBool(false));
  EXPECT_FALSE(actor->model()->isVisible());
  actor->setHide(false);
  EXPECT_TRUE(node->isActive());
  EXPECT_TRUE(actor->model()->isVisible());

  zuGrab<zuNode> parent = zuNode::create();
  parent->setActive(false);
  node->setParent(parent.get());
  actor->update(1000);
  EXPECT_FALSE(actor->isHide());
  EXPECT_FALSE(actor->model()->isVisible());
  EXPECT_FALSE(zu::sg::zuMatter::dumpToPack(actor, 1).findValue(zuKey("visible")).toBool(true));
  node->setParent(nullptr);

  zuGrab<zuActorPiece> loose = zuActorPiece::create();
  EXPECT_TRUE(loose->isHide());
  EXPECT_TRUE(loose->getProperty(zuKey("hide")).toBool(false));
}

// The layers of the workspace's configuration: by number (0 to 31) and by name; a missing name (the
// "#N" form of the layer masks among them, unless a layer is named so) and a number outside 0 to 31
// are refused with their lines and change nothing.
class ActorLayerTest : public ActorTest {
protected:
  ActorLayerTest() {
    ws_.write("tov.conf",
              "layers:\n"
              "  defaultLayer: {layerIndex: 0}\n"
              "  ground: {layerIndex: 4}\n"
              "  sky: {layerIndex: 40}\n"
              "  nameless: {}\n"
              "  '#5': {layerIndex: 5}\n",
              true);
  }
  TempWorkspace ws_;
};

TEST_F(ActorLayerTest, LayersByNumberNameAndHashNumber) {
  zuActorPiece* actor = nullptr;
  scene_.actorNode("skinned_bar.scn", &actor);
  const auto badNumber = [](int n) {
    return "actorに設定しようとしているレイヤー番号(" + std::to_string(n) + ")は不正なため無視します。";
  };
  struct Row {
    const char* what;
    const char* name;   // null: by number
    int32_t number;
    int32_t layer;       // the layer afterwards
    std::string line;    // the warning, or empty
  } rows[] = {
      {"a number", nullptr, 7, 7, ""},
      {"a name", "ground", 0, 4, ""},
      {"#N", "#12", 0, 4, "アクターに設定しようとしているレイヤー名(#12)は不正なため無視します。"},
      {"a missing name", "water", 0, 4, "アクターに設定しようとしているレイヤー名(water)は不正なため無視します。"},
      {"32", nullptr, 32, 4, badNumber(32)},
      {"-1", nullptr, -1, 4, badNumber(-1)},
      {"a name whose index is 40", "sky", 0, 4, badNumber(40)},
      {"a name without an index", "nameless", 0, 4, badNumber(-1)},
      {"a layer named #5", "#5", 0, 5, ""},
  };
  for (const Row& r : rows) {
    CapturedLog log;
    if (r.name)
      actor->setLayerIndexByName(r.name);
    else
      actor->setLayerIndex(r.number);
    EXPECT_EQ(actor->layerIndex(), r.layer) << r.what;
    EXPECT_EQ(log.count(zuLOG_WARN, r.line), r.line.empty() ? 0 : 1) << r.what;
    if (r.line.empty()) {
      EXPECT_TRUE(log.startingWith("").empty()) << r.what;
    }
  }
  actor->setLayerIndexByName("ground");
  EXPECT_STREQ(actor->layerName().str(), "ground");
  actor->setLayerIndex(9);
  EXPECT_EQ(actor->layerName().length(), 0u);
  const zuPackVar layer = zu::sg::zuMatter::dumpToPack(actor, 1).findValue(zuKey("layer"));
  EXPECT_EQ(layer.findValue(zuKey("index")).toInt(), 9);
  EXPECT_TRUE(layer.findValue(zuKey("name")).isNull());
}

// A recording movie player: the movie screen's clips show what the actor's update gives its model.
class ClipTicks final : public zu::gfx::scene::zuMoviePlayer {
public:
  explicit ClipTicks(std::vector<int32_t>* ticks) : ticks_(ticks) {}
  int32_t state() const override { return 6; }
  void close() override {}
  bool needsDecode() override { return false; }
  void decode(zu::gfx::scene::zuMoviePlayerEntry*) override {}
  bool takeFrame(zu::gfx::scene::zuMovieFrame*) override { return false; }
  void frameConsumed() override {}
  bool open(const char*) override { return true; }
  void play() override {}
  uint32_t width() const override { return 4; }
  uint32_t height() const override { return 4; }
  zvkFormat format() const override { return zvkFormat::R8G8B8A8_UNORM; }
  void advance(int32_t delta) override { ticks_->push_back(delta); }

private:
  std::vector<int32_t>* ticks_;
};

struct ClipTicksFactory final : zu::gfx::scene::zuMoviePlayerFactory {
  std::vector<int32_t>* ticks = nullptr;
  zu::gfx::scene::zuMoviePlayer* createPlayer(const zuShortName16&, zuDevice*, void*) override {
    return new ClipTicks(ticks);
  }
};

class ActorClipTest : public ActorTest {
protected:
  void SetUp() override {
    auto* factory = new ClipTicksFactory;
    factory->ticks = &ticks_;
    movies_.initialise(factory, 1);
    ActorTest::SetUp();
  }
  void TearDown() override {
    ActorTest::TearDown();
    movies_.shutdown();
  }
  zu::gfx::scene::zuMoviePlayerManager movies_;
  std::vector<int32_t> ticks_;
};

TEST_F(ActorClipTest, TheClipsAdvanceByTheScaledTicksAndNotWhilePaused) {
  zuActorPiece* actor = nullptr;
  scene_.actorNode("movie_screen.scn", &actor);
  ASSERT_EQ(actor->model()->moviePlayers().size(), 1u);
  struct Row {
    float scale;
    bool paused;
    int32_t delta;
    int32_t ticks;
  } rows[] = {{1.0f, false, 2000, 2000}, {0.5f, false, 1001, 500}, {-0.5f, false, 1001, -500},
              {2.0f, false, 3, 6},       {1.0f, true, 2000, 0},    {0.0f, false, 2000, 0}};
  for (const Row& r : rows) {
    ticks_.clear();
    actor->setDeltaTimeScale(r.scale);
    actor->setPaused(r.paused);
    actor->update(r.delta);
    EXPECT_EQ(ticks_, std::vector<int32_t>{r.ticks}) << r.scale << " " << r.paused << " " << r.delta;
  }
  EXPECT_EQ(actor->getDeltaTimeScale(), 0.0f);
  EXPECT_FALSE(actor->isPaused());
}

// The cape (a mesh playing the waving grid's geometry cache) and the movie screen with host-fed
// players, as the renderer makes them: each update starts the model's frame by running its movies
// and caches again.
class ActorFrameTest : public ActorTest {
protected:
  using Cache = zu::gfx::scene::zuGeometryCachePlayer;
  void SetUp() override {
    movies_.initialise(new zu::gfx::scene::zuExternalMoviePlayerFactory, 1);
    ActorTest::SetUp();
    caches_.initialize(scene_.manager().device(), 1);
    capeActor_ = load("cape.fbx");
    ASSERT_NE(capeActor_, nullptr);
    ASSERT_NE(capeActor_->model(), nullptr);
    mesh_ = capeActor_->model()->getMesh(0);
    cache_ = mesh_->geometryCache();
    ASSERT_NE(cache_, nullptr);
    screen_ = load("movie_screen");
    ASSERT_NE(screen_, nullptr);
    ASSERT_EQ(screen_->model()->moviePlayers().size(), 1u);
    player_ = screen_->model()->moviePlayers()[0];
  }
  void TearDown() override {
    // The models hand their players and caches back while the managers live; the caches go while
    // the device does.
    for (zuGrab<zuNode>& n : loaded_)
      if (n) n->destroy();
    loaded_.clear();
    caches_.shutdown();
    ActorTest::TearDown();
    movies_.shutdown();
  }
  // One frame of both actors.
  void frame(int32_t delta) {
    capeActor_->update(delta);
    screen_->update(delta);
  }
  int32_t cacheStatus() { return int32_t(mesh_->getProperty(zuKey("zuALEMBIC_STATUS")).toInt(-1)); }
  // A baked model through the actor loader (which gives the meshes their caches and the movies
  // their decoder pieces).
  zuActorPiece* load(const char* name) {
    zuGrab<zuNode> node = zuActorPiece::createActorNode((std::string(QEL_BAKED_SCENES_DIR) + "/" + name).c_str());
    loaded_.push_back(node);
    return node ? node->getPiece<zuActorPiece>() : nullptr;
  }

  // The resource file provider finds the cache file beside the model.
  TempWorkspace ws_;
  zu::gfx::scene::zuMoviePlayerManager movies_;
  zu::gfx::scene::zuGeometryCacheManager caches_;
  std::vector<zuGrab<zuNode>> loaded_;
  zuActorPiece* capeActor_ = nullptr;
  zu::gfx::scene::zuMesh* mesh_ = nullptr;
  Cache* cache_ = nullptr;
  zuActorPiece* screen_ = nullptr;
  zu::gfx::scene::zuMoviePlayer* player_ = nullptr;
};

TEST_F(ActorFrameTest, TheModelsCacheAndMovieKeepRunningAcrossFrames) {
  player_->stop();
  frame(0);
  const int32_t start = cache_->time();
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    frame(2000);
    EXPECT_EQ(cache_->state(), Cache::STATE_PLAYING);
    EXPECT_EQ(cacheStatus(), 0);   // reads playing
    EXPECT_EQ(cache_->time(), start + 2000 * k);
    EXPECT_NE(player_->state(), zu::gfx::scene::zuMoviePlayer::kStateStopped);
  }
}

// A stop written between updates holds until the next update starts the model's frame; one the
// animator writes during the update (after that start) holds for the frame's step.
TEST_F(ActorFrameTest, AWrittenStopHoldsUntilTheNextUpdateStartsTheFrame) {
  frame(0);
  const int32_t start = cache_->time();
  EXPECT_TRUE(mesh_->setProperty(zuKey("zuALEMBIC_STATUS"), intValue(1)));
  zu::amf::zuMovieDecoderPiece* decoder = zu::sg::zuMatter::cast<zu::amf::zuMovieDecoderPiece>(player_->decoder());
  ASSERT_NE(decoder, nullptr);
  decoder->setStatus(zu::amf::zuMovieDecoderPiece::STOP);
  EXPECT_EQ(cache_->state(), Cache::STATE_STOPPED);
  EXPECT_EQ(decoder->status(), 0);
  frame(2000);
  EXPECT_EQ(cache_->state(), Cache::STATE_PLAYING);
  EXPECT_EQ(cache_->time(), start + 2000);
  EXPECT_EQ(decoder->status(), 1);

  // The animator runs after the frame's start: its stop keeps the cache where it is.
  gfx::testing::TakeFields f;
  f.end = 29;
  f.curves = {{"cape:mesh.zuALEMBIC_STATUS", 6, 1, {0}, {1}}};
  const std::vector<uint8_t> bytes = gfx::testing::takeFile(f);
  zuGrab<zu::gfw::zuMotionSource> hold =
      zu::gfw::zuMotionSource::load(ws_.write("hold.take", std::string(bytes.begin(), bytes.end())).c_str());
  ASSERT_TRUE(hold);
  zu::amf::zuAnimator* animator = capeActor_->getAnimator(true);
  zu::amf::zuAnimator::MotionDesc d;
  d.source = hold.get();
  zuShortName16 name;
  name.assign("hold");
  animator->registerMotion(name, d);
  ASSERT_NE(animator->playMotion(name, 0, -1.0f, 1.0f), 0u);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    frame(2000);
    EXPECT_EQ(cache_->state(), Cache::STATE_STOPPED);
    EXPECT_EQ(cache_->time(), start + 2000);
  }
}

// The lit set's bones are a top node ("set") and its children; a bone grafted below "props" is deep
// enough to carry root motion.
class ActorRootTest : public ActorTest {
protected:
  void SetUp() override {
    ActorTest::SetUp();
    node_ = scene_.actorNode("lit_set.scn", &actor_);
    props_ = actor_->findJoint("props");
    ASSERT_NE(props_, nullptr);
    const float at[3] = {0, 1, 0};
    mover_ = amf::testing::ActorScene::graftBone(actor_, props_, "mover", at);
    ASSERT_NE(mover_, nullptr);
    ASSERT_EQ(actor_->findJoint("mover"), mover_);
  }
  void move(float x, float y, float z) {
    mover_->setProperty(zuKey("translate.x"), floatValue(x));
    mover_->setProperty(zuKey("translate.y"), floatValue(y));
    mover_->setProperty(zuKey("translate.z"), floatValue(z));
  }
  zuNode* node_ = nullptr;
  zuActorPiece* actor_ = nullptr;
  zuJointPiece* props_ = nullptr;
  zuJointPiece* mover_ = nullptr;
};

TEST_F(ActorRootTest, OnlyAJointBelowTheRootsChildrenAndBelowTheActorBecomesTheRootTransform) {
  const std::string unitScale = "単位スケールノードはルート骨に設定できません";
  CapturedLog log;
  EXPECT_FALSE(actor_->setRootTransformJointByName("props"));
  EXPECT_EQ(log.count(zuLOG_WARN, unitScale), 1);
  EXPECT_EQ(actor_->rootTransformJoint(), nullptr);
  // A name no joint has: none is set, silently (the call itself is the null joint's, true).
  EXPECT_TRUE(actor_->setRootTransformJointByName("nobody"));
  EXPECT_EQ(actor_->rootTransformJoint(), nullptr);
  EXPECT_EQ(log.count(zuLOG_WARN, unitScale), 1);
  EXPECT_TRUE(actor_->setRootTransformJointByName("mover"));
  EXPECT_EQ(actor_->rootTransformJoint(), mover_);
  EXPECT_STREQ(actor_->getRootTransformJointName().str(), "mover");
  // A refusal leaves the actor without one.
  zuActorPiece* other = nullptr;
  scene_.actorNode("lit_set.scn", &other);
  const float at[3] = {1, 0, 0};
  zuJointPiece* foreign = amf::testing::ActorScene::graftBone(other, other->findJoint("props"), "mover", at);
  EXPECT_FALSE(actor_->setRootTransformJoint(foreign));
  EXPECT_EQ(actor_->rootTransformJoint(), nullptr);
  EXPECT_TRUE(actor_->setRootTransformJoint(mover_));
  EXPECT_TRUE(actor_->setRootTransformJoint(nullptr));
  EXPECT_EQ(actor_->rootTransformJoint(), nullptr);
  EXPECT_EQ(actor_->getRootTransformJointName().length(), 0u);
}

// Each update takes the joint's translation (x 0.01) and rotation out as root movement and puts the
// joint back at rest, scaled by the root scale; with the switch off only the reset remains.
TEST_F(ActorRootTest, TheRootJointsMotionBecomesRootMovementAndTheJointComesBackToRest) {
  ASSERT_TRUE(actor_->setRootTransformJoint(mover_));
  move(150, -20, 40);
  const double one[3] = {1, 1, 1}, euler[3] = {0, 0.5, 0}, none[3] = {0, 0, 0};
  mover_->setProperty(zuKey("rotate.y"), floatValue(0.5f));
  actor_->update(2000);
  EXPECT_FLOAT_EQ(actor_->getRootMovement().x, 1.5f);
  EXPECT_FLOAT_EQ(actor_->getRootMovement().y, -0.2f);
  EXPECT_FLOAT_EQ(actor_->getRootMovement().z, 0.4f);
  EXPECT_EQ(actor_->getRootMovement().w, 0.0f);
  const zuVector& r = actor_->getRootRotation();
  const float q[4] = {r.x, r.y, r.z, r.w};
  double want[4];
  amf::testing::rotationQuaternion(amf::testing::placement(one, euler, none), want);
  EXPECT_TRUE(amf::testing::quaternionsNear(q, want));
  for (const char* key : {"translate.x", "translate.y", "translate.z"})
    EXPECT_EQ(mover_->getProperty(zuKey(key)).toFloat(-1), 0.0f) << key;
  float rest[4];
  ASSERT_EQ(mover_->getProperty(zuKey("rotate")).copyTo(rest, 0, 4), 4);
  EXPECT_EQ(std::vector<float>(rest, rest + 4), (std::vector<float>{0, 0, 0, 1}));
  // Nothing moved it since: the next update finds nothing.
  actor_->update(2000);
  EXPECT_EQ(actor_->getRootMovement().x, 0.0f);
  EXPECT_EQ(actor_->getRootRotation().w, 1.0f);

  zuActorPiece::setRootMovementEnable(false);
  move(10, 10, 10);
  actor_->update(2000);
  zuActorPiece::setRootMovementEnable(true);
  EXPECT_EQ(actor_->getRootMovement().x, 0.0f);
  EXPECT_EQ(mover_->getProperty(zuKey("translate.x")).toFloat(-1), 0.0f);
}

TEST_F(ActorRootTest, TheRootScaleIsForcedOntoTheJointAndTheModel) {
  actor_->setRootScale(3.0f);   // no root joint yet: nothing
  EXPECT_EQ(actor_->getRootScale(), 1.0f);
  ASSERT_TRUE(actor_->setRootTransformJoint(mover_));
  actor_->setRootScale(2.0f);
  EXPECT_EQ(actor_->getRootScale(), 2.0f);
  const zuMatrix before = mover_->hierarchyNode()->worldMatrix();
  actor_->update(2000);
  EXPECT_EQ(mover_->getProperty(zuKey("scale.y")).toFloat(), 2.0f);
  EXPECT_EQ(actor_->model()->uniformScale(), 2.0f);
  // The scale differed: the hierarchy was brought up to date, the joint's axes twice as long.
  EXPECT_NEAR(mover_->hierarchyNode()->worldMatrix().at(1, 1), 2.0f * before.at(1, 1), 1e-5);
  const zuPackVar root = zu::sg::zuMatter::dumpToPack(actor_, 1).findValue(zuKey("rootTransform"));
  EXPECT_EQ(root.findValue(zuKey("scale")).toFloat(), 2.0f);
  EXPECT_EQ(root.findValue(zuKey("joint")).findValue(zuKey("this")).toUInt(), uint64_t(reinterpret_cast<uintptr_t>(mover_)));
  EXPECT_STREQ(root.findValue(zuKey("joint")).findValue(zuKey("path")).toString(), mover_->path().str());
  EXPECT_EQ(root.findValue(zuKey("rotate")).tag().hash, zuKey("Quat").hash);
  float rotate[4], moveBy[3];
  EXPECT_EQ(root.findValue(zuKey("rotate")).copyTo(rotate, 0, 4), 4);
  EXPECT_EQ(root.findValue(zuKey("move")).copyTo(moveBy, 0, 3), 3);
}

// The same with an actor the loader made of the baked hero: the model's "rootJoint" (the hips) is its
// root-transform joint, and its camera, made from the model's record on the head's "eye", follows it.
TEST_F(ActorTest, ALoadedActorsRootJointAndCameraWorkTheSameWay) {
  zuGrab<zuNode> node = zuActorPiece::createActorNode((std::string(QEL_BAKED_SCENES_DIR) + "/hero.fbx").c_str());
  ASSERT_NE(node, nullptr);
  zuActorPiece* actor = node->getPiece<zuActorPiece>();
  zuJointPiece* hips = actor->findJoint("hips");
  ASSERT_NE(hips, nullptr);
  EXPECT_EQ(actor->rootTransformJoint(), hips);
  hips->setProperty(zuKey("translate.x"), floatValue(150));
  hips->setProperty(zuKey("translate.z"), floatValue(-40));
  actor->update(2000);
  EXPECT_FLOAT_EQ(actor->getRootMovement().x, 1.5f);
  EXPECT_FLOAT_EQ(actor->getRootMovement().z, -0.4f);
  EXPECT_EQ(hips->getProperty(zuKey("translate.x")).toFloat(-1), 0.0f);

  ASSERT_EQ(actor->cameras().size(), 1u);
  zu::gfw::zuCameraPiece* camera = actor->cameras()[0].get();
  zuJointPiece* eye = actor->findJoint("eye");
  EXPECT_EQ(camera->getRelatedTransform(), eye);
  const amf::testing::ActorPlacement& p = amf::testing::actorPlacements()[3];
  actor->setWorldMatrix(amf::testing::toFloat(p.matrix()));
  const zuMatrix w = eye->worldMatrix();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR((&camera->eye().x)[i], w.at(3, i), 1e-4) << i;
  node->destroy();
}

// The camera of the lit set on its joint: placed through the joint (under the actor's matrix), and
// following the actor with each update and each placement.
TEST_F(ActorTest, ACameraOnAJointFollowsTheActor) {
  zuActorPiece* actor = nullptr;
  scene_.actorNode("lit_set.scn", &actor);
  zuJointPiece* joint = actor->findJoint("camera");
  ASSERT_NE(joint, nullptr);
  zu::gfw::zuCameraPiece* camera = zu::gfw::createCameraPieces(joint->owner(), nullptr);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->getRelatedTransform(), joint);
  actor->addCamera(camera);
  ASSERT_EQ(actor->cameras().size(), 1u);

  const amf::testing::ActorPlacement& p = amf::testing::actorPlacements()[3];
  actor->setWorldMatrix(amf::testing::toFloat(p.matrix()));
  EXPECT_TRUE(amf::testing::matricesNear(camera->worldMatrix(), amf::testing::toDouble(joint->worldMatrix())));
  const zuMatrix w = joint->worldMatrix();
  EXPECT_NEAR(camera->eye().x, w.at(3, 0), 1e-4);
  EXPECT_NEAR(camera->eye().y, w.at(3, 1), 1e-4);
  EXPECT_NEAR(camera->eye().z, w.at(3, 2), 1e-4);

  // The joint moves (its model space 0.5 up); the actor's update carries the camera along.
  joint->setProperty(zuKey("translate.y"), floatValue(joint->getProperty(zuKey("translate.y")).toFloat() + 0.5f));
  actor->updateHierarchyNodeTransforms();
  actor->update(2000);
  const zuMatrix moved = joint->worldMatrix();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR((&camera->eye().x)[i], moved.at(3, i), 1e-4) << i;
  // 0.5 along the actor's turned Y axis (the translation row is not scaled by 100).
  const float dx = moved.at(3, 0) - w.at(3, 0), dy = moved.at(3, 1) - w.at(3, 1), dz = moved.at(3, 2) - w.at(3, 2);
  const DMatrix p3 = p.matrix();
  EXPECT_NEAR(dx, 0.5 * p3.at(1, 0), 1e-4);
  EXPECT_NEAR(dy, 0.5 * p3.at(1, 1), 1e-4);
  EXPECT_NEAR(dz, 0.5 * p3.at(1, 2), 1e-4);

  // lookAt places the joint: the camera's matrix becomes the joint's world matrix.
  camera->lookAt({1, 2, 3, 1}, {1, 2, -10, 1}, {0, 1, 0, 1});
  EXPECT_NEAR(joint->worldMatrix().at(3, 0), 1.0f, 1e-4);
  EXPECT_NEAR(joint->worldMatrix().at(3, 1), 2.0f, 1e-4);
  EXPECT_NEAR(joint->worldMatrix().at(3, 2), 3.0f, 1e-4);
  EXPECT_NEAR(joint->worldMatrix().at(2, 2), 1.0f, 1e-4);   // looking down -z
  EXPECT_TRUE(amf::testing::matricesNear(joint->hierarchyNode()->worldMatrix(), amf::testing::jointModelFromWorld(
                                                                 amf::testing::toDouble(joint->worldMatrix()), p.matrix())));
}

TEST_F(ActorTest, AnActorWithoutAModelStepsAndDumpsEmpty) {
  zuActorPiece* actor = nullptr;
  zuNode* node = scene_.actorNode(nullptr, &actor);
  EXPECT_EQ(actor->model(), nullptr);
  actor->update(2000);
  actor->setLayerIndex(3);
  EXPECT_EQ(actor->layerIndex(), -1);
  EXPECT_FALSE(actor->hasObjID(1));
  actor->setHide(true);
  EXPECT_FALSE(node->isActive());
  const zuAABB box = actor->aabb();
  EXPECT_GT(box.min.x, box.max.x);
  const zuPackVar dump = zu::sg::zuMatter::dumpToPack(actor, 1);
  EXPECT_EQ(dump.findValue(zuKey("layer")).findValue(zuKey("index")).toInt(), -1);
  EXPECT_TRUE(dump.findValue(zuKey("layer")).findValue(zuKey("name")).isNull());
  float b[8];
  ASSERT_EQ(dump.findValue(zuKey("boundingBox")).copyTo(b, 0, 8), 8);
  EXPECT_GT(b[0], b[4]);
  EXPECT_FALSE(dump.findValue(zuKey("rootTransform")).isok());
  EXPECT_FALSE(dump.findValue(zuKey("filename")).isok());
}

// The dump's keys in their order, with the values of an actor that has a model.
TEST_F(ActorTest, TheDumpWritesItsKeysInOrder) {
  zuActorPiece* actor = nullptr;
  scene_.actorNode("skinned_bar.scn", &actor);
  actor->setFilename(zuInternedString("bar"));
  actor->setDeltaTimeScale(0.25f);
  actor->setPaused(true);
  const zuPackVar dump = zu::sg::zuMatter::dumpToPack(actor, 2);
  std::vector<std::string> keys;
  for (zuPackVar item = dump.begin(); item.isok(); ++item) keys.push_back(item.key().text ? item.key().text : "?");
  const std::vector<std::string> own(keys.end() - 9, keys.end());
  EXPECT_EQ(own, (std::vector<std::string>{"modelUnit", "collisionDataHash", "filename", "deltaTimeScale", "visible",
                                           "hide", "layer", "paused", "boundingBox"}))
      << ::testing::PrintToString(keys);
  EXPECT_EQ(dump.findValue(zuKey("modelUnit")).findValue(zuKey("this")).toUInt(),
            uint64_t(reinterpret_cast<uintptr_t>(actor->modelUnit())));
  EXPECT_EQ(dump.findValue(zuKey("modelUnit")).tag().hash, zuKey("zuModelUnit").hash);
  EXPECT_STREQ(dump.findValue(zuKey("filename")).toString(), "bar");
  EXPECT_FLOAT_EQ(dump.findValue(zuKey("deltaTimeScale")).toFloat(), 0.25f);
  EXPECT_TRUE(dump.findValue(zuKey("visible")).toBool(false));
  EXPECT_FALSE(dump.findValue(zuKey("hide")).toBool(true));
  EXPECT_TRUE(dump.findValue(zuKey("paused")).toBool(false));
  float b[8];
  ASSERT_EQ(dump.findValue(zuKey("boundingBox")).copyTo(b, 0, 8), 8);
  EXPECT_LE(b[0], b[4]);
  // The bar runs from x = 0 to 2 in its model: at least that long.
  EXPECT_GE(b[4] - b[0], 1.9f);
  EXPECT_FALSE(zu::sg::zuMatter::dumpToPack(actor, 1).findValue(zuKey("modelUnit")).isok());
}

}  // namespace
