// The PBR material: every key's default, write and read back, and the block bytes it lands in (no
// other byte of the block moves); the colour and vector rules; creation from an element.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_material_util.h"
#include "zu/gfx/pbrmaterial.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuPBRMaterial;
using zu::sg::zuPropertyType::FLOAT;
using zu::sg::zuPropertyType::INT;

// Checks one material from three sides at once: the value read back through a string key, the raw
// bytes of its constant block, and now and then a typed getter. The fixture gives each test a
// fresh material, so defaults are asserted before anything is written, and the steps that follow
// build on the state earlier ones left. The last test goes the other way round, packing a binary
// element, loading it as a resource and creating the material from it. Offsets are bytes into the
// block, so a change to the block's layout has to be matched here.
class PBRMaterialTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    // The database fixture brackets the material: set up before it is constructed, torn down after
    // its release.
    SgDatabaseTest::SetUp();
    m_ = new zuPBRMaterial;
    // The fixture's own reference; TearDown gives it back, so no test may release m_ itself.
    m_->grab();
  }
  void TearDown() override {
    m_->release();
    SgDatabaseTest::TearDown();
  }
  zuPBRMaterial* m_ = nullptr;
};

// A key that writes one 4-byte value of the block (offset -1: none of its own).
struct ScalarRow {
  // Property name, hashed by zuKey for each lookup.
  const char* key;
  // Byte position of the value in the block.
  int offset;
  // Expected value on a fresh material; the float-key test compares it, while the channel and
  // switch tests assert 0 and false directly.
  float def;
};

// Each row checks the descriptor and default, writes a new value, then compares the whole block
// before and after with only the row's own bytes excused.
TEST_F(PBRMaterialTest, FloatKeysReadWriteTheirBlockFloats) {
  // The intensity row has to stay after the emissiveColor rows. Every row ends with its key at 0,
  // and the block holds colour times intensity, so an emissive row run later would find 0 in the
  // block instead of its value.
  const ScalarRow rows[] = {
      {"AlbedoColor.x", 48, 0.5f},  {"AlbedoColor.y", 52, 0.5f},  {"AlbedoColor.z", 56, 0.5f},
      {"AlbedoColor.w", 60, 1.0f},  {"Metaric", 148, 0},          {"Roughness", 144, 0},
      {"SSS", 152, 0},              {"SSSColor.x", 64, 0},        {"SSSColor.y", 68, 0},
      {"SSSColor.z", 72, 0},        {"SSSColor.w", 76, 0},        {"u0Offset", 80, 0},
      {"v0Offset", 84, 0},          {"u1Offset", 88, 0},          {"v1Offset", 92, 0},
      {"u2Offset", 96, 0},          {"v2Offset", 100, 0},         {"u3Offset", 104, 0},
      {"v3Offset", 108, 0},         {"u0Scale", 112, 1},          {"v0Scale", 116, 1},
      {"u1Scale", 120, 1},          {"v1Scale", 124, 1},          {"u2Scale", 128, 1},
      {"v2Scale", 132, 1},          {"u3Scale", 136, 1},          {"v3Scale", 140, 1},
      {"displacementHeightScale", 208, 0}, {"displacementHeightOffset", 212, 0},
      {"depthFadeStart", 220, 0},   {"depthFadePower", 224, 0},   {"bloomScale", 232, 1},
      {"Aniso", 236, 0},            {"emissiveScale", 44, 1},     {"alphaTestThreshold", 244, 0.0001f},
      {"emissiveColor.x", 32, 0},   {"emissiveColor.y", 36, 0},   {"emissiveColor.z", 40, 0},
      {"emissiveColorIntensity", -1, 1},
  };
  // Grows by 0.25 before each write: 0.375 for the first row, 0.625 for the second. These are
  // exact in binary and never equal a row's default (0, 0.0001, 0.5 or 1), so each write is a real
  // change.
  float value = 0.125f;
  for (const ScalarRow& r : rows) {
    // Names the key in any failure message, since all rows share the same assertions.
    SCOPED_TRACE(r.key);
    const zu::sg::zuPropertyDescriptor* d = m_->findPropertyDescription(zuKey(r.key));
    // Ends the test on an unknown key, before d is dereferenced.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, FLOAT);
    EXPECT_TRUE(d->flags & zu::sg::zuPropertyFlags::ANIMATABLE);
    // No row expects -1, so a read that merely handed back its argument would fail.
    EXPECT_FLOAT_EQ(m_->getProperty(zuKey(r.key)).toFloat(-1), r.def);
    std::vector<uint8_t> before = blockBytes(m_);
    value += 0.25f;
    ASSERT_TRUE(m_->setProperty(zuKey(r.key), floatArg(value)));
    EXPECT_FLOAT_EQ(m_->getProperty(zuKey(r.key)).toFloat(-1), value);
    std::vector<uint8_t> after = blockBytes(m_);
    // An offset of -1 cannot index the block, so the intensity row skips the direct read and
    // excuses the three colour products at bytes 32 to 43.
    if (r.offset >= 0) {
      EXPECT_FLOAT_EQ(blockFloat(m_, size_t(r.offset)), value);
      // Copies the row's four bytes from the new snapshot into the old one. For AlbedoColor.x that
      // is bytes 48 to 51; a difference anywhere else then fails the comparison.
      std::memcpy(before.data() + r.offset, after.data() + r.offset, 4);
    } else {
      // The intensity re-multiplies the emissive colour (which the previous rows set).
      for (int i = 0; i < 3; ++i) std::memcpy(before.data() + 32 + 4 * i, after.data() + 32 + 4 * i, 4);
    }
    EXPECT_EQ(before, after);
    // Anything that is not a number stores 0.
    ASSERT_TRUE(m_->setProperty(zuKey(r.key), stringArg("x")));
    EXPECT_FLOAT_EQ(m_->getProperty(zuKey(r.key)).toFloat(-1), 0.0f);
  }
}

