// Model resources shared through the graphics manager's cache (one holder per file, purged once
// nobody holds it, files with one key kept apart by their paths), holders that other threads wait
// for, failed loads, and the collision records of a model's extra data, read again from its file on
// request.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "engine/gfx/tests/pass_resources.h"
#include "engine/zvk/tests/golden_image.h"
#include "qel_build_paths.h"
#include "zu/foundation/frameclock.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/model.h"
#include "engine/framework/tests/gfw_modelunit_util.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfx/modelresource.h"
#include "zu/pack/packwriter.h"

namespace {

using zu::gfw::zuGraphicsManager;
using zu::gfw::zuModelCollision;
using zu::gfw::zuModelCollisionShape;
using zu::gfw::zuModelResourceHolder;

zuPackVar bakedScene(const char* name) {
  std::ifstream in(std::filesystem::path(QEL_BAKED_SCENES_DIR) / name, std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  return zuPackVar::copyOf(bytes.data(), bytes.size());
}

class ModelResourceCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    zu::gfw::zuGraphicsManagerSettings settings;
    settings.width = 32;
    settings.height = 16;
    ASSERT_TRUE(manager_.initialize(settings));
    manager_.setup();
  }
  void TearDown() override { manager_.terminate(); }

  zuGraphicsManager manager_;
};

TEST_F(ModelResourceCacheTest, AFileLoadsOnceAndGoesWithItsLastHolder) {
  const std::string path = std::string(QEL_BAKED_SCENES_DIR) + "/cube.scn";
  zuFileKey key;
  zuFileProvider::findEntry(key, path.c_str());
  const zuPackVar pack = bakedScene("cube.scn");
  zuGrab<zuModelResourceHolder> first = manager_.loadModelResource(key, pack, QEL_BAKED_SCENES_DIR.c_str(), path.c_str());
  ASSERT_TRUE(first);
  ASSERT_NE(first->waitReady(), nullptr);
  EXPECT_GT(first->resource()->getMeshElementCount(), 0u);
  {
    CapturedLog log;
    zuGrab<zuModelResourceHolder> second = manager_.loadModelResource(key, pack, QEL_BAKED_SCENES_DIR.c_str(), path.c_str());
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(log.startingWith("<zuGraphicsManager::loadModelResource> '").size(), 1u);
    EXPECT_NE(log.startingWith("<zuGraphicsManager::loadModelResource> '")[0].second.find("is already loaded"),
              std::string::npos);
  }
  // Held: the flip keeps it. Let go: the next flip drops it, and a load builds a new one.
  manager_.flip(true);
  EXPECT_TRUE(manager_.isModelResourceLoaded(key, path.c_str()));
  first = nullptr;
  manager_.flip(true);
  EXPECT_FALSE(manager_.isModelResourceLoaded(key, path.c_str()));
  zuGrab<zuModelResourceHolder> again = manager_.loadModelResource(key, pack, QEL_BAKED_SCENES_DIR.c_str(), path.c_str());
  ASSERT_TRUE(again);
  EXPECT_NE(again->waitReady(), nullptr);
  again = nullptr;
  manager_.purgeModelResources();
  EXPECT_EQ(manager_.modelResourceCount(), 0u);
}

TEST_F(ModelResourceCacheTest, ABrokenFileIsAnEmptyEntryUntilThePurge) {
  const zuFileKey key = zuFileKey::of("ws://models/broken.scn");
  const uint8_t junk[32] = {'Z', 'P', 'K', 0, 1, 2, 3};
  CapturedLog log;
  EXPECT_FALSE(manager_.loadModelResource(key, zuPackVar::copyOf(junk, sizeof junk), "ws://models"));
  EXPECT_EQ(log.startingWith("<zuGraphicsManager::loadModelResource> '").size(), 1u);
  EXPECT_TRUE(manager_.isModelResourceLoaded(key));
  // Asked again, it is not tried again.
  EXPECT_FALSE(manager_.loadModelResource(key, bakedScene("cube.scn"), "ws://models"));
  manager_.flip(true);
  EXPECT_FALSE(manager_.isModelResourceLoaded(key));
  EXPECT_FALSE(manager_.loadModelResource(key, zuPackVar(), "ws://models"));
}

