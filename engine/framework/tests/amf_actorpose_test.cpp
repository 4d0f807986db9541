// What an actor changes of its loaded model: textures replaced by file and by zvk handle (the name
// rules, the refusals, the swap waiting for the render thread), material parameters by name and by
// key reaching each distinct material once, their typed forms, the nine material setters, the
// restarts of the model's movie players and geometry caches, and the pose fetch between two rigs
// whose joint groups have other indexes (joints made, element IDs and collisions copied, the source
// left as it was).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/recording_movie_player.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/device.h"
#include "zu/gfx/geometrycache.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/movieplayer.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packwriter.h"
#include "zu/phy/world.h"
#include "zu/zvk/zvk.h"

namespace {

using zu::amf::zuActorPiece;
using zu::gfx::scene::zuMaterialBase;
using zu::gfx::scene::zuMesh;
using zu::gfx::scene::zuModel;
using zu::sg::zuMatrix;

std::string actorPoseScenePath(const char* name) { return std::string(QEL_BAKED_SCENES_DIR) + "/" + name; }

// Every texture the pixel stages of the model's pipelines bind.
std::set<const zuDeviceResource*> actorPoseBoundTextures(const zuModel* model) {
  std::set<const zuDeviceResource*> bound;
  for (uint32_t i = 0; i < model->getMeshCount(); ++i)
    for (const zuMesh::PipelineSet& set : model->getMesh(i)->pipelineSets())
      for (const auto& pipeline : set.pipelines) {
        if (!pipeline) continue;
        const zuPipelineCreateInfo* info = pipeline->createInfo();
        for (uint32_t b = 0; b < info->getPixelTextureCount(); ++b)
          if (const zuDeviceResource* r = info->getPixelTexture(b)) bound.insert(r);
      }
  return bound;
}

// The material board: its floor, box and refraction sphere bind the bump map, and the loader holds
// every texture the board names. The installed file provider knows the model's file, as the
// runtime's does, so the model's textures resolve against its folder.
class ActorTextureTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    node_ = scene_.actorNode("material_board.scn", &actor_);
    ASSERT_NE(actor_->model(), nullptr);
    loader_ = zuStonPtr<zu::gfw::zuTextureLoader>().checked();
    ASSERT_NE(loader_, nullptr);
    bump_ = loader_->findTexture((actorPoseScenePath("board_bump.dds") + ".txb").c_str());
    ASSERT_TRUE(bump_);
    ASSERT_TRUE(actorPoseBoundTextures(actor_->model()).count(bump_.get()));
  }
  void TearDown() override {
    bump_ = nullptr;
    ActorSceneTest::TearDown();
  }
  bool binds(const zuDeviceResource* texture) { return actorPoseBoundTextures(actor_->model()).count(texture) != 0; }

  zu::amf::zuResourceFileProvider provider_{false};
  zu::sg::zuNode* node_ = nullptr;
  zuActorPiece* actor_ = nullptr;
  zu::gfw::zuTextureLoader* loader_ = nullptr;
  zuGrab<zuTexture> bump_;
};

// The names take ".txb" unless they end in it, in any letter case; the replacement is the loader's
// texture, and the bump map is bound nowhere afterwards.
TEST_F(ActorTextureTest, AFileReplacesTheLoadedTextureInEveryMesh) {
  struct Case {
    const char* what;
    std::string name, newName;
  } cases[] = {
      {"without extension", actorPoseScenePath("board_bump.dds"), actorPoseScenePath("board_noise.dds")},
      {"ending in .TXB", actorPoseScenePath("board_noise.dds.TXB"), actorPoseScenePath("board_checker.dds.Txb")},
  };
  zuGrab<zuTexture> noise = loader_->findTexture((actorPoseScenePath("board_noise.dds") + ".txb").c_str());
  zuGrab<zuTexture> checker = loader_->findTexture((actorPoseScenePath("board_checker.dds") + ".txb").c_str());
  ASSERT_TRUE(noise && checker);
  const zuTexture* expected[] = {noise.get(), checker.get()};
  const zuTexture* gone[] = {bump_.get(), noise.get()};
  for (int i = 0; i < 2; ++i) {
    CapturedLog log;
    EXPECT_TRUE(actor_->replaceTexture(cases[i].name.c_str(), cases[i].newName.c_str())) << cases[i].what;
    EXPECT_TRUE(binds(expected[i])) << cases[i].what;
    EXPECT_FALSE(binds(gone[i])) << cases[i].what;
    EXPECT_TRUE(log.startingWith("<zuActorPiece::replaceTexture()>").empty()) << cases[i].what;
  }
  // A texture bound nowhere any more replaces nothing; a texture by itself is no change.
  EXPECT_FALSE(actor_->replaceTexture(actorPoseScenePath("board_bump.dds").c_str(),
                                      actorPoseScenePath("board_noise.dds").c_str()));
  EXPECT_FALSE(actor_->replaceTexture(actorPoseScenePath("board_checker.dds").c_str(),
                                      actorPoseScenePath("board_checker.dds").c_str()));
  EXPECT_TRUE(binds(checker.get()));
}

