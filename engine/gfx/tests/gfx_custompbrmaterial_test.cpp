// Custom PBR materials: the custom shader file (SPIR-V under "vk"), its parameter metadata in both
// forms, the element's parameter records overriding defaults, texture bindings, and the instance's
// own property table.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_customshader_util.h"
#include "engine/gfx/tests/gfx_material_util.h"
#include "qel_build_paths.h"
#include "zu/gfx/custompbrmaterial.h"
#include "zu/gfx/shader.h"
#include "zu/sg/propertydatabase.h"
#include "zvk_textured_ps.spv.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuCustomParamKind;
using zu::gfx::scene::zuCustomPBRMaterial;
using zu::gfx::scene::zuCustomShaderMeta;

// sizeof takes the whole SPIR-V array in bytes, whatever its element type. Every call returns a
// fresh copy, so a test can damage one without touching the others.
std::vector<uint8_t> spirv() {
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(zvk_textured_ps),
                              reinterpret_cast<const uint8_t*>(zvk_textured_ps) + sizeof zvk_textured_ps);
}

// Material tests share a device from the base fixture and a property database. Materials are never
// handed db_, yet their tables are found through it, so it has to exist before make() runs, and
// each test releases its materials before TearDown destroys it.
class CustomMaterialTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    db_ = new zu::sg::zuPropertyDatabase();
  }
  void TearDown() override {
    db_->destroy();
    GfxDeviceTest::TearDown();
  }
  // Creates a material from element n of the resource, holding one reference that the caller gives
  // back with release(). create() runs even for elements whose shader file is refused; the
  // material is returned all the same, so callers check customPixelShader() and meta() themselves.
  zuCustomPBRMaterial* make(zuModelResource& resource, uint32_t n = 0) {
    zuCustomPBRMaterial* m = new zuCustomPBRMaterial;
    m->grab();
    m->create(device_, resource.getMaterialElement(n), &resource, nullptr);
    return m;
  }
  zu::sg::zuPropertyDatabase* db_ = nullptr;
};

// The baker's custom shader file, made from an HLSL pixel shader: the SPIR-V makes the pixel
// shader, and the metadata reflected from the code places each constant where the shader reads it
// (tint, count, flags, uvTransform at 0, 16, 32, 48) and each texture at its register.
TEST_F(CustomMaterialTest, BakedShaderFileFromHlsl) {
  std::ifstream in(std::string(QEL_BAKED_SCENES_DIR) + "/tinted.shader", std::ios::binary);
  NamedFiles services;
  // A file that could not be opened yields an empty vector here, which the assertion below turns
  // into a clear stop instead of later failures about a missing shader.
  services.files["tinted.shader"] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(services.files["tinted.shader"].empty());
  const std::vector<uint8_t> file = materialResourceFile({materialRecord(1, 6)}, {"a.mov"}, {"tinted.shader"});
  zuModelResource resource;
  ASSERT_TRUE(resource.load(device_, "baked.scn", file.data(), file.size(), services));
  zuCustomPBRMaterial* m = make(resource);
  ASSERT_NE(m->customPixelShader(), nullptr);
  EXPECT_NE(m->customPixelShader()->getZvkShader(), nullptr);
  ASSERT_NE(m->meta(), nullptr);
  const struct {
    const char* name;
    zuCustomParamKind kind;
    uint32_t offset, size;
  } layout[] = {{"tint", zuCustomParamKind::VEC4, 0, 16},
                {"count", zuCustomParamKind::IVEC4, 16, 16},
                {"flags", zuCustomParamKind::UVEC4, 32, 16},
                {"uvTransform", zuCustomParamKind::MATRIX, 48, 64}};
  // The constants are packed without gaps: each offset is the previous offset plus size, so
  // uvTransform starts at 48 and ends at 48 + 64 = 112, the constant data size expected below.
  for (const auto& row : layout) {
    SCOPED_TRACE(row.name);
    const auto* p = m->meta()->parameter(row.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, row.kind);
    EXPECT_EQ(p->offset, row.offset);
    EXPECT_EQ(p->size, row.size);
  }
  EXPECT_EQ(m->constantDataSize(), 112u);
  EXPECT_EQ(m->meta()->textureNames(), (std::vector<std::string>{"baseMap", "maskMap"}));
  // The slot is the texture's register, not its place in the name list: maskMap is second in the
  // list but sits at slot 3.
  EXPECT_EQ(m->meta()->textureSlot("baseMap"), 0);
  EXPECT_EQ(m->meta()->textureSlot("maskMap"), 3);
  m->release();
}