// Two files whose keys are equal (the same first 13 characters of the name, the same CRC-16 of the
// path) are two entries when their paths are given.
TEST_F(ModelResourceCacheTest, FilesSharingAKeyAreToldApartByTheirPaths) {
  std::vector<std::string> names;
  std::string a, b;
  for (int i = 0; a.empty() && i < 5000; ++i) {
    const std::string name = std::string(QEL_BAKED_SCENES_DIR) + "/collisionmodel_" + std::to_string(i) + ".scn";
    for (const std::string& other : names)
      if (zuFileKey::of(other.c_str()) == zuFileKey::of(name.c_str())) {
        a = other;
        b = name;
        break;
      }
    names.push_back(name);
  }
  ASSERT_FALSE(a.empty());
  const zuFileKey key = zuFileKey::of(a.c_str());
  zuGrab<zuModelResourceHolder> first = manager_.loadModelResource(key, bakedScene("cube.scn"), QEL_BAKED_SCENES_DIR.c_str(), a.c_str());
  zuGrab<zuModelResourceHolder> second = manager_.loadModelResource(key, bakedScene("wedge.scn"), QEL_BAKED_SCENES_DIR.c_str(), b.c_str());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first->waitReady(), second->waitReady());
  EXPECT_EQ(manager_.modelResourceCount(), 2u);
}

// A holder reads its collisions again from the file named: the model's file, its extra data now with
// two collision entries, gives their records; a path with no file keeps the records there are.
TEST_F(ModelResourceCacheTest, CollisionsAreReadAgainFromTheFileOnRequest) {
  const std::string path = std::string(QEL_BAKED_SCENES_DIR) + "/lit_set.scn";
  zuFileKey key;
  zuFileProvider::findEntry(key, path.c_str());
  zuGrab<zuModelResourceHolder> holder =
      manager_.loadModelResource(key, bakedScene("lit_set.scn"), QEL_BAKED_SCENES_DIR.c_str(), path.c_str());
  ASSERT_TRUE(holder);
  ASSERT_NE(holder->waitReady(), nullptr);
  EXPECT_TRUE(holder->collisions().empty());

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("gfw_collisions_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto extraData = [](zuPackWriter& w) {
    w.setTag(zuKey("ExtraData"));
    w.writePackVar(gfw::testing::collisionExtraData());
  };
  const std::vector<uint8_t> file = gfx::testing::sceneFile({{"extradata", extraData}});
  std::ofstream((folder / "lit_set.scn").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  holder->reloadCollisions((folder / "lit_set").c_str());
  std::vector<zuModelCollision> c = holder->collisions();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].name, "body");
  EXPECT_EQ(c[0].shapes.size(), 4u);
  EXPECT_EQ(c[1].name, "trigger");

  holder->reloadCollisions((folder / "gone").c_str());
  EXPECT_EQ(holder->collisions().size(), 2u);
  std::filesystem::remove_all(folder);
}

TEST(ModelResourceHolder, WaitersWakeWhenTheBuildEndsAndAFailedBuildHasNoResource) {
  zuGrab<zuModelResourceHolder> holder(new zuModelResourceHolder);
  std::atomic<int> woken{0};
  std::atomic<bool> sawResource{false};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      sawResource = holder->waitReady() != nullptr || sawResource;
      ++woken;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken.load(), 0);
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CapturedLog log;
  EXPECT_FALSE(holder->build(zuFileKey::of("ws://broken.scn"), zuPackVar::copyOf(junk, sizeof junk), nullptr));
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_FALSE(sawResource.load());
  EXPECT_TRUE(holder->failed());
  EXPECT_EQ(holder->waitReady(), nullptr);
  EXPECT_TRUE(holder->collisions().empty());
}