TEST_F(ActorTextureTest, WhatCannotBeReplacedAnswersFalseAndChangesNothing) {
  const std::string bump = actorPoseScenePath("board_bump.dds");
  const std::set<const zuDeviceResource*> before = actorPoseBoundTextures(actor_->model());
  {
    CapturedLog log;
    EXPECT_FALSE(actor_->replaceTexture(actorPoseScenePath("nowhere").c_str(), bump.c_str()));
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuActorPiece::replaceTexture()> " + actorPoseScenePath("nowhere.txb") +
                                        " は読み込まれていません"),
              1);
  }
  {
    // A replacement that cannot be loaded: no line of the actor's own (the loader says why).
    CapturedLog log;
    EXPECT_FALSE(actor_->replaceTexture(bump.c_str(), actorPoseScenePath("missing.dds").c_str()));
    EXPECT_FALSE(actor_->replaceTexture(bump.c_str(), static_cast<const char*>(nullptr)));
    EXPECT_TRUE(log.startingWith("<zuActorPiece::replaceTexture()>").empty());
  }
  {
    // A name too long for a path is refused whole, never cut to one that might name another file.
    CapturedLog log;
    const std::string longName = actorPoseScenePath(std::string(600, 'a').c_str());
    EXPECT_FALSE(actor_->replaceTexture(longName.c_str(), bump.c_str()));
    EXPECT_FALSE(actor_->replaceTexture(bump.c_str(), longName.c_str()));
    EXPECT_EQ(log.startingWith("<zuActorPiece::replaceTexture()> the texture name '").size(), 2u);
  }
  EXPECT_EQ(actorPoseBoundTextures(actor_->model()), before);

  zuActorPiece* empty = nullptr;
  scene_.actorNode(nullptr, &empty);
  EXPECT_FALSE(empty->replaceTexture(bump.c_str(), actorPoseScenePath("board_noise.dds").c_str()));
}

// The caller's texture is wrapped, not copied: the meshes bind a texture over the very handle. Only a
// handle the live-texture registry knows is taken; a destroyed one and a made-up address are refused.
TEST_F(ActorTextureTest, AZvkHandleReplacesOnlyWhileItIsALiveTexture) {
  zvkInstanceData* instance = scene_.manager().device()->getZvkInstance();
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc.code = zvkTEXTURE_DESC_CODE;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  args.desc.extent = {4, 4, 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.name = "host texture";
  zvkTextureData* stale = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance, &args, &stale), zvkSUCCESS);
  zvkDestroyTexture(stale);
  const std::string bump = actorPoseScenePath("board_bump.dds");
  {
    CapturedLog log;
    int local = 0;
    EXPECT_FALSE(actor_->replaceTexture(bump.c_str(), stale));
    EXPECT_FALSE(actor_->replaceTexture(bump.c_str(), reinterpret_cast<zvkTextureData*>(&local)));
    EXPECT_EQ(log.startingWith("<zuActorPiece::replaceTexture()> 0x").size(), 2u);
    EXPECT_FALSE(actor_->replaceTexture(bump.c_str(), static_cast<zvkTextureData*>(nullptr)));
    EXPECT_TRUE(binds(bump_.get()));
  }

  zvkTextureData* host = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance, &args, &host), zvkSUCCESS);
  EXPECT_TRUE(actor_->replaceTexture(bump.c_str(), host));
  EXPECT_FALSE(binds(bump_.get()));
  int wrapping = 0;
  for (const zuDeviceResource* r : actorPoseBoundTextures(actor_->model()))
    if (r->getNativeHandle() == host) {
      ++wrapping;
      EXPECT_TRUE(static_cast<const zuTexture*>(r)->isRef());   // the host's texture stays the host's
    }
  EXPECT_EQ(wrapping, 1);
  EXPECT_FALSE(actor_->replaceTexture(actorPoseScenePath("nowhere").c_str(), host));
  // The meshes let the wrapper go with the actor; the host destroys its texture after that.
  node_->destroy();
  zvkDestroyTexture(host);
}