// Covers the integer and boolean keys with the same snapshot method: channels are stored as
// integers, switches as floats.
TEST_F(PBRMaterialTest, ChannelAndSwitchKeysReadWriteTheirBlockWords) {
  // UV channels: 32-bit numbers read back unsigned; metallic's sits after roughness's in the block.
  const ScalarRow channels[] = {
      {"albedoUVChannel", 248, 0}, {"albedoDetailUVChannel", 252, 0}, {"normalUVChannel", 256, 0},
      {"normalDetailUVChannel", 260, 0}, {"aoUVChannel", 264, 0}, {"roughnessUVChannel", 272, 0},
      {"metaricUVChannel", 268, 0}, {"sssUVChannel", 276, 0}, {"lightMapUVChannel", 280, 0},
      {"staticShadowMapUVChannel", 284, 0}, {"anisoMapUVChannel", 288, 0}};
  // Counts up per row, 1 to 11, so each key writes a number of its own.
  int64_t channel = 0;
  for (const ScalarRow& r : channels) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(m_->findPropertyDescription(zuKey(r.key))->type, INT);
    EXPECT_EQ(m_->getProperty(zuKey(r.key)).toUInt(99), 0u);
    // Taken ahead of both writes, so the comparison below covers the positive value and the -1
    // together.
    std::vector<uint8_t> before = blockBytes(m_);
    ++channel;
    m_->setProperty(zuKey(r.key), intArg(channel));
    EXPECT_EQ(blockInt(m_, size_t(r.offset)), channel);
    // All 32 bits set: read as unsigned this is 4294967295, while the typed getters after the loop
    // return the same bits as -1.
    m_->setProperty(zuKey(r.key), intArg(-1));
    EXPECT_EQ(m_->getProperty(zuKey(r.key)).toUInt(0), 4294967295u);
    std::vector<uint8_t> after = blockBytes(m_);
    std::memcpy(before.data() + r.offset, after.data() + r.offset, 4);
    EXPECT_EQ(before, after);
  }
  EXPECT_EQ(m_->getAlbedoUVChannel(), -1);
  EXPECT_EQ(m_->getAlbedoDetailUVChannel(), -1);

  // Switches: booleans kept as 1.0 / 0.0 in the block.
  const ScalarRow switches[] = {
      {"useDepthFade", 216, 0},          {"useAlbedoDetailTexture", 164, 0}, {"useAlbedoTexture", 160, 0},
      {"useNormalTexture", 168, 0},      {"useNormalDetailTexture", 172, 0}, {"useAOTexture", 176, 0},
      {"useMetallicTexture", 184, 0},    {"useMetaricTexture", 184, 0},      {"useRoughnessTexture", 180, 0},
      {"useSSSTexture", 188, 0},         {"useLightMapTexture", 192, 0},     {"useStaticShadowMapTexture", 196, 0},
      {"useAnisoTexture", 240, 0}};
  for (const ScalarRow& r : switches) {
    SCOPED_TRACE(r.key);
    const zu::sg::zuPropertyDescriptor* d = m_->findPropertyDescription(zuKey(r.key));
    EXPECT_EQ(d->type, INT);
    EXPECT_TRUE(d->flags & zu::sg::zuPropertyFlags::ANIMATABLE);
    // The value read back is a boolean even though the descriptor declares INT.
    EXPECT_TRUE(m_->getProperty(zuKey(r.key)).isBool());
    EXPECT_FALSE(m_->getProperty(zuKey(r.key)).toBool(true));
    std::vector<uint8_t> before = blockBytes(m_);
    m_->setProperty(zuKey(r.key), boolArg(true));
    EXPECT_TRUE(m_->getProperty(zuKey(r.key)).toBool(false));
    EXPECT_EQ(blockFloat(m_, size_t(r.offset)), 1.0f);
    std::vector<uint8_t> after = blockBytes(m_);
    std::memcpy(before.data() + r.offset, after.data() + r.offset, 4);
    EXPECT_EQ(before, after);
    // A float is accepted as well, and 0.0 clears the switch. The reset matters to the next row
    // too: useMetallicTexture and useMetaricTexture share offset 184, and the second expects to
    // start out false.
    m_->setProperty(zuKey(r.key), floatArg(0.0f));
    EXPECT_EQ(blockFloat(m_, size_t(r.offset)), 0.0f);
  }
  // Two spellings of one flag.
  m_->setProperty(zuKey("useMetaricTexture"), boolArg(true));
  // Set through one name and read through the other, after the loop has left the flag cleared.
  EXPECT_TRUE(m_->getProperty(zuKey("useMetallicTexture")).toBool(false));
  m_->setProperty(zuKey("useDepthFade"), boolArg(true));
  EXPECT_TRUE(m_->usesDepthFade());
}