TEST_F(CustomMaterialTest, SectionedMetaWithElementTails) {
  NamedFiles services;
  services.files["skin.zushader"] = shaderFile(5, spirv(), [](zuPackWriter& w) { sectionedMeta(w, 1); });
  // Two identical elements share one shader file, so the second material can show later that
  // changes to the first one stay there.
  const std::vector<uint8_t> file = materialResourceFile({customRecord(), customRecord()}, {"a.mov", "b.mov", "c.mov"},
                                                         {"skin.zushader"});
  zuModelResource resource;
  ASSERT_TRUE(resource.load(device_, "custom.scn", file.data(), file.size(), services));

  // The capture opens before make() because the lines checked further down are written while the
  // material is created.
  CapturedLog log;
  zuCustomPBRMaterial* m = make(resource);
  ASSERT_NE(m->customPixelShader(), nullptr);
  EXPECT_NE(m->customPixelShader()->getZvkShader(), nullptr);
  EXPECT_EQ(m->shaderVersion(), 5);
  EXPECT_TRUE(m->isForward());
  EXPECT_EQ(m->shaderType(), 7);   // raised by "forward"
  EXPECT_EQ(m->colorPickTiming(), 3);
  char expected[64];
  // The type name carries the object's address, which is how two materials of the same class get
  // separate property tables. The shared class name is found one step up, at base().
  std::snprintf(expected, sizeof expected, "CustomPBRMaterial#%016llX", static_cast<unsigned long long>(uintptr_t(m)));
  EXPECT_STREQ(m->getTypeInfo()->name(), expected);
  EXPECT_STREQ(m->getTypeInfo()->base()->name(), "CustomPBRMaterial");

  // Layout: tint at 0 (components 0-12), odd without place, xf at 16, count at 80, mask at 96.
  const zuCustomShaderMeta* meta = m->meta();
  ASSERT_NE(meta, nullptr);
  const struct {
    const char* name;
    zuCustomParamKind kind;
    uint32_t offset, size;
  } layout[] = {{"tint", zuCustomParamKind::VEC4, 0, 16},   {"tint.x", zuCustomParamKind::FLOAT, 0, 4},
                {"tint.z", zuCustomParamKind::FLOAT, 8, 4},  {"odd", zuCustomParamKind::NONE, 16, 0},
                {"xf", zuCustomParamKind::MATRIX, 16, 64},   {"count", zuCustomParamKind::IVEC4, 80, 16},
                {"mask", zuCustomParamKind::UVEC4, 96, 16}};
  // "odd" is a plain float, a kind that gets no place: it reports the next free offset, 16, with
  // size 0, and "xf" then starts at that same 16. From there 16 + 64 = 80 for count and 80 + 16 =
  // 96 for mask. A component such as tint.z lies at 0 + 2 * 4 = 8.
  for (const auto& row : layout) {
    SCOPED_TRACE(row.name);
    const auto* p = meta->parameter(row.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, row.kind);
    EXPECT_EQ(p->offset, row.offset);
    EXPECT_EQ(p->size, row.size);
  }
  EXPECT_EQ(m->constantDataSize(), 112u);
  // This pointer and ints below look straight into the material's constants, so later setProperty
  // calls show through them. Neither may be used after teardown().
  const float* values = static_cast<const float*>(m->constantData());
  // Defaults, then the element's records: tint.y and the whole of count.
  EXPECT_EQ((std::vector<float>(values, values + 4)), (std::vector<float>{0.1f, 5.5f, 0.3f, 0.4f}));
  // Float 19 is the last one of xf (byte 16 + 15 * 4 = 76). It still has its default because the
  // element's record for xf was skipped.
  EXPECT_FLOAT_EQ(values[4 + 15], 15.0f);
  const int32_t* ints = static_cast<const int32_t*>(m->constantData());
  // Byte 80 / 4 = index 20, where count starts. Its defaults were -1, 2, 3, 4, so all four values
  // here come from the element's record.
  EXPECT_EQ((std::vector<int32_t>(ints + 20, ints + 24)), (std::vector<int32_t>{40, 41, 42, 43}));
  EXPECT_EQ(uint32_t(ints[24]), 7u);
  EXPECT_EQ(ints[25], 0);
  // The xf record asks for 64 bytes at offset 24 and would end at 88, while tail 1 has 28 bytes.
  // Both lines belong to the single material made so far.
  EXPECT_EQ(log.startingWith("<zuMaterialParamRecord> material \"\": the value of \"xf\"").size(), 2u);
  EXPECT_EQ(log.count(zuLOG_WARN, "シェーダパラメータ(odd)の型(0)が非対応"), 1);

  // Textures: the later slot of a repeated name wins; a record maps its ID; unmapped IDs keep -1.
  EXPECT_EQ(meta->textureNames(), (std::vector<std::string>{"mask", "detail", "mask", "plain"}));
  int32_t slot = 0, index = 0;
  // "mask" is listed with slot 3 and then slot 5, and its record names texture ID 21, which
  // resolves to index 1.
  m->findTextureBinding("mask", &slot, &index);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(index, 1);
  // "detail" has no slot key in the file and reads as slot 0. Its ID 99 matches no texture, so the
  // index stays -1.
  m->findTextureBinding("detail", &slot, &index);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(index, -1);
  // The slot still holds 0 from the lookup above, so the -1 shows that an unknown name overwrites
  // the output instead of leaving it alone.
  m->findTextureBinding("nothing", &slot, &index);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(index, -1);

  // Keys: the parameters by kind, writing the constant data in place; "tint.y" and "tint" share bytes.
  const struct {
    const char* key;
    uint8_t type;
  } keys[] = {{"tint", 6}, {"tint.y", 2}, {"xf", 6}, {"count", 1}, {"mask", 1}, {"u2Offset", 2},
              {"emissiveColor", 6}, {"useDepthFade", 1}, {"AlbedoColor", 6}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    const auto* d = m->findPropertyDescription(zuKey(k.key));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, k.type);
  }
  // A parameter without a place in the constants gets no key either.
  EXPECT_EQ(m->findPropertyDescription(zuKey("odd")), nullptr);
  EXPECT_EQ(db_->findTable(zuKey(expected))->size(), 25u + 4u + 1u + 3u);   // fixed, tint.*, tint, xf/count/mask
  // Writing the component key changes byte 4 of the constants, which is the second float read back
  // through "tint".
  m->setProperty(zuKey("tint.y"), floatArg(2.0f));
  EXPECT_EQ(floatsOf(m->getProperty(zuKey("tint")), 4), (std::vector<float>{0.1f, 2.0f, 0.3f, 0.4f}));
  m->setProperty(zuKey("tint.y"), stringArg("x"));   // not a number: the float stays
  EXPECT_FLOAT_EQ(values[1], 2.0f);
  // Two floats given to a four-float parameter replace the first two only; 0.3 and 0.4 remain.
  m->setProperty(zuKey("tint"), floatsArg({7.0f, 8.0f}));
  EXPECT_EQ((std::vector<float>(values, values + 4)), (std::vector<float>{7.0f, 8.0f, 0.3f, 0.4f}));
  EXPECT_EQ(m->getProperty(zuKey("count")).toInt(), 40);
  // An integer vector is exposed as a single integer, so the key reads and writes the first
  // component and 41, 42, 43 are left as they were.
  m->setProperty(zuKey("count"), intArg(5));
  EXPECT_EQ((std::vector<int32_t>(ints + 20, ints + 24)), (std::vector<int32_t>{5, 41, 42, 43}));
  m->setProperty(zuKey("mask"), uintArg(0xFFFFFFFFu));
  EXPECT_EQ(m->getProperty(zuKey("mask")).toUInt(), 0xFFFFFFFFu);
  EXPECT_EQ(floatsOf(m->getProperty(zuKey("xf")), 16)[15], 15.0f);
  // The fixed keys: "u2Offset" is the first float of the second offset vector only.
  m->setProperty(zuKey("u2Offset"), floatArg(0.25f));
  EXPECT_FLOAT_EQ(blockFloat(m, 96), 0.25f);
  EXPECT_FLOAT_EQ(blockFloat(m, 80), 0.0f);
  // A fixed key treats a string differently from "tint.y" above: the value drops to 0 instead of
  // staying at 0.25.
  m->setProperty(zuKey("u2Offset"), stringArg("x"));
  EXPECT_FLOAT_EQ(blockFloat(m, 96), 0.0f);
  // The 0xFF in bits 16 to 23 comes back as the third value, 1. The top byte 0x80 does not reach
  // the fourth value.
  m->setProperty(zuKey("emissiveColor"), uintArg(0x80FF0000u));
  EXPECT_EQ(floatsOf(m->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{0, 0, 1, 0}));   // the element's intensity, 0

  // A second material of the same element has its own table and its own constants.
  zuCustomPBRMaterial* other = make(resource, 1);
  EXPECT_STRNE(other->getTypeInfo()->name(), m->getTypeInfo()->name());
  // The first material's tint was set to 7 by now, while this one still reads the default 0.1.
  EXPECT_FLOAT_EQ(floatsOf(other->getProperty(zuKey("tint")), 4)[0], 0.1f);

  // The name is copied because it is needed for the lookup after release(), when the material and
  // its type info may no longer exist.
  const std::string name = m->getTypeInfo()->name();
  // teardown() empties the material while the reference is still held, so reading a property must
  // then fail cleanly rather than reach for the dropped constants.
  m->teardown();
  EXPECT_EQ(m->constantData(), nullptr);
  EXPECT_EQ(m->customPixelShader(), nullptr);
  EXPECT_FALSE(m->getProperty(zuKey("tint")).isok());
  m->release();
  EXPECT_EQ(db_->findTable(zuKey(name.c_str())), nullptr);
  other->release();
}