// From another thread the swap waits for the render thread: nothing changes until its queue runs.
TEST_F(ActorTextureTest, TheSwapRunsOnTheRenderThreadWhileTheCallerWaits) {
  const std::string bump = actorPoseScenePath("board_bump.dds"), noise = actorPoseScenePath("board_noise.dds");
  std::future<bool> swapped =
      std::async(std::launch::async, [&] { return actor_->replaceTexture(bump.c_str(), noise.c_str()); });
  EXPECT_EQ(swapped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE(binds(bump_.get()));
  while (swapped.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) scene_.manager().runJobs();
  EXPECT_TRUE(swapped.get());
  EXPECT_FALSE(binds(bump_.get()));
}

// ---- Material parameters ----

// A probe property added to the tables of the model's material classes: it writes down each
// material it reaches and the value it got.
struct ActorPoseProbeCall {
  zu::sg::zuMatter* material;
  zuPackVar value;
};
std::vector<ActorPoseProbeCall> gActorPoseProbeCalls;

void actorPoseProbeSetter(zu::sg::zuMatter* object, const zu::sg::zuPropertyDescriptor*, const zuPackVar& value) {
  gActorPoseProbeCalls.push_back({object, value});
}

class ActorMaterialTest : public amf::testing::ActorSceneTest {
protected:
  zuActorPiece* actorWithProbe(const char* model) {
    zuActorPiece* actor = nullptr;
    scene_.actorNode(model, &actor);
    zu::sg::zuPropertyDatabase* db = zu::sg::zuPropertyDatabase::instance();
    for (uint32_t i = 0; i < actor->model()->getMaterialCount(); ++i) {
      zuMaterialBase* m = actor->model()->getMaterial(i);
      if (!m) continue;
      zu::sg::zuPropertyTable* table = nullptr;
      db->getTable(zuInternedString(m->getTypeInfo()->name()), &table);
      table->add(zu::sg::zuPropertyDescriptor("probe", nullptr, actorPoseProbeSetter));
    }
    gActorPoseProbeCalls.clear();
    return actor;
  }
  void TearDown() override {
    gActorPoseProbeCalls.clear();
    ActorSceneTest::TearDown();
  }
  static std::vector<zu::sg::zuMatter*> reached() {
    std::vector<zu::sg::zuMatter*> out;
    for (const ActorPoseProbeCall& c : gActorPoseProbeCalls) out.push_back(c.material);
    return out;
  }
  static std::string nameOf(const zuMaterialBase* m) {
    return std::string(reinterpret_cast<const char*>(m->getElement()->bytes), strnlen(reinterpret_cast<const char*>(m->getElement()->bytes), 256));
  }
};

zuPackVar actorPoseInt(int64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}

// The sphere's two levels of detail share one material: an empty name reaches it once.
TEST_F(ActorMaterialTest, AMaterialSharedByMeshesIsSetOnce) {
  zuActorPiece* sphere = actorWithProbe("lod_sphere.scn");
  ASSERT_EQ(sphere->model()->getMeshCount(), 2u);
  ASSERT_EQ(sphere->model()->getMesh(0)->getMaterial(0), sphere->model()->getMesh(1)->getMaterial(0));
  for (const char* every : {"", static_cast<const char*>(nullptr)}) {
    gActorPoseProbeCalls.clear();
    sphere->setMaterialParameter(every, "probe", actorPoseInt(5));
    EXPECT_EQ(reached(), std::vector<zu::sg::zuMatter*>{sphere->model()->getMesh(0)->getMaterial(0)});
  }
}

TEST_F(ActorMaterialTest, AMaterialNameSelectsExactlyThatMaterial) {
  zuActorPiece* board = actorWithProbe("material_board.scn");
  zuModel* model = board->model();
  std::set<zu::sg::zuMatter*> all;
  zuMaterialBase* opaque = nullptr;
  for (uint32_t i = 0; i < model->getMeshCount(); ++i)
    for (uint32_t b = 0; b < model->getMesh(i)->getMaterialCount(); ++b) {
      zuMaterialBase* m = model->getMesh(i)->getMaterial(b);
      all.insert(m);
      if (nameOf(m) == "board_opaque") opaque = m;
    }
  ASSERT_EQ(all.size(), 8u);
  ASSERT_NE(opaque, nullptr);

  board->setMaterialParameter("", "probe", actorPoseInt(1));
  const std::vector<zu::sg::zuMatter*> every = reached();
  EXPECT_EQ(std::set<zu::sg::zuMatter*>(every.begin(), every.end()), all);
  EXPECT_EQ(gActorPoseProbeCalls.size(), 8u);

  struct Case {
    const char* materialName;
    size_t reached;
  } cases[] = {{"board_opaque", 1}, {"board_", 0}, {"board_opaque ", 0}, {"BOARD_OPAQUE", 0}, {"nothing", 0}};
  for (const Case& c : cases) {
    gActorPoseProbeCalls.clear();
    board->setMaterialParameter(c.materialName, "probe", actorPoseInt(2));
    ASSERT_EQ(gActorPoseProbeCalls.size(), c.reached) << c.materialName;
    if (c.reached) {
      EXPECT_EQ(gActorPoseProbeCalls[0].material, opaque);
    }
  }

  // The key form takes the key as given: the name's CRC-32 alone finds the same property.
  gActorPoseProbeCalls.clear();
  board->setMaterialParameter("board_opaque", zuKey::fromHash(zuCrc32("probe", 5)), actorPoseInt(3));
  ASSERT_EQ(gActorPoseProbeCalls.size(), 1u);
  EXPECT_EQ(gActorPoseProbeCalls[0].material, opaque);

  // A real parameter through the material's own table: only the named material changes.
  const float before[4] = {model->getMaterial(0)->getAlbedoColor()[0], model->getMaterial(0)->getAlbedoColor()[1],
                           model->getMaterial(0)->getAlbedoColor()[2], model->getMaterial(0)->getAlbedoColor()[3]};
  board->setMaterialParameter("board_opaque", "AlbedoColor", 0.25f, 0.5f, 0.75f, 0.125f);
  const float* albedo = opaque->getAlbedoColor();
  EXPECT_EQ(std::vector<float>(albedo, albedo + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.125f}));
  if (model->getMaterial(0) != opaque) {
    const float* other = model->getMaterial(0)->getAlbedoColor();
    EXPECT_EQ(std::vector<float>(other, other + 4), std::vector<float>(before, before + 4));
  }
}

