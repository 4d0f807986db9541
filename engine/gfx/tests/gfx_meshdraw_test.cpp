// Drawing mesh batches through the phases of a pass on the pass's real shared objects: what the
// gathering phase pushes into which queue, the indirect-draw records of the buffer phase, the per-draw
// blocks the batches upload (byte for byte), the blend shapes blended on the GPU, the draws of each
// phase, and a whole frame of the baked cube read back against its reviewed picture.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_model_util.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "qel_build_paths.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/scenecommonresourceholder.h"

namespace {

using gfx::testing::materialBytes;
using gfx::testing::MeshPassFrame;
using gfx::testing::multiply;
using gfx::testing::rotationX;
using gfx::testing::rotationY;
using gfx::testing::translation;
using gfx::testing::RecordingCullingView;
using gfx::testing::SceneModelTest;
using zu::gfx::scene::zuMaterialBase;
using zu::gfx::scene::zuMesh;
using zu::gfx::scene::zuModel;
using zu::sg::zuMatrix;

zuMatrix transposed(const zuMatrix& m) {
  zuMatrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[c * 4 + r] = m.m[r * 4 + c];
  return t;
}

void expectMatrixNear(const zuMatrix& a, const zuMatrix& b, const std::string& what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << what << " [" << i << "]";
}

// Models of the baked scenes drawn through one frame of the tiny pass on the test's own device.
class MeshDrawTest : public SceneModelTest, public MeshPassFrame {
protected:
  void SetUp() override {
    SceneModelTest::SetUp();
    attach(device_, context_.get());
  }
  void TearDown() override {
    device_->context()->reclaim();
    SceneModelTest::TearDown();
  }
  // The baked cube registered, a frame begun and gathered, then (after `camera`, which may move the
  // camera once the batch's bounds are known) its occlusion queries recorded into the begun query
  // target; the command stays open. Answers the cube's mesh.
  zuMesh* beginCubeQuery(const std::function<void(zuMesh*)>& camera = nullptr) {
    zuModel* cube = model("cube.scn");
    EXPECT_NE(cube, nullptr);
    if (!cube) return nullptr;
    registerModel(cube);
    zuMesh* mesh = cube->getMesh(0);
    zuContext* c = device_->context();
    c->beginCommand(nullptr, 0);
    beginFrame(1);
    runAll(zuPHASE_COLLECTING);
    if (camera) camera(mesh);
    beginTarget(c, zuPHASE_OCCLUSION_QUERY);
    runAll(zuPHASE_OCCLUSION_QUERY);
    return mesh;
  }
};

// What the gathering phase makes of one model: the queues each batch went to, and the indirect draws
// reserved for the pushed ones.
TEST_F(MeshDrawTest, GatheringPushesEachBatchIntoItsQueues) {
  struct Row {
    const char* what;
    const char* scene;
    std::function<void(zuModelResource&)> patch;
    std::function<void(MeshDrawTest&, zuModel&)> before;
    std::vector<std::pair<uint32_t, size_t>> mainQueues;   // queue index and pushes
    size_t transparent, shadowPushes, indirect;
  };
  const auto setFlags = [](uint32_t flags) {
    return [flags](zuModelResource& r) { const_cast<zuNodeHeader&>(r.nodeHeaders()[0]).flags = flags; };
  };
  const auto setMaterial = [](size_t offset, uint8_t value) {
    return [offset, value](zuModelResource& r) { materialBytes(r, 0)[offset] = value; };
  };
  const std::vector<Row> rows = {
      {"opaque shadow caster", "cube.scn", nullptr, nullptr, {{4, 1}}, 0, 2, 1},
      {"dithered", "cube.scn", setMaterial(zuMaterialBase::kAlphaBlendType, 0), nullptr, {{9, 1}}, 0, 2, 1},
      {"alpha test", "cube.scn", setMaterial(zuMaterialBase::kAlphaTest, 1), nullptr, {{8, 1}}, 0, 2, 1},
      {"static", "cube.scn", setFlags(0x40 | 0x1 | 0x8), nullptr, {{0, 1}}, 0, 2, 1},
      {"blended", "cube.scn", setMaterial(zuMaterialBase::kAlphaBlendType, 1), nullptr, {}, 1, 0, 1},
      {"shadow-only proxy", "cube.scn", setFlags(0x40 | 0x4), nullptr, {}, 0, 2, 1},
      {"no shadows", "lit_set.scn", nullptr, nullptr, {{4, 1}}, 0, 0, 1},
      {"skinned", "skinned_bar.scn", nullptr, nullptr, {{5, 1}}, 0, 0, 1},
      {"instanced", "instanced_trio.scn", nullptr, nullptr, {{6, 3}}, 0, 0, 3},
      {"two batches", "wedge.scn", nullptr, nullptr, {{4, 2}}, 0, 0, 2},
      {"culled by the view", "cube.scn", nullptr,
       [](MeshDrawTest& t, zuModel&) { t.view_.culls = [](const RecordingCullingView::Question&) { return true; }; },
       {}, 0, 2, 1},
      // Level 1 forced: the fine sphere of level 0 is not drawn, the coarse one is.
      {"another level of detail", "lod_sphere.scn", nullptr, [](MeshDrawTest& t, zuModel&) { t.arg_.forcedLod = 1; },
       {{4, 1}}, 0, 0, 1},
      {"hidden model", "cube.scn", nullptr, [](MeshDrawTest&, zuModel& m) { m.setVisible(false); }, {}, 0, 0, 0},
  };
  for (const Row& row : rows) {
    registered_.clear();
    view_.culls = nullptr;
    arg_.forcedLod = -1;
    zuModel* m = model(row.scene, row.patch);
    ASSERT_NE(m, nullptr) << row.what;
    registerModel(m);   // a hidden model registers nothing, so register first
    if (row.before) row.before(*this, *m);
    beginFrame(1);
    runAll(zuPHASE_COLLECTING);
    size_t mainTotal = 0;
    for (const auto& [index, count] : row.mainQueues) {
      EXPECT_EQ(main_.queue(index).count(), count) << row.what << " queue " << index;
      mainTotal += count;
    }
    EXPECT_EQ(total(main_), mainTotal) << row.what;
    EXPECT_EQ(transparent_.count(), row.transparent) << row.what;
    EXPECT_EQ(total(shadows_[0]) + total(shadows_[1]), row.shadowPushes) << row.what;
    EXPECT_EQ(indirect_.count(), row.indirect) << row.what;
    EXPECT_EQ(arg_.drawIndirectIndex, int32_t(row.indirect)) << row.what;
    EXPECT_EQ(arg_.indirectArgsOffset, 20u * row.indirect) << row.what;
    EXPECT_EQ(arg_.drawRecordsOffset, 32u * (row.indirect + 1)) << row.what;
  }
}

TEST_F(MeshDrawTest, BufferPhaseWritesTheIndirectRecords) {
  zuModel* wedge = model("wedge.scn");
  ASSERT_NE(wedge, nullptr);
  registerModel(wedge);
  gatherAndUpdate(1);
  zuMesh* mesh = wedge->getMesh(0);
  float centre[4], radius = 0;
  mesh->getBoundingSphere(centre, &radius);
  // The pass walks the newest registration first, so batch 1 is gathered first (record 0).
  for (uint32_t b = 0; b < 2; ++b) {
    const uint32_t g = 1 - b;
    const zuMesh::PipelineSet& set = mesh->pipelineSets()[b];
    EXPECT_EQ(set.indirectDraw.index, int32_t(g));
    EXPECT_EQ(set.indirectDraw.offset, int32_t(20 * g));
    const zuDrawBlock& block = mesh->getDrawBatch(b);
    const uint32_t expected[5] = {block.indexCount, 1, block.indexOffset, 0, 0};
    EXPECT_EQ(std::memcmp(indirectArgs_ + 5 * g, expected, 20), 0) << b;
    uint8_t record[32];
    mesh->writeIndirectMaterialParams(b, record, 0);
    EXPECT_EQ(std::memcmp(records_ + 32 * (g + 1), record, 32), 0) << b;
    uint32_t kind;
    std::memcpy(&kind, record, 4);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(objectIds_[g + 1], mesh->node()->header()->uid) << b;
    EXPECT_EQ(idColors_[g + 1], mesh->node()->header()->idColor) << b;
    EXPECT_FLOAT_EQ(spheres_[4 * g + 0], centre[0]);
    EXPECT_FLOAT_EQ(spheres_[4 * g + 3], radius * 0.5f);
  }
  // Object-id and id-colour overrides stand in for the node's.
  mesh->setObjectId(77);
  mesh->setIdColorOverride(0xFF00FF00u);
  gatherAndUpdate(2);
  EXPECT_EQ(objectIds_[1], 77u);
  EXPECT_EQ(idColors_[2], 0xFF00FF00u);
}

// A recording job's copy of the draw context takes no room in the frame's arrays: a mesh gathered
// through one (a misdirected draw mode) keeps no slot there and the copy's fills stay, so no two draws
// share a record.
TEST_F(MeshDrawTest, GatheringOnAJobCopyTakesNoSlotInTheFrameArrays) {
  zuModel* wedge = model("wedge.scn");
  ASSERT_NE(wedge, nullptr);
  registerModel(wedge);
  beginFrame(1);
  zuDrawContext copy = arg_.jobCopy(arg_.context);
  copy.drawMode = zuPHASE_COLLECTING;
  CapturedLog log;
  registered_.drawRegistrations(&copy);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> drawMode == zuPHASE_COLLECTING && !readOnly_"), 2);
  EXPECT_EQ(copy.drawIndirectIndex, 0);
  EXPECT_EQ(copy.indirectArgsOffset, 0u);
  EXPECT_EQ(copy.drawRecordsOffset, zuDrawContext::kReservedRecordBytes);
  for (const zuMesh::PipelineSet& set : wedge->getMesh(0)->pipelineSets()) {
    EXPECT_EQ(set.indirectDraw.index, -1);
    EXPECT_EQ(set.indirectDraw.offset, -1);
  }
}

TEST_F(MeshDrawTest, PbrBlockCarriesThePerDrawValues) {
  zuModel* cube = model("cube.scn");
  ASSERT_NE(cube, nullptr);
  cube->getMesh(0)->node()->setAlpha(0.5f);
  registerModel(cube);
  gatherAndUpdate(1);

  const zuMaterialBase* material = cube->getMaterial(0);
  std::vector<uint8_t> expected(static_cast<const uint8_t*>(material->parameterBlock()),
                                static_cast<const uint8_t*>(material->parameterBlock()) + 304);
  float albedoAlpha;
  std::memcpy(&albedoAlpha, expected.data() + 60, 4);
  const float halved = albedoAlpha * 0.5f, receives = 1.0f;
  const uint32_t drawIndex = 1, mask = material->getPosteffectCullingMask(), layers = 31;
  std::memcpy(expected.data() + 60, &halved, 4);
  std::memcpy(expected.data() + 200, &receives, 4);
  std::memcpy(expected.data() + 292, &drawIndex, 4);
  std::memcpy(expected.data() + 296, &mask, 4);
  std::memcpy(expected.data() + 300, &layers, 4);
  zuConstantBuffer* buffer = cube->getMesh(0)->pipelineSets()[0].materialConstants.get();
  ASSERT_EQ(buffer->hostCopySize(), 304u);
  EXPECT_EQ(std::vector<uint8_t>(buffer->hostCopy(), buffer->hostCopy() + 304), expected);
  std::vector<uint8_t> onGpu(304);
  ASSERT_EQ(zvkReadBuffer(buffer->getZvkBuffer(), 0, 304, onGpu.data()), zvkSUCCESS);
  EXPECT_EQ(onGpu, expected);
  EXPECT_FALSE(cube->getMesh(0)->pipelineSets()[0].constantsDirty);
}

// A movie batch's block is the movie material's 60 bytes with the albedo alpha (byte 28) scaled by
// the node's alpha.
TEST_F(MeshDrawTest, MovieBlockCarriesTheNodesAlpha) {
  zuModel* cube = model("cube.scn", [](zuModelResource& r) { materialBytes(r, 0)[zuMaterialElement::kShaderType] = 4; });
  ASSERT_NE(cube, nullptr);
  zuMaterialBase* material = cube->getMaterial(0);
  ASSERT_EQ(material->shaderType(), 4);
  const float albedo[4] = {1.0f, 0.5f, 0.25f, 0.8f};
  material->setAlbedoColor(albedo);
  cube->getMesh(0)->node()->setAlpha(0.5f);
  registerModel(cube);
  gatherAndUpdate(1);

  ASSERT_EQ(material->parameterBlockSize(), 60u);
  std::vector<uint8_t> expected(static_cast<const uint8_t*>(material->parameterBlock()),
                                static_cast<const uint8_t*>(material->parameterBlock()) + 60);
  float albedoAlpha;
  std::memcpy(&albedoAlpha, expected.data() + 28, 4);
  ASSERT_FLOAT_EQ(albedoAlpha, 0.8f);
  const float halved = albedoAlpha * 0.5f;
  std::memcpy(expected.data() + 28, &halved, 4);
  zuConstantBuffer* buffer = cube->getMesh(0)->pipelineSets()[0].materialConstants.get();
  ASSERT_GE(buffer->hostCopySize(), 60u);
  EXPECT_EQ(std::vector<uint8_t>(buffer->hostCopy(), buffer->hostCopy() + 60), expected);
  std::vector<uint8_t> onGpu(60);
  ASSERT_EQ(zvkReadBuffer(buffer->getZvkBuffer(), 0, 60, onGpu.data()), zvkSUCCESS);
  EXPECT_EQ(onGpu, expected);
}

// A block whose bytes are those uploaded last is not uploaded again: bytes put into the GPU buffer
// behind the mesh's back stay there through an unchanged frame, and the next change replaces them.
TEST_F(MeshDrawTest, AnUnchangedBlockIsNotUploadedAgain) {
  zuModel* cube = model("cube.scn");
  ASSERT_NE(cube, nullptr);
  registerModel(cube);
  gatherAndUpdate(1);
  zuConstantBuffer* buffer = cube->getMesh(0)->pipelineSets()[0].materialConstants.get();
  const uint32_t size = buffer->hostCopySize();
  ASSERT_EQ(size, 304u);
  const std::vector<uint8_t> first(buffer->hostCopy(), buffer->hostCopy() + size);
  const std::vector<uint8_t> marker(size, 0xA5);
  ASSERT_EQ(zvkUpdateBuffer(buffer->getZvkBuffer(), 0, size, marker.data()), zvkSUCCESS);
  const auto onGpu = [&] {
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(zvkReadBuffer(buffer->getZvkBuffer(), 0, size, bytes.data()), zvkSUCCESS);
    return bytes;
  };

  gatherAndUpdate(2);
  EXPECT_EQ(onGpu(), marker) << "an unchanged block went up again";
  EXPECT_EQ(std::vector<uint8_t>(buffer->hostCopy(), buffer->hostCopy() + size), first);

  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  cube->getMaterial(0)->setAlbedoColor(green);
  gatherAndUpdate(3);
  const std::vector<uint8_t> changed = onGpu();
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed, std::vector<uint8_t>(buffer->hostCopy(), buffer->hostCopy() + size));
}

