// The box primitive on the CPU: the unit-box table, the cube weight its roundness gives the domain
// program (whose surface the golden frames check), its constant blocks, and what it gathers and
// records in each phase of the pass.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "zu/gfx/boxvertices.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/renderqueue.h"

namespace {

using zu::sg::zuMatrix;

TEST(GfxPrimitiveBox, TheUnitBoxTableHoldsEachFacesCornersNormalsAndTextureCoordinates) {
  static_assert(zuBOX_VERTEX_TABLE_SIZE == 1728 && sizeof(zuBoxVertex) == 48);
  struct Row {
    uint32_t index;
    float pos[3], normal[3], uv[2];
  } rows[] = {
      {0, {0.5f, -0.5f, 0.5f}, {1, 0, 0}, {0, 1}},      // +x, first corner
      {2, {0.5f, 0.5f, -0.5f}, {1, 0, 0}, {1, 0}},      // +x, first triangle's last
      {7, {-0.5f, -0.5f, 0.5f}, {-1, 0, 0}, {1, 1}},    // -x
      {12, {-0.5f, 0.5f, 0.5f}, {0, 1, 0}, {0, 1}},     // +y
      {19, {0.5f, -0.5f, -0.5f}, {0, -1, 0}, {1, 1}},   // -y
      {28, {0.5f, 0.5f, 0.5f}, {0, 0, 1}, {1, 0}},      // +z, the second triangle's middle
      {35, {0.5f, 0.5f, -0.5f}, {0, 0, -1}, {0, 0}},    // -z, the last corner
  };
  const zuBoxVertex* table = zuBoxVertices();
  for (const Row& r : rows) {
    const zuBoxVertex& v = table[r.index];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(v.pos[k], r.pos[k]) << r.index << " " << k;
      EXPECT_EQ(v.normal[k], r.normal[k]) << r.index << " " << k;
    }
    EXPECT_EQ(v.pos[3], 1.0f) << r.index;
    EXPECT_EQ(v.normal[3], 0.0f) << r.index;
    EXPECT_EQ(v.uv[0], r.uv[0]) << r.index;
    EXPECT_EQ(v.uv[1], r.uv[1]) << r.index;
  }
}

// The cube weight is 1 less the roundness, the roundness taken at most 1 (above it the sphere).
TEST(GfxPrimitiveBox, TheCubeWeightIsOneLessTheRoundnessAtMostOne) {
  const struct {
    float roundness, weight;
  } rows[] = {{0.0f, 1.0f}, {0.25f, 0.75f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
  for (const auto& r : rows) {
    zuPrimitiveBox box;
    box.roundness = r.roundness;
    box.updateConstants(nullptr);
    EXPECT_EQ(box.param().boxParam0[0], r.weight) << r.roundness;
  }
}

TEST(GfxPrimitiveBox, ConstantsCarryTheTransposedTransformTheFactorsAndTheColourBlock) {
  zuPrimitiveBox box;
  EXPECT_EQ(box.tessellationFactor, 7.0f);
  EXPECT_EQ(box.visibility, 1.0f);
  EXPECT_EQ(box.cullRadius, 1000.0f);
  EXPECT_EQ(box.color[0], 1.0f);
  EXPECT_EQ(box.color[3], 1.0f);
  box.transform = zuMatrix::identity();
  box.transform.at(0, 0) = 2.0f;
  box.transform.at(3, 0) = 5.0f, box.transform.at(3, 1) = 0.5f, box.transform.at(3, 2) = -3.0f;
  box.roundness = 0.25f;
  box.tessellationFactor = 12.0f;
  box.roughness = 0.3f;
  box.metallic = 0.7f;
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.6f};
  std::memcpy(box.color, colour, sizeof colour);
  box.updateConstants(nullptr);
  const zuBoxParam& p = box.param();
  EXPECT_EQ(p.boxParam0[0], 0.75f);
  EXPECT_EQ(p.boxParam0[1], 12.0f);
  EXPECT_EQ(p.boxParam0[2], 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.boxParam1[i] + p.boxParam2[i] + p.boxParam3[i], 0.0f);
  // Stored row k is the transform's column k: the translation ends each of the first three.
  EXPECT_EQ(p.boxTransform[0], 2.0f);
  EXPECT_EQ(p.boxTransform[3], 5.0f);
  EXPECT_EQ(p.boxTransform[7], 0.5f);
  EXPECT_EQ(p.boxTransform[11], -3.0f);
  EXPECT_EQ(p.boxTransform[15], 1.0f);
  const zuBoxPS& c = box.colorBlock();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.boxColor[i], colour[i]);
  EXPECT_EQ(c.boxPSParam[0], 0.3f);
  EXPECT_EQ(c.boxPSParam[1], 0.7f);
  uint32_t bits;
  std::memcpy(&bits, &c.boxPSParam[2], 4);
  EXPECT_EQ(bits, 0u);   // not gathered yet
}