// Runs on a single material from top to bottom; the checks of fresh values come first because
// later steps overwrite several of them.
TEST_F(PBRMaterialTest, KeysWithRulesOfTheirOwn) {
  // A fresh material.
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_FLOAT_EQ(m_->getProperty(zuKey("addBlendScale")).toFloat(), 1.0f);
  EXPECT_FALSE(m_->getProperty(zuKey("alphaTest")).toBool(true));
  EXPECT_EQ(m_->getProperty(zuKey("posteffectCullingMask")).toUInt(), 4294967295u);
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(blockFloat(m_, 200), 1.0f);
  EXPECT_EQ(uint32_t(blockInt(m_, 296)), 0xFFFFFFFFu);

  // Colours: a packed integer (byte 0 red), a float array, a shorter array keeps the other lanes.
  m_->setProperty(zuKey("AlbedoColor"), uintArg(0x80FF0000u));
  const std::vector<float> packed = floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4);
  EXPECT_FLOAT_EQ(packed[0], 0.0f);
  EXPECT_FLOAT_EQ(packed[2], 1.0f);
  EXPECT_NEAR(packed[3], 0.50196f, 1e-5);
  m_->setProperty(zuKey("SSSColor"), floatsArg({0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_FLOAT_EQ(blockFloat(m_, 76), 0.4f);
  // Only lanes 0 and 1 are supplied; 0.3 and 0.4 remain from the write above.
  m_->setProperty(zuKey("SSSColor"), floatsArg({0.9f, 0.8f}));
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("SSSColor")), 4), (std::vector<float>{0.9f, 0.8f, 0.3f, 0.4f}));
  m_->setProperty(zuKey("AlbedoColor.y"), floatArg(0.75f));
  EXPECT_FLOAT_EQ(floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4)[1], 0.75f);

  // Emissive: the block holds colour times intensity; the key reads the intensity as fourth float.
  m_->setProperty(zuKey("emissiveColor"), floatsArg({1.0f, 0.5f, 0.0f, 9.0f}));
  // Changing the intensity alone rebuilds the stored products: 1 x 2, 0.5 x 2 and 0 x 2. The
  // colour key still reads the unscaled 1, 0.5, 0.
  m_->setProperty(zuKey("emissiveColorIntensity"), floatArg(2.0f));
  EXPECT_EQ((std::vector<float>{blockFloat(m_, 32), blockFloat(m_, 36), blockFloat(m_, 40)}),
            (std::vector<float>{2.0f, 1.0f, 0.0f}));
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{1.0f, 0.5f, 0.0f, 2.0f}));
  m_->setProperty(zuKey("emissiveColor.y"), floatArg(0.25f));
  // One lane is rescaled as well: 0.25 x 2.
  EXPECT_FLOAT_EQ(blockFloat(m_, 36), 0.5f);
  // Unlike the albedo and SSS colours, this one has no key for its fourth lane; the intensity has
  // its own.
  EXPECT_EQ(m_->findPropertyDescription(zuKey("emissiveColor.w")), nullptr);

  // The additive-blend scale moves only for alpha-blend types 2 and 3 (a fresh material has 4).
  m_->setProperty(zuKey("addBlendScale"), floatArg(3.0f));
  EXPECT_FLOAT_EQ(m_->getProperty(zuKey("addBlendScale")).toFloat(), 1.0f);

  // The block holds the reciprocal of the triangle size.
  m_->setProperty(zuKey("displacementDesiredTriangleSize"), floatArg(4.0f));
  EXPECT_FLOAT_EQ(m_->getProperty(zuKey("displacementDesiredTriangleSize")).toFloat(), 4.0f);
  EXPECT_FLOAT_EQ(blockFloat(m_, 204), 0.25f);
  // Zero is not refused or clamped: the reciprocal becomes infinity in the block.
  m_->setProperty(zuKey("displacementDesiredTriangleSize"), floatArg(0.0f));
  EXPECT_TRUE(std::isinf(blockFloat(m_, 204)));

  // Alpha test: the block's sign.
  m_->setProperty(zuKey("alphaTest"), boolArg(true));
  EXPECT_FLOAT_EQ(blockFloat(m_, 156), 1.0f);
  EXPECT_TRUE(m_->getProperty(zuKey("alphaTest")).toBool());
  // Off is stored as -1, not as the 0 the use... switches keep.
  m_->setProperty(zuKey("alphaTest"), boolArg(false));
  EXPECT_FLOAT_EQ(blockFloat(m_, 156), -1.0f);

  // Culling: a kind through one key, the mask itself through the other.
  m_->setProperty(zuKey("posteffectCullingMask"), intArg(5));
  EXPECT_EQ(m_->getProperty(zuKey("posteffectCullingMaskFlags")).toUInt(), 0xFFFFFF46u);
  m_->setProperty(zuKey("posteffectCullingMaskFlags"), intArg(5));
  EXPECT_EQ(m_->getProperty(zuKey("posteffectCullingMask")).toUInt(), 5u);

  // Keys no class registers; the table holds the 71 keys of the class only.
  EXPECT_FALSE(m_->getProperty(zuKey("albedoMap")).isok());
  // A write to an unknown key reports failure instead of adding the key.
  EXPECT_FALSE(m_->setProperty(zuKey("albedoMap"), floatArg(1)));
  zu::sg::zuPropertyTable* table = db_->findTable(zuKey("PBRMaterial"));
  ASSERT_NE(table, nullptr);
  // Adding or removing a key of the class changes this count.
  EXPECT_EQ(table->size(), 71u);
  EXPECT_STREQ(m_->getTypeInfo()->name(), "PBRMaterial");
  EXPECT_STREQ(m_->getTypeInfo()->base()->name(), "MaterialBase");
}