// A blended batch takes the local lights of its sphere into its block: each list's count at bytes
// 0, 4, 8 and its packed indices at 16, 20, 24; a list of more than four is cut to four with a line.
TEST_F(MeshDrawTest, LocalLightsOfABlendedBatch) {
  zuModel* cube = model("cube.scn", [](zuModelResource& r) { materialBytes(r, 0)[zuMaterialBase::kAlphaBlendType] = 1; });
  ASSERT_NE(cube, nullptr);
  gfx::testing::RecordingLightManager& lights = context_->lights();
  lights.answers[0].count = 2;
  lights.answers[0].packedIndices = 0x01020000u;
  lights.answers[2].count = 6;
  lights.answers[2].packedIndices = 0x04030201u;
  for (int k = 0; k < 8; ++k) lights.answers[2].textures[k] = context_->common().getDefaultTexture(k % 7);
  registerModel(cube);
  CapturedLog log;
  gatherAndUpdate(1);
  const uint8_t* block = cube->getMesh(0)->pipelineSets()[0].materialConstants->hostCopy();
  uint32_t counts[3], packed[3];
  std::memcpy(counts, block, 12);
  std::memcpy(packed, block + 16, 12);
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(counts[1], 0u);
  EXPECT_EQ(counts[2], 4u);
  EXPECT_EQ(packed[0], 0x01020000u);
  EXPECT_EQ(packed[2], 0x04030201u);
  EXPECT_EQ(log.startingWith("<zuPrimitive> 6 local lights of list 2 touch the mesh, 4 are drawn").size(), 1u);
  EXPECT_EQ(lights.queries, 3u);
}

