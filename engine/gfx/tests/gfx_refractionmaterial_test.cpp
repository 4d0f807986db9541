// The refraction material: one table over all 80 keys (form, flags, default, the block bytes a write
// lands in, no other byte moving), the keys with rules of their own, the 192 block bytes after
// creation from an element and after each virtual setter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_material_util.h"
#include "zu/gfx/refractionmaterial.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuRefractionMaterial;
using zu::gfx::scene::zuRefractionParameterBlock;

// Holds one reference-counted material per test, made inside the base fixture's lifetime and
// released before it ends. The tests run against m_, while db_ comes from the base class and gives
// access to the registered property tables.
class RefractionMaterialTest : public SgDatabaseTest {
protected:
  // The base set-up runs first and its tear-down last, so the material never exists outside the
  // span in which the base fixture is up.
  void SetUp() override {
    SgDatabaseTest::SetUp();
    m_ = make();
  }
  // Gives back the one reference that make() took. m_ is not reset, so nothing may use it after
  // this.
  void TearDown() override {
    m_->release();
    SgDatabaseTest::TearDown();
  }
  // Returns the material with one reference already taken, so the caller owes exactly one
  // release() and must not delete it.
  static zuRefractionMaterial* make() {
    auto* m = new zuRefractionMaterial;
    m->grab();
    return m;
  }
  zuRefractionMaterial* m_ = nullptr;
};


// Every key of the table in registration order.
constexpr KeyForm FLOAT_AT = KeyForm::FLOAT_AT, UINT_AT = KeyForm::UINT_AT, FLAG_AT = KeyForm::FLAG_AT,
                  IGNORED = KeyForm::IGNORED, OWN_RULE = KeyForm::OWN_RULE;
