// The colour-only material: one table over all 79 keys (form, flags, default, the block bytes a write
// lands in, no other byte moving), the keys with rules of their own, the 148 block bytes after
// creation from an element and after each virtual setter.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_material_util.h"
#include "zu/gfx/coloronlymaterial.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuColorOnlyMaterial;
using zu::gfx::scene::zuColorOnlyParameterBlock;

// Exercises the colour-only material through three routes, namely its property keys, its creation
// from a material record and its virtual setters, and reads each outcome back from the parameter
// block or from the properties. Every test starts with a fresh material in m_, held by one
// reference from SetUp to TearDown. Tests that need an element write a raw record, wrap it in a
// resource file, load that and hand the element to create. Expected blocks start from a
// default-constructed block with only the intended fields changed and are compared byte for byte,
// so a stray write shows up too. The emissive intensity and the material's culling mask have no
// field written in the block, so they are checked through properties or getters.
class ColorOnlyMaterialTest : public SgDatabaseTest {
protected:
  // The base fixture comes up before the material is made and goes down after it is released, so
  // m_ exists only while the database fixture is set up.
  void SetUp() override {
    SgDatabaseTest::SetUp();
    m_ = make();
  }
  void TearDown() override {
    m_->release();
    SgDatabaseTest::TearDown();
  }
  // Returns the material with one reference already taken; whoever calls this owes one release().
  static zuColorOnlyMaterial* make() {
    auto* m = new zuColorOnlyMaterial;
    m->grab();
    return m;
  }
  // A material made from a record of the given blend mode and an add-blend scale of 0.5.
  zuColorOnlyMaterial* madeWithBlendMode(uint8_t mode) {
    // The second argument is the shader type, 5 for a colour-only material, the value that
    // shaderType() gives back in the creation test.
    std::vector<uint8_t> r = materialRecord(1, 5);
    r[zuColorOnlyMaterial::kAlphaBlendType] = mode;
    putF32(r, zu::gfx::scene::zuColorOnlyElement::kAddBlendScale, 0.5f);
    // The bytes go into the fixture rather than a local so that they outlive this call. A later
    // push_back may move the inner vectors, but moving a vector keeps its heap buffer, so a
    // pointer given to load stays valid.
    files_.push_back(materialResourceFile({r}));
    resources_.emplace_back(new zuModelResource);
    EXPECT_TRUE(resources_.back()->load(nullptr, "mode.scn", files_.back().data(), files_.back().size()));
    // This material is separate from m_, and TearDown does not release it: the caller must.
    zuColorOnlyMaterial* m = make();
    m->create(nullptr, resources_.back()->getMaterialElement(0), resources_.back().get(), nullptr);
    return m;
  }
  zuColorOnlyMaterial* m_ = nullptr;
  std::vector<std::vector<uint8_t>> files_;
  // Declared after files_, so it is destroyed first: each resource goes before the bytes it was
  // loaded from.
  std::vector<std::unique_ptr<zuModelResource>> resources_;
};


// Every key of the table in registration order.
constexpr KeyForm FLOAT_AT = KeyForm::FLOAT_AT, UINT_AT = KeyForm::UINT_AT, SWITCH_AT = KeyForm::SWITCH_AT,
                  FLAG_AT = KeyForm::FLAG_AT, IGNORED = KeyForm::IGNORED, OWN_RULE = KeyForm::OWN_RULE;
