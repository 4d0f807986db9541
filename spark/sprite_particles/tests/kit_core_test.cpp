// The kit's set-up, data objects and instance handles.

#include <gtest/gtest.h>

#include "spark/sprite_particles/tests/kit_test_doubles.h"

namespace sprite_particles {
namespace {

using kit_test::KitSetUp;

// Drives the kit through its public calls and checks set-up, data objects, textures and instance
// handles. Most tests follow one path: start a KitSetUp, turn an effect description into bytes,
// make data from them, create instances on that data, then update and look at what the device was
// asked for. Ownership is checked by number: the test doubles count references, where 1 is the
// test's own and 2 means the kit holds one too. The message tests share this one vector, which
// outlives each test, so they clear it just before the calls whose messages they count.
std::vector<std::string> g_kitCoreMessages;
void recordKitCoreMessage(const char* message) { g_kitCoreMessages.emplace_back(message); }

// light and device say whether that pointer is handed over or left null; message is a part of the
// expected text, not the whole of it.
struct KitRefusalCase {
  const char* what;
  bool light;
  bool device;
  uint32_t objects;
  uint32_t instances;
  const char* message;
};

TEST(KitCoreSetUp, RefusesInOrderLightDeviceObjectsInstances) {
  // A row may lack several things at once, and the expected message names the first one missing in
  // the order light, device, objects, instances. The third row lacks a device and both capacities,
  // yet must report only "no device".
  const KitRefusalCase cases[] = {
      {"nothing given", false, false, 0, 0, "no light listener"},
      {"no light", false, true, 8, 8, "no light listener"},
      {"no device, no capacities", true, false, 0, 0, "no device"},
      {"no capacities", true, true, 0, 0, "object capacity 0"},
      {"no instance capacity", true, true, 8, 0, "instance capacity 0"},
  };
  for (const KitRefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    KitSetUp kit;
    kit.parameter.lightListener = c.light ? &kit.light : nullptr;
    kit.parameter.device = c.device ? &kit.device : nullptr;
    kit.parameter.objectMaxCount = c.objects;
    kit.parameter.instanceMaxCount = c.instances;
    kit.parameter.messageCallback = recordKitCoreMessage;
    g_kitCoreMessages.clear();
    EXPECT_FALSE(kit.start());
    EXPECT_FALSE(isInitialized());
    ASSERT_EQ(g_kitCoreMessages.size(), 1u);
    EXPECT_NE(g_kitCoreMessages[0].find(c.message), std::string::npos) << g_kitCoreMessages[0];
    // A count still at 1 shows that a refused set-up keeps no reference, so the host has nothing
    // to undo after a failure.
    EXPECT_EQ(kit.device.references, 1);
    EXPECT_EQ(kit.light.references, 1);
    EXPECT_EQ(kit.device.initialiseCalls, 0);
  }
}

TEST(KitCoreSetUp, SecondSetUpIsRefusedAndFinalizeLetsTheHostObjectsGo) {
  kit_test::CountedDataListener dataListener;  // outlive the kit, which holds them
  kit_test::FloorInstanceListener instanceListener;
  KitSetUp kit;
  kit.parameter.messageCallback = recordKitCoreMessage;
  ASSERT_TRUE(kit.start());
  EXPECT_TRUE(isInitialized());
  EXPECT_EQ(kit.device.initialiseCalls, 1);  // the device builds its fixed objects before any draw
  EXPECT_EQ(kit.device.references, 2);
  EXPECT_EQ(kit.light.references, 2);
  g_kitCoreMessages.clear();
  EXPECT_FALSE(initialize(kit.parameter));
  ASSERT_EQ(g_kitCoreMessages.size(), 1u);
  EXPECT_NE(g_kitCoreMessages[0].find("already set up"), std::string::npos);

  const KitDataHandle data = kit_test::makeData(kit_test::effectOf("spark", {kit_test::straightEmitter(4, 1.0f)}),
                                                &dataListener);
  ASSERT_NE(createInstance(data, &instanceListener), 0u);
  EXPECT_EQ(dataListener.references, 2);
  EXPECT_EQ(instanceListener.references, 2);
  // The instance and the data are still live here on purpose: finalize alone has to drop them,
  // along with the listeners they hold, bringing the counts from 2 back to 1.
  finalize();
  EXPECT_FALSE(isInitialized());
  EXPECT_EQ(kit.device.references, 1);
  EXPECT_EQ(kit.light.references, 1);
  EXPECT_EQ(dataListener.references, 1);
  EXPECT_EQ(instanceListener.references, 1);
  EXPECT_EQ(allocatorUsage().blocksInUse, 0u);
  // A fresh set-up after a finalize works and starts empty.
  ASSERT_TRUE(initialize(kit.parameter));
  // The handle comes from before the finalize, so it must find nothing in the new set-up.
  // Comparing with a std::string compares the characters, not the pointers.
  EXPECT_EQ(dataName(data), std::string());
  Statistics statistics;
  getStatistics(&statistics, nullptr);
  EXPECT_EQ(statistics.objectCount, 0u);
}

TEST(KitCoreData, RefusedBytesMakeNoData) {
  KitSetUp kit;
  kit.parameter.messageCallback = recordKitCoreMessage;
  ASSERT_TRUE(kit.start());
  std::vector<uint8_t> good = writeEffectFile(kit_test::effectOf("spark", {kit_test::straightEmitter(4, 1.0f)}));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> garbage(64, 0xA5);
  // Goes with the good effect bytes, so only the texture can cause the refusal: a bad texture
  // fails the whole data object instead of leaving it untextured.
  std::vector<uint8_t> badTexture(40, 0x11);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* effect;
    const std::vector<uint8_t>* texture;
  } cases[] = {
      {"no bytes", nullptr, nullptr},
      {"garbage", &garbage, nullptr},
      {"truncated", &truncated, nullptr},
      {"bad texture", &good, &badTexture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_kitCoreMessages.clear();
    const void* effect = c.effect != nullptr ? c.effect->data() : nullptr;
    const uint32_t effectSize = c.effect != nullptr ? static_cast<uint32_t>(c.effect->size()) : 0;
    const void* texture = c.texture != nullptr ? c.texture->data() : nullptr;
    const uint32_t textureSize = c.texture != nullptr ? static_cast<uint32_t>(c.texture->size()) : 0;
    EXPECT_EQ(createData(effect, effectSize, texture, textureSize, nullptr), 0u);
    EXPECT_EQ(g_kitCoreMessages.size(), 1u);
  }
  Statistics statistics;
  getStatistics(&statistics, nullptr);
  EXPECT_EQ(statistics.objectCount, 0u);
}

TEST(KitCoreData, DataKeepsNameTriggersReferencesAndCapacity) {
  KitSetUp kit;
  kit.parameter.objectMaxCount = 2;
  ASSERT_TRUE(kit.start());
  EmitterDescription triggered = kit_test::straightEmitter(4, 1.0f);
  triggered.startTriggers = 1u << 2;  // trigger 3
  triggered.stopTriggers = 1u << 31;  // trigger 32
  std::vector<uint8_t> bytes = writeEffectFile(kit_test::effectOf("smoke", {triggered}));
  const KitDataHandle data = createData(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, nullptr);
  bytes.assign(bytes.size(), 0);  // the kit keeps its own copy
  ASSERT_NE(data, 0u);
  EXPECT_STREQ(dataName(data), "smoke");
  // Trigger n is bit n - 1, and the mask joins the start and stop triggers of the emitter: bits 2
  // and 31 together give 0x80000004.
  EXPECT_EQ(dataTriggerMask(data), (1u << 2) | (1u << 31));

  const KitDataHandle other = kit_test::makeData(kit_test::effectOf("dust", {kit_test::straightEmitter(1, 1.0f)}));
  ASSERT_NE(other, 0u);
  // Two live data objects fill the capacity of 2, so the third gets the null handle.
  EXPECT_EQ(kit_test::makeData(kit_test::effectOf("third", {kit_test::straightEmitter(1, 1.0f)})), 0u);

  // The creator's reference plus this one make two, so the first release below leaves the data
  // readable and the second ends it.
  addDataReference(data);
  releaseData(data);
  EXPECT_STREQ(dataName(data), "smoke");
  releaseData(data);
  EXPECT_STREQ(dataName(data), "");
  EXPECT_EQ(dataTriggerMask(data), 0u);
  // The other data is read right after, to show that a stale release takes nothing from a
  // neighbour.
  releaseData(data);  // stale: ignored
  EXPECT_STREQ(dataName(other), "dust");
  // The freed slot takes new data under a new handle.
  const KitDataHandle again = kit_test::makeData(kit_test::effectOf("again", {kit_test::straightEmitter(1, 1.0f)}));
  ASSERT_NE(again, 0u);
  EXPECT_NE(again, data);
  EXPECT_STREQ(dataName(data), "");
}

TEST(KitCoreData, TextureIsMadeOnceWhenTheDataFirstHasSpritesToDraw) {
  KitSetUp kit;
  ASSERT_TRUE(kit.start());
  const std::vector<uint8_t> dds = makeSoftSpriteDds(8);
  const std::vector<uint8_t> textureFile = writeTextureFile(dds);
  const std::vector<uint8_t> effectFile =
      writeEffectFile(kit_test::effectOf("glow", {kit_test::straightEmitter(2, 1.0f)}));
  const KitDataHandle data = createData(effectFile.data(), static_cast<uint32_t>(effectFile.size()),
                                        textureFile.data(), static_cast<uint32_t>(textureFile.size()), nullptr);
  ASSERT_NE(data, 0u);
  const KitInstanceHandle instance = createInstance(data, nullptr);
  // The instance exists but has not been played, so it has no sprites and the texture must not be
  // requested.
  kit_test::updateFrames(2.0f);
  EXPECT_TRUE(kit.device.ddsRequests.empty());  // nothing to draw yet
  playInstance(instance, 1.0f, 0);
  // Three updates, because a request repeated on each would show up as three entries.
  kit_test::updateFrames(2.0f, 3);
  ASSERT_EQ(kit.device.ddsRequests.size(), 1u);
  // The device receives the image bytes that were wrapped, not the texture file around them.
  EXPECT_EQ(kit.device.ddsRequests[0], dds);
  std::vector<Texture*> textures;
  // Takes render group 0 with all sixteen layer bits set; the single emitter gives a single batch.
  forEachSpriteBatch(0, 0xFFFF, [&textures](const SpriteBatch& batch) { textures.push_back(batch.texture); });
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0], &kit.device.texture);
  destroyInstance(instance);
  releaseData(data);
  EXPECT_EQ(kit.device.texture.references, 0);