TEST_F(MeshDrawTest, LightweightBlock) {
  zuModel* cube = model("cube.scn");
  ASSERT_NE(cube, nullptr);
  cube->getMesh(0)->node()->setAlpha(0.5f);
  registerModel(cube);
  arg_.lightweightConstants = true;
  gatherAndUpdate(1);
  const zuMaterialBase* m = cube->getMaterial(0);
  const uint8_t* block = cube->getMesh(0)->pipelineSets()[0].materialConstants->hostCopy();
  const auto f = [block](size_t at) {
    float v;
    std::memcpy(&v, block + at, 4);
    return v;
  };
  const auto u = [block](size_t at) {
    uint32_t v;
    std::memcpy(&v, block + at, 4);
    return v;
  };
  EXPECT_EQ(std::memcmp(block, m->getEmissiveColor(), 16), 0);
  EXPECT_EQ(std::memcmp(block + 16, m->getAlbedoColor(), 12), 0);
  EXPECT_FLOAT_EQ(f(28), 0.25f);   // the square of the node's alpha
  EXPECT_EQ(std::memcmp(block + 32, m->getUVOffset01(), 16), 0);
  EXPECT_EQ(std::memcmp(block + 80, m->getUVScale23(), 16), 0);
  EXPECT_FLOAT_EQ(f(96), 0.0f);
  EXPECT_FLOAT_EQ(f(124), m->getBloomScale());
  EXPECT_FLOAT_EQ(f(128), m->alphaTestThreshold());
  EXPECT_EQ(u(140), 1u);
  EXPECT_EQ(u(144), m->getPosteffectCullingMask());
  EXPECT_EQ(u(148), 0u);   // the rest of the material's block is zero
}