TEST_F(CustomMaterialTest, FlatMetaAndRefusedFiles) {
  // Flat metadata: "version" 1 and "cb" without "tex" makes the dictionary itself the constants.
  const auto flat = [](zuPackWriter& w) {
    // The constants' keys are written directly into this dictionary, next to "version"; the 0
    // under "cb" holds none of them.
    zuPackWriter::DictScope meta(w);
    key(w, "version");
    w.writeInt(1);
    key(w, "cb");
    w.writeInt(0);
    constants(w);
  };
  // A value size too small for the matrix: the matrix and what follows get no place.
  const auto small = [](zuPackWriter& w) {
    zuPackWriter::DictScope meta(w);
    // With 48 bytes, tint takes 0 to 16 and xf would end at 80, so xf takes no room. count (16 to
    // 32) and mask (32 to 48) still fit.
    constants(w, 48);
  };
  std::vector<uint8_t> notSpirv = spirv();
  // Flipping the first byte spoils the magic number that opens every SPIR-V module, leaving the
  // rest of the code intact.
  notSpirv[0] ^= 0xFF;
  NamedFiles services;
  services.files["flat"] = shaderFile(6, spirv(), flat);
  services.files["small"] = shaderFile(6, spirv(), small);
  // Version 4 is refused as too old, while 5 and 6 load in these tests. Version 0 below gets a
  // different message, the one that junk data gets.
  services.files["old"] = shaderFile(4, spirv(), flat);
  services.files["noversion"] = shaderFile(0, spirv(), flat);
  // The code is stored under "vs", so the file is well formed but has no "ps" entry to load.
  services.files["dx"] = shaderFile(6, spirv(), flat, "vs");
  services.files["notspirv"] = shaderFile(6, notSpirv, flat);
  services.files["junk"] = std::vector<uint8_t>(64, 0x5A);
  const char* names[] = {"flat", "small", "old", "noversion", "dx", "notspirv", "junk", "absent"};
  std::vector<std::vector<uint8_t>> records;
  // Record i names shader i, so make(resource, i) picks the file at names[i]. Record 1 alone has
  // shader type 7, to show that the type is kept.
  for (uint32_t i = 0; i < 9; ++i) {
    std::vector<uint8_t> r = customRecord(i == 1 ? 7 : 6);
    std::memcpy(r.data() + 528, &i, 4);   // shader index; 8 is past the list
    records.push_back(r);
  }
  const std::vector<uint8_t> file =
      materialResourceFile(records, {"a.mov", "b.mov", "c.mov"}, std::vector<const char*>(names, names + 8));
  zuModelResource resource;
  ASSERT_TRUE(resource.load(device_, "flat.scn", file.data(), file.size(), services));

  CapturedLog log;
  zuCustomPBRMaterial* m = make(resource, 0);
  ASSERT_NE(m->meta(), nullptr);
  EXPECT_TRUE(m->meta()->textureNames().empty());
  EXPECT_EQ(m->meta()->parameter("xf")->offset, 16u);
  EXPECT_FALSE(m->isForward());
  EXPECT_EQ(m->colorPickTiming(), 0);
  EXPECT_EQ(m->shaderType(), 6);
  m->release();

  zuCustomPBRMaterial* s = make(resource, 1);
  EXPECT_EQ(s->shaderType(), 7);   // type 7 stays 7 without "forward"
  EXPECT_EQ(s->meta()->parameter("xf")->size, 0u);
  EXPECT_EQ(s->meta()->valuePointer("xf"), nullptr);
  // count takes offset 16, the place xf would have had, because a parameter that does not fit does
  // not move the next free offset.
  EXPECT_EQ(s->meta()->parameter("count")->offset, 16u);
  EXPECT_EQ(s->meta()->parameter("mask")->size, 16u);
  EXPECT_EQ(log.startingWith("<zuCustomShaderMeta> material \"\": the parameter \"xf\"").size(), 1u);
  s->release();

  // Each refused file: no shader, no metadata, the 25 fixed keys, and its lines.
  const struct {
    uint32_t index;
    const char* debug;
  } refused[] = {{2, "シェーダファイルのバージョンが古いのでこのファイルは使えません<old>: version 4"},
                 {3, "zushaderファイルである可能性が低いです<noversion>"},
                 {4, nullptr},
                 {5, nullptr},
                 {6, "zushaderファイルである可能性が低いです<junk>"}};
  // Rows without a debug text check only the general warning; the specific error for "notspirv" is
  // checked in the block after this loop.
  for (const auto& row : refused) {
    SCOPED_TRACE(row.index);
    CapturedLog lines;
    zuCustomPBRMaterial* r = make(resource, row.index);
    EXPECT_EQ(r->customPixelShader(), nullptr);
    EXPECT_EQ(r->meta(), nullptr);
    EXPECT_EQ(r->constantDataSize(), 0u);
    // A refused file leaves the material usable with its fixed keys: the per-instance table is
    // still registered, just without any parameter keys.
    EXPECT_EQ(db_->findTable(zuKey(r->getTypeInfo()->name()))->size(), 25u);
    EXPECT_EQ(lines.count(zuLOG_WARN, std::string("シェーダを初期化できませんでした。<") + names[row.index] + ">"), 1);
    if (row.debug) {
      EXPECT_EQ(lines.count(zuLOG_DEBUG, row.debug), 1);
    }
    EXPECT_FALSE(r->isForward());
    r->release();
  }
  {
    CapturedLog lines;
    zuCustomPBRMaterial* r = make(resource, 5);
    EXPECT_EQ(lines.count(zuLOG_ERROR, "<zuCustomPBRMaterial::loadCustomShader> the pixel shader of <notspirv> is no "
                                       "SPIR-V module"),
              1);
    r->release();
    CapturedLog absent;
    r = make(resource, 7);
    EXPECT_EQ(absent.count(zuLOG_WARN, "シェーダファイルが読み込めていません<absent>"), 1);
    r->release();
    CapturedLog past;
    // The failed assertion is only logged here, and creation carries on to a material without
    // custom parameters.
    r = make(resource, 8);
    EXPECT_EQ(past.count(zuLOG_ERROR, "<DEBUG_ASSERT> shaderInfo && \"shaderInfo == nullptrになることは通常ありえない（実装バグの可能性）\""), 1);
    EXPECT_EQ(r->findPropertyDescription(zuKey("tint")), nullptr);
    EXPECT_NE(r->findPropertyDescription(zuKey("Roughness")), nullptr);   // the PBR table behind it
    r->release();
  }
}

