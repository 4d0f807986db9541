// The host's light class over the engine's light piece: the node its factory makes, its fields stored
// as given, the GAME_POINT radius kept in the distance limit, texture colours read back through 8
// bits, the four texture slots loaded on the calling thread and on the job threads (with the ".txb"
// ending the loader is asked for), slots outside 0 to 3 ignored with a warning, its placement through
// the piece on its node, and its actor list taking live actor pieces only. The class is the same in
// the TOV_RODUVA build, so these rows run in both test binaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/light_device_test.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/foundation/jobmanager.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/light.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuLightPiece;
using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuTransformPiece;

zuNode* lightApiNodeOf(tov::Node* n) { return static_cast<zuNode*>(reinterpret_cast<zuMatter*>(n)); }
tov::Light* lightApiHost(zuLightPiece* p) { return reinterpret_cast<tov::Light*>(static_cast<zuMatter*>(p)); }
tov::Actor2* lightApiActor(zuActorPiece* a) { return reinterpret_cast<tov::Actor2*>(static_cast<zuMatter*>(a)); }

std::vector<float> lightApiV4(const zuVector& v) { return {v.x, v.y, v.z, v.w}; }

zuMatrix lightApiTranslation(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// A light made by the host factory, its node held by the row.
class LightApiTest : public amf::testing::LightDeviceTest {
protected:
  void SetUp() override {
    LightDeviceTest::SetUp();
    node_ = tov::Light::create();
    ASSERT_TRUE(node_);
    piece_ = lightApiNodeOf(node_.get())->getPiece<zuLightPiece>();
    ASSERT_NE(piece_, nullptr);
    light_ = lightApiHost(piece_);
  }
  void TearDown() override {
    if (node_) lightApiNodeOf(node_.get())->destroy();
    node_.reset();
    LightDeviceTest::TearDown();
  }

  zuGrab<tov::Node> node_;
  zuLightPiece* piece_ = nullptr;
  tov::Light* light_ = nullptr;
};

TEST_F(LightApiTest, CreateMakesATransformNodeWithADefaultLightOutsideTheScene) {
  zuNode* node = lightApiNodeOf(node_.get());
  EXPECT_STREQ(node->name().str(), "transform");
  EXPECT_NE(node->getPiece<zuTransformPiece>(), nullptr);
  EXPECT_EQ(node->parent(), nullptr);
  EXPECT_EQ(node->referenceCount(), 1);
  EXPECT_EQ(light_->getLightType(), tov::Light::DIRECTIONAL);
  EXPECT_EQ(lightApiV4(light_->getColor()), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_TRUE(light_->isActive());
  EXPECT_FALSE(light_->isCastShadow());
  EXPECT_EQ(light_->cullingMask(), 0xFFFFFFFFu);
  EXPECT_EQ(lightApiV4(light_->getUVOffsetScale()), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(lightApiV4(light_->getTextureColor(3)), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(light_->getTexture(0), nullptr);
}

// Each setter stores its value as given, out-of-the-ordinary values included, and the piece the
// renderer reads holds the same.
TEST_F(LightApiTest, SettersStoreTheirValuesUnchanged) {
  light_->setLightType(tov::Light::PROJECTIVESPOT);
  light_->setColor({2.5f, -1.0f, 0.25f, 0.5f});
  light_->setIntensity(-3.0f);
  light_->setPriority(1e9f);
  light_->setDistanceLimit(-7.0f);
  light_->setCastShadow(true);
  light_->setActive(false);
  light_->setCullingMask(0x80000001u);
  light_->setRadius(12.0f);
  light_->setInnerRadius(20.0f);
  light_->setConeAngle(zuRadian{7.0f});
  light_->setUVOffsetScale({0.5f, -0.5f, 3.0f, 0.0f});
  light_->setStartSize({4, 5, 6, 7});
  light_->setEndSize({-1, -2, -3, -4});
  light_->setThickness(-0.5f);
  light_->setOneshot(true);

  EXPECT_EQ(light_->getLightType(), tov::Light::PROJECTIVESPOT);
  EXPECT_EQ(piece_->lightType(), zuLightPiece::PROJECTIVESPOT);
  EXPECT_EQ(lightApiV4(light_->getColor()), (std::vector<float>{2.5f, -1.0f, 0.25f, 0.5f}));
  EXPECT_EQ(piece_->color()[0], 2.5f);
  EXPECT_EQ(light_->getIntensity(), -3.0f);
  EXPECT_EQ(light_->getPriority(), 1e9f);
  EXPECT_EQ(light_->getDistanceLimit(), -7.0f);
  EXPECT_TRUE(light_->isCastShadow());
  EXPECT_FALSE(light_->isActive());
  EXPECT_EQ(light_->cullingMask(), 0x80000001u);
  EXPECT_EQ(light_->getRadius(), 12.0f);
  EXPECT_EQ(light_->getInnerRadius(), 20.0f);
  EXPECT_EQ(light_->getConeAngle().value, 7.0f);
  EXPECT_EQ(piece_->coneAngle(), 7.0f);
  EXPECT_EQ(lightApiV4(light_->getUVOffsetScale()), (std::vector<float>{0.5f, -0.5f, 3.0f, 0.0f}));
  EXPECT_EQ(lightApiV4(light_->getStartSize()), (std::vector<float>{4, 5, 6, 7}));
  EXPECT_EQ(lightApiV4(light_->getEndSize()), (std::vector<float>{-1, -2, -3, -4}));
  EXPECT_EQ(light_->getThickness(), -0.5f);
  EXPECT_TRUE(light_->getOneshot());
  EXPECT_TRUE(piece_->isOneshot());
}

TEST_F(LightApiTest, ATypeAboveDecalIsRefusedWithAWarningAndTheTypeKept) {
  light_->setLightType(tov::Light::SPOT);
  CapturedLog log;
  light_->setLightType(tov::Light::Type(9));
  EXPECT_EQ(light_->getLightType(), tov::Light::SPOT);
  EXPECT_EQ(log.startingWith("<zuLightPiece::setLightType").size(), 1u);
}

// A GAME_POINT light keeps its radius in the distance limit; every other type in the radius.
TEST_F(LightApiTest, TheRadiusOfAGamePointIsItsDistanceLimit) {
  struct Row {
    tov::Light::Type type;
    float distanceLimitAfter;
    float radiusFieldAfter;
  };
  const Row rows[] = {{tov::Light::GAME_POINT, 5, 2}, {tov::Light::POINT, 9, 5}, {tov::Light::SPOT, 9, 5},
                      {tov::Light::DECAL, 9, 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.type));
    light_->setLightType(tov::Light::POINT);
    light_->setRadius(2);
    light_->setDistanceLimit(9);
    light_->setLightType(r.type);
    light_->setRadius(5);
    EXPECT_EQ(light_->getRadius(), 5.0f);
    EXPECT_EQ(light_->getDistanceLimit(), r.distanceLimitAfter);
    light_->setLightType(tov::Light::POINT);
    EXPECT_EQ(light_->getRadius(), r.radiusFieldAfter);
  }
}

TEST_F(LightApiTest, TextureColoursReadBackThroughEightBitsAndAreStoredUnchanged) {
  light_->setTextureColor({0.5f, 1.0f, 0.0f, 0.25f}, 1);
  EXPECT_EQ(lightApiV4(light_->getTextureColor(1)),
            (std::vector<float>{127 * (1.0f / 255.0f), 1.0f, 0.0f, 63 * (1.0f / 255.0f)}));
  EXPECT_FLOAT_EQ(light_->getTextureColor(1).x, 0.49803922f);
  EXPECT_EQ(piece_->textureColor(1)[0], 0.5f);
  EXPECT_EQ(lightApiV4(light_->getTextureColor(0)), (std::vector<float>{1, 1, 1, 1}));
}

// Each of the four slots loads the ".txb" texture of the name and replaces what it held; the loader is
// asked for the name with ".txb" appended unless it ends so already.
TEST_F(LightApiTest, EachSlotLoadsTheTxbTextureOfTheName) {
  struct Row {
    const char* file;
    const char* asked;
  };
  const Row rows[] = {{"decal", "decal.txb"}, {"decal.dds", "decal.dds.txb"}, {"decal.txb", "decal.txb"},
                      {"tex/ring.png", "tex/ring.png.txb"}};
  for (int slot = 0; slot < 4; ++slot) {
    const Row& r = rows[slot];
    SCOPED_TRACE(r.file);
    light_->setTexture("first", slot);
    zvkTextureData* first = light_->getTexture(slot);
    ASSERT_NE(first, nullptr);
    loader_->asked.clear();
    light_->setTexture(r.file, slot);
    EXPECT_EQ(loader_->asked, (std::vector<std::string>{r.asked}));
    ASSERT_NE(light_->getTexture(slot), nullptr);
    EXPECT_NE(light_->getTexture(slot), first);
    EXPECT_EQ(light_->getTexture(slot), piece_->texture(slot)->getZvkTexture());
  }
  // The slots hold four different textures.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(light_->getTexture(a), light_->getTexture(b));
}

// On the job threads the slot reads empty until the load completes, then holds the texture.
TEST_F(LightApiTest, AnAsynchronousLoadFillsTheSlotWhenItCompletes) {
  zuJobManager jobs;
  jobs.createGlobal(4);
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    loader_->close();
    const int started = loader_->starts();
    light_->setTextureAsync("profile.dds", slot);
    loader_->waitForStarts(started + 1);
    EXPECT_EQ(light_->getTexture(slot), nullptr);
    loader_->open();
    while (piece_->isTextureBusy()) zuJobManager::yieldCurrent();
    EXPECT_NE(light_->getTexture(slot), nullptr);
    EXPECT_EQ(loader_->asked.back(), "profile.dds.txb");
  }
  jobs.join();
  jobs.destroyGlobal();
}

// A slot outside 0 to 3 changes nothing, asks the loader for nothing and leaves one warning a call.
TEST_F(LightApiTest, SlotsOutsideZeroToThreeAreIgnoredWithAWarning) {
  CapturedLog log;
  for (int slot : {-1, 4, 1000}) {
    SCOPED_TRACE(slot);
    light_->setTexture("decal", slot);
    light_->setTextureAsync("decal", slot);
    light_->setTextureColor({0.5f, 0.5f, 0.5f, 0.5f}, slot);
    EXPECT_EQ(light_->getTexture(slot), nullptr);
    EXPECT_EQ(lightApiV4(light_->getTextureColor(slot)), (std::vector<float>{0, 0, 0, 0}));
  }
  EXPECT_TRUE(loader_->asked.empty());
  EXPECT_FALSE(piece_->isTextureBusy());
  EXPECT_EQ(log.startingWith("<zuLightPiece::setTexture").size(), 9u);
  EXPECT_EQ(log.startingWith("<tov::Light::getTexture").size(), 6u);
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(lightApiV4(light_->getTextureColor(slot)), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(light_->getTexture(slot), nullptr);
  }
}

// The light is placed by the transform piece of its node; on a node without one it sits at the
// identity and setting its matrix does nothing.
TEST_F(LightApiTest, ThePlacementIsTheTransformOfItsNode) {
  zuTransformPiece* transform = lightApiNodeOf(node_.get())->getPiece<zuTransformPiece>();
  transform->setWorldMatrix(lightApiTranslation(1, 2, 3));
  EXPECT_EQ(light_->getWorldMatrix().m[13], 2.0f);
  tov::Matrix moved;
  const zuMatrix target = lightApiTranslation(-4, 5, 6);
  std::memcpy(moved.m, target.m, sizeof(moved.m));
  light_->setWorldMatrix(moved);
  EXPECT_EQ(transform->worldMatrix().m[12], -4.0f);
  EXPECT_EQ(light_->getWorldMatrix().m[14], 6.0f);

  zuGrab<zuNode> bare = zuNode::create();
  tov::Light* loose = lightApiHost(zuLightPiece::create(bare.get(), nullptr));
  ASSERT_NE(loose, nullptr);
  loose->setWorldMatrix(moved);
  const tov::Matrix identity = loose->getWorldMatrix();
  const zuMatrix expected = zuMatrix::identity();
  EXPECT_EQ(std::memcmp(identity.m, expected.m, sizeof(identity.m)), 0);
  bare->destroy();
}

// Live actor pieces are held once per append until the list is cleared; an address that is no live
// actor piece is refused with -98 and a warning.
TEST_F(LightApiTest, TheActorListTakesLiveActorsOnlyAndReleasesThemWhenCleared) {
  zuGrab<zuActorPiece> actor = zuActorPiece::create();
  ASSERT_TRUE(actor);
  const int32_t before = actor->referenceCount();
  EXPECT_EQ(light_->appendActor(lightApiActor(actor.get())), tovSUCCESS);
  EXPECT_EQ(light_->appendActor(lightApiActor(actor.get())), tovSUCCESS);
  EXPECT_EQ(piece_->actorCount(), 2u);
  EXPECT_EQ(actor->referenceCount(), before + 2);

  CapturedLog log;
  int notAnActor = 0;
  zuActorPiece* gone = nullptr;
  {
    zuGrab<zuActorPiece> shortLived = zuActorPiece::create();
    gone = shortLived.get();
  }
  tov::Actor2* refused[] = {nullptr, reinterpret_cast<tov::Actor2*>(&notAnActor), lightApiActor(gone),
                            reinterpret_cast<tov::Actor2*>(
                                static_cast<zuMatter*>(lightApiNodeOf(node_.get())->getPiece<zuTransformPiece>()))};
  for (tov::Actor2* a : refused) EXPECT_EQ(light_->appendActor(a), tovERROR_INVALID_DATA);
  EXPECT_EQ(log.startingWith("<tov::Light::appendActor").size(), 4u);
  EXPECT_EQ(piece_->actorCount(), 2u);

  light_->clearActors();
  EXPECT_EQ(piece_->actorCount(), 0u);
  EXPECT_EQ(actor->referenceCount(), before);
}

}  // namespace