TEST_F(MeshDrawTest, SkinnedTransformBlock) {
  zuModel* bar = model("skinned_bar.scn");
  ASSERT_NE(bar, nullptr);
  bar->modelMatrix() = translation(0, 1, 0);
  zuMesh* mesh = bar->getMesh(0);
  registerModel(bar);
  gatherAndUpdate(1);

  // Slot 0 the model matrix, slot 1 + j the joint's skin matrix, all transposed; computed apart.
  const std::vector<zuJoint>& skeleton = *bar->resource()->getSkeleton(0);
  const std::vector<zuMatrix>& data = mesh->transformData();
  expectMatrixNear(data[0], transposed(bar->modelMatrix()), "slot 0");
  for (size_t j = 0; j < skeleton.size(); ++j) {
    zuMatrix inverseBind;
    std::memcpy(inverseBind.m, skeleton[j].inverseBindPose, 64);
    const zuMatrix skin = multiply(multiply(mesh->node()->worldMatrix(), inverseBind), mesh->joints()[j]->worldMatrix());
    expectMatrixNear(data[j + 1], transposed(skin), "joint " + std::to_string(j));
  }
  // The whole 16 KiB block went to the holder's per-draw constants, as it stands: a view of 16 KiB
  // of a factory block, whose host copy holds the data at the view's offset.
  if (zuMesh::usesDynamicConstants(device_)) {
    zuConstantBuffer* view = mesh->dynamicTransforms();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->size(), 16384u);
    EXPECT_EQ(view->offset(), mesh->transformBufferOffset());
    zuConstantBufferFactory* factory = context_->toolkit().constantBufferFactory(0);
    ASSERT_EQ(view->source(), factory->blockBuffer(0));
    EXPECT_EQ(std::memcmp(factory->blockData(0) + view->offset(), data.data(), 16384), 0);
  }
  EXPECT_FALSE(mesh->transformDirty());
}

TEST_F(MeshDrawTest, InstanceListAndItsBuffers) {
  zuModel* trio = model("instanced_trio.scn");
  ASSERT_NE(trio, nullptr);
  // The view culls the crate at x = 0.
  view_.culls = [](const RecordingCullingView::Question& q) { return std::fabs(q.centre[0]) < 0.5f; };
  setCamera(translation(-2, 0, -3), {2, 0, 3, 1});   // the crate at x = 1 is the nearest
  zuMesh* first = trio->getMesh(0);
  first->registerDraws(&registered_);
  gatherAndUpdate(1);
  ASSERT_EQ(first->visibleInstanceCount(), 2u);
  // Opaque instances go near to far (keys are negated depth keys, ascending).
  EXPECT_EQ(first->visibleInstances()[0].mesh, trio->getMesh(2));
  EXPECT_EQ(first->visibleInstances()[1].mesh, trio->getMesh(0));
  EXPECT_LT(first->visibleInstances()[0].sortKey, first->visibleInstances()[1].sortKey);
  EXPECT_EQ(indirectArgs_[1], 2u);   // the instance count of the indirect draw
  // The frame's instance buffer holds {position, slots, first slot, 0}; its transform buffer each
  // visible instance's own transposed matrix.
  const uint32_t parity = arg_.frameNumber & 1;
  uint32_t records[8];
  ASSERT_EQ(zvkReadBuffer(first->instanceBuffer(parity)->getZvkBuffer(), 0, 32, records), zvkSUCCESS);
  const uint32_t expected[8] = {0, 1, 0, 0, 1, 1, 1, 0};
  EXPECT_EQ(std::memcmp(records, expected, 32), 0);
  zuMatrix transforms[2];
  ASSERT_EQ(zvkReadBuffer(first->transformBuffer(parity)->getZvkBuffer(), 0, 128, transforms), zvkSUCCESS);
  expectMatrixNear(transforms[0], transposed(trio->getMesh(2)->worldMatrix()), "instance 0");
  expectMatrixNear(transforms[1], transposed(trio->getMesh(0)->worldMatrix()), "instance 1");
}