// Columns are key name, form, byte offset in the parameter block and default. An offset of -1
// means the key has no block field of its own: emissiveColorIntensity is multiplied into bytes 0
// to 11, and the culling keys set a mask kept outside the block. A whole-vector key shares its
// offset with its first component, so AlbedoColor and AlbedoColor.x are both at 16, yet its
// default column holds 0 while the components hold 1. The last row leaves out its last two values'
// partner, which aggregate initialisation sets to 0.
const KeyRow kKeys[] = {
    {"AlbedoColor", OWN_RULE, 16, 0},        {"AlbedoColor.x", FLOAT_AT, 16, 1},
    {"AlbedoColor.y", FLOAT_AT, 20, 1},      {"AlbedoColor.z", FLOAT_AT, 24, 1},
    {"AlbedoColor.w", FLOAT_AT, 28, 1},      {"u0Offset", FLOAT_AT, 32, 1},
    {"v0Offset", FLOAT_AT, 36, 1},           {"u1Offset", FLOAT_AT, 40, 1},
    {"v1Offset", FLOAT_AT, 44, 1},           {"u2Offset", FLOAT_AT, 48, 1},
    {"v2Offset", FLOAT_AT, 52, 1},           {"u3Offset", FLOAT_AT, 56, 1},
    {"v3Offset", FLOAT_AT, 60, 1},           {"u0Scale", FLOAT_AT, 64, 1},
    {"v0Scale", FLOAT_AT, 68, 1},            {"u1Scale", FLOAT_AT, 72, 1},
    {"v1Scale", FLOAT_AT, 76, 1},            {"u2Scale", FLOAT_AT, 80, 1},
    {"v2Scale", FLOAT_AT, 84, 1},            {"u3Scale", FLOAT_AT, 88, 1},
    {"v3Scale", FLOAT_AT, 92, 1},            {"albedoUVChannel", UINT_AT, 132, 0},
    {"albedoDetailUVChannel", UINT_AT, 136, 0}, {"useDepthFade", SWITCH_AT, 108, 0},
    {"depthFadeStart", FLOAT_AT, 112, 0},    {"depthFadePower", FLOAT_AT, 116, 0},
    {"addBlendScale", OWN_RULE, 120, 1},     {"bloomScale", FLOAT_AT, 124, 1},
    {"emissiveColor", OWN_RULE, 0, 0},       {"emissiveColor.x", OWN_RULE, 0, 0},
    {"emissiveColor.y", OWN_RULE, 4, 0},     {"emissiveColor.z", OWN_RULE, 8, 0},
    {"emissiveColorIntensity", OWN_RULE, -1, 1}, {"emissiveScale", FLOAT_AT, 12, 1},
    {"posteffectCullingMask", OWN_RULE, -1, 0}, {"posteffectCullingMaskFlags", OWN_RULE, -1, 0},
    {"Aniso", IGNORED, -1, 0},               {"Metaric", IGNORED, -1, 0},
    {"Roughness", IGNORED, -1, 0},           {"SSS", IGNORED, -1, 0},
    {"SSSColor", IGNORED, -1, 0},            {"albedoDetailMap", IGNORED, -1, 0},
    {"albedoMap", IGNORED, -1, 0},           {"alphaTest", OWN_RULE, 96, 0},
    {"alphaTestThreshold", FLOAT_AT, 128, 0.0001f}, {"anisoMap", IGNORED, -1, 0},
    {"anisoMapUVChannel", IGNORED, -1, 0},   {"aoMap", IGNORED, -1, 0},
    {"aoUVChannel", IGNORED, -1, 0},         {"displacementDesiredTriangleSize", IGNORED, -1, 0},
    {"displacementEnable", IGNORED, -1, 0},  {"displacementHeightOffset", IGNORED, -1, 0},
    {"displacementHeightScale", IGNORED, -1, 0}, {"lightMap", IGNORED, -1, 0},
    {"lightMapUVChannel", IGNORED, -1, 0},   {"metaricMap", IGNORED, -1, 0},
    {"metaricUVChannel", IGNORED, -1, 0},    {"normalDetailMap", IGNORED, -1, 0},
    {"normalDetailUVChannel", IGNORED, -1, 0}, {"normalMap", IGNORED, -1, 0},
    {"normalUVChannel", IGNORED, -1, 0},     {"refractionRatio", IGNORED, -1, 0},
    {"roughnessMap", IGNORED, -1, 0},        {"roughnessUVChannel", IGNORED, -1, 0},
    {"sssMap", IGNORED, -1, 0},              {"sssUVChannel", IGNORED, -1, 0},
    {"staticShadowMap", IGNORED, -1, 0},     {"staticShadowMapUVChannel", IGNORED, -1, 0},
    {"useAOTexture", IGNORED, -1, 0},        {"useAlbedoDetailTexture", FLAG_AT, 104, 0},
    {"useAlbedoTexture", FLAG_AT, 100, 0},   {"useAnisoTexture", IGNORED, -1, 0},
    {"useLightMapTexture", IGNORED, -1, 0},  {"useMetaricTexture", IGNORED, -1, 0},
    {"useNormalDetailTexture", IGNORED, -1, 0}, {"useNormalTexture", IGNORED, -1, 0},
    {"useRoughnessTexture", IGNORED, -1, 0}, {"useSSSTexture", IGNORED, -1, 0},
    {"useStaticShadowMapTexture", IGNORED, -1, 0},
};