// The typed forms: integers, floats and bools as they are; two or three floats padded with 1.0 to a
// list of four.
TEST_F(ActorMaterialTest, TypedValuesArriveInTheirPackForms) {
  zuActorPiece* sphere = actorWithProbe("lod_sphere.scn");
  sphere->setMaterialParameter("sphere", "probe", int32_t(-7));
  sphere->setMaterialParameter("sphere", "probe", 0.375f);
  sphere->setMaterialParameter("sphere", "probe", true);
  sphere->setMaterialParameter("sphere", "probe", 0.5f, 2.0f);
  sphere->setMaterialParameter("sphere", "probe", 0.5f, 2.0f, 3.0f);
  sphere->setMaterialParameter("sphere", "probe", 0.5f, 2.0f, 3.0f, 4.0f);
  ASSERT_EQ(gActorPoseProbeCalls.size(), 6u);
  EXPECT_EQ(gActorPoseProbeCalls[0].value.type(), zuPackTypes::INT);
  EXPECT_EQ(gActorPoseProbeCalls[0].value.toInt(0), -7);
  EXPECT_EQ(gActorPoseProbeCalls[1].value.type(), zuPackTypes::FLOAT);
  EXPECT_EQ(gActorPoseProbeCalls[1].value.toFloat(0), 0.375f);
  EXPECT_EQ(gActorPoseProbeCalls[2].value.type(), zuPackTypes::BOOL);
  EXPECT_TRUE(gActorPoseProbeCalls[2].value.toBool(false));
  const std::vector<float> lists[] = {{0.5f, 2.0f, 1.0f, 1.0f}, {0.5f, 2.0f, 3.0f, 1.0f}, {0.5f, 2.0f, 3.0f, 4.0f}};
  for (int i = 0; i < 3; ++i) {
    const zuPackVar& v = gActorPoseProbeCalls[size_t(3 + i)].value;
    EXPECT_EQ(v.type(), zuPackTypes::LIST) << i;
    float got[5] = {};
    EXPECT_EQ(v.copyTo(got, 0, 5), 4) << i;
    EXPECT_EQ(std::vector<float>(got, got + 4), lists[i]) << i;
  }
}