  // A texture the device refuses is asked for once; the sprites then draw with the device's white.
  kit.device.refuseTextures = true;
  // Drops the first data's request, so the count below belongs to the refused texture alone.
  kit.device.ddsRequests.clear();
  const KitDataHandle refused = createData(effectFile.data(), static_cast<uint32_t>(effectFile.size()),
                                           textureFile.data(), static_cast<uint32_t>(textureFile.size()), nullptr);
  playInstance(createInstance(refused, nullptr), 1.0f, 0);
  kit_test::updateFrames(2.0f, 3);
  EXPECT_EQ(kit.device.ddsRequests.size(), 1u);
  textures.clear();
  forEachSpriteBatch(0, 0xFFFF, [&textures](const SpriteBatch& batch) { textures.push_back(batch.texture); });
  // One batch holding a null texture, not an empty list: the sprites are still handed out for
  // drawing.
  EXPECT_EQ(textures, std::vector<Texture*>{nullptr});
}

TEST(KitCoreInstances, HandlesGoStaleAndInstancesHoldTheirData) {
  KitSetUp kit;
  kit.parameter.instanceMaxCount = 2;
  ASSERT_TRUE(kit.start());
  const KitDataHandle data = kit_test::makeData(kit_test::effectOf("spark", {kit_test::straightEmitter(3, 1.0f)}));
  EXPECT_EQ(createInstance(0, nullptr), 0u);
  // Flips one bit in the upper half and leaves the lower 32 bits alone, so a lookup that ignored
  // the upper half would wrongly accept this handle.
  EXPECT_EQ(createInstance(data ^ (1ull << 40), nullptr), 0u);
  const KitInstanceHandle first = createInstance(data, nullptr);
  const KitInstanceHandle second = createInstance(data, nullptr);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  // The upper half is in use, so storing a handle in 32 bits would lose part of it.
  EXPECT_NE(first >> 32, 0u);
  EXPECT_EQ(createInstance(data, nullptr), 0u);  // capacity

  releaseData(data);  // the instances keep it
  EXPECT_STREQ(dataName(data), "spark");
  playInstance(first, 1.0f, 0);
  EXPECT_TRUE(isInstancePlaying(first));
  destroyInstance(first);
  EXPECT_FALSE(isInstancePlaying(first));
  playInstance(first, 1.0f, 0);  // stale: ignored
  EXPECT_FALSE(isInstancePlaying(first));
  // Destroying the first instance made room. The data handle still works after its release because
  // the second instance holds the data.
  const KitInstanceHandle third = createInstance(data, nullptr);
  ASSERT_NE(third, 0u);
  EXPECT_NE(third, first);
  destroyInstance(second);
  destroyInstance(third);
  EXPECT_STREQ(dataName(data), "");  // the last instance took the data with it
}

}  // namespace
}  // namespace sprite_particles