// The blend-shape block (the shape count with the base, the vertex count, then each weight in the
// four lanes of its entry from byte 8) and the compute dispatch's blended vertices, read back and
// compared with the same blend made on the CPU from the resource's stream.
TEST_F(MeshDrawTest, BlendShapesBlendOnTheGpu) {
  zuModel* plane = model("morph_plane.scn");
  ASSERT_NE(plane, nullptr);
  zuMesh* mesh = plane->getMesh(0);
  const float weights[2] = {0.25f, 0.5f};
  for (uint32_t i = 0; i < 2; ++i) mesh->blendShapeInstance(i)->weight = weights[i];
  registerModel(plane);
  device_->context()->beginCommand(nullptr, 0);
  beginFrame(1);
  runAll(zuPHASE_COLLECTING);
  device_->context()->endCommand();
  ASSERT_EQ(device_->context()->submit(), zvkSUCCESS);

  const uint8_t* block = mesh->blendShapeConstants()->hostCopy();
  uint32_t head[2];
  std::memcpy(head, block, 8);
  EXPECT_EQ(head[0], 3u);
  EXPECT_EQ(head[1], mesh->getVertexCount());
  for (uint32_t i = 0; i < 2; ++i)
    for (uint32_t lane = 0; lane < 4; ++lane) {
      float w;
      std::memcpy(&w, block + 8 + 16 * (i + 1) + 4 * lane, 4);
      EXPECT_EQ(w, weights[i]) << i << "/" << lane;
    }

  const uint32_t count = mesh->getVertexCount(), stride = mesh->getVertexStride();
  std::vector<float> source(size_t(count) * 3 * stride / 4);
  ASSERT_EQ(zvkReadBuffer(mesh->getVertexBuffer()->getZvkBuffer(), 0, uint32_t(source.size() * 4), source.data()),
            zvkSUCCESS);
  std::vector<float> blended(size_t(count) * stride / 4);
  ASSERT_EQ(zvkReadBuffer(mesh->blendedVertices()->getZvkBuffer(), 0, uint32_t(blended.size() * 4), blended.data()),
            zvkSUCCESS);
  const size_t floats = stride / 4, shape = size_t(count) * floats;
  for (size_t v = 0; v < count; ++v)
    for (size_t k = 0; k < floats; ++k) {
      const float base = source[v * floats + k];
      const float expected = base + weights[0] * (source[shape + v * floats + k] - base) +
                             weights[1] * (source[2 * shape + v * floats + k] - base);
      ASSERT_NEAR(blended[v * floats + k], expected, 1e-5f) << "vertex " << v << " float " << k;
    }
}

// Phases 2 to 9 and 15 for a batch: the draws each records and the indices they cover.
TEST_F(MeshDrawTest, DrawPhases) {
  struct Row {
    const char* what;
    bool blended;   // both batches blended, else both dithered
    uint32_t phase;
    uint32_t draws;
    bool mergedRange;   // one draw over both batches' indices
  } rows[] = {
      {"depth pre-pass", false, 2, 2, false},
      {"shadow cascade", false, 3, 2, false},
      {"G-buffer", false, 7, 2, false},
      {"forward", false, 8, 2, false},
      {"lightweight", false, 15, 2, false},
      // No batch drawn without blending (blend type 2, and the files' 4 alike), the depth and shadow
      // phases draw batch 0 over both batches' indices; the A-buffer draws each. (A shadow-only
      // proxy, so that blended batches have shadow pipelines.)
      {"blended shadow", true, 3, 1, true},
      {"blended A-buffer", true, 9, 2, false},
  };
  for (const Row& row : rows) {
    registered_.clear();
    zuModel* wedge = model("wedge.scn", [&row](zuModelResource& r) {
      const_cast<zuNodeHeader&>(r.nodeHeaders()[0]).flags = 0x40 | 0x1 | (row.blended ? 0x4 : 0);
      // Dithered (blend type 0) batches are drawn one by one everywhere.
      for (uint32_t i = 0; i < 2; ++i) materialBytes(r, i)[zuMaterialBase::kAlphaBlendType] = row.blended ? 2 : 0;
    });
    ASSERT_NE(wedge, nullptr) << row.what;
    zuMesh* mesh = wedge->getMesh(0);
    EXPECT_EQ(mesh->isAllBlended(), row.blended) << row.what;
    registerModel(wedge);
    zuContext* c = device_->context();
    c->beginCommand(nullptr, 0);
    beginFrame(row.phase);
    runAll(zuPHASE_COLLECTING);
    beginTarget(c, row.phase);
    runAll(row.phase);
    c->endRenderPass();
    c->endCommand();
    ASSERT_EQ(c->submit(), zvkSUCCESS) << row.what;
    EXPECT_EQ(arg_.drawCount, row.draws) << row.what;
    const uint64_t both = uint64_t(mesh->getDrawBatch(0).indexCount) + mesh->getDrawBatch(1).indexCount;
    EXPECT_EQ(arg_.totalIndices, row.mergedRange ? uint64_t(mesh->indexSpan()) : both) << row.what;
  }
  // Only refraction batches draw while the pass asks for refraction alone.
  arg_.refractionOnly = 1;
  beginFrame(20);
  runAll(8);
  EXPECT_EQ(arg_.drawCount, 0u);
  arg_.refractionOnly = 0;
  // An unknown phase draws nothing and says so, once per batch.
  CapturedLog log;
  runAll(30);
  EXPECT_EQ(log.count(zuLOG_DEBUG, "zuPrimitive::render phase = UNKNOWN 30"), 2);
}

// Phase 1 draws the batch's bounding box into its query; the draws read the result without waiting
// (a result not there yet counts as visible), and a camera inside the box issues no query.
TEST_F(MeshDrawTest, OcclusionQueries) {
  zuMesh* mesh = nullptr;
  ASSERT_NO_FATAL_FAILURE(mesh = beginCubeQuery());
  ASSERT_NE(mesh, nullptr);
  zuContext* c = device_->context();
  EXPECT_TRUE(mesh->pipelineSets()[0].occlusionQueryIssued);
  runAll(zuPHASE_RENDER_TO_GBUFFER);   // recorded, not run: the result is not there, so it draws
  EXPECT_EQ(arg_.drawCount, 1u);
  c->endRenderPass();
  c->endCommand();
  ASSERT_EQ(c->submit(), zvkSUCCESS);
  uint64_t samples = 0;
  ASSERT_TRUE(c->getQueryResults(mesh->pipelineSets()[0].occlusionQuery.get(), &samples, sizeof samples));
  EXPECT_GT(samples, 0u);   // the box was drawn
  EXPECT_TRUE(c->pollQueryResults(mesh->pipelineSets()[0].occlusionQuery.get(), &samples, sizeof samples));
  // The next gathering clears the flag; a camera inside the cube issues no query.
  beginFrame(2);
  runAll(zuPHASE_COLLECTING);
  EXPECT_FALSE(mesh->pipelineSets()[0].occlusionQueryIssued);
  arg_.cameraPosition[2] = 0.1f;
  runAll(zuPHASE_OCCLUSION_QUERY);
  EXPECT_FALSE(mesh->pipelineSets()[0].occlusionQueryIssued);
}