// Parameter records that break a rule: too short, past the second tail, an unterminated name.
TEST_F(CustomMaterialTest, BrokenParameterRecords) {
  // Eight bytes are enough for every value named below (offset 0, size 4), so the only thing wrong
  // in a row is its second tail.
  std::vector<uint8_t> tail1(8, 0);
  // A record named "a" naturally takes 20 + 1 + 1 = 22 bytes. A stored size of 20 leaves no room
  // for the name, and 200 runs past the tail.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> build;
    size_t kept;
    const char* line;
  } rows[] = {
      {"short", [](std::vector<uint8_t>& t) { record(t, "a", 0, 4, 20); }, 0, "has the size 20"},
      {"past", [](std::vector<uint8_t>& t) { record(t, "a", 0, 4, 200); }, 0, "has the size 200"},
      {"unterminated",
       [](std::vector<uint8_t>& t) {
         // The last byte of this record is the name's terminator, so it must be overwritten before
         // the next record is appended. The stored size is still right, which lets the reader step
         // over it and keep "b".
         record(t, "ab", 0, 4);
         t.back() = 'c';
         record(t, "b", 0, 4);
       },
       1, "has no terminated name"},
      {"missing", [](std::vector<uint8_t>& t) { record(t, "a", 0, 4); }, 1, "lies past the parameter records"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> tail2;
    row.build(tail2);
    std::vector<uint8_t> r = materialRecord(1, 6, tail1, tail2);
    const std::vector<uint8_t> file = materialResourceFile({r});
    zuModelResource resource;
    ASSERT_TRUE(resource.load(nullptr, "rec.scn", file.data(), file.size()));
    CapturedLog log;
    // Two records are asked for in every row. A wrong size ends the reading with nothing kept and
    // one line, since the next record can't be located; "missing" keeps its one record and reports
    // the second.
    EXPECT_EQ(zu::gfx::scene::zuParamRecords(*resource.getMaterialElement(0), 2).size(), row.kept);
    const auto lines = log.startingWith("<zuMaterialParamRecord>");
    // This must stop the test on a mismatch, as lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].second.find(row.line), std::string::npos) << lines[0].second;
  }
}

}  // namespace