// Columns are key, form, byte offset in the parameter block and default value. An offset of -1
// means the key has no place of its own in the block. The seven UV channels run from 164 to 188 in
// slot order, with metallic (184) before roughness (188), while the switches have roughness (132)
// before metallic (136), so the two groups cannot be checked by one common order.
const KeyRow kKeys[] = {
    {"AlbedoColor", OWN_RULE, 16, 0},          {"AlbedoColor.x", FLOAT_AT, 16, 0.5f},
    {"AlbedoColor.y", FLOAT_AT, 20, 0.5f},     {"AlbedoColor.z", FLOAT_AT, 24, 0.5f},
    {"AlbedoColor.w", FLOAT_AT, 28, 1.0f},     {"Metaric", FLOAT_AT, 100, 0},
    {"Roughness", FLOAT_AT, 96, 0},            {"u0Offset", FLOAT_AT, 32, 0},
    {"v0Offset", FLOAT_AT, 36, 0},             {"u1Offset", FLOAT_AT, 40, 0},
    {"v1Offset", FLOAT_AT, 44, 0},             {"u2Offset", FLOAT_AT, 48, 0},
    {"v2Offset", FLOAT_AT, 52, 0},             {"u3Offset", FLOAT_AT, 56, 0},
    {"v3Offset", FLOAT_AT, 60, 0},             {"u0Scale", FLOAT_AT, 64, 1},
    {"v0Scale", FLOAT_AT, 68, 1},              {"u1Scale", FLOAT_AT, 72, 1},
    {"v1Scale", FLOAT_AT, 76, 1},              {"u2Scale", FLOAT_AT, 80, 1},
    {"v2Scale", FLOAT_AT, 84, 1},              {"u3Scale", FLOAT_AT, 88, 1},
    {"v3Scale", FLOAT_AT, 92, 1},              {"displacementHeightScale", FLOAT_AT, 148, 0},
    {"displacementHeightOffset", FLOAT_AT, 152, 0},
    {"displacementDesiredTriangleSize", OWN_RULE, 144, 0},
    {"refractionRatio", FLOAT_AT, 156, 0},     {"albedoUVChannel", UINT_AT, 164, 0},
    {"albedoDetailUVChannel", UINT_AT, 168, 0}, {"normalUVChannel", UINT_AT, 172, 0},
    {"normalDetailUVChannel", UINT_AT, 176, 0}, {"aoUVChannel", UINT_AT, 180, 0},
    {"roughnessUVChannel", UINT_AT, 188, 0},   {"metaricUVChannel", UINT_AT, 184, 0},
    {"emissiveColor", OWN_RULE, 0, 0},         {"emissiveColor.x", OWN_RULE, 0, 0},
    {"emissiveColor.y", OWN_RULE, 4, 0},       {"emissiveColor.z", OWN_RULE, 8, 0},
    {"emissiveColorIntensity", OWN_RULE, -1, 1}, {"emissiveScale", FLOAT_AT, 12, 1},
    {"posteffectCullingMask", OWN_RULE, -1, 0}, {"posteffectCullingMaskFlags", OWN_RULE, -1, 0},
    {"Aniso", IGNORED, -1, 0},                 {"SSS", IGNORED, -1, 0},
    {"SSSColor", IGNORED, -1, 0},              {"addBlendScale", IGNORED, -1, 0},
    {"albedoDetailMap", IGNORED, -1, 0},       {"albedoMap", IGNORED, -1, 0},
    {"alphaTest", OWN_RULE, 108, 0},           {"alphaTestThreshold", FLOAT_AT, 160, 0.0001f},
    {"anisoMap", IGNORED, -1, 0},              {"anisoMapUVChannel", IGNORED, -1, 0},
    {"aoMap", IGNORED, -1, 0},                 {"bloomScale", IGNORED, -1, 0},
    {"depthFadePower", IGNORED, -1, 0},        {"depthFadeStart", IGNORED, -1, 0},
    {"displacementEnable", IGNORED, -1, 0},    {"lightMap", IGNORED, -1, 0},
    {"lightMapUVChannel", IGNORED, -1, 0},     {"metaricMap", IGNORED, -1, 0},
    {"normalDetailMap", IGNORED, -1, 0},       {"normalMap", IGNORED, -1, 0},
    {"roughnessMap", IGNORED, -1, 0},          {"sssMap", IGNORED, -1, 0},
    {"sssUVChannel", IGNORED, -1, 0},          {"staticShadowMap", IGNORED, -1, 0},
    {"staticShadowMapUVChannel", IGNORED, -1, 0}, {"useAOTexture", FLAG_AT, 128, 1},
    {"useAlbedoDetailTexture", FLAG_AT, 116, 0}, {"useAlbedoTexture", FLAG_AT, 112, 1},
    {"useAnisoTexture", IGNORED, -1, 0},       {"useDepthFade", IGNORED, -1, 0},
    {"useLightMapTexture", IGNORED, -1, 0},    {"useMetallicTexture", FLAG_AT, 136, 1},
    {"useMetaricTexture", FLAG_AT, 136, 1},  {"useNormalDetailTexture", FLAG_AT, 124, 0},
    {"useNormalTexture", FLAG_AT, 120, 1},   {"useRoughnessTexture", FLAG_AT, 132, 1},
    {"useSSSTexture", IGNORED, -1, 0},         {"useStaticShadowMapTexture", IGNORED, -1, 0},
};