// The box of a query is the unit-box table of the box drawers placed by the batch's bounding sphere:
// seen along -z through an orthographic projection that maps the box's x and y to [-0.5, 0.5], its
// front face covers exactly the middle half of the target in each direction.
TEST_F(MeshDrawTest, TheQueryBoxIsTheUnitBoxPlacedByTheBoundingSphere) {
  zuMesh* mesh = nullptr;
  ASSERT_NO_FATAL_FAILURE(mesh = beginCubeQuery([&](zuMesh* m) {
    float c[4] = {}, r = 0;
    m->getBoundingSphere(c, &r);
    ASSERT_GT(r, 0.0f);
    // p x M: x' = (x - cx) / r, y' = (y - cy) / r, z' = (z - cz) / (4 r) + 0.5.
    const float ortho[16] = {1 / r, 0, 0, 0, 0, 1 / r, 0, 0, 0, 0, 1 / (4 * r), 0,
                             -c[0] / r, -c[1] / r, 0.5f - c[2] / (4 * r), 1};
    const float eye[4] = {c[0], c[1], c[2] + 10 * r, 1};
    context_->setViewProjection(ortho, eye, kNear, kFar);
    std::memcpy(arg_.cameraPosition, eye, sizeof eye);
  }));
  ASSERT_NE(mesh, nullptr);
  zuContext* context = device_->context();
  ASSERT_TRUE(mesh->pipelineSets()[0].occlusionQueryIssued);
  context->endRenderPass();
  context->endCommand();
  ASSERT_EQ(context->submit(), zvkSUCCESS);
  uint64_t samples = 0;
  ASSERT_TRUE(context->getQueryResults(mesh->pipelineSets()[0].occlusionQuery.get(), &samples, sizeof samples));
  zuRenderBuffer* target = context_->targetOf(zuPHASE_OCCLUSION_QUERY);
  const uint32_t w = target->getViewportWidth(), h = target->getViewportHeight();
  ASSERT_EQ(w % 4, 0u);
  ASSERT_EQ(h % 4, 0u);
  EXPECT_EQ(samples, uint64_t(w / 2) * (h / 2));
}

// Phase 16 makes a batch's three decal targets on first need, at its level's size, and the decal
// draw pipeline over them; 18 draws into them; a clear request is queued by phase 0 and run by 19.
TEST_F(MeshDrawTest, DecalTargets) {
  zuModel* sphere = model("lod_sphere.scn");
  ASSERT_NE(sphere, nullptr);
  registerModel(sphere);
  struct Level {
    int32_t forced;
    uint32_t mesh, size;
  } levels[] = {{0, 0, 512}, {1, 1, 256}};
  for (const Level& l : levels) {
    zuMesh* mesh = sphere->getMesh(l.mesh);
    arg_.forcedLod = l.forced;
    beginFrame(uint32_t(10 + l.forced));
    arg_.drawMode = zuPHASE_RENDER_TO_DECALTEXTURE_SETUP;
    arg_.decalPipelineOut = nullptr;
    zuDrawItem item{&zu::gfx::scene::zuPrimitive::render, &mesh->pipelineSets()[0].primitive};
    device_->context()->beginCommand(nullptr, 0);
    zu::gfx::scene::zuPrimitive::render(&arg_, &item);
    ASSERT_NE(arg_.decalPipelineOut, nullptr) << l.size;
    EXPECT_EQ(arg_.decalPipelineOut, mesh->pipelineSets()[0].decalDraw.get());
    zuRenderBuffer* targets = sphere->getDecalTexture(mesh->getDecalTextureName(), 0);
    ASSERT_NE(targets, nullptr) << l.size;
    EXPECT_EQ(targets->getViewportWidth(), l.size);
    EXPECT_EQ(targets->getViewportHeight(), l.size);
    // Formats: the first of each chain the device renders to.
    for (uint32_t t = 0; t < 3; ++t) {
      const zvkFormat f = targets->attachment(t)->getFormat();
      EXPECT_TRUE(t == 0 ? (f == zvkFormat::B5G5R5A1_UNORM || f == zvkFormat::R8G8B8A8_UNORM)
                         : (f == zvkFormat::EAC_R11G11_UNORM || f == zvkFormat::R8G8_UNORM ||
                            f == zvkFormat::R8G8B8A8_UNORM))
          << t;
    }
    arg_.drawMode = zuPHASE_RENDER_TO_DECALTEXTURE_DRAW;
    zu::gfx::scene::zuPrimitive::render(&arg_, &item);
    EXPECT_EQ(arg_.drawCount, 1u);
    device_->context()->endCommand();
    ASSERT_EQ(device_->context()->submit(), zvkSUCCESS);
    // A second preparation keeps the targets and the pipeline.
    zuPipeline* made = arg_.decalPipelineOut;
    arg_.drawMode = zuPHASE_RENDER_TO_DECALTEXTURE_SETUP;
    zu::gfx::scene::zuPrimitive::render(&arg_, &item);
    EXPECT_EQ(arg_.decalPipelineOut, made);
    EXPECT_EQ(sphere->getDecalTexture(mesh->getDecalTextureName(), 0), targets);
  }
  // Another level's mesh gets no decal pipeline.
  arg_.forcedLod = 1;
  arg_.drawMode = zuPHASE_RENDER_TO_DECALTEXTURE_SETUP;
  zuDrawItem fine{&zu::gfx::scene::zuPrimitive::render, &sphere->getMesh(0)->pipelineSets()[0].primitive};
  zu::gfx::scene::zuPrimitive::render(&arg_, &fine);
  EXPECT_EQ(arg_.decalPipelineOut, nullptr);

  arg_.forcedLod = 0;
  sphere->clearDecalTextures();
  beginFrame(20);
  runAll(zuPHASE_COLLECTING);
  EXPECT_EQ(decalClear_.count(), 2u);
  const std::string name = sphere->getMesh(0)->getDecalTextureName();
  device_->context()->beginCommand(nullptr, 0);
  arg_.drawMode = zuPHASE_CLEAR_DECALTEXTURE;
  decalClear_.draw(&arg_, false);
  device_->context()->endCommand();
  ASSERT_EQ(device_->context()->submit(), zvkSUCCESS);
  EXPECT_FALSE(sphere->isDecalTextureClearRequested(name, 0));
}