// Each setter reaches every material of the table. The board's floor is a PBR material and its
// opaque sphere a colour-only one: both keep albedo, roughness (PBR only) and the UV vectors in
// their blocks; the switches, the emissive colour and scale and the culling mask are every class's.
TEST_F(ActorMaterialTest, TheNineSettersReachEveryMaterial) {
  zuActorPiece* board = actorWithProbe("material_board.scn");
  zuModel* model = board->model();
  board->setAlbedoColor(0.1f, 0.2f, 0.3f, 0.4f);
  board->setAlphaTest(true);
  board->setAlphaTestThreshold(0.625f);
  board->setEmissiveColor(0.5f, 0.25f, 0.125f);
  board->setEmissiveScale(3.0f);
  board->setRoughness(0.75f);
  board->setUVOffset0({0.1f, 0.2f, 0.3f, 0.4f});
  board->setUVScale0({2.0f, 3.0f, 4.0f, 5.0f});
  board->setPostEffectCullingMaskFlags(0x5u);
  const auto four = [](const float* v) { return std::vector<float>(v, v + 4); };
  int classes = 0;
  for (uint32_t i = 0; i < model->getMaterialCount(); ++i) {
    zuMaterialBase* m = model->getMaterial(i);
    if (!m) continue;
    const std::string name = nameOf(m);
    EXPECT_TRUE(m->alphaTest()) << name;
    EXPECT_EQ(m->alphaTestThreshold(), 0.625f) << name;
    EXPECT_EQ((std::vector<float>(m->getEmissiveColor(), m->getEmissiveColor() + 3)),
              (std::vector<float>{0.5f, 0.25f, 0.125f}))
        << name;
    EXPECT_EQ(m->getEmissiveScale(), 3.0f) << name;
    EXPECT_EQ(m->getPosteffectCullingMaskFlags(), 0x5u) << name;
    if (name == "board_floor" || name == "board_opaque") {
      ++classes;
      EXPECT_EQ(four(m->getAlbedoColor()), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f})) << name;
      EXPECT_EQ(four(m->getUVOffset01()), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f})) << name;
      EXPECT_EQ(four(m->getUVScale01()), (std::vector<float>{2.0f, 3.0f, 4.0f, 5.0f})) << name;
    }
    if (name == "board_floor") {
      EXPECT_EQ(m->getRoughness(), 0.75f);
    }
  }
  EXPECT_EQ(classes, 2);

  // Without a model nothing is reached.
  zuActorPiece* empty = nullptr;
  scene_.actorNode(nullptr, &empty);
  empty->setAlbedoColor(1, 1, 1, 1);
  empty->setRoughness(1);
  empty->setMaterialParameter("", "probe", actorPoseInt(1));
  empty->restartGeometryCaches();
  empty->restartMoviePlayers();
  EXPECT_TRUE(gActorPoseProbeCalls.empty());
}

// ---- Clip restarts ----

// The restarts' movie players start at frame 37.
constexpr uint32_t kActorPoseMovieStart = 37;

TEST(ActorRestartTest, MoviePlayersSeekToTheirStartAndPlay) {
  std::vector<std::string> calls;
  zu::gfx::scene::zuMoviePlayerManager movies;
  movies.initialise(new movie_testing::RecordingMoviePlayerFactory(&calls, kActorPoseMovieStart), 1);
  {
    amf::testing::ActorScene scene;
    ASSERT_TRUE(scene.start());
    zuActorPiece* screen = nullptr;
    scene.actorNode("movie_screen.scn", &screen);
    ASSERT_EQ(screen->model()->moviePlayers().size(), 1u);
    calls.clear();
    screen->restartMoviePlayers();
    EXPECT_EQ(calls, (std::vector<std::string>{"seek 37", "play"}));
    scene.stop();
  }
  movies.shutdown();
}

// The cube's mesh given the waving grid's cache: a restart puts the cache back at its start offset,
// flags the restart and leaves it in the state the next frame's reset gives.
TEST_F(ActorMaterialTest, GeometryCachesGoBackToTheirStart) {
  zu::gfx::scene::zuGeometryCacheManager caches;
  caches.initialize(scene_.manager().device(), 1);
  {
    // The cached resource, named before the second actor's model is made from it.
    zuActorPiece* first = nullptr;
    zu::sg::zuNode* plain = scene_.actorNode("cube.scn", &first);
    zuModelResource* resource = first->model()->resource();
    const std::string wave = actorPoseScenePath("cache/wave.cba");
    std::strcpy(const_cast<char*>(resource->getMeshElement(0)->geometryCachePath()), wave.c_str());
    plain->destroy();
  }
  zuActorPiece* actor = nullptr;
  zu::sg::zuNode* node = scene_.actorNode("cube.scn", &actor);
  zu::gfx::scene::zuGeometryCachePlayer* cache = actor->model()->getMesh(0)->geometryCache();
  ASSERT_NE(cache, nullptr);
  cache->setState(zu::gfx::scene::zuGeometryCachePlayer::STATE_PLAYING);
  cache->setRestart(false);
  cache->advance(0);
  cache->advance(4000);
  ASSERT_NE(cache->time(), cache->startOffset());
  actor->restartGeometryCaches();
  EXPECT_EQ(cache->time(), cache->startOffset());
  EXPECT_TRUE(cache->restart());
  EXPECT_EQ(cache->state(), zu::gfx::scene::zuGeometryCachePlayer::STATE_STOPPED);
  node->destroy();   // the model hands its cache back while the cache manager lives
  caches.shutdown();
}