// Runs each row through the shared checker on the same material, so what one row leaves behind is
// seen by the next. The row count and the registered table's size are both pinned at 80, so a key
// added to only one side fails here.
TEST_F(RefractionMaterialTest, EveryKeyByItsForm) {
  ASSERT_EQ(std::size(kKeys), 80u);
  zu::sg::zuPropertyTable* table = db_->findTable(zuKey("RefractionMaterial"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size(), 80u);
  EXPECT_STREQ(m_->getTypeInfo()->name(), "RefractionMaterial");
  EXPECT_STREQ(m_->getTypeInfo()->base()->name(), "MaterialBase");
  int ignored = 0, general = 0, switches = 0;
  float value = 0.125f;
  for (const KeyRow& r : kKeys) {
    // Each row falls into exactly one of the three counters, OWN_RULE rows being counted as
    // general, so the totals 28, 8 and 44 must add up to the 80 rows. A row given the wrong form
    // shifts two totals even if its own check passes.
    ignored += r.form == IGNORED;
    switches += r.form == FLAG_AT;
    general += r.form != IGNORED && r.form != FLAG_AT;
    expectKeyByItsForm(m_, r, value);
    // Each switch back as made, for the rows after it.
    if (r.form == FLAG_AT) m_->setProperty(zuKey(r.key), boolArg(r.def > 0));
  }
  EXPECT_EQ(ignored, 28);
  EXPECT_EQ(switches, 8);
  EXPECT_EQ(general, 44);
  // Two names, one switch.
  m_->setProperty(zuKey("useMetaricTexture"), boolArg(false));
  // Both names have offset 136 in the table, so the false written through one has to be read back
  // through the other.
  EXPECT_FALSE(m_->getProperty(zuKey("useMetallicTexture")).toBool(true));
}

// One material is carried through the whole test and later steps start from values set earlier,
// such as the colour list that the AlbedoColor.y write then changes. Moving a step can alter the
// expected numbers after it.
TEST_F(RefractionMaterialTest, KeysWithRulesOfTheirOwn) {
  // A fresh material.
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
  // Compares whole blocks as bytes, so a new material must match a default-constructed block even
  // at places no key in the table names, such as offset 104.
  EXPECT_EQ(bytesOf(m_->params()), bytesOf(zuRefractionParameterBlock{}));
  EXPECT_EQ(m_->findPropertyDescription(zuKey("AlbedoColor"))->flags, 0x2Bu);

  // Colours: a packed integer (byte 0 red, byte 3 alpha), a list of five takes four.
  m_->setProperty(zuKey("AlbedoColor"), uintArg(0xFF0000FFu));
  // The low byte FF gives red 1, the two zero bytes give green and blue 0, and the high byte FF
  // gives alpha 1.
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4), (std::vector<float>{1, 0, 0, 1}));
  m_->setProperty(zuKey("AlbedoColor"), floatsArg({0.1f, 0.2f, 0.3f, 0.4f, 0.9f}));
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  // A component key replaces one float of the stored colour: only the second value moves, from 0.2
  // to 0.75, and the other three keep what the list gave them.
  m_->setProperty(zuKey("AlbedoColor.y"), floatArg(0.75f));
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("AlbedoColor")), 4), (std::vector<float>{0.1f, 0.75f, 0.3f, 0.4f}));

  // Emissive: colour (0.5, 0.25, 0) at intensity 2 gives (1, 0.5, 0) in the block; the key reads the
  // intensity as its fourth float, and a fourth float written leaves it.
  m_->setProperty(zuKey("emissiveColor"), floatsArg({0.5f, 0.25f, 0.0f, 7.0f}));
  // The colour is already stored when the intensity changes, so this write has to recompute the
  // block's product, for example 0.5 * 2 = 1 for red.
  m_->setProperty(zuKey("emissiveColorIntensity"), floatArg(2.0f));
  // The fourth float compared is the emissive scale at offset 12, still at its default 1. It shows
  // that the 7 given as a fourth colour value did not spill into the neighbouring field.
  EXPECT_EQ((std::vector<float>{blockFloat(m_, 0), blockFloat(m_, 4), blockFloat(m_, 8), blockFloat(m_, 12)}),
            (std::vector<float>{1.0f, 0.5f, 0.0f, 1.0f}));
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{0.5f, 0.25f, 0.0f, 2.0f}));
  m_->setProperty(zuKey("emissiveColor.z"), floatArg(0.125f));
  // The block holds the product 0.125 * 2 = 0.25, while the key still answers the unscaled 0.125.
  // The material therefore has to keep the plain colour apart from the block, since it could not
  // be recovered from the product at intensity 0.
  EXPECT_FLOAT_EQ(blockFloat(m_, 8), 0.25f);
  EXPECT_FLOAT_EQ(m_->getProperty(zuKey("emissiveColor.z")).toFloat(), 0.125f);
  EXPECT_EQ(m_->findPropertyDescription(zuKey("emissiveColor.w")), nullptr);

  // Culling: a kind through one key (read back as the mask), the mask itself through the other.
  m_->setProperty(zuKey("posteffectCullingMask"), intArg(2));
  // Kind 2 reads back as all bits set except bit 5, which is 0xFFFFFFDF.
  EXPECT_EQ(m_->getProperty(zuKey("posteffectCullingMask")).toUInt(), 0xFFFFFFDFu);
  m_->setProperty(zuKey("posteffectCullingMaskFlags"), intArg(5));
  // The 5 is stored as it is, without the conversion a kind goes through. Reading it through the
  // first key shows that both keys work on one mask.
  EXPECT_EQ(m_->getProperty(zuKey("posteffectCullingMask")).toUInt(), 5u);

  // Alpha test: the base switch and the block's sign.
  m_->setProperty(zuKey("alphaTest"), boolArg(true));
  EXPECT_TRUE(m_->alphaTest());
  // The block stores the switch as a float of 1 or -1, so off is not 0. The getter and the block
  // are both checked because one write has to keep them in step.
  EXPECT_FLOAT_EQ(blockFloat(m_, 108), 1.0f);
  m_->setProperty(zuKey("alphaTest"), boolArg(false));
  EXPECT_FLOAT_EQ(blockFloat(m_, 108), -1.0f);
  m_->setProperty(zuKey("alphaTestThreshold"), floatArg(0.5f));
  EXPECT_FLOAT_EQ(m_->alphaTestThreshold(), 0.5f);
}