// The G-buffer draw binds a batch's three decal targets at pixel slots 11-13 from the frame after the
// batch's targets are made (none of the model's batches had any before).
TEST_F(MeshDrawTest, TheGBufferDrawBindsTheDecalTargetsOnceTheBatchHasThem) {
  zuModel* cube = model("cube.scn");
  ASSERT_NE(cube, nullptr);
  registerModel(cube);
  zuMesh* mesh = cube->getMesh(0);
  zuPipeline* draw = mesh->pipelineSets()[0].pipelines[zuMesh::MAIN_NO_DEPTH_WRITE].get();
  ASSERT_NE(draw, nullptr);
  const auto boundAt = [&](uint32_t slot) -> zuDeviceResource* {
    const zuPipelineCreateInfo& info = *draw->createInfo();
    for (uint32_t i = 0; i < info.getTextureCount(zuSTAGE_PIXEL); ++i)
      if (info.getTextureBinding(zuSTAGE_PIXEL, i).slot == slot) return info.getTextureBinding(zuSTAGE_PIXEL, i).resource.get();
    return nullptr;
  };
  recordFrame(1);
  EXPECT_FALSE(cube->holdsDecalTextures());
  zuDeviceResource* before = boundAt(11);

  beginFrame(2);
  arg_.drawMode = zuPHASE_RENDER_TO_DECALTEXTURE_SETUP;
  zuDrawItem item{&zu::gfx::scene::zuPrimitive::render, &mesh->pipelineSets()[0].primitive};
  device_->context()->beginCommand(nullptr, 0);
  zu::gfx::scene::zuPrimitive::render(&arg_, &item);
  device_->context()->endCommand();
  ASSERT_EQ(device_->context()->submit(), zvkSUCCESS);
  zuRenderBuffer* targets = cube->getDecalTexture(mesh->getDecalTextureName(), 0);
  ASSERT_NE(targets, nullptr);
  for (uint32_t t = 0; t < 3; ++t) EXPECT_NE(boundAt(11 + t), targets->attachment(t)) << "before the frame, " << t;
  EXPECT_NE(before, targets->attachment(0));

  recordFrame(3);
  for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(boundAt(11 + t), targets->attachment(t)) << t;
}

// The G-buffer phase draws what the gathering and buffer phases of its frame prepared and changes
// nothing: a mesh they have not brought up to date is drawn as it stands with a line, its transforms
// not uploaded and its instance list not rebuilt.
TEST_F(MeshDrawTest, TheGBufferPhaseOnlyReadsWhatItsFrameMade) {
  const std::string stale = "<DEBUG_ASSERT> phase 7 found the mesh's per-frame data stale; it is drawn as it stands";
  zuContext* c = device_->context();
  const auto gBufferOnly = [&](uint32_t frameId, bool gather) {
    c->beginCommand(nullptr, 0);
    beginFrame(frameId);
    if (gather) runAll(zuPHASE_COLLECTING);
    beginTarget(c, zuPHASE_RENDER_TO_GBUFFER);
    runAll(zuPHASE_RENDER_TO_GBUFFER);
    c->endRenderPass();
    c->endCommand();
    ASSERT_EQ(c->submit(), zvkSUCCESS);
  };

  // A moved cube gathered but not through the buffer phase: its new transforms stay unsent.
  zuModel* cube = model("cube.scn");
  ASSERT_NE(cube, nullptr);
  zuMesh* mesh = cube->getMesh(0);
  registerModel(cube);
  {
    CapturedLog log;
    recordFrame(1);
    EXPECT_EQ(log.count(zuLOG_ERROR, stale), 0);
  }
  EXPECT_FALSE(mesh->transformDirty());
  cube->modelMatrix() = translation(0.5f, 0, 0);
  {
    CapturedLog log;
    gBufferOnly(2, true);
    EXPECT_EQ(log.count(zuLOG_ERROR, stale), 1);
  }
  EXPECT_EQ(arg_.drawCount, 1u);
  EXPECT_TRUE(mesh->transformDirty());

  // Instanced crates drawn in a frame that gathered nothing: last frame's instances, not this view's.
  registered_.clear();
  zuModel* trio = model("instanced_trio.scn");
  ASSERT_NE(trio, nullptr);
  registerModel(trio);
  recordFrame(3);
  view_.culls = [](const RecordingCullingView::Question&) { return true; };
  {
    CapturedLog log;
    gBufferOnly(4, false);
    EXPECT_EQ(log.count(zuLOG_ERROR, stale), 3);
  }
  EXPECT_EQ(arg_.drawCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(trio->getMesh(i)->visibleInstanceCount(), 3u) << i;
}

// The three crates share one geometry: each crate's mesh lists all three in its instance table, so
// each of the three draws the three instances (nine crates drawn over three places). A mesh's world
// update reaches every instance once, itself included.
TEST_F(MeshDrawTest, ThreeInstancesDrawCount) {
  zuModel* trio = model("instanced_trio.scn");
  ASSERT_NE(trio, nullptr);
  registerModel(trio);
  recordFrame(1);
  EXPECT_EQ(arg_.drawCount, 3u);
  EXPECT_EQ(arg_.totalIndices, 3u * 3u * 36u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(trio->getMesh(i)->visibleInstanceCount(), 3u) << i;
    expectMatrixNear(trio->getMesh(i)->worldMatrix(), trio->getHierarchyNode(i + 1)->worldMatrix(), "crate");
  }
  size_t drawn = 0;
  for (uint32_t record : readTarget(3)) drawn += record != 0;   // the draw record of every drawn pixel
  EXPECT_GT(drawn, 0u);
}

// The baked cube, turned so its silhouette is a hexagon, drawn through the gathering, buffer and
// G-buffer phases with the scene holder's G-buffer program, and its albedo target read back: its
// baked checker in the albedo slot, times the picture's orange (the baked material's albedo colour is
// black).
TEST_F(MeshDrawTest, BakedCubeSilhouette) {
  bakedTextures_ = true;
  zuModel* cube = model("cube.scn");
  ASSERT_NE(cube, nullptr);
  cube->modelMatrix() = multiply(rotationY(0.6f), rotationX(0.5f));
  cube->getMaterial(0)->setAlbedoColor(gfx::testing::kSilhouetteOrange);
  registerModel(cube);
  recordFrame(1);
  std::vector<uint32_t> texels = readTarget();
  const uint32_t size = gfx::testing::PassResources::kSize;
  size_t lit = 0;
  for (uint32_t t : texels) lit += (t & 0xFFFFFF) != 0;
  EXPECT_GT(lit, size * size / 10);
  EXPECT_EQ(arg_.drawCount, 1u);
  EXPECT_EQ(arg_.totalIndices, 36u);
  std::vector<uint8_t> rgba(texels.size() * 4);
  std::memcpy(rgba.data(), texels.data(), rgba.size());
  zvk::testing::compareWithReference(rgba, size, size, std::string(QEL_GFX_TEST_DATA_DIR) + "/cube_silhouette.png",
                                     "cube_silhouette.png");
}

}  // namespace

