// Model resources shared through the graphics manager's cache (one holder per file, purged once
// nobody holds it, files with one key kept apart by their paths), holders that other threads wait
// for, failed loads, and the collision records of a model's extra data.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../foundation/tests/captured_log.h"
#include "gfw_modelunit_util.h"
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
  zuGrab<zuModelResourceHolder> first = manager_.loadModelResource(key, pack, QEL_BAKED_SCENES_DIR, path.c_str());
  ASSERT_TRUE(first);
  ASSERT_NE(first->waitReady(), nullptr);
  EXPECT_GT(first->resource()->getMeshElementCount(), 0u);
  {
    CapturedLog log;
    zuGrab<zuModelResourceHolder> second = manager_.loadModelResource(key, pack, QEL_BAKED_SCENES_DIR, path.c_str());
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
  zuGrab<zuModelResourceHolder> again = manager_.loadModelResource(key, pack, QEL_BAKED_SCENES_DIR, path.c_str());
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
  zuGrab<zuModelResourceHolder> first = manager_.loadModelResource(key, bakedScene("cube.scn"), QEL_BAKED_SCENES_DIR, a.c_str());
  zuGrab<zuModelResourceHolder> second = manager_.loadModelResource(key, bakedScene("wedge.scn"), QEL_BAKED_SCENES_DIR, b.c_str());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first->waitReady(), second->waitReady());
  EXPECT_EQ(manager_.modelResourceCount(), 2u);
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
