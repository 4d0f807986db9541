// The material base: the element's common settings, texture IDs turned into texture positions under
// the enable mask, post-effect culling kinds and the emissive colour.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "zu/gfx/materialbase.h"
#include "zu/sg/propertydatabase.h"

namespace {

using zu::gfx::scene::zuMaterialBase;

// The smallest material: creation is the base's step over all eleven slots with the given mask.
class PlainMaterial final : public zuMaterialBase {
public:
  // Bit n of the mask enables texture slot n, and create() hands it to the base unchanged.
  explicit PlainMaterial(uint32_t mask) : mask_(mask) {}
  bool create(zuDevice*, const zuMaterialElement* element, const zuModelResource* resource, void*) override {
    // Presetting -1 means that a slot which gets no texture can't show leftover memory in the
    // comparison.
    for (int32_t& i : indices) i = -1;
    zuMaterialBase::create(element, resource, indices, kTextureSlots, mask_);
    return true;
  }
  void setAlphaTest(bool on) override { alphaTest_ = on; }
  void setAlphaTestThreshold(float t) override { alphaTestThreshold_ = t; }
  int32_t indices[kTextureSlots];

private:
  uint32_t mask_;
};

// A resource with textures of IDs 20, 21 and 22 at positions 0-2, and the element's material record.
std::vector<uint8_t> resourceFile(const std::vector<uint8_t>& record) {
  using namespace gfx::testing;
  // The record is written as a blob at its full size, so its fields must be filled in before this
  // call.
  return sceneFile({{"materials", listOf(1, [&record](zuPackWriter& w, size_t) { w.writeBlob(record.data(), uint32_t(record.size())); })},
                    {"textures", listOf(3, [](zuPackWriter& w, size_t i) {
                       zuPackWriter::DictScope d(w);
                       key(w, "relative");
                       w.writeString("t.mov");   // a movie: nothing is loaded, the IDs still resolve
                       key(w, "id");
                       // IDs differ from positions on purpose: ID 21 sits at position 1, so an
                       // index that was copied instead of remapped would show.
                       w.writeUInt(20 + i);
                     })}});
}

TEST(MaterialBase, CreateCopiesTheElementAndRemapsTextureIds) {
  std::vector<uint8_t> record = gfx::testing::materialRecord(12, 2);
  // Five bytes take in the terminating zero; the name sits at the very start of the record.
  std::memcpy(record.data(), "skin", 5);
  record[zuMaterialBase::kAlphaBlendType] = 2;
  record[zuMaterialBase::kAlphaTest] = 1;
  const float threshold = 0.5f;
  std::memcpy(record.data() + zuMaterialBase::kAlphaTestThreshold, &threshold, 4);
  std::memcpy(record.data() + zuMaterialBase::kShaderName, "custom_skin", 12);
  // Slot 0 -> ID 21, slot 2 -> 22, slot 3 -> 20 (masked off below), slot 5 -> 99 (no such texture).
  const int32_t ids[][2] = {{0, 21}, {2, 22}, {3, 20}, {5, 99}};
  // Each slot's ID is a 4-byte integer, so slot 5 lies 20 bytes past kTextureIds.
  for (const auto& [slot, id] : ids) std::memcpy(record.data() + zuMaterialBase::kTextureIds + 4 * slot, &id, 4);
  const std::vector<uint8_t> file = resourceFile(record);
  zuModelResource resource;
  ASSERT_TRUE(resource.load(nullptr, "body.scn", file.data(), file.size()));

  // Only bit 3 is cleared. ID 20 exists in the resource, so slot 3 can end at -1 only because of
  // the mask.
  PlainMaterial* m = new PlainMaterial(~(1u << 3));
  m->grab();
  // Capturing has to begin before create(), which logs both messages counted below.
  CapturedLog log;
  m->create(nullptr, resource.getMaterialElement(0), &resource, nullptr);
  // Slot 0 asks for ID 21 and gets position 1, slot 2 asks for 22 and gets 2. Slot 3 is masked and
  // slot 5 names an unknown ID, so both stay at -1.
  const int32_t expected[11] = {1, -1, 2, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(m->indices[i], expected[i]) << i;
  EXPECT_EQ(log.count(zuLOG_DEBUG, "<zuMaterialBase::create> フラグによりテクスチャアサインが無効化(body.scn/skin)"), 1);
  // Slot 5 alone causes this warning; a count of 1 also shows that masked and unused slots don't
  // raise it.
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuMaterialBase::create> テクスチャIDからインデクスにリマップできなかった"), 1);
  EXPECT_EQ(m->nameCrc(), zuKey("skin").hash);
  EXPECT_EQ(m->materialId(), 12);
  EXPECT_EQ(m->shaderType(), 2);
  EXPECT_EQ(m->alphaBlendType(), 2);
  EXPECT_TRUE(m->alphaTest());
  EXPECT_FALSE(m->tessellation());
  EXPECT_FLOAT_EQ(m->alphaTestThreshold(), 0.5f);
  EXPECT_STREQ(m->shaderName(), "custom_skin");
  // The material points at the resource's own element, not a copy, so the resource has to outlive
  // this use.
  EXPECT_EQ(m->getElement(), resource.getMaterialElement(0));
  // PlainMaterial doesn't override getTypeInfo(), so the base's name is reported.
  EXPECT_STREQ(m->getTypeInfo()->name(), "MaterialBase");
  m->release();

  // Without a name the CRC is 0.
  const std::vector<uint8_t> plain = resourceFile(gfx::testing::materialRecord(1));
  zuModelResource other;
  ASSERT_TRUE(other.load(nullptr, "plain.scn", plain.data(), plain.size()));
  PlainMaterial* n = new PlainMaterial(~0u);
  n->grab();
  n->create(nullptr, other.getMaterialElement(0), &other, nullptr);
  EXPECT_EQ(n->nameCrc(), 0u);
  n->release();
}

TEST(MaterialBase, CullingKindsAndEmissive) {
  // Indexed by kind. Kind 2 clears bit 5, kind 3 clears bit 4 and kind 4 clears both; kind 6 is
  // kind 5 with bit 4 set again. Kinds 8 and 9 give all ones, like kind 0.
  const uint32_t masks[] = {0xFFFFFFFF, 0x00000000, 0xFFFFFFDF, 0xFFFFFFEF, 0xFFFFFFCF,
                            0xFFFFFF46, 0xFFFFFF56, 0xFFFFFF7F, 0xFFFFFFFF, 0xFFFFFFFF};
  PlainMaterial* m = new PlainMaterial(0);
  m->grab();
  EXPECT_EQ(m->getPosteffectCullingMask(), 0xFFFFFFFFu);
  for (uint32_t kind = 0; kind < 10; ++kind) {
    m->setPosteffectCullingMask(kind);
    // The setter takes a kind but the getter returns the mask chosen for it, so the two values
    // differ.
    EXPECT_EQ(m->getPosteffectCullingMask(), masks[kind]) << kind;
  }
  m->setPosteffectCullingMaskFlags(5);
  EXPECT_EQ(m->getPosteffectCullingMaskFlags(), 5u);

  // Intensity goes in first to show that setting the colour keeps it: the fourth component reads
  // 3, and the 9 in rgba is ignored.
  m->setEmissiveColorIntensity(3.0f);
  const float rgba[4] = {0.25f, 0.5f, 0.75f, 9.0f};
  m->setEmissiveColor(rgba);
  const float* e = m->getEmissiveColor();
  EXPECT_FLOAT_EQ(e[0], 0.25f);
  EXPECT_FLOAT_EQ(e[2], 0.75f);
  EXPECT_FLOAT_EQ(e[3], 3.0f);
  // Operations the class lacks answer neutrally.
  EXPECT_FLOAT_EQ(m->getBloomScale(), 1.0f);
  EXPECT_FLOAT_EQ(m->getUVScale01()[3], 0.0f);
  // blockFloat and blockInt read through this pointer, so they need a class that has a block.
  EXPECT_EQ(m->parameterBlock(), nullptr);
  m->release();
}

// A material class with many keys, so that its registration takes a while.
class KeyedMaterial final : public zuMaterialBase {
public:
  static constexpr int kKeys = 200;
  // Atomic because registration runs on whichever thread gets there first.
  static std::atomic<int> registrations;

  // Every constructor asks for the table, yet registerProperties must run just once per database.
  KeyedMaterial() { initPropertyTable<KeyedMaterial>(); }
  static const TypeInfo* getTypeInfoStatic() {
    static const TypeInfo info(zuMaterialBase::getTypeInfoStatic(), "KeyedTestMaterial");
    return &info;
  }
  const TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static void registerProperties(zu::sg::zuPropertyTable* table) {
    registrations.fetch_add(1);
    for (int k = 0; k < kKeys; ++k) {
      const std::string name = "key" + std::to_string(k);
      zu::sg::zuPropertyDescriptor d(name.c_str(), zu::sg::zuPropertyType::FLOAT, &get, &set);
      table->add(d);
    }
  }
  bool create(zuDevice*, const zuMaterialElement*, const zuModelResource*, void*) override { return true; }
  void setAlphaTest(bool) override {}
  void setAlphaTestThreshold(float) override {}

private:
  static zuPackVar get(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
    return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(1.0f); });
  }
  static void set(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*, const zuPackVar&) {}
};
std::atomic<int> KeyedMaterial::registrations{0};