// ---- Joint pose fetch ----

// The two rigs loaded through the actor loader, in a physics world (their collisions become pieces):
// the source with the whole arm, the target with the arm's first bone. Their joint-group tables list
// "arm" and "leg" in opposite orders.
class ActorPoseFetchTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    zuPhyCreateWorld();
    source_ = load("pose_source");
    target_ = load("pose_target");
    ASSERT_TRUE(source_ && target_);
  }
  void TearDown() override {
    for (zuGrab<zu::sg::zuNode>& n : loaded_)
      if (n) n->destroy();
    loaded_.clear();
    zuPhyDestroyWorld();
    ActorSceneTest::TearDown();
  }
  zuActorPiece* load(const char* stem) {
    zuGrab<zu::sg::zuNode> node = zuActorPiece::createActorNode(actorPoseScenePath(stem).c_str());
    if (!node) return nullptr;
    loaded_.push_back(node);
    return node->getPiece<zuActorPiece>();
  }
  static std::vector<std::string> collisionNames(const zuActorPiece* actor) {
    std::vector<std::string> names;
    for (const zu::gfw::zuModelCollision& d : actor->collisionData()) names.push_back(d.name);
    return names;
  }
  // The names of the collision pieces below the actor's node, with the node each is on.
  static std::vector<std::string> collisionPieces(const zuActorPiece* actor) {
    std::vector<std::string> pieces;
    actor->eachCollision([&](zu::amf::zuCollisionPiece* c) {
      pieces.push_back(std::string(c->name().str() ? c->name().str() : "") + "@" +
                       (c->owner() && c->owner()->name().str() ? c->owner()->name().str() : ""));
    });
    return pieces;
  }

  std::vector<zuGrab<zu::sg::zuNode>> loaded_;
  zuActorPiece* source_ = nullptr;
  zuActorPiece* target_ = nullptr;
};

const zuInternedString kActorPoseArm("arm");