namespace {

// What the G-buffer program leaves where the cube covers the middle of the view: the draw's record
// number in buffer B (records from 1, as the draw's block says) and the view distance of its front
// face as 0 to 1 between the camera's near and far distances, as every task reads RT4.
TEST_F(MeshDrawTest, TheGBufferHoldsTheDrawsRecordAndItsDepthBetweenNearAndFar) {
  zuModel* cube = model("cube.scn");
  ASSERT_NE(cube, nullptr);
  registerModel(cube);
  recordFrame(1);
  float centre[4] = {}, radius = 0;
  cube->getMesh(0)->getBoundingSphere(centre, &radius);
  const float halfSide = radius / std::sqrt(3.0f);   // the sphere around an axis-aligned cube
  const float distance = 3.0f - (centre[2] + halfSide);   // the camera stands 3 units back on +z
  const uint32_t size = gfx::testing::PassResources::kSize, middle = (size / 2) * size + size / 2;
  const std::vector<uint32_t> records = readTarget(3), depths = readTarget(4);
  EXPECT_EQ(records[middle], 1u);
  EXPECT_EQ(records[0], 0u);   // the corner shows no object
  float depth = 0;
  std::memcpy(&depth, &depths[middle], 4);
  EXPECT_NEAR(depth, (distance - kNear) / (kFar - kNear), 1e-5f);
  std::memcpy(&depth, &depths[0], 4);
  EXPECT_EQ(depth, 1.0f);   // the clear value: at the far distance
}

// The flag byte the G-buffer program writes in RT0's alpha where the cube covers the middle of the
// view: 0x4, the pixel is lit by the deferred lights (the resolver's composite and its extra lights
// light no other), with 0x1 when the object receives shadows (node flag bit 1).
TEST_F(MeshDrawTest, TheGBufferFlagsMarkTheDrawLitAndWhetherItReceivesShadows) {
  const struct {
    uint32_t nodeFlags, flagByte;
  } rows[] = {{0x40 | 0x1 | 0x2, 0x5}, {0x40 | 0x1, 0x4}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.nodeFlags);
    zuModel* cube = model("cube.scn", [&row](zuModelResource& r) {
      const_cast<zuNodeHeader&>(r.nodeHeaders()[0]).flags = row.nodeFlags;
    });
    ASSERT_NE(cube, nullptr);
    registerModel(cube);
    recordFrame(1);
    const uint32_t size = gfx::testing::PassResources::kSize, middle = (size / 2) * size + size / 2;
    const std::vector<uint32_t> albedo = readTarget(0);
    EXPECT_EQ(albedo[middle] >> 24, row.flagByte);
    registered_.clear();
    destroyModels();
  }
}

// A steady frame's gathering, buffer and G-buffer phases take no engine block: a frame draws thousands
// of batches, and each asks for its decal target's name at gathering and at its G-buffer draw.
TEST_F(MeshDrawTest, ASteadyFramesPhasesTakeNoEngineBlock) {
  for (int i = 0; i < 4; ++i) {
    zuModel* m = model("cube.scn");
    ASSERT_NE(m, nullptr);
    m->modelMatrix() = translation(float(i) - 1.5f, 0, 0);
    registerModel(m);
  }
  // Every entry of the context's ring has recorded a frame and holds the room it needs.
  for (uint32_t frame = 1; frame <= 8; ++frame) recordFrame(frame);
  zvkQueueWaitIdle(device_->getZvkInstance());
  std::atomic<int> blocks{0};
  zuContext* c = device_->context();
  c->beginCommand(nullptr, 0);
  zuMemoryProvider::setAllocationHook([&blocks](zuMemoryHeap*, void*, int32_t delta) {
    if (delta > 0) ++blocks;
  });
  beginFrame(9);
  runAll(zuPHASE_COLLECTING);
  arg_.drawMode = zuPHASE_UPDATE_BUFFER;
  indirect_.draw(&arg_, false);
  beginTarget(c, zuPHASE_RENDER_TO_GBUFFER);
  runQueueSet(main_, zuPHASE_RENDER_TO_GBUFFER);
  c->endRenderPass();
  zuMemoryProvider::setAllocationHook(nullptr);
  c->endCommand();
  ASSERT_EQ(c->submit(), zvkSUCCESS);
  EXPECT_EQ(total(main_), 4u);
  EXPECT_EQ(blocks.load(), 0);
}

}  // namespace