// Fills a raw element record, mostly with values that differ from the defaults, and follows each
// through create() to a getter, a key or the block.
TEST_F(PBRMaterialTest, CreateAppliesTheElement) {
  std::vector<uint8_t> r = materialRecord(3, 1);
  using namespace zu::gfx::scene::zuPBRElement;
  // Blend type 2 lets the additive scale of 3 through; the end of the test changes this byte
  // alone.
  r[zuPBRMaterial::kAlphaBlendType] = 2;
  r[zuPBRMaterial::kAlphaTest] = 1;
  // Lowest byte is red: FF, 80, 00, FF give 1, 0.50196, 0 and 1.
  putU32(r, zuPBRMaterial::kAlbedoColor, 0xFF0080FFu);
  // The eleven low bits. An enable bit is not enough by itself: the normal texture's flag still
  // ends up false, because id 77 matches no texture.
  putU32(r, kTextureEnableMask, 0x7FF);
  // Ids are four bytes each, so byte offsets 0, 8 and 20 are slots 0, 2 and 5, the indices checked
  // after create().
  putI32(r, zuPBRMaterial::kTextureIds + 0, 21);   // albedo -> position 1
  putI32(r, zuPBRMaterial::kTextureIds + 8, 77);   // normal: no such texture
  putI32(r, zuPBRMaterial::kTextureIds + 20, 22);  // metallic -> position 2
  // Ten channels lie side by side in the record and the anisotropy one has a field of its own; in
  // the block all eleven are consecutive, from 248 to 288.
  for (int s = 0; s < 10; ++s) putI32(r, kUVChannels + 4 * s, s);
  putI32(r, kAnisoMapUVChannel, 10);
  // Packs two settings: bit 0 switches depth fade on, and the bits above it hold culling kind 5,
  // which gives the same 0xFFFFFF46 as the key does.
  putU32(r, kDepthFadeAndCulling, (5u << 1) | 1u);
  putU32(r, kSSSColor, 0x000000FFu);
  putF32(r, kRoughness, 0.3f);
  putF32(r, kMetallic, 0.6f);
  putF32(r, kSSS, 0.01f);
  for (int i = 0; i < 4; ++i) {
    putF32(r, kUVOffset01 + 4 * i, 0.1f * float(i));
    putF32(r, kUVOffset23 + 4 * i, 0.2f * float(i));
    putF32(r, kUVScale01 + 4 * i, 1.0f + float(i));
    putF32(r, kUVScale23 + 4 * i, 2.0f + float(i));
  }
  putF32(r, kDisplacementHeightScale, 0.5f);
  putF32(r, kDisplacementHeightOffset, -0.5f);
  putF32(r, kDisplacementDesiredTriangleSize, 8.0f);
  putF32(r, kDepthFadeStart, 1.5f);
  putF32(r, kDepthFadePower, 2.5f);
  putF32(r, kAddBlendScale, 3.0f);
  putF32(r, kBloomScale, 0.75f);
  putF32(r, kAniso, 0.4f);
  putF32(r, kEmissiveColor, 1.0f);
  putF32(r, kEmissiveColor + 4, 0.5f);
  putF32(r, kEmissiveColorIntensity, 4.0f);
  putF32(r, kEmissiveScale, 0.9f);
  putF32(r, zuPBRMaterial::kAlphaTestThreshold, 0.3f);
  const std::vector<uint8_t> file = materialResourceFile({r});
  zuModelResource resource;
  ASSERT_TRUE(resource.load(nullptr, "pbr.scn", file.data(), file.size()));

  m_->create(nullptr, resource.getMaterialElement(0), &resource, nullptr);
  EXPECT_EQ(m_->textureIndices()[0], 1);
  // -1 marks a slot without a texture.
  EXPECT_EQ(m_->textureIndices()[2], -1);
  EXPECT_EQ(m_->textureIndices()[5], 2);
  EXPECT_TRUE(m_->getProperty(zuKey("useAlbedoTexture")).toBool());
  EXPECT_FALSE(m_->getProperty(zuKey("useNormalTexture")).toBool(true));
  EXPECT_TRUE(m_->getProperty(zuKey("useMetaricTexture")).toBool());
  EXPECT_FALSE(m_->getProperty(zuKey("useRoughnessTexture")).toBool(true));
  const std::vector<float> albedo = floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4);
  EXPECT_FLOAT_EQ(albedo[0], 1.0f);
  EXPECT_NEAR(albedo[1], 0.50196f, 1e-5);
  EXPECT_FLOAT_EQ(albedo[3], 1.0f);
  EXPECT_FLOAT_EQ(blockFloat(m_, 64), 1.0f);
  EXPECT_FLOAT_EQ(m_->getRoughness(), 0.3f);
  EXPECT_FLOAT_EQ(m_->getMetallic(), 0.6f);
  EXPECT_TRUE(m_->needsSubsurface());
  EXPECT_FLOAT_EQ(blockFloat(m_, 156), 1.0f);
  EXPECT_FLOAT_EQ(blockFloat(m_, 244), 0.3f);
  // Last lane of the second offset group: 0.2 x 3.
  EXPECT_FLOAT_EQ(m_->getUVOffset23()[3], 0.6f);
  EXPECT_FLOAT_EQ(m_->getUVScale23()[0], 2.0f);
  for (int s = 0; s < 11; ++s) EXPECT_EQ(blockInt(m_, 248 + 4 * size_t(s)), s);
  // Reciprocal of the triangle size 8.
  EXPECT_FLOAT_EQ(blockFloat(m_, 204), 0.125f);
  EXPECT_FLOAT_EQ(blockFloat(m_, 208), 0.5f);
  EXPECT_FLOAT_EQ(blockFloat(m_, 216), 1.0f);
  EXPECT_FLOAT_EQ(m_->getDepthFadePower(), 2.5f);
  EXPECT_EQ(m_->getPosteffectCullingMask(), 0xFFFFFF46u);
  EXPECT_FLOAT_EQ(m_->getAddBlendScale(), 3.0f);   // blend type 2 takes it
  EXPECT_FLOAT_EQ(m_->getBloomScale(), 0.75f);
  // The block receives the products at creation too: 1 x 4 here and 0.5 x 4 in the next lane.
  EXPECT_FLOAT_EQ(blockFloat(m_, 32), 4.0f);
  EXPECT_FLOAT_EQ(blockFloat(m_, 36), 2.0f);
  EXPECT_FLOAT_EQ(blockFloat(m_, 44), 0.9f);
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{1.0f, 0.5f, 0.0f, 4.0f}));

  // The same element with blend type 1 keeps the additive scale at 1.
  r[zuPBRMaterial::kAlphaBlendType] = 1;
  const std::vector<uint8_t> file1 = materialResourceFile({r});
  zuModelResource resource1;
  ASSERT_TRUE(resource1.load(nullptr, "pbr1.scn", file1.data(), file1.size()));
  // A new material rather than m_, whose scale is already 3. It lies outside the fixture, so it
  // needs its own grab and release.
  zuPBRMaterial* other = new zuPBRMaterial;
  other->grab();
  other->create(nullptr, resource1.getMaterialElement(0), &resource1, nullptr);
  EXPECT_FLOAT_EQ(other->getAddBlendScale(), 1.0f);
  other->release();
}

}  // namespace