// Eight threads make the first objects of a class on a new database generation: each finds every key
// at once, and the class registers once per generation.
TEST(MaterialPropertyTables, RegisterOnceFromEightThreads) {
  for (int generation = 0; generation < 3; ++generation) {
    // The database isn't passed to the materials; a count of 1 in each round shows that the class
    // registers anew for it.
    zu::sg::zuPropertyDatabase* db = new zu::sg::zuPropertyDatabase();
    KeyedMaterial::registrations = 0;
    std::atomic<int> missing{0};
    // Holds the threads back until all eight exist, so that their constructors overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        KeyedMaterial* m = new KeyedMaterial;
        m->grab();
        for (int k = 0; k < KeyedMaterial::kKeys; ++k) {
          const std::string name = "key" + std::to_string(k);
          // Looked up straight after construction: a thread that didn't do the registering must
          // still see all 200 keys, not a half-filled table.
          if (!m->findPropertyDescription(zuKey(name.c_str()))) missing.fetch_add(1);
        }
        m->release();
      });
    // Must come before the joins, or the threads would spin forever.
    go = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(missing.load(), 0) << generation;
    EXPECT_EQ(KeyedMaterial::registrations.load(), 1) << generation;
    // Destroyed only after the joins, when each thread has released its material.
    db->destroy();
  }
}

}  // namespace