TEST(ModelCollisions, EachCollisionEntryBecomesARecordWithItsShapes) {
  const auto groups = [](const char* name) -> uint32_t {
    const std::string n(name);
    return n == "player" ? 1u : n == "enemy" ? 4u : 0u;
  };
  CapturedLog log;
  const std::vector<zuModelCollision> c = zu::gfw::zuReadModelCollisions(gfw::testing::collisionExtraData(), "hero.scn", groups);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].name, "body");
  EXPECT_EQ(c[0].attach, "spine");
  EXPECT_EQ(c[0].target, "");
  EXPECT_EQ(c[0].group, 5u);
  EXPECT_EQ(c[0].mask, 4u);
  EXPECT_TRUE(c[0].enable);
  struct Shape {
    int32_t kind;
    float size[3], rotate[3], offset[3];
  };
  const float quarter = 1.5707963f, half = 3.1415926f;
  const Shape shapes[] = {
      {zuModelCollisionShape::SPHERE, {0.5f, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {zuModelCollisionShape::BOX, {1, 2, 3}, {quarter, 0, half}, {0, 1, 0}},
      {zuModelCollisionShape::CAPSULE, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},   // no rotation of its own
      {zuModelCollisionShape::CYLINDER, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  ASSERT_EQ(c[0].shapes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c[0].shapes[i].kind, shapes[i].kind);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(c[0].shapes[i].size[k], shapes[i].size[k]);
      EXPECT_NEAR(c[0].shapes[i].rotate[k], shapes[i].rotate[k], 1e-5f);
      EXPECT_FLOAT_EQ(c[0].shapes[i].offset[k], shapes[i].offset[k]);
    }
  }
  // The torus and the empty type are left out with a line each.
  EXPECT_EQ(log.count(zuLOG_WARN, "モデル(hero.scn)のコリジョン(body)に不明なコリジョン形状(torus)が指定されています"), 1);
  EXPECT_EQ(log.count(zuLOG_WARN, "モデル(hero.scn)のコリジョン(body)に不明なコリジョン形状()が指定されています"), 1);
  EXPECT_EQ(c[1].name, "trigger");
  EXPECT_EQ(c[1].group, 0u);
  EXPECT_FALSE(c[1].enable);
  EXPECT_TRUE(c[1].shapes.empty());
  EXPECT_STREQ(c[1].extraData.find(zuKey("sound")).toString(), "hit");
  EXPECT_FALSE(c[0].extraData.isok());
}

}  // namespace

namespace {

using zu::gfw::zuModelUnit;

// A clock whose every reading is `step` nanoseconds after the one before.
class StridingClock final : public zuFrameClock {
public:
  explicit StridingClock(int64_t step) : step_(step) {}
  int64_t now() override { return time_.fetch_add(step_); }
  void sleepMicroseconds(int64_t) override {}

private:
  int64_t step_;
  std::atomic<int64_t> time_{1'000'000'000};
};

class ModelUnitTest : public ModelResourceCacheTest {
protected:
  void SetUp() override {
    ModelResourceCacheTest::SetUp();
    context_ = std::make_unique<gfx::testing::PassResources>(manager_.device());
    manager_.setModelSharedResources(context_->table());
    path_ = std::string(QEL_BAKED_SCENES_DIR) + "/cube.scn";
    zuFileProvider::findEntry(key_, path_.c_str());
  }
  void TearDown() override {
    zuFrameClock::setForTesting(nullptr);
    manager_.purgeModelResources();
    context_.reset();
    ModelResourceCacheTest::TearDown();
  }

