/*
 * Runs GoogleTest cases that fill a zuSceneCommonResourceHolder on the fixture's device and check
 * what its getters then give back: shaders, input layouts, textures, a buffer and a render target.
 * Each test makes its own holder and calls create() before relying on its contents; some then
 * provoke bad indices, a hidden shader binary, absent shader stages or a release. The last test
 * draws with the held shaders and compares the pixels read back with values worked out on the CPU.
 * Two hooks are plain functions that read file-level variables, so a test sets those variables
 * before the call that triggers the hook and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/frameconstants.h"
#include "zu/gfx/meshshaderfiles.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/texturesave.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::readTexels;
using Holder = zuSceneCommonResourceHolder;

// Ends with an open bracket so that it works both as a prefix search and, with a path and ">"
// appended, as one complete log line.
const std::string kNotFound = "<zuSceneCommonResourceHolder::create> shader binary is not found. <";

// The built-in shaders, with one path made to be missing.
const char* gHidden = nullptr;
// Matches the whole path, and an empty handle stands for a binary that is not there. With gHidden
// null nothing is hidden and the lookups go straight through.
zuMemoryBuffer::Handle lookupHiding(const char* path) {
  if (gHidden && std::strcmp(path, gHidden) == 0) return {};
  return findShaderBinaryIfPresent(path);
}

// Copied as a block over the device's capability bytes. StagesTheDeviceLacksAreNotMade changes
// index 2 for geometry and index 3 for tessellation, then sets both back to 1.
uint8_t gCaps[4] = {1, 0, 1, 1};
// Has no captures or arguments for the wanted values, so it reads gCaps at the moment it is
// called; gCaps must be filled in before the device is set up.
void overrideStages(zvkDeviceCaps& caps) { std::memcpy(caps.caps, gCaps, 4); }

// Every slot the getters can reach, as (getter, index, object), read without logging.
std::vector<const void*> everySlot(Holder& h) {
  // Collects bare pointers in a fixed getter order, without the index, so a caller can only ask
  // whether all are null. After a successful create some are still null, since buffers 1-6 are
  // empty slots. The constant buffer getter and the lookup by name are left out because they log a
  // failure when they find nothing.
  std::vector<const void*> slots;
  for (int32_t i = 0; i < Holder::kVertexShaderCount; ++i) slots.push_back(h.getVertexShader(i));
  for (int32_t i = 0; i < Holder::kPixelShaderCount; ++i) slots.push_back(h.getPixelShader(i));
  for (int32_t i = 0; i < Holder::kGeometryShaderCount; ++i) slots.push_back(h.getGeometryShader(i));
  for (int32_t i = 0; i < Holder::kHullShaderCount; ++i) slots.push_back(h.getHullShader(i));
  for (int32_t i = 0; i < Holder::kDomainShaderCount; ++i) slots.push_back(h.getDomainShader(i));
  for (int32_t i = 0; i < Holder::kComputeShaderCount; ++i) slots.push_back(h.getComputeShader(i));
  for (int32_t i = 0; i < Holder::kInputLayoutCount; ++i) slots.push_back(h.getInputLayout(i));
  for (int32_t i = 0; i < Holder::kDefaultTextureCount; ++i) slots.push_back(h.getDefaultTexture(i));
  for (int32_t i = 0; i < Holder::kBufferCount; ++i) slots.push_back(h.getBuffer(i));
  slots.push_back(h.getRenderTarget(0));
  return slots;
}

class SceneCommonHolderTest : public GfxDeviceTest {
 protected:
  // Clears the capability hook even when an ASSERT has left a test early, so the next test's
  // device is not set up with overridden stages. The base class runs last because it takes down
  // the device.
  void TearDown() override {
    zuDevice::setCapsOverride(nullptr);
    GfxDeviceTest::TearDown();
  }
};


TEST_F(SceneCommonHolderTest, ShaderTablesHoldEveryEntry) {
  // Opened before create() so that it catches lines from both the loading and the getter calls
  // below.
  CapturedLog log;
  Holder holder;
  ASSERT_TRUE(holder.create(device_));
  std::set<const void*> distinct;
  for (int32_t i = 0; i < Holder::kVertexShaderCount; ++i) {
    EXPECT_NE(holder.getVertexShader(i), nullptr) << zu::gfx::scene::kMeshVertexShaderFiles[i];
    distinct.insert(holder.getVertexShader(i));
  }
  // Two table entries sharing one shader object would make the set smaller than the table, which
  // the null checks alone would not show.
  EXPECT_EQ(distinct.size(), size_t(Holder::kVertexShaderCount));
  EXPECT_NE(holder.getGeometryShader(0), nullptr);
  for (int32_t i = 0; i < Holder::kHullShaderCount; ++i) EXPECT_NE(holder.getHullShader(i), nullptr) << i;
  for (int32_t i = 0; i < Holder::kDomainShaderCount; ++i) EXPECT_NE(holder.getDomainShader(i), nullptr) << i;
  for (int32_t i = 0; i < Holder::kComputeShaderCount; ++i) EXPECT_NE(holder.getComputeShader(i), nullptr) << i;
  for (int32_t i = 0; i < Holder::kPixelShaderCount; ++i)
    EXPECT_NE(holder.getPixelShader(i), nullptr) << zu::gfx::scene::kMeshPixelShaderFiles[i];
  // No binary was reported missing while loading, and no getter refused an index that lies within
  // its table.
  EXPECT_EQ(log.startingWith(kNotFound).size(), 0u);
  EXPECT_EQ(log.startingWith("<zuSceneCommonResourceHolder::get").size(), 0u);
  // Pins the last name of each table. Other tests address shaders by number, so inserting or
  // reordering a name shifts what those numbers mean.
  EXPECT_EQ(std::string(zu::gfx::scene::kMeshVertexShaderFiles[41]), "meshskin_decal_zprepass.vso");
  EXPECT_EQ(std::string(zu::gfx::scene::kMeshPixelShaderFiles[22]), "decallight_material.pso");
}

TEST_F(SceneCommonHolderTest, MaterialPixelShadersSampleTheMaterialTexturesWithTheMaterialSampler) {
  Holder holder;
  ASSERT_TRUE(holder.create(device_));
  // The G-buffer programs read every surface map (albedo t0, AO t1, metallic t2, roughness t3, normal
  // t4, the detail maps t5 and t6, static shadow t8) and the mesh's three decal targets (t11-t13) with
  // sampler 5, the forward one albedo, AO and detail, the coverage tests the albedo, the light-weight
  // one albedo and detail; the decal set-up reads the decal's four textures (t8-t11) with sampler 1, as
  // the decal pass binds them, and no material map; the depth-only and occlusion ones nothing.
  struct Row {
    int32_t index;
    std::vector<int32_t> slots;
    int32_t sampler;
  };
  // A slot number has no fixed meaning across programs: t8 is the static shadow in programs 0 to 2
  // but a decal texture in program 22, and t11 differs in the same way. Each row therefore states
  // its own slots and sampler.
  const Row rows[] = {{0, {0, 1, 2, 3, 4, 5, 6, 8, 11, 12, 13}, 5},
                      {1, {0, 4, 8, 11, 12, 13}, 5},
                      {2, {0, 4, 8, 11, 12, 13}, 5},
                      {3, {0, 1, 5}, 5},
                      {5, {0}, 5},
                      {6, {0}, 5},
                      {21, {0, 5}, 5},
                      {22, {8, 9, 10, 11}, 1}};
  for (const Row& row : rows) {
    // The pointer is dereferenced for each slot below, so a null has to end the test here.
    zuShader* shader = holder.getPixelShader(row.index);
    ASSERT_NE(shader, nullptr) << row.index;
    for (int32_t slot : row.slots) {
      EXPECT_TRUE(shader->hasTextureSlot(slot)) << zu::gfx::scene::kMeshPixelShaderFiles[row.index] << " t" << slot;
      EXPECT_EQ(shader->findSamplerSlot(slot), row.sampler)
          << zu::gfx::scene::kMeshPixelShaderFiles[row.index] << " t" << slot;
    }
  }
  // The negative side, checked for slot 0 only. Program 22 is in both lists: it reads t8-t11 but
  // not the albedo at t0.
  for (int32_t index : {4, 19, 20, 22}) EXPECT_FALSE(holder.getPixelShader(index)->hasTextureSlot(0)) << index;
}

TEST_F(SceneCommonHolderTest, GettersRefuseIndicesOutsideTheirTablesWithTheirLine) {
  Holder holder;
  ASSERT_TRUE(holder.create(device_));
  struct Row {
    const char* getter;
    int32_t last;
    // Lambdas without captures convert to this one pointer type, and returning const void* lets
    // getters of different object types share a table.
    const void* (*get)(Holder&, int32_t);
  };
  // The second column is the table's size minus one, written as a number on purpose: 41 means 42
  // vertex shaders. Adding an entry to the holder's tables means changing it here too.
  const Row rows[] = {
      {"getVertexShader", 41, [](Holder& h, int32_t i) -> const void* { return h.getVertexShader(i); }},
      {"getPixelShader", 22, [](Holder& h, int32_t i) -> const void* { return h.getPixelShader(i); }},
      {"getGeometryShader", 0, [](Holder& h, int32_t i) -> const void* { return h.getGeometryShader(i); }},
      {"getHullShader", 2, [](Holder& h, int32_t i) -> const void* { return h.getHullShader(i); }},
      {"getDomainShader", 3, [](Holder& h, int32_t i) -> const void* { return h.getDomainShader(i); }},
      {"getComputeShader", 3, [](Holder& h, int32_t i) -> const void* { return h.getComputeShader(i); }},
      {"getInputLayout", 5, [](Holder& h, int32_t i) -> const void* { return h.getInputLayout(i); }},
      {"getBuffer", 6, [](Holder& h, int32_t i) -> const void* { return h.getBuffer(i); }},
      {"getDefaultTexture", 6, [](Holder& h, int32_t i) -> const void* { return h.getDefaultTexture(i); }},
      {"getRenderTarget", 0, [](Holder& h, int32_t i) -> const void* { return h.getRenderTarget(i); }},
  };
  for (const Row& row : rows) {
    // A new log for each row keeps the total below to this getter's own lines.
    CapturedLog log;
    // The last valid index answers without a line (buffers 1-6 are empty slots).
    EXPECT_EQ(row.get(holder, row.last) != nullptr, std::string(row.getter) != "getBuffer") << row.getter;
    // Tries the first index past the end, the one just below zero and the lowest int32_t. For
    // getHullShader these are 3, -1 and -2147483648; a check of the upper bound alone would let
    // the negative ones through, and the log must print them signed.
    for (int32_t index : {row.last + 1, -1, int32_t(0x80000000)}) {
      EXPECT_EQ(row.get(holder, index), nullptr) << row.getter << " " << index;
      const std::string line = "<zuSceneCommonResourceHolder::" + std::string(row.getter) + "(" +
                               std::to_string(index) + ")> is failed.";
      EXPECT_EQ(log.count(zuLOG_ERROR, line), 1) << line;
    }
    // Three refusals give three lines, so the valid call made first in this row has logged
    // nothing.
    EXPECT_EQ(log.startingWith("<zuSceneCommonResourceHolder").size(), 3u) << row.getter;
  }
  CapturedLog log;
  // Even index 0 is refused, unlike an empty buffer slot, which returns null silently.
  EXPECT_EQ(holder.getConstantBuffer(0), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuSceneCommonResourceHolder::getConstantBuffer(0)> is failed."), 1);
  // The name map is empty: every key fails, printed as at most 32 characters.
  EXPECT_EQ(holder.getPixelShader("mesh_decal"), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuSceneCommonResourceHolder::getPixelShader(mesh_decal)> is failed."), 1);
  // Of the 40 characters only the first 32 may appear in the line, followed directly by the
  // closing bracket.
  const std::string longKey(40, 'k');
  EXPECT_EQ(holder.getPixelShader(longKey.c_str()), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuSceneCommonResourceHolder::getPixelShader(" + longKey.substr(0, 32) +
                                       ")> is failed."),
            1);
  // Buffers 1-6 are empty slots, not failures.
  for (int32_t i = 1; i < Holder::kBufferCount; ++i) EXPECT_EQ(holder.getBuffer(i), nullptr) << i;
  // Tells a valid but empty slot from a refused index: both return null, and only the second
  // writes a line.
  EXPECT_EQ(log.startingWith("<zuSceneCommonResourceHolder::getBuffer").size(), 0u);
}

TEST_F(SceneCommonHolderTest, DefaultTexturesBufferAndDecalTarget) {
  Holder holder;
  ASSERT_TRUE(holder.create(device_));
  struct Solid {
    const char* name;
    uint32_t texel;   // R in the lowest byte
  };
  // Read from the lowest byte up as R, G, B, A. The normal texel 0xFFFF8080 is 0x80, 0x80, 0xFF,
  // 0xFF, which decodes to a direction close to +z, and black differs from black0 only in its
  // alpha byte.
  const Solid solids[5] = {{"zuSceneCommonResourceHolder.black", 0xFF000000u},
                           {"zuSceneCommonResourceHolder.black0", 0x00000000u},
                           {"zuSceneCommonResourceHolder.white", 0xFFFFFFFFu},
                           {"zuSceneCommonResourceHolder.gray", 0xFF808080u},
                           {"zuSceneCommonResourceHolder.normal", 0xFFFF8080u}};
  for (int32_t i = 0; i < 5; ++i) {
    zuTexture* t = holder.getDefaultTexture(i);
    ASSERT_NE(t, nullptr) << i;
    EXPECT_STREQ(t->getName(), solids[i].name);
    EXPECT_EQ(t->getWidth(), 32u);
    EXPECT_EQ(t->getHeight(), 32u);
    EXPECT_EQ(t->getFormat(), zvkFormat::R8G8B8A8_UNORM);
    const std::vector<uint32_t> texels = readTexels(t->getZvkTexture(), 32, 32);
    // The matching texels must number 1024, the whole 32 x 32 image, so a partly filled texture
    // fails as well.
    EXPECT_EQ(std::count(texels.begin(), texels.end(), solids[i].texel), 32 * 32) << solids[i].name;
  }
  // The decal lights' depth pair: one name for both, a depth target and a colour target.
  struct Depth {
    int32_t index;
    zvkFormat format;
    uint32_t bind;
  };
  for (const Depth& d : {Depth{5, zvkFormat::D32_FLOAT, 64}, Depth{6, zvkFormat::R32_FLOAT, 40}}) {
    zuTexture* t = holder.getDefaultTexture(d.index);
    ASSERT_NE(t, nullptr) << d.index;
    // The comparison is exact, and this name is spelled differently from the prefix of the five
    // solid textures; changing the spelling on one side only breaks the test.
    EXPECT_STREQ(t->getName(), "zuSceneCommonResourcerHolder.DECALLIGHT_DEPTH");
    EXPECT_EQ(t->getWidth(), 1024u);
    EXPECT_EQ(t->getHeight(), 1024u);
    EXPECT_EQ(t->getMipLevels(), 1u);
    EXPECT_EQ(t->getArrayLayers(), 1u);
    EXPECT_EQ(t->getFormat(), d.format);
    EXPECT_EQ(t->desc2D().bindFlags, d.bind);
  }
  zuBuffer* buffer = holder.getBuffer(0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->desc().code, 5301u);
  EXPECT_EQ(buffer->desc().elementSize, 4u);
  EXPECT_EQ(buffer->desc().elementCount, 16u);
  EXPECT_EQ(buffer->desc().usage, 2u);

  zuRenderBuffer* target = holder.getRenderTarget(0);
  ASSERT_NE(target, nullptr);
  zuRenderTargetGroup* group = target->renderTargetGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->colorCount(), 1u);
  // Pointers are compared, not descriptions: the target must draw into the very textures handed
  // out at indices 6 and 5, so that a pass reading those textures sees what was drawn through the
  // target.
  EXPECT_EQ(group->colorAttachment(0), holder.getDefaultTexture(6));
  EXPECT_EQ(group->depthAttachment(), holder.getDefaultTexture(5));
  EXPECT_EQ(group->colorLoadOp(0), 1u);
  EXPECT_EQ(group->depthLoadOp(), 1u);
  EXPECT_EQ(target->getViewportWidth(), 1024u);
  EXPECT_EQ(target->getViewportHeight(), 1024u);
}

TEST_F(SceneCommonHolderTest, InputLayoutsAsTheDeviceReceivedThem) {
  Holder holder;
  ASSERT_TRUE(holder.create(device_));
  struct Element {
    zvkFormat format;
    uint32_t offset;
  };
  using F = zvkFormat;
  // Each offset is the previous one plus the size of the previous format: 12 + 12 = 24, 24 + 16 =
  // 40, 40 + 8 = 48, 48 + 4 = 52, with no padding.
  const std::vector<Element> full = {{F::R32G32B32_FLOAT, 0}, {F::R32G32B32_FLOAT, 12}, {F::R32G32B32A32_FLOAT, 24},
                                     {F::R32G32_FLOAT, 40},   {F::R8G8B8A8_UINT, 48},   {F::R32G32_FLOAT, 52}};
  // The 16-bit formats take 8 bytes where the full layout spends 12 or 16, so the offsets run 12,
  // 20, 28, 36, 40. The position stays in 32-bit floats.
  const std::vector<Element> half = {{F::R32G32B32_FLOAT, 0},     {F::R16G16B16A16_FLOAT, 12},
                                     {F::R16G16B16A16_FLOAT, 20}, {F::R32G32_FLOAT, 28},
                                     {F::R8G8B8A8_UINT, 36},      {F::R16G16B16A16_FLOAT, 40}};
  struct Row {
    int32_t layout;
    const std::vector<Element>* elements;
    // How many leading elements the layout uses. The skinned layouts take all six, the others stop
    // after the texture coordinates, so both kinds share the same first four offsets.
    uint32_t count;
  };
  const Row rows[] = {{Holder::INPUT_FULL, &full, 4},           {Holder::INPUT_FULL_SKINNED, &full, 6},
                      {Holder::INPUT_HALF, &half, 4},           {Holder::INPUT_HALF_SKINNED, &half, 6},
                      {Holder::INPUT_GEOMETRY_CACHE, &full, 4}, {Holder::INPUT_GEOMETRY_CACHE_HALF, &half, 4}};
  std::set<const void*> distinct;
  for (const Row& row : rows) {
    zuVertexFormat* layout = holder.getInputLayout(row.layout);
    ASSERT_NE(layout, nullptr) << row.layout;
    distinct.insert(layout);
    // Must stop the test on a mismatch, because the loop below indexes the layout's elements up to
    // this count.
    ASSERT_EQ(layout->elements().size(), row.count) << row.layout;
    for (uint32_t e = 0; e < row.count; ++e) {
      const zuVertexElement& got = layout->elements()[e];
      EXPECT_STREQ(got.semanticName, "LOCATION") << row.layout << "/" << e;
      EXPECT_EQ(got.semanticIndex, e) << row.layout << "/" << e;
      EXPECT_EQ(got.format, (*row.elements)[e].format) << row.layout << "/" << e;
      EXPECT_EQ(got.byteOffset, (*row.elements)[e].offset) << row.layout << "/" << e;
      EXPECT_EQ(got.inputSlot, 0u);
      EXPECT_EQ(got.inputRate, 0u);
    }
  }
  // Layouts with equal elements, such as INPUT_FULL and INPUT_GEOMETRY_CACHE, must still be
  // separate objects.
  EXPECT_EQ(distinct.size(), 6u);
}

TEST_F(SceneCommonHolderTest, AMissingShaderEmptiesTheHolder) {
  // Built entries of every stage, each hidden in turn (the movie's program among them, the table's
  // last pixel program to be built): create fails with nothing held, and the holder is filled again
  // once the binary is back.
  for (const char* hidden : {"res://shaders/mesh.vso", "res://shaders/mesh_decal.pso", "res://shaders/mesh_movie.pso",
                             "res://shaders/mesh_shadow.gso",
                             "res://shaders/mesh_tessellation_singleshadow.dso",
                             "res://shaders/meshskin_blendshape_half.cso"}) {
    gHidden = hidden;
    // The holder gets its lookup at construction and keeps using it, so the second create() on the
    // same object succeeds only because gHidden has been cleared by then.
    Holder holder(&lookupHiding);
    CapturedLog log;
    EXPECT_FALSE(holder.create(device_)) << hidden;
    // Shaders built before the hidden one was reached must be dropped too; a failed create may not
    // leave a partly filled holder.
    for (const void* slot : everySlot(holder)) EXPECT_EQ(slot, nullptr) << hidden;
    // With this lookup the not-found line for the hidden path is expected to be absent at error
    // level; the false result is what reports the failure.
    EXPECT_EQ(log.count(zuLOG_ERROR, kNotFound + hidden + ">"), 0) << hidden;
    // Always reached, since the checks above are EXPECTs that do not leave the test. An ASSERT
    // before this line could leave the path hidden.
    gHidden = nullptr;
    EXPECT_TRUE(holder.create(device_)) << hidden;
    EXPECT_NE(holder.getVertexShader(0), nullptr) << hidden;
  }
}

TEST_F(SceneCommonHolderTest, StagesTheDeviceLacksAreNotMade) {
  struct Row {
    uint8_t geometry, tessellation;
  };
  // Covers each stage missing alone and both missing together; the other tests run with the
  // capabilities the device itself reports.
  for (const Row& row : {Row{0, 1}, Row{1, 0}, Row{0, 0}}) {
    gCaps[2] = row.geometry;
    gCaps[3] = row.tessellation;
    // The fixture has already set up a device with its own capabilities, so it is replaced by
    // hand. The order matters: TearDown clears the hook, so the hook is installed after it, and
    // before SetUp makes the new device.
    TearDown();
    zuDevice::setCapsOverride(&overrideStages);
    SetUp();
    {
      // Lives in an inner block so that the holder and its resources are gone before the next
      // round's TearDown removes the device they belong to.
      Holder holder;
      ASSERT_TRUE(holder.create(device_));
      CapturedLog log;
      // For the row {0, 1} the geometry shader must be null while all hull and domain shaders
      // exist. Create still succeeds, as a missing stage is not an error.
      EXPECT_EQ(holder.getGeometryShader(0) != nullptr, row.geometry != 0);
      for (int32_t i = 0; i < Holder::kHullShaderCount; ++i)
        EXPECT_EQ(holder.getHullShader(i) != nullptr, row.tessellation != 0) << i;
      for (int32_t i = 0; i < Holder::kDomainShaderCount; ++i)
        EXPECT_EQ(holder.getDomainShader(i) != nullptr, row.tessellation != 0) << i;
      EXPECT_NE(holder.getComputeShader(3), nullptr);
      // Asking for a shader of an absent stage gives null without a line, as with an empty buffer
      // slot; lines are for indices outside the table.
      EXPECT_EQ(log.startingWith("<zuSceneCommonResourceHolder").size(), 0u);
    }
    zuDevice::setCapsOverride(nullptr);
  }
  gCaps[2] = gCaps[3] = 1;
}

TEST_F(SceneCommonHolderTest, ReleaseDropsEverythingAndTheHolderFillsAgain) {
  // Run before each of the two readings of the live totals, so that objects dropped earlier but
  // not yet collected do not make them differ.
  collect();
  const auto before = gfx::testing::liveTotals(device_->getZvkInstance());
  Holder holder;
  ASSERT_TRUE(holder.create(device_));
  holder.release();
  for (const void* slot : everySlot(holder)) EXPECT_EQ(slot, nullptr);
  collect();
  EXPECT_EQ(gfx::testing::liveTotals(device_->getZvkInstance()), before);
  // Uses the same holder again, so release() must leave it in a state that create() accepts.
  ASSERT_TRUE(holder.create(device_));
  for (int32_t i = 0; i < Holder::kDefaultTextureCount; ++i) EXPECT_NE(holder.getDefaultTexture(i), nullptr) << i;
}

// The G-buffer programs with the mesh vertex shader and the full layout, drawn over a 16 x 16
// G-buffer: a triangle covering it, normal +z, at clip w 3, with a known material block and a white
// albedo texture, or a grey one read in sRGB or as linear data.
TEST_F(SceneCommonHolderTest, GBufferProgramsWriteTheSurfaceAsTheSharedEncodingsSay) {
  Holder holder;
  ASSERT_TRUE(holder.create(device_));
  constexpr uint32_t kSide = 16;
  // In order: albedo with flags, normal, surface values, draw record and linear depth. Each format
  // takes 32 bits per texel, which lets one readTexels call type serve all five.
  const zvkFormat formats[5] = {zvkFormat::R8G8B8A8_UNORM, zvkFormat::R8G8B8A8_SNORM, zvkFormat::R8G8B8A8_UNORM,
                                zvkFormat::R32_UINT, zvkFormat::R32_FLOAT};
  zuRenderBuffer gbuffer;
  ASSERT_TRUE(gbuffer.create(device_, 5, kSide, kSide, kSide, kSide, formats, nullptr, 0, 1, 1, 1, 0, 0, 0, 1.0f,
                             nullptr, 0, false));

  // Position, normal, tangent, texture coordinates (48 bytes, layout 0).
  struct Vertex {
    float position[3], normal[3], tangent[4], uv[2];
  };
  // With w = 3 the corners land at (-1, -1), (3, -1) and (-1, 3) after the divide, so the one
  // triangle covers the whole viewport and no edge crosses it. Its depth is 1.5 / 3 = 0.5, inside
  // the clip range.
  const Vertex triangle[3] = {{{-3, -3, 1.5f}, {0, 0, 1}, {1, 0, 0, 1}, {0, 0}},
                              {{9, -3, 1.5f}, {0, 0, 1}, {1, 0, 0, 1}, {1, 0}},
                              {{-3, 9, 1.5f}, {0, 0, 1}, {1, 0, 0, 1}, {0, 1}}};
  const zuBufferInitData vertexData{triangle};
  zuGrab<zuVertexBuffer> vertices(device_->createVertexBuffer(sizeof(Vertex), 3, 0, &vertexData));
  // The frame block: the view-projection (identity but w = 3), the camera, near 1 and far 5 (with
  // 1 / (far - near)), so the linear depth is (3 - 1) / 4; the draw's world matrix and its previous one.
  zuConstantBufferEvryFrame frame{};
  // Diagonal, so it reads the same by rows or by columns and the result does not depend on the
  // matrix convention.
  const float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3};
  std::memcpy(frame.viewProjection_g, viewProjection, sizeof viewProjection);
  frame.eye_g[3] = 1.0f;
  frame.cameraParam_g[2] = 1.0f, frame.cameraParam_g[3] = 5.0f;
  frame.cameraParamPreCalc_g[0] = 0.25f, frame.cameraParamPreCalc_g[3] = 1.0f;
  const zuBufferInitData frameData{&frame};
  zuGrab<zuConstantBuffer> global = device_->createConstantBuffer(sizeof frame, &frameData, "frame");
  const float world[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                           1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const zuBufferInitData worldData{world};
  zuGrab<zuConstantBuffer> transforms = device_->createConstantBuffer(sizeof world, &worldData, "world");
  // Created without data; each row below writes all 304 bytes before it draws.
  zuGrab<zuConstantBuffer> material = device_->createConstantBuffer(304, nullptr, "material");
  // Point filtering returns texel values unblended, so the expected colours can be computed
  // directly.
  zuDeviceObjectOwner<zuSampler> sampler(device_->createSampler(
      {zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::REPEAT, zvkCompareOp::NEVER}));
  zuRasterizerDesc rasterizerDesc{};
  rasterizerDesc.fillMode = 1;
  // Without culling, the winding of the triangle cannot decide whether it appears.
  rasterizerDesc.cullMode = uint32_t(zvkCullMode::NONE);
  rasterizerDesc.depthClipEnable = true;
  zuDeviceObjectOwner<zuRasterizerState> rasterizer(device_->createRasterizerState(rasterizerDesc));
  zuBlendDesc blendDesc{};
  blendDesc.renderTarget[0] = {false, 1, 0, 0, 1, 0, 0, 0xF};
  zuDeviceObjectOwner<zuBlendState> blend(device_->createBlendState(blendDesc));

  // An albedo texture of 4 x 4 texels of 128 with its mip chain, as the baker writes a colour image
  // (DXGI 29, sRGB) and as it wrote one before (DXGI 28): sampled, the first gives 128 decoded to
  // linear light, 0.2158, the second 128 / 255 as it stands.
  const auto greyTexture = [this](zvkFormat format) {
    std::vector<std::vector<uint8_t>> levels;
    // Runs for sides 4, 2 and 1, giving 64, 16 and 4 bytes, and ends when 1 / 2 becomes 0. Every
    // level holds the same grey, so the mip level chosen does not affect the result.
    for (uint32_t side = 4; side >= 1; side /= 2) levels.emplace_back(size_t(side) * side * 4, uint8_t(128));
    std::vector<uint8_t> dds;
    zuGrab<zuTexture> texture(new zuTexture);
    // An ASSERT cannot be used in a lambda that returns a value; the check after both calls stops
    // the test if a texture was not made.
    EXPECT_TRUE(zuEncodeDDSLevels(dds, format, 4, 4, levels));
    texture->createFromDDSMemory(device_, dds.data(), uint32_t(dds.size()), 0, "grey");
    return texture;
  };
  const zuGrab<zuTexture> srgbGrey = greyTexture(zvkFormat::R8G8B8A8_SRGB);
  const zuGrab<zuTexture> unormGrey = greyTexture(zvkFormat::R8G8B8A8_UNORM);
  ASSERT_TRUE(srgbGrey->getZvkTexture() && unormGrey->getZvkTexture());

  struct Row {
    const char* what;
    int32_t program;
    float alpha, threshold;
    uint32_t covered;     // pixels of the 256 drawn
    zuTexture* albedo;    // null: the default white
    float texel;          // the albedo texture's colour in linear light
  };
  // Programs 0, 1 and 2 treat alpha differently: 0 ignores it, 1 drops the pixel when 0.25 is
  // below 0.5 but keeps it against 0.1, and 2 dithers, so an alpha of 0.5 keeps 128 of the 256
  // pixels.
  const Row rows[] = {{"plain, alpha kept out of the rule", 0, 0.25f, 0.5f, 256, nullptr, 1.0f},
                      {"alpha test below the threshold", 1, 0.25f, 0.5f, 0, nullptr, 1.0f},
                      {"alpha test above the threshold", 1, 0.25f, 0.1f, 256, nullptr, 1.0f},
                      {"dither at one half", 2, 0.5f, 0.5f, 128, nullptr, 1.0f},
                      {"an sRGB albedo texture, decoded", 0, 0.25f, 0.5f, 256, srgbGrey.get(), 0.2158605f},
                      {"a linear albedo texture, as it stands", 0, 0.25f, 0.5f, 256, unormGrey.get(), 128 / 255.0f}};
  for (const Row& row : rows) {
    // Zeroed for each row, so constants not written below are 0 and nothing carries over from the
    // previous row. The offsets given to put() must agree with the shaders' material block, and
    // put() does no range check; the last write ends at byte 296.
    uint8_t block[304] = {};
    const auto put = [&block](uint32_t offset, const void* value, size_t size) {
      std::memcpy(block + offset, value, size);
    };
    const float albedo[4] = {0.25f, 0.5f, 0.75f, row.alpha};
    const float surface[2] = {0.4f, 0.6f};   // roughness, metallic
    const float uvScale[4] = {1, 1, 1, 1};
    const float receivesShadows = 1.0f;
    // Must not be 0: the readback takes a 0 in the record target as a pixel that was not drawn.
    const uint32_t drawRecord = 7;
    put(48, albedo, 16);
    put(112, uvScale, 16);
    put(144, surface, 8);
    put(200, &receivesShadows, 4);
    const float useAlbedoTexture = row.albedo ? 1.0f : 0.0f;
    put(160, &useAlbedoTexture, 4);
    put(244, &row.threshold, 4);
    put(292, &drawRecord, 4);
    device_->updateBuffer(material.get(), 0, sizeof block, block);

    zuShader* ps = holder.getPixelShader(row.program);
    ASSERT_NE(ps, nullptr) << row.what;
    zuPipelineCreateInfo info;
    info.setRenderPass(gbuffer.currentRenderPass());
    info.setRasterizerState(rasterizer.get());
    info.setBlendState(blend.get());
    info.setVertexFormat(holder.getInputLayout(Holder::INPUT_FULL), sizeof(Vertex));
    info.setVertexShader(holder.getVertexShader(0));
    info.setPixelShader(ps);
    info.setPrimitiveTopology(4);
    info.setVertexConstantBuffer(0, global.get(), false, 0);
    info.setVertexConstantBuffer(2, transforms.get(), false, 0);
    info.setPixelConstantBuffer(0, global.get(), false, 0);
    info.setPixelConstantBuffer(5, material.get(), false, 0);
    // Binds only what the program declares; program 1, for example, has t0, t4 and t8 of these.
    // The row's own texture replaces white at t0 alone.
    for (int32_t slot : {0, 1, 2, 3, 4, 5, 6, 8})
      if (ps->hasTextureSlot(slot))
        info.setPixelTexture(uint32_t(slot), slot == 0 && row.albedo ? row.albedo : holder.getDefaultTexture(2),
                             ps->findSamplerSlot(slot));
    // The decal targets' slots as a mesh without decal targets binds them: clear black.
    for (int32_t slot : {11, 12, 13})
      if (ps->hasTextureSlot(slot))
        info.setPixelTexture(uint32_t(slot), holder.getDefaultTexture(1), ps->findSamplerSlot(slot));
    // Slot 5 is the sampler the material textures of these programs are paired with, so this one
    // object serves all the bindings made above.
    info.setPixelSampler(5, sampler.get());
    zuDeviceObjectOwner<zuPipeline> pipeline(device_->createGraphicsPipeline(info));
    ASSERT_TRUE(pipeline) << row.what;

    zuContext* context = device_->context();
    context->beginCommand(nullptr, 0);
    // All targets start at zero, which is what lets the loop below tell untouched pixels from
    // drawn ones.
    zvkClearValue clears[5] = {};
    context->beginRenderPass(gbuffer.currentRenderPass(), 5, clears, false);
    context->setViewport({0, 0, kSide, kSide, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, kSide, kSide};
    context->setScissors(1, &scissor);
    context->bindPipeline(pipeline.get());
    context->bindVertexBuffer(0, vertices.get(), 0);
    context->draw(3, 0);
    context->endRenderPass();
    context->endCommand();
    ASSERT_EQ(context->submit(), zvkSUCCESS) << row.what;

    std::vector<uint32_t> targets[5];
    for (uint32_t t = 0; t < 5; ++t) targets[t] = readTexels(gbuffer.attachment(t)->getZvkTexture(), kSide, kSide);
    // Takes byte k counted from the lowest, so k = 0 is red in the RGBA formats.
    const auto byte = [](uint32_t texel, int k) { return int((texel >> (8 * k)) & 0xFF); };
    uint32_t covered = 0;
    for (uint32_t p = 0; p < kSide * kSide; ++p) {
      if (targets[3][p] == 0) {
        EXPECT_EQ(targets[0][p], 0u) << row.what << " " << p;   // nothing drawn, nothing written
        continue;
      }
      ++covered;
      EXPECT_EQ(targets[3][p], drawRecord) << row.what << " " << p;
      // The albedo constant times the texture's colour; the flags: lit, receives shadows.
      const int albedoBytes[4] = {int(std::lround(255 * 0.25 * row.texel)), int(std::lround(255 * 0.5 * row.texel)),
                                  int(std::lround(255 * 0.75 * row.texel)), 0x4 | 0x1};
      // For the sRGB row, 255 * 0.25 * 0.2158605 is 13.8, so red is 14, with green 28 and blue 41;
      // the linear row gives 32, 64 and 96. The fourth byte holds the flags, 4 | 1 = 5. One step
      // of tolerance allows for rounding on the device.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(byte(targets[0][p], k), albedoBytes[k], 1) << row.what << " rt0." << k;
      // In the signed format 0x7F is 1.0 and sits in the third byte, so x and y are 0 and z is 1.
      EXPECT_EQ(targets[1][p], 0x007F0000u) << row.what << " normal +z";
      const int surfaceBytes[4] = {255, 102, 153, 255};
      // Bytes 1 and 2 are the roughness and metallic constants: 255 * 0.4 = 102 and 255 * 0.6 =
      // 153.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(byte(targets[2][p], k), surfaceBytes[k], 1) << row.what << " rt2." << k;
      float depth;
      // The texels were read as integers, so the bits are copied into a float; a cast would
      // convert the number instead.
      std::memcpy(&depth, &targets[4][p], 4);
      EXPECT_FLOAT_EQ(depth, 0.5f) << row.what;
    }
    // Catches what the loop cannot: a program that discards too many or too few pixels passes the
    // per-pixel checks but not this count.
    EXPECT_EQ(covered, row.covered) << row.what;
  }
}

}  // namespace