TEST_F(ActorPoseFetchTest, TheGroupsPoseArrivesAndMissingJointsAreMadeBelowTheirParents) {
  zu::amf::zuJointPiece* srcArm0 = source_->findJoint("arm0");
  zu::amf::zuJointPiece* srcArm1 = source_->findJoint("arm1");
  ASSERT_TRUE(srcArm0 && srcArm1);
  // A pose of the source's own: the arm raised and bent.
  srcArm0->hierarchyNode()->transform().translation[1] = 0.75f;
  srcArm1->hierarchyNode()->transform().setRotationEuler(0.0f, 0.5f, 0.25f);
  srcArm0->hierarchyNode()->markLocalDirty();
  srcArm1->hierarchyNode()->markLocalDirty();
  source_->updateHierarchyNodeTransforms();
  const zu::gfx::scene::zuSRT legBefore = target_->findJoint("leg0")->hierarchyNode()->transform();
  const uint32_t nodesBefore = target_->model()->getHierarchyNodeCount();
  ASSERT_EQ(target_->findJoint("arm1"), nullptr);

  target_->fetchJointSRT(source_, kActorPoseArm);

  const int32_t targetArm = target_->model()->resource()->findJointGroup(kActorPoseArm);
  ASSERT_EQ(targetArm, 1);
  zu::amf::zuJointPiece* arm0 = target_->findJoint("arm0");
  zu::amf::zuJointPiece* arm1 = target_->findJoint("arm1");
  zu::amf::zuJointPiece* hand = target_->findJoint("hand");
  ASSERT_TRUE(arm0 && arm1 && hand);
  EXPECT_EQ(target_->model()->getHierarchyNodeCount(), nodesBefore + 2);
  // Each made joint is the head child of its parent's joint node, in the target's group.
  EXPECT_EQ(arm1->owner()->parent(), arm0->owner());
  EXPECT_EQ(arm0->owner()->firstChild(), arm1->owner());
  EXPECT_EQ(hand->owner()->parent(), arm1->owner());
  EXPECT_EQ(arm1->hierarchyNode()->parent(), arm0->hierarchyNode());
  EXPECT_EQ(hand->hierarchyNode()->parent(), arm1->hierarchyNode());
  EXPECT_EQ(arm1->jointGroupIndex(), targetArm);
  EXPECT_EQ(hand->jointGroupIndex(), targetArm);
  EXPECT_STREQ(hand->getJointGroup().str(), "arm");
  // The whole local SRT of each source joint, marked to be rebuilt.
  const auto sameSrt = [](const zu::gfx::scene::zuSRT& a, const zu::gfx::scene::zuSRT& b) {
    const auto same = [](const float* x, const float* y, int n) { return std::equal(x, x + n, y); };
    return same(a.scale, b.scale, 3) && same(a.rotation, b.rotation, 4) && same(a.translation, b.translation, 3) &&
           a.rotationOrder == b.rotationOrder && same(a.jointOrient, b.jointOrient, 3) &&
           same(a.scalePivot, b.scalePivot, 3) && same(a.rotatePivot, b.rotatePivot, 3);
  };
  EXPECT_TRUE(sameSrt(arm0->hierarchyNode()->transform(), srcArm0->hierarchyNode()->transform()));
  EXPECT_TRUE(sameSrt(arm1->hierarchyNode()->transform(), srcArm1->hierarchyNode()->transform()));
  EXPECT_TRUE(arm0->hierarchyNode()->localDirty());
  EXPECT_TRUE(arm1->hierarchyNode()->localDirty());
  // What is outside the group stays.
  EXPECT_TRUE(sameSrt(target_->findJoint("leg0")->hierarchyNode()->transform(), legBefore));
  // Placed in the world, the hand sits where the source's does.
  target_->updateHierarchyNodeTransforms();
  const zuMatrix a = hand->hierarchyNode()->worldMatrix(), b = source_->findJoint("hand")->hierarchyNode()->worldMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << i;
}

// The group's element IDs and collision definitions go over with it; the source keeps everything,
// its collision pieces included, and what the target took outlives the source and its resource.
TEST_F(ActorPoseFetchTest, ElementIDsAndCollisionsOfTheGroupAreCopiedAndTheSourceKeepsItsOwn) {
  ASSERT_EQ(target_->findElementID("grip"), nullptr);
  EXPECT_EQ(collisionNames(target_), std::vector<std::string>{"upper"});
  EXPECT_EQ(collisionPieces(target_), std::vector<std::string>{"upper@arm0"});
  EXPECT_EQ(collisionPieces(source_), std::vector<std::string>{"palm@hand"});

  target_->fetchJointSRT(source_, kActorPoseArm);

  const zuActorPiece::ElementID* grip = target_->findElementID("grip");
  ASSERT_NE(grip, nullptr);
  EXPECT_STREQ(grip->target.str(), "hand");
  EXPECT_EQ(grip->offset[1], 0.1f);
  EXPECT_EQ(target_->getElementIDNode("grip"), target_->findJoint("hand")->owner());
  // The knee is on a leg joint: the target keeps its model's own.
  ASSERT_NE(target_->findElementID("knee"), nullptr);
  EXPECT_EQ(target_->findElementID("knee")->offset[2], 0.5f);
  // The upper arm's box was on a joint of the group: the palm's ball replaces it.
  EXPECT_EQ(collisionNames(target_), std::vector<std::string>{"palm"});
  EXPECT_EQ(collisionPieces(target_), std::vector<std::string>{"palm@hand"});
  EXPECT_EQ(collisionNames(source_), std::vector<std::string>{"palm"});
  EXPECT_EQ(collisionPieces(source_), std::vector<std::string>{"palm@hand"});
  EXPECT_NE(source_->getCollision("palm"), nullptr);

  // The leg group next: the knee comes over, the grip stays.
  target_->fetchJointSRT(source_, zuInternedString("leg"));
  EXPECT_EQ(target_->findElementID("knee")->offset[2], 0.2f);
  EXPECT_STREQ(target_->findElementID("grip")->target.str(), "hand");

  // Without the source and its resource the target's definitions still build its pieces.
  loaded_[0]->destroy();
  loaded_[0] = nullptr;
  source_ = nullptr;
  scene_.manager().purgeModelResources();
  target_->resetCollisionDataHash();
  EXPECT_TRUE(target_->rebuildCollisions());
  EXPECT_EQ(collisionPieces(target_), std::vector<std::string>{"palm@hand"});
  EXPECT_EQ(target_->collisionData()[0].attach, "hand");
}