  std::unique_ptr<gfx::testing::PassResources> context_;
  std::string path_;
  zuFileKey key_;
};

TEST_F(ModelUnitTest, UnitsOfOneResourceAreIndependentModelsAndGoBeforeTheirHolder) {
  EXPECT_FALSE(manager_.createModelUnit(key_, path_.c_str()));   // nothing cached yet
  zuGrab<zuModelResourceHolder> holder =
      manager_.loadModelResource(key_, bakedScene("cube.scn"), QEL_BAKED_SCENES_DIR.c_str(), path_.c_str());
  ASSERT_TRUE(holder);
  zuGrab<zuModelUnit> a = manager_.createModelUnit(key_, path_.c_str());
  zuGrab<zuModelUnit> b = manager_.createModelUnit(key_, path_.c_str());
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->model(), nullptr);
  EXPECT_NE(a->model(), b->model());
  EXPECT_EQ(a->model()->resource(), holder->resource());
  EXPECT_GT(a->model()->getMeshCount(), 0u);
  EXPECT_EQ(a->holder(), holder.get());
  EXPECT_EQ(a->key(), key_);
  EXPECT_EQ(holder->referenceCount(), 4);   // the cache, the test and two units
  zu::gfx::scene::zuAABBCollector collector;
  a->collectMeshes(collector, true, false);
  EXPECT_EQ(collector.entries().size(), a->model()->getMeshCount());
  a->model()->setVisible(false);
  zu::gfx::scene::zuAABBCollector hidden;
  a->collectMeshes(hidden, true, false);
  EXPECT_TRUE(hidden.entries().empty());
  a->destroy();
  EXPECT_EQ(a->model(), nullptr);
  EXPECT_EQ(a->holder(), nullptr);
  b->destroy();
  a = b = nullptr;
  holder = nullptr;
  manager_.flip(true);
  EXPECT_EQ(manager_.modelResourceCount(), 0u);
}

TEST_F(ModelUnitTest, UnitsAskedForDuringTheBuildWaitForIt) {
  zuGrab<zuModelResourceHolder> holder(new zuModelResourceHolder);
  std::vector<zuGrab<zuModelUnit>> units(2);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 2; ++i)
    threads.emplace_back([&, i] { units[i] = zuModelUnit::create(holder.get(), key_, manager_.device(), context_->table()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(units[0] || units[1]);
  ASSERT_TRUE(holder->build(key_, bakedScene("cube.scn"), manager_.device()));
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(units[0] && units[1]);
  EXPECT_NE(units[0]->model(), units[1]->model());
  for (auto& u : units) u->destroy();
  // A holder whose file did not load makes no unit.
  zuGrab<zuModelResourceHolder> broken(new zuModelResourceHolder);
  const uint8_t junk[8] = {};
  CapturedLog quiet;
  broken->build(key_, zuPackVar::copyOf(junk, sizeof junk), manager_.device());
  EXPECT_FALSE(zuModelUnit::create(broken.get(), key_, manager_.device(), context_->table()));
}

TEST_F(ModelUnitTest, SlowCreationsAndDestructionsAreSaidAtInfo) {
  zuGrab<zuModelResourceHolder> holder =
      manager_.loadModelResource(key_, bakedScene("cube.scn"), QEL_BAKED_SCENES_DIR.c_str(), path_.c_str());
  struct Case {
    int64_t stepMs;
    int level;
  };
  for (const Case& c : {Case{199, zuLOG_DEBUG}, Case{200, zuLOG_INFO}, Case{1500, zuLOG_INFO}}) {
    SCOPED_TRACE(c.stepMs);
    StridingClock clock(c.stepMs * 1'000'000);
    zuFrameClock::setForTesting(&clock);
    CapturedLog log;
    zuGrab<zuModelUnit> unit = manager_.createModelUnit(key_, path_.c_str());
    ASSERT_TRUE(unit);
    unit->destroy();
    zuFrameClock::setForTesting(nullptr);
    const std::string ms = std::to_string(c.stepMs);
    EXPECT_EQ(log.count(c.level, "<zuModelUnit::create()> = " + ms + " msec"), 1);
    EXPECT_EQ(log.count(c.level, "<zuModelUnit::destroy()> = " + ms + " msec"), 1);
  }
}

TEST_F(ModelUnitTest, AUnitLetGoWithoutDestroyFailsTheCheckAndStillCleansUp) {
  zuGrab<zuModelResourceHolder> holder =
      manager_.loadModelResource(key_, bakedScene("cube.scn"), QEL_BAKED_SCENES_DIR.c_str(), path_.c_str());
  zuGrab<zuModelUnit> unit = manager_.createModelUnit(key_, path_.c_str());
  ASSERT_TRUE(unit);
  ReturningAssertions assertions;
  unit = nullptr;
  EXPECT_EQ(assertions.failures,
            (std::vector<std::string>{"!model_ && \"破棄の前に zuModelUnit::destroy() が呼ばれていない\""}));
  EXPECT_EQ(holder->referenceCount(), 2);   // the cache and the test: the unit let its go
}

// The cube's file loaded through the manager's cache, a unit made of it with the shared resource table
// the manager was given, its draws registered and one frame recorded and submitted: the same turned cube
// as a model of the resource made by hand draws, the same silhouette. Its colour is the orange times
// the scene holder's grey: no file provider names the test's key, so the resource's textures do not
// resolve, and the albedo slot the baker enabled takes the holder's default texture (the hand-made
// model draws its baked checker).
TEST_F(ModelUnitTest, AUnitOfTheCachedCubeDrawsItsSilhouette) {
  zuGrab<zuModelResourceHolder> holder =
      manager_.loadModelResource(key_, bakedScene("cube.scn"), QEL_BAKED_SCENES_DIR.c_str(), path_.c_str());
  ASSERT_TRUE(holder);
  holder = nullptr;   // the cache's reference keeps it until the unit holds it
  zuGrab<zuModelUnit> unit = manager_.createModelUnit(key_, path_.c_str());
  ASSERT_TRUE(unit);
  ASSERT_NE(unit->model(), nullptr);
  unit->model()->modelMatrix() = gfx::testing::multiply(gfx::testing::rotationY(0.6f), gfx::testing::rotationX(0.5f));
  unit->model()->getMaterial(0)->setAlbedoColor(gfx::testing::kSilhouetteOrange);
  ASSERT_NE(unit->model()->resource()->getTextureElement(0), nullptr);
  EXPECT_EQ(unit->model()->resource()->getTextureElement(0)->texture, nullptr);

  gfx::testing::MeshPassFrame frame;
  frame.attach(manager_.device(), context_.get());
  frame.registerModel(unit->model());
  EXPECT_EQ(frame.registered_.count(), unit->model()->getMeshCount());
  frame.recordFrame(1);
  EXPECT_EQ(frame.arg_.drawCount, 1u);
  EXPECT_EQ(frame.arg_.totalIndices, 36u);
  const std::vector<uint32_t> texels = frame.readTarget();
  const uint32_t size = gfx::testing::PassResources::kSize;
  std::vector<uint8_t> rgba(texels.size() * 4);
  std::memcpy(rgba.data(), texels.data(), rgba.size());
  zvk::testing::compareWithReference(rgba, size, size,
                                     std::string(QEL_GFX_TEST_DATA_DIR) + "/cube_silhouette_untextured.png",
                                     "cube_silhouette_untextured.png");

  // A flip while the unit holds the resource keeps it; destroyed and let go, the next flip drops it.
  manager_.flip(true);
  EXPECT_TRUE(manager_.isModelResourceLoaded(key_, path_.c_str()));
  manager_.device()->context()->reclaim();
  unit->destroy();
  unit = nullptr;
  manager_.flip(true);
  EXPECT_FALSE(manager_.isModelResourceLoaded(key_, path_.c_str()));
}

TEST_F(ModelUnitTest, WithoutASharedResourceTableNoUnitIsMade) {
  zuGrab<zuModelResourceHolder> holder =
      manager_.loadModelResource(key_, bakedScene("cube.scn"), QEL_BAKED_SCENES_DIR.c_str(), path_.c_str());
  manager_.setModelSharedResources(nullptr);
  CapturedLog log;
  EXPECT_FALSE(manager_.createModelUnit(key_, path_.c_str()));
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuGraphicsManager::createModelUnit> no shared resource table to set models up with"), 1);
}

}  // namespace