// A view that culls what the test says.
class ChosenView : public zuCullingView {
public:
  bool isCulled(const float*, float, bool, uint32_t layer) const override {
    askedLayer = layer;
    return cull;
  }
  bool cull = false;
  mutable uint32_t askedLayer = 0xFFFFFFFFu;
};

// The queues of one frame and a draw context over them, with room for a few draw records.
struct Frame {
  zuRenderQueueSet main{16}, shadow0{16}, shadow1{16};
  zuRenderQueue sky{4}, forward{4}, preparation{8};
  ChosenView view;
  uint8_t records[32 * 8] = {};
  uint32_t ids[8] = {}, colours[8] = {};
  zuDrawContext context;

  Frame() {
    context.mainQueueSet = &main;
    context.shadowQueueSets[0] = &shadow0;
    context.shadowQueueSets[1] = &shadow1;
    context.shadowQueueSetCount = 2;
    context.skyQueue = &sky;
    context.forwardQueue = &forward;
    context.indirectQueue = &preparation;
    context.cullingView = &view;
    context.drawRecords = records;
    context.objectIds = ids;
    context.idColors = colours;
    context.drawRecordsOffset = zuDrawContext::kReservedRecordBytes;
    context.drawIndirectIndex = 0;
  }
  uint32_t opaque() const { return zuSelectRenderQueueIndex(false, true, false, false, false, false); }
  void run(zuPrimitiveBox& box, uint32_t phase) {
    context.drawMode = phase;
    box.bindStageHolder(&context);
  }
};