// An element whose joint is in the group in the target but not in the source is still taken, with
// a line: here the target's leg bone is put in its arm group.
TEST_F(ActorPoseFetchTest, AnElementOnAJointOfAnotherGroupInTheSourceComesWithALine) {
  zu::gfx::scene::zuHierarchyNode* leg = target_->findJoint("leg0")->hierarchyNode();
  leg->init(leg->header(), target_->model()->resource()->findJointGroup(kActorPoseArm));
  CapturedLog log;
  target_->fetchJointSRT(source_, kActorPoseArm);
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuActorPiece::fetchJointSRT>エレメントID(knee)のジョイント(leg0)がジョイントグループ不一致"), 1);
  EXPECT_EQ(target_->findElementID("knee")->offset[2], 0.2f);
  EXPECT_TRUE(log.startingWith("<zuActorPiece::fetchJointSRT>エレメントID(grip)").empty());
}

// The merge: the target's definitions off the group's joints stay (those on joints it lacks go
// without a word), then the source's on the group's joints, in order.
TEST_F(ActorPoseFetchTest, CollisionDefinitionsMergeByTheJointsGroup) {
  const auto definition = [](const char* name, const char* attach) {
    zu::gfw::zuModelCollision d;
    d.name = name;
    d.attach = attach;
    d.enable = true;
    d.shapes.push_back({zu::gfw::zuModelCollisionShape::SPHERE, {0.1f, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    return d;
  };
  target_->setCollisionData({definition("onArm", "arm0"), definition("onLeg", "leg0"), definition("lost", "nowhere")});
  source_->setCollisionData({definition("onHand", "hand"), definition("sourceLeg", "leg0"), definition("onHips", "hips"),
                             definition("onArm1", "arm1")});
  CapturedLog log;
  target_->fetchJointSRT(source_, kActorPoseArm);
  EXPECT_EQ(collisionNames(target_), (std::vector<std::string>{"onLeg", "onHand", "onArm1"}));
  const std::vector<std::string> pieces = collisionPieces(target_);
  EXPECT_EQ(std::set<std::string>(pieces.begin(), pieces.end()),
            (std::set<std::string>{"onLeg@leg0", "onHand@hand", "onArm1@arm1"}));
  EXPECT_TRUE(log.startingWith("モデル(").empty());   // nothing said of the lost one
  EXPECT_EQ(collisionNames(source_).size(), 4u);
}

TEST_F(ActorPoseFetchTest, WhatCannotBeFetchedSaysSoAndLeavesWhatWasDone) {
  zuActorPiece* bar = load("skinned_bar");
  ASSERT_NE(bar, nullptr);
  const uint32_t barNodes = bar->model()->getHierarchyNodeCount();
  {
    // The skinned bar has an "arm" group too, but none of the rig's joints' parents.
    CapturedLog log;
    bar->fetchJointSRT(source_, kActorPoseArm);
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuActorPiece::fetchJointSRT>親骨が無い:hips"), 1);
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuActorPiece::fetchJointSRT>親骨が無い:arm0"), 1);
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuActorPiece::fetchJointSRT>親骨が無い:arm1"), 1);
    EXPECT_EQ(bar->model()->getHierarchyNodeCount(), barNodes);
    EXPECT_TRUE(bar->collisionData().empty());
  }
  {
    // A group the source lacks: a line, and the source's pieces stay.
    CapturedLog log;
    target_->fetchJointSRT(source_, zuInternedString("tail"));
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuActorPiece::fetchJointSRT>JointGroupが転送元に無い:tail"), 1);
    EXPECT_EQ(target_->findJoint("arm1"), nullptr);
    EXPECT_EQ(collisionNames(target_), std::vector<std::string>{"upper"});
    EXPECT_EQ(collisionPieces(source_), std::vector<std::string>{"palm@hand"});
  }
  {
    std::vector<std::string> asserted;
    zuSetAssertionHook([&](const char* expression, const char*, int) { asserted.push_back(expression); });
    target_->fetchJointSRT(nullptr, kActorPoseArm);
    zuSetAssertionHook({});
    EXPECT_EQ(asserted, std::vector<std::string>{"<zuActorPiece::fetchJointSRT>コピー元をnullptrにすることはできません"});
    EXPECT_EQ(target_->findJoint("arm1"), nullptr);
  }
}

}  // namespace