// The block's tessellation factor is the reciprocal of the desired triangle size; a size of 0 or less
// (or not a number) gives 0, which the hull stage draws with the least tessellation, never an
// infinite or negative factor.
TEST_F(RefractionMaterialTest, TriangleSizeGivesItsReciprocalOrTheLeastTessellation) {
  // The not-a-number row matters because every ordered comparison with it is false: a test written
  // as size <= 0 would let it through to the division, while size > 0 turns it away along with 0
  // and -2.
  const struct {
    float size, factor;
  } rows[] = {{4.0f, 0.25f}, {0.5f, 2.0f}, {0.0f, 0.0f}, {-2.0f, 0.0f}, {std::nanf(""), 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    m_->setProperty(zuKey("displacementDesiredTriangleSize"), floatArg(r.size));
    // Exact equality is fine here, since the sizes 4 and 0.5 are powers of two and their
    // reciprocals 0.25 and 2 carry no rounding.
    EXPECT_EQ(blockFloat(m_, 144), r.factor);
    // The size is read back as written, even for 0 and -2 where the factor is 0, so it is kept
    // apart from the factor. The not-a-number row is left out because such a value compares
    // unequal to itself.
    if (!std::isnan(r.size)) {
      EXPECT_FLOAT_EQ(m_->getProperty(zuKey("displacementDesiredTriangleSize")).toFloat(), r.size);
    }
  }
}

// Builds one material record by hand, wraps it in a resource file, loads that and creates the
// material from its element. The result is compared with a block filled field by field, so a value
// read from the wrong offset or written to the wrong field shows up.
TEST_F(RefractionMaterialTest, CreateFillsTheBlockFromTheElement) {
  using namespace zu::gfx::scene::zuRefractionElement;
  std::vector<uint8_t> r = materialRecord(4, 3);
  r[zuRefractionMaterial::kAlphaTest] = 1;
  // Read from the low byte up this is red 00, green 40, blue FF and alpha 80, or 0, 64, 255 and
  // 128 in the expected colour below.
  putU32(r, zuRefractionMaterial::kAlbedoColor, 0x80FF4000u);
  // The low seven bits stand for the seven texture slots. Clearing bit 2 leaves 0x7B, which turns
  // off the third slot although it is given an id.
  putU32(r, kTextureEnableMask, 0x7F & ~0x4u);        // the normal slot disabled
  putI32(r, zuRefractionMaterial::kTextureIds + 0, 21);   // albedo -> position 1
  putI32(r, zuRefractionMaterial::kTextureIds + 8, 20);   // normal: disabled by the mask
  putI32(r, zuRefractionMaterial::kTextureIds + 16, 77);  // ambient occlusion: no such texture
  putI32(r, zuRefractionMaterial::kTextureIds + 24, 22);  // roughness -> position 2
  // The channels get the values 1 to 7, all different, so two swapped slots cannot go unnoticed.
  for (int s = 0; s < 7; ++s) putU32(r, kUVChannels + 4 * size_t(s), uint32_t(s + 1));
  // The culling kind sits above bit 0, hence the shift. Kind 2 has to end as the same mask
  // 0xFFFFFFDF that the property key gives for it.
  putU32(r, kCulling, 2u << 1);
  putF32(r, kRoughness, 0.3f);
  putF32(r, kMetallic, 0.6f);
  for (int i = 0; i < 4; ++i) {
    putF32(r, kUVOffset01 + 4 * size_t(i), 0.1f * float(i));
    putF32(r, kUVOffset23 + 4 * size_t(i), 0.2f * float(i));
    putF32(r, kUVScale01 + 4 * size_t(i), 1.0f + float(i));
    putF32(r, kUVScale23 + 4 * size_t(i), 2.0f + float(i));
  }
  putF32(r, kHeightScale, 0.5f);
  putF32(r, kHeightOffset, -0.25f);
  // The element carries the factor itself, unlike the property key, which takes a size. The
  // material has to work back to the size: 1 / 8 = 0.125.
  putF32(r, kTessellationFactor, 8.0f);
  putF32(r, kRefractionRatio, 0.9f);
  putF32(r, kEmissiveColor, 1.0f);
  putF32(r, kEmissiveColor + 4, 0.5f);
  putF32(r, kEmissiveColorIntensity, 4.0f);
  putF32(r, kEmissiveScale, 0.75f);
  putF32(r, zuRefractionMaterial::kAlphaTestThreshold, 0.3f);
  const std::vector<uint8_t> file = materialResourceFile({r});
  zuModelResource resource;
  ASSERT_TRUE(resource.load(nullptr, "refraction.scn", file.data(), file.size()));

  // Capturing starts after the load, so only lines logged from create() onwards are counted.
  CapturedLog log;
  ASSERT_TRUE(m_->create(nullptr, resource.getMaterialElement(0), &resource, nullptr));
  // Slots hold positions in the resource's textures, not ids. The disabled slot 2 and slot 4,
  // whose id matches no texture, both end at -1, as do the slots given no id here.
  EXPECT_EQ(std::vector<int32_t>(m_->textureIndices(), m_->textureIndices() + 7),
            (std::vector<int32_t>{1, -1, -1, -1, -1, -1, 2}));
  EXPECT_EQ(log.startingWith("<zuMaterialBase::create>").size(), 2u);

  zuRefractionParameterBlock want;
  want.emissive[0] = 4.0f;
  want.emissive[1] = 2.0f;
  want.emissive[2] = 0.0f;
  want.emissiveScale = 0.75f;
  // The bytes are scaled by the factor 0.003921569, about 1/255. The blocks are compared byte by
  // byte with no tolerance, so a factor rounded differently could fail the test.
  const float albedo[4] = {0.0f, 64 * 0.003921569f, 255 * 0.003921569f, 128 * 0.003921569f};
  std::memcpy(want.albedoColor, albedo, 16);
  for (int i = 0; i < 4; ++i) {
    want.uvOffset01[i] = 0.1f * float(i);
    want.uvOffset23[i] = 0.2f * float(i);
    want.uvScale01[i] = 1.0f + float(i);
    want.uvScale23[i] = 2.0f + float(i);
  }
  want.roughness = 0.3f;
  want.metallic = 0.6f;
  want.alphaTestSign = 1.0f;
  // Each switch follows the resolved texture index, not the enable mask alone. Ambient occlusion
  // has its mask bit set but no texture was found, so its switch is 0; only albedo and roughness
  // have a position and give 1.
  want.useAlbedoTexture = 1;
  want.useAlbedoDetailTexture = 0;
  want.useNormalTexture = 0;
  want.useNormalDetailTexture = 0;
  want.useAOTexture = 0;
  want.useRoughnessTexture = 1;
  want.useMetallicTexture = 0;
  want.tessellationFactor = 8.0f;
  want.heightScale = 0.5f;
  want.heightOffset = -0.25f;
  want.refractionRatio = 0.9f;
  want.alphaTestThreshold = 0.3f;
  for (int s = 0; s < 7; ++s) want.uvChannels[s] = s + 1;
  EXPECT_EQ(bytesOf(m_->params()), bytesOf(want));
  EXPECT_FLOAT_EQ(m_->getDisplacementDesiredTriangleSize(), 0.125f);
  EXPECT_EQ(m_->getPosteffectCullingMask(), 0xFFFFFFDFu);
  EXPECT_TRUE(m_->alphaTest());
  EXPECT_FLOAT_EQ(m_->alphaTestThreshold(), 0.3f);
  EXPECT_EQ(floatsOf(m_->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{1.0f, 0.5f, 0.0f, 4.0f}));
  EXPECT_TRUE(m_->usesAlbedoTexture());
  EXPECT_FALSE(m_->usesAlbedoDetailTexture());
  EXPECT_EQ(m_->getAlbedoDetailUVChannel(), 2);
  EXPECT_EQ(m_->textureIndex(6), 2);
  // There are seven slots, 0 to 6, so asking for slot 7 must answer -1, the same as for a slot
  // without a texture.
  EXPECT_EQ(m_->textureIndex(7), -1);
}

// Each virtual setter writes its own field(s) of the block and nothing else.
TEST_F(RefractionMaterialTest, EachSetterWritesItsFields) {
  // The four values differ, so a setter that mixes up components is caught, and all are exact in
  // binary.
  const float v4[4] = {0.25f, 0.5f, 0.75f, 2.0f};
  using P = zuRefractionParameterBlock;
  // Each row has a name, the call on the material and the change expected in the block. Two rows
  // expect no change: the culling mask has no field in the block, and the intensity 3 multiplies a
  // colour that is still 0, so the products stay 0. The triangle size 4 is expected as its
  // reciprocal 0.25.
  expectEachSetterWritesItsFields<zuRefractionMaterial, P>({
      {"setUVOffset01", [&](auto* m) { m->setUVOffset01(v4); }, [&](P& p) { std::memcpy(p.uvOffset01, v4, 16); }},
      {"setUVOffset23", [&](auto* m) { m->setUVOffset23(v4); }, [&](P& p) { std::memcpy(p.uvOffset23, v4, 16); }},
      {"setUVScale01", [&](auto* m) { m->setUVScale01(v4); }, [&](P& p) { std::memcpy(p.uvScale01, v4, 16); }},
      {"setUVScale23", [&](auto* m) { m->setUVScale23(v4); }, [&](P& p) { std::memcpy(p.uvScale23, v4, 16); }},
      {"setAlbedoColor", [&](auto* m) { m->setAlbedoColor(v4); }, [&](P& p) { std::memcpy(p.albedoColor, v4, 16); }},
      {"setMetallic", [](auto* m) { m->setMetallic(0.5f); }, [](P& p) { p.metallic = 0.5f; }},
      {"setRoughness", [](auto* m) { m->setRoughness(0.5f); }, [](P& p) { p.roughness = 0.5f; }},
      {"setDisplacementHeightScale", [](auto* m) { m->setDisplacementHeightScale(3); }, [](P& p) { p.heightScale = 3; }},
      {"setDisplacementHeightOffset", [](auto* m) { m->setDisplacementHeightOffset(-1); },
       [](P& p) { p.heightOffset = -1; }},
      {"setDisplacementDesiredTriangleSize", [](auto* m) { m->setDisplacementDesiredTriangleSize(4); },
       [](P& p) { p.tessellationFactor = 0.25f; }},
      {"setRefractionRatio", [](auto* m) { m->setRefractionRatio(1.33f); }, [](P& p) { p.refractionRatio = 1.33f; }},
      {"setAlphaTest", [](auto* m) { m->setAlphaTest(true); }, [](P& p) { p.alphaTestSign = 1.0f; }},
      {"setAlphaTestThreshold", [](auto* m) { m->setAlphaTestThreshold(0.5f); },
       [](P& p) { p.alphaTestThreshold = 0.5f; }},
      // The intensity (1 when made) multiplies the colour; the fourth float given is not used.
      {"setEmissiveColor", [&](auto* m) { m->setEmissiveColor(v4); },
       [](P& p) { p.emissive[0] = 0.25f, p.emissive[1] = 0.5f, p.emissive[2] = 0.75f; }},
      {"setEmissiveColorIntensity", [](auto* m) { m->setEmissiveColorIntensity(3); }, [](P&) {}},
      {"setEmissiveScale", [](auto* m) { m->setEmissiveScale(2); }, [](P& p) { p.emissiveScale = 2; }},
      {"setPosteffectCullingMask", [](auto* m) { m->setPosteffectCullingMask(5); }, [](P&) {}},
  });
}

}  // namespace