TEST(GfxPrimitiveBox, GatheringPutsEachKindOfBoxInItsQueues) {
  struct Row {
    const char* name;
    uint32_t mode;
    bool forward, culled;
    float visibility;
    uint32_t main, shadows, sky, forwardCount, preparation;
  } rows[] = {
      {"G-buffer box", 0, false, false, 1.0f, 1, 1, 0, 0, 1},
      {"culled box casts shadows only", 0, false, true, 1.0f, 0, 1, 0, 0, 0},
      {"forward box", 0, true, false, 1.0f, 0, 0, 0, 1, 0},
      {"culled forward box", 0, true, true, 1.0f, 0, 0, 0, 0, 0},
      {"sky box, never culled", 1, false, true, 1.0f, 0, 0, 1, 0, 0},
      {"invisible box", 0, false, false, 0.0f, 0, 0, 0, 0, 0},
      {"invisible sky box", 1, false, false, -1.0f, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    Frame f;
    zuPrimitiveBox box;
    // Without a device the mode is kept and no pipeline is made.
    EXPECT_FALSE(box.initialize(nullptr, nullptr, r.mode)) << r.name;
    EXPECT_EQ(box.mode(), r.mode) << r.name;
    box.forward = r.forward;
    box.visibility = r.visibility;
    f.view.cull = r.culled;
    f.run(box, zuPHASE_COLLECTING);
    EXPECT_EQ(f.main.queue(f.opaque()).count(), r.main) << r.name;
    EXPECT_EQ(f.shadow0.queue(f.opaque()).count(), r.shadows) << r.name;
    EXPECT_EQ(f.shadow1.queue(f.opaque()).count(), r.shadows) << r.name;
    EXPECT_EQ(f.sky.count(), r.sky) << r.name;
    EXPECT_EQ(f.forward.count(), r.forwardCount) << r.name;
    EXPECT_EQ(f.preparation.count(), r.preparation) << r.name;
    EXPECT_EQ(box.drawIndex(), r.preparation) << r.name;   // record 1 when it takes one
    EXPECT_EQ(f.context.drawRecordsOffset, zuDrawContext::kReservedRecordBytes + 32 * r.preparation) << r.name;
    EXPECT_EQ(f.context.indirectArgsOffset, 20 * r.preparation) << r.name;
  }
}

// The layer a box is culled with and the one its record carries are its low five bits: each layer up
// to 31 as it is, 37 as 5.
TEST(GfxPrimitiveBox, TheCullingLayerAndTheRecordsLayerAreTheLowFiveBits) {
  struct Row {
    uint32_t layer, expected;
  } rows[] = {{0, 0}, {5, 5}, {15, 15}, {16, 16}, {31, 31}, {37, 5}};
  for (const Row& r : rows) {
    Frame f;
    zuPrimitiveBox box;
    box.layer = r.layer;
    f.run(box, zuPHASE_COLLECTING);
    EXPECT_EQ(f.view.askedLayer, r.expected) << r.layer;
    ASSERT_EQ(box.drawIndex(), 1u) << r.layer;
    f.run(box, zuPHASE_UPDATE_BUFFER);
    uint32_t words[8];
    std::memcpy(words, f.records + 32, sizeof words);
    EXPECT_EQ(words[1], r.expected) << r.layer;
  }
}

TEST(GfxPrimitiveBox, TheBufferPhaseWritesTheBoxsDrawRecordAndItsIds) {
  Frame f;
  zuPrimitiveBox first, second;
  second.layer = 37;   // the low five bits: 5
  f.run(first, zuPHASE_COLLECTING);
  f.run(second, zuPHASE_COLLECTING);
  EXPECT_EQ(first.drawIndex(), 1u);
  EXPECT_EQ(second.drawIndex(), 2u);
  uint32_t bits;
  std::memcpy(&bits, &second.colorBlock().boxPSParam[2], 4);
  EXPECT_EQ(bits, 2u);
  f.ids[2] = 77, f.colours[2] = 88;
  f.run(second, zuPHASE_UPDATE_BUFFER);
  uint32_t words[8];
  std::memcpy(words, f.records + 2 * 32, sizeof words);
  float one;
  std::memcpy(&one, &words[3], 4);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 5u);
  EXPECT_EQ(words[2], 0xFFFFFFFFu);
  EXPECT_EQ(one, 1.0f);
  EXPECT_EQ(words[4] | words[5] | words[6], 0u);
  std::memcpy(&one, &words[7], 4);
  EXPECT_EQ(one, 1.0f);
  EXPECT_EQ(f.ids[2], 0xFFFFFFFFu);
  EXPECT_EQ(f.colours[2], 0u);
  // Record 1 is the first box's until its own buffer phase: nothing written there yet.
  std::memcpy(words, f.records + 32, sizeof words);
  EXPECT_EQ(words[2], 0u);

  // An invisible box writes no record.
  Frame g;
  zuPrimitiveBox hidden;
  g.run(hidden, zuPHASE_COLLECTING);
  hidden.visibility = 0.0f;
  g.run(hidden, zuPHASE_UPDATE_BUFFER);
  std::memcpy(words, g.records + 32, sizeof words);
  EXPECT_EQ(words[2], 0u);
}

}  // namespace