TEST_F(ColorOnlyMaterialTest, EveryKeyByItsForm) {
  // The row count and the registered count are both pinned, so a key added to the class without a
  // row here fails even though the loop below would never visit it.
  ASSERT_EQ(std::size(kKeys), 79u);
  zu::sg::zuPropertyTable* table = db_->findTable(zuKey("ColorOnlyMaterial"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size(), 79u);
  EXPECT_STREQ(m_->getTypeInfo()->name(), "ColorOnlyMaterial");
  EXPECT_STREQ(m_->getTypeInfo()->base()->name(), "MaterialBase");
  // The three tallies split the rows without overlap, 39 + 2 + 38 = 79. They catch a row moved to
  // another form by mistake; a new key needs its tally raised along with both size checks.
  int ignored = 0, acting = 0, textureSwitches = 0;
  float value = 0.125f;
  for (const KeyRow& r : kKeys) {
    ignored += r.form == IGNORED;
    textureSwitches += r.form == FLAG_AT;
    acting += r.form != IGNORED && r.form != FLAG_AT;
    expectKeyByItsForm(m_, r, value);
  }
  EXPECT_EQ(ignored, 39);
  EXPECT_EQ(textureSwitches, 2);
  EXPECT_EQ(acting, 38);
}

// Covers what a single offset and default cannot express: keys that accept two argument types,
// keys that combine into one block value, and keys whose value is stored elsewhere.
TEST_F(ColorOnlyMaterialTest, KeysWithRulesOfTheirOwn) {
  // A fresh material: every UV offset and scale at 1, the culling mask whole.
  EXPECT_EQ(bytesOf(m_->params()), bytesOf(zuColorOnlyParameterBlock{}));
  EXPECT_FLOAT_EQ(m_->getProperty(zuKey("u0Offset")).toFloat(), 1.0f);
  EXPECT_FLOAT_EQ(m_->getProperty(zuKey("v3Offset")).toFloat(), 1.0f);
  EXPECT_EQ(m_->getProperty(zuKey("posteffectCullingMask")).toUInt(), 4294967295u);
  // Reading emissiveColor gives four floats, the fourth being the intensity, which is 1 on a fresh
  // material.
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(m_->parameterBlockSize(), 148u);

  // Packed colour: bytes 0, 0, 255, 128 from the lowest.
  m_->setProperty(zuKey("AlbedoColor"), uintArg(0x80FF0000u));
  // 0x80FF0000 has 0x00 in its two lowest bytes, 0xFF in the third and 0x80 in the top one. Each
  // is multiplied by 0.003921569, so the top byte becomes 128 x 0.003921569, about 0.50196.
  const std::vector<float> packed = floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4);
  EXPECT_EQ(packed, (std::vector<float>{0, 0, 255 * 0.003921569f, 128 * 0.003921569f}));
  EXPECT_NEAR(packed[3], 0.50196f, 1e-5);
  // The same key also takes four floats, which are stored as given, without the byte scaling.
  m_->setProperty(zuKey("AlbedoColor"), floatsArg({0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

  // Emissive: (1, 0.5, 0) at intensity 2; a fourth float written keeps the intensity; intensity 0
  // zeroes the block's colour and keeps the components.
  m_->setProperty(zuKey("emissiveColorIntensity"), floatArg(2.0f));
  m_->setProperty(zuKey("emissiveColor"), floatsArg({1.0f, 0.5f, 0.0f, 0.9f}));
  // The block holds colour times intensity: 1 x 2, 0.5 x 2 and 0 x 2. Byte 12 is emissiveScale,
  // directly after the colour, and must still be 1: the fourth float written, 0.9, may not spill
  // into it.
  EXPECT_EQ((std::vector<float>{blockFloat(m_, 0), blockFloat(m_, 4), blockFloat(m_, 8), blockFloat(m_, 12)}),
            (std::vector<float>{2.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{1.0f, 0.5f, 0.0f, 2.0f}));
  m_->setProperty(zuKey("emissiveColorIntensity"), floatArg(0.0f));
  EXPECT_EQ((std::vector<float>{blockFloat(m_, 0), blockFloat(m_, 4), blockFloat(m_, 8)}),
            (std::vector<float>{0, 0, 0}));
  // With the block's colour at zero the components cannot be recovered by dividing by the
  // intensity, so the material has to keep them apart from the block.
  EXPECT_FLOAT_EQ(m_->getProperty(zuKey("emissiveColor.x")).toFloat(), 1.0f);
  EXPECT_FLOAT_EQ(m_->getProperty(zuKey("emissiveColor.y")).toFloat(), 0.5f);

  // Culling: kind 2 is 0xFFFFFFDF, read back as the mask; the flags key stores the mask itself. The
  // block's own copy is the mesh's to write.
  m_->setProperty(zuKey("posteffectCullingMask"), intArg(2));
  // 4294967263 is 4294967295 - 32, that is every bit set except bit 5.
  EXPECT_EQ(m_->getProperty(zuKey("posteffectCullingMask")).toUInt(), 4294967263u);
  m_->setProperty(zuKey("posteffectCullingMaskFlags"), intArg(5));
  EXPECT_EQ(m_->getProperty(zuKey("posteffectCullingMask")).toUInt(), 5u);
  EXPECT_EQ(m_->params().posteffectCullingMask, 0xFFFFFFFFu);

  m_->setProperty(zuKey("alphaTest"), boolArg(true));
  // The switch is stored as a signed float, 1 for on and -1 for off, so code that reads the field
  // must not take nonzero to mean on.
  EXPECT_FLOAT_EQ(blockFloat(m_, 96), 1.0f);
  m_->setProperty(zuKey("alphaTest"), boolArg(false));
  EXPECT_FLOAT_EQ(blockFloat(m_, 96), -1.0f);
  EXPECT_FALSE(m_->getProperty(zuKey("alphaTest")).toBool(true));
}

// The additive-blend scale, from the element or a write, is taken only with the additive blend modes
// (2, 3); the others keep 1.
TEST_F(ColorOnlyMaterialTest, AddBlendScaleOnlyForAdditiveModes) {
  // Here made is the scale after creation from a record holding 0.5, and after is the scale once 3
  // has been written. In mode 2 it goes from 0.5 to 3; in mode 1 both values are dropped and it
  // reads 1 each time.
  const struct {
    uint8_t mode;
    float made, after;
  } rows[] = {{0, 1.0f, 1.0f}, {1, 1.0f, 1.0f}, {2, 0.5f, 3.0f}, {3, 0.5f, 3.0f}, {4, 1.0f, 1.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.mode));
    zuColorOnlyMaterial* m = madeWithBlendMode(r.mode);
    EXPECT_FLOAT_EQ(m->getAddBlendScale(), r.made);
    m->setProperty(zuKey("addBlendScale"), floatArg(3.0f));
    EXPECT_FLOAT_EQ(m->getProperty(zuKey("addBlendScale")).toFloat(), r.after);
    m->release();
  }
}

// Gives nearly every element field a value of its own, then compares the whole block, so a field
// read from the wrong offset or copied to the wrong place fails.
TEST_F(ColorOnlyMaterialTest, CreateFillsTheBlockFromTheElement) {
  using namespace zu::gfx::scene::zuColorOnlyElement;
  std::vector<uint8_t> r = materialRecord(6, 5);
  r[zuColorOnlyMaterial::kAlphaBlendType] = 2;
  r[zuColorOnlyMaterial::kAlphaTest] = 1;
  putU32(r, zuColorOnlyMaterial::kAlbedoColor, 0x80FF0000u);
  // Bit 0 stands for slot 0 and is the only one set, so the albedo slot stays enabled.
  putU32(r, kTextureEnableMask, 0x1);                    // the detail slot disabled
  putI32(r, zuColorOnlyMaterial::kTextureIds + 0, 22);   // albedo -> position 2
  putI32(r, zuColorOnlyMaterial::kTextureIds + 4, 21);   // detail: disabled by the mask
  putU32(r, kAlbedoUVChannel, 1);
  putU32(r, kAlbedoDetailUVChannel, 3);
  // Two values share this word: bit 0 is the depth fade switch and the bits above it the culling
  // kind, so 5 = (2 << 1) | 1.
  putU32(r, kDepthFadeAndCulling, 5);                    // depth fade on, culling kind 2
  // Each vector packs two UV channels as u, v, u, v. The four use different steps or bases, so
  // swapped vectors or lanes show: at i = 3 they hold 0.3, 0.6, 4 and 5.
  for (int i = 0; i < 4; ++i) {
    putF32(r, kUVOffset01 + 4 * size_t(i), 0.1f * float(i));
    putF32(r, kUVOffset23 + 4 * size_t(i), 0.2f * float(i));
    putF32(r, kUVScale01 + 4 * size_t(i), 1.0f + float(i));
    putF32(r, kUVScale23 + 4 * size_t(i), 2.0f + float(i));
  }
  putF32(r, kDepthFadeStart, 2.0f);
  putF32(r, kDepthFadePower, 1.5f);
  // Blend mode 2, set above, is what lets this 4 reach the block; with mode 0, 1 or 4 the field
  // would stay at 1.
  putF32(r, kAddBlendScale, 4.0f);
  putF32(r, kBloomScale, 0.5f);
  putF32(r, kEmissiveColor + 0, 0.5f);
  putF32(r, kEmissiveColor + 8, 1.0f);
  putF32(r, kEmissiveColorIntensity, 2.0f);
  putF32(r, kEmissiveScale, 0.25f);
  putF32(r, zuColorOnlyMaterial::kAlphaTestThreshold, 0.4f);
  const std::vector<uint8_t> file = materialResourceFile({r});
  zuModelResource resource;
  ASSERT_TRUE(resource.load(nullptr, "coloronly.scn", file.data(), file.size()));
  ASSERT_TRUE(m_->create(nullptr, resource.getMaterialElement(0), &resource, nullptr));
  // Texture id 22 resolves to position 2 in the resource, while -1 marks a slot left without a
  // texture, here because its mask bit is clear although the record names id 21.
  EXPECT_EQ(m_->textureIndex(0), 2);
  EXPECT_EQ(m_->textureIndex(1), -1);
  EXPECT_EQ(m_->shaderType(), 5);

  // Fields not assigned below, such as the detail texture switch and the block's culling mask, are
  // thereby expected to keep their defaults.
  zuColorOnlyParameterBlock want;
  // The record's colour (0.5, 0, 1) times its intensity of 2 gives (1, 0, 2). The property read
  // further down returns the unmultiplied colour with the intensity as fourth value.
  want.emissive[0] = 1.0f;
  want.emissive[2] = 2.0f;
  want.emissiveScale = 0.25f;
  const float albedo[4] = {0, 0, 255 * 0.003921569f, 128 * 0.003921569f};
  std::memcpy(want.albedoColor, albedo, 16);
  for (int i = 0; i < 4; ++i) {
    // These repeat the expressions used to fill the record, because the comparison is on bytes and
    // a differently rounded result would fail.
    want.uvOffset01[i] = 0.1f * float(i);
    want.uvOffset23[i] = 0.2f * float(i);
    want.uvScale01[i] = 1.0f + float(i);
    want.uvScale23[i] = 2.0f + float(i);
  }
  want.alphaTestSign = 1.0f;
  want.useAlbedoTexture = 1.0f;
  want.useDepthFade = 1.0f;
  want.depthFadeStart = 2.0f;
  want.depthFadePower = 1.5f;
  want.addBlendScale = 4.0f;
  want.bloomScale = 0.5f;
  want.alphaTestThreshold = 0.4f;
  want.albedoUVChannel = 1;
  want.albedoDetailUVChannel = 3;
  EXPECT_EQ(bytesOf(m_->params()), bytesOf(want));
  // The culling kind from the element ends up in the material's own mask, not in the block just
  // compared.
  EXPECT_EQ(m_->getPosteffectCullingMask(), 0xFFFFFFDFu);
  EXPECT_TRUE(m_->usesDepthFade());
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{0.5f, 0.0f, 1.0f, 2.0f}));
  // A switch written off leaves the texture in its slot.
  m_->setProperty(zuKey("useAlbedoTexture"), boolArg(false));
  EXPECT_FALSE(m_->usesAlbedoTexture());
  EXPECT_EQ(m_->textureIndex(0), 2);
}

// Each virtual setter writes its own field(s) of the block and nothing else.
TEST_F(ColorOnlyMaterialTest, EachSetterWritesItsFields) {
  // The fourth value, 2, differs from the default intensity of 1, so setEmissiveColor would give
  // itself away if it took it as the intensity: the block would not hold the plain 0.25, 0.5,
  // 0.75.
  const float v4[4] = {0.25f, 0.5f, 0.75f, 2.0f};
  using P = zuColorOnlyParameterBlock;
  // Each row has a label, a call on the material and the same change made to an expected block. An
  // empty change means the block must stay as it was, for differing reasons: the add-blend scale
  // is refused in blend mode 4, an intensity of 3 multiplies a colour that is still zero, the
  // culling mask is kept outside the block, and setMetallic has no field here.
  expectEachSetterWritesItsFields<zuColorOnlyMaterial, P>({
      {"setUVOffset01", [&](auto* m) { m->setUVOffset01(v4); }, [&](P& p) { std::memcpy(p.uvOffset01, v4, 16); }},
      {"setUVOffset23", [&](auto* m) { m->setUVOffset23(v4); }, [&](P& p) { std::memcpy(p.uvOffset23, v4, 16); }},
      {"setUVScale01", [&](auto* m) { m->setUVScale01(v4); }, [&](P& p) { std::memcpy(p.uvScale01, v4, 16); }},
      {"setUVScale23", [&](auto* m) { m->setUVScale23(v4); }, [&](P& p) { std::memcpy(p.uvScale23, v4, 16); }},
      {"setAlbedoColor", [&](auto* m) { m->setAlbedoColor(v4); }, [&](P& p) { std::memcpy(p.albedoColor, v4, 16); }},
      {"setDepthFadeStart", [](auto* m) { m->setDepthFadeStart(2); }, [](P& p) { p.depthFadeStart = 2; }},
      {"setDepthFadePower", [](auto* m) { m->setDepthFadePower(3); }, [](P& p) { p.depthFadePower = 3; }},
      {"setAddBlendScale (blend mode 4: dropped)", [](auto* m) { m->setAddBlendScale(3); }, [](P&) {}},
      {"setBloomScale", [](auto* m) { m->setBloomScale(0.5f); }, [](P& p) { p.bloomScale = 0.5f; }},
      {"setAlphaTest", [](auto* m) { m->setAlphaTest(true); }, [](P& p) { p.alphaTestSign = 1.0f; }},
      {"setAlphaTestThreshold", [](auto* m) { m->setAlphaTestThreshold(0.5f); },
       [](P& p) { p.alphaTestThreshold = 0.5f; }},
      {"setEmissiveColor", [&](auto* m) { m->setEmissiveColor(v4); },
       [](P& p) { p.emissive[0] = 0.25f, p.emissive[1] = 0.5f, p.emissive[2] = 0.75f; }},
      {"setEmissiveColorIntensity", [](auto* m) { m->setEmissiveColorIntensity(3); }, [](P&) {}},
      {"setEmissiveScale", [](auto* m) { m->setEmissiveScale(2); }, [](P& p) { p.emissiveScale = 2; }},
      {"setPosteffectCullingMask", [](auto* m) { m->setPosteffectCullingMask(5); }, [](P&) {}},
      {"setMetallic (not this class's)", [](auto* m) { m->setMetallic(1); }, [](P&) {}},
  });
}

}  // namespace
