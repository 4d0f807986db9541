// Mesh set-up on the software GPU: every baked model's batches get the pipelines of their material's
// passes, built by the real device from the built-in mesh shaders, with the bindings each pass needs;
// transform, instance and blend-shape buffers follow the mesh's kind.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_model_util.h"
#include "qel_build_paths.h"
#include "zu/gfx/geometrycache.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/pack/packwriter.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/meshelement.h"

namespace {

using gfx::testing::materialBytes;
using gfx::testing::SceneModelTest;
using zu::gfx::scene::zuMaterialBase;
using zu::gfx::scene::zuMesh;
using zu::gfx::scene::zuModel;

// "1" for each pipeline slot that holds a pipeline, then "S" for a decal set-up description and "Z"
// for the decal depth pipeline ("-" when absent).
std::string slots(const zuMesh::PipelineSet& set) {
  std::string s;
  for (uint32_t i = 0; i < zuMesh::kPipelineSlots; ++i) s += set.pipelines[i] ? '1' : '0';
  s += set.decalSetup ? 'S' : '-';
  s += set.decalZPrepass ? 'Z' : '-';
  return s;
}

// Slots of a stage's constant buffers and textures, in list order.
std::string constantSlots(const zuPipelineCreateInfo& info, zuStage stage) {
  std::string s;
  for (uint32_t i = 0; i < info.getConstantBufferCount(stage); ++i)
    s += (s.empty() ? "" : ",") + std::to_string(info.getConstantBufferBinding(stage, i).slot);
  return s;
}
std::string textureSlots(const zuPipelineCreateInfo& info, zuStage stage) {
  std::string s;
  for (uint32_t i = 0; i < info.getTextureCount(stage); ++i)
    s += (s.empty() ? "" : ",") + std::to_string(info.getTextureBinding(stage, i).slot);
  return s;
}
const zuShaderResourceBinding* textureAt(const zuPipelineCreateInfo& info, zuStage stage, uint32_t slot) {
  for (uint32_t i = 0; i < info.getTextureCount(stage); ++i)
    if (info.getTextureBinding(stage, i).slot == slot) return &info.getTextureBinding(stage, i);
  return nullptr;
}
const zuConstantBufferBinding* constantAt(const zuPipelineCreateInfo& info, zuStage stage, uint32_t slot) {
  for (uint32_t i = 0; i < info.getConstantBufferCount(stage); ++i)
    if (info.getConstantBufferBinding(stage, i).slot == slot) return &info.getConstantBufferBinding(stage, i);
  return nullptr;
}

class MeshSetupTest : public SceneModelTest {
protected:
  zuShader* vs(int32_t n) { return context_->common().getVertexShader(n); }
  const zuPipelineCreateInfo& info(zuModel* m, uint32_t mesh, uint32_t batch, uint32_t slot) {
    return *m->getMesh(mesh)->pipelineSets()[batch].pipelines[slot]->createInfo();
  }
};

TEST_F(MeshSetupTest, EveryBakedModelGetsThePipelinesOfItsPasses) {
  struct Row {
    const char* model;
    uint32_t meshes, batches, pipelines;   // graphics pipelines over every batch, decal depth included
    const char* slotsOfFirstBatch;
  } rows[] = {
      {"cube.scn", 1, 1, 10, "111111111SZ"},       // casts shadows: all four cascades
      {"skinned_bar.scn", 1, 1, 6, "111000011SZ"},
      {"morph_plane.scn", 1, 1, 6, "111000011SZ"},
      {"instanced_trio.scn", 3, 3, 18, "111000011SZ"},
      {"lod_sphere.scn", 2, 2, 12, "111000011SZ"},
      {"lit_set.scn", 1, 1, 6, "111000011SZ"},
      {"wedge.scn", 1, 2, 12, "111000011SZ"},
      {"half/lit_set.scn", 1, 1, 6, "111000011SZ"},
      {"half/skinned_bar.scn", 1, 1, 6, "111000011SZ"},
      // PBR floor and box (6 each), refraction (3), opaque colour-only (5 each: no shadows, no decals)
      // and the additive one (3: the A-buffer only).
      {"material_board.scn", 8, 8, 38, "111000011SZ"},
  };
  for (const Row& row : rows) {
    zuModel* m = model(row.model);
    ASSERT_NE(m, nullptr) << row.model;
    ASSERT_EQ(m->getMeshCount(), row.meshes) << row.model;
    uint32_t batches = 0, pipelines = 0;
    for (uint32_t i = 0; i < m->getMeshCount(); ++i)
      for (const zuMesh::PipelineSet& set : m->getMesh(i)->pipelineSets()) {
        ++batches;
        for (uint32_t s = 0; s < zuMesh::kPipelineSlots; ++s) {
          pipelines += set.pipelines[s] ? 1 : 0;
          if (set.pipelines[s]) {
            EXPECT_NE(set.pipelines[s]->getZvkPipeline(), nullptr) << row.model << " slot " << s;
          }
        }
        pipelines += set.decalZPrepass ? 1 : 0;
        EXPECT_NE(set.occlusionQuery.get(), nullptr) << row.model;
        EXPECT_NE(set.materialConstants.get(), nullptr) << row.model;
      }
    EXPECT_EQ(batches, row.batches) << row.model;
    EXPECT_EQ(pipelines, row.pipelines) << row.model;
    EXPECT_EQ(slots(m->getMesh(0)->pipelineSets()[0]), row.slotsOfFirstBatch) << row.model;
    // The files say 7 for a mesh without a billboard setting: no billboard.
    EXPECT_EQ(m->getMesh(0)->getMeshElement()->billboardType(), 7) << row.model;
    EXPECT_EQ(m->getMesh(0)->billboardType(), 0) << row.model;
  }
}

TEST_F(MeshSetupTest, MaterialKindsBuildTheirPasses) {
  struct Row {
    const char* what;
    uint8_t shaderType, alphaBlendType, alphaTest, tessellation;
    const char* slots;
    int32_t mainTopology;
  } rows[] = {
      {"opaque", 1, 4, 0, 0, "111111111SZ", 4},
      {"alpha test", 2, 4, 1, 0, "111111111--", 4},   // decals take shader types 1 and 6 only
      {"dithered", 1, 0, 0, 0, "111111111SZ", 4},
      {"tessellated", 1, 4, 0, 1, "111111111SZ", 12},
      {"blended", 1, 1, 0, 0, "110000001--", 4},   // drawn in the A-buffer pass only, never into shadows
      {"movie", 4, 4, 0, 0, "110000001--", 4},
      {"refraction", 3, 4, 0, 0, "110000001--", 4},   // see-through: the A-buffer only
      {"tessellated refraction", 3, 4, 0, 1, "110000001--", 12},
      {"colour-only", 5, 4, 0, 0, "111000011--", 4},   // casts no shadow
      {"colour-only alpha test", 5, 4, 1, 0, "111000011--", 4},
      {"colour-only dithered", 5, 0, 0, 0, "111000011--", 4},
      {"colour-only additive", 5, 2, 0, 0, "110000001--", 4},
      {"invalid", 0, 4, 0, 0, "000000000--", 0},   // no material: no pipelines
      {"beyond the kinds", 9, 4, 0, 0, "000000000--", 0},
  };
  for (const Row& row : rows) {
    zuModel* m = model("cube.scn", [&row](zuModelResource& r) {
      uint8_t* b = materialBytes(r, 0);
      b[zuMaterialElement::kShaderType] = row.shaderType;
      b[zuMaterialBase::kAlphaBlendType] = row.alphaBlendType;
      b[zuMaterialBase::kAlphaTest] = row.alphaTest;
      b[zuMaterialBase::kTessellation] = row.tessellation;
    });
    ASSERT_NE(m, nullptr) << row.what;
    const zuMesh::PipelineSet& set = m->getMesh(0)->pipelineSets()[0];
    EXPECT_EQ(slots(set), row.slots) << row.what;
    if (!set.pipelines[zuMesh::MAIN]) {
      continue;
    }
    const zuPipelineCreateInfo& main = *set.pipelines[zuMesh::MAIN]->createInfo();
    EXPECT_EQ(main.primitiveTopology, row.mainTopology) << row.what;
    EXPECT_EQ(main.shaders[zuSTAGE_HULL] != nullptr, row.tessellation != 0) << row.what;
    EXPECT_EQ(main.shaders[zuSTAGE_DOMAIN] != nullptr, row.tessellation != 0) << row.what;
  }
}

// The main pipelines of an opaque and a blended PBR batch are built for the render passes of their
// fields of the shared resource table (the G-buffer, the composite alpha target) and bind the table's
// inputs: the frame's block, the cube maps, the scene colour and the light manager's six buffers; the
// depth pre-pass and the occlusion box draw into the occlusion target.
TEST_F(MeshSetupTest, PipelinesAreBuiltForTheSharedTablesTargets) {
  const zuPBRSharedResources& t = *context_->table();
  zuLightManager* lights = t.lightManager;
  struct Row {
    const char* what;
    uint8_t alphaBlendType;
    zuFramebuffer* target;
    bool forward;   // the cube maps at 4 and 5, the scene colour at 80, the lighting set at 3, 6-10
  } rows[] = {
      {"opaque", 4, t.gBufferFramebuffer, false},
      {"blended", 1, t.compositeAlphaFramebuffer, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    zuModel* m = model("cube.scn", [&row](zuModelResource& r) {
      materialBytes(r, 0)[zuMaterialBase::kAlphaBlendType] = row.alphaBlendType;
    });
    ASSERT_NE(m, nullptr);
    const zuMesh::PipelineSet& set = m->getMesh(0)->pipelineSets()[0];
    ASSERT_NE(set.pipelines[zuMesh::MAIN].get(), nullptr);
    ASSERT_NE(set.pipelines[zuMesh::OCCLUSION].get(), nullptr);
    const zuPipelineCreateInfo& main = info(m, 0, 0, zuMesh::MAIN);
    EXPECT_EQ(main.renderPass, row.target->renderPass());
    EXPECT_EQ(constantAt(main, zuSTAGE_PIXEL, 0)->buffer.get(), t.everyFrameConstants);
    const auto textureIn = [&](uint32_t slot) {
      const zuShaderResourceBinding* b = textureAt(main, zuSTAGE_PIXEL, slot);
      return b ? static_cast<zuDeviceResource*>(b->resource.get()) : nullptr;
    };
    if (row.forward) {   // an opaque batch's 4 and 5 are material maps
      EXPECT_EQ(textureIn(4), t.radianceCubeMap);
      EXPECT_EQ(textureIn(5), t.irradianceCubeMap);
    }
    EXPECT_EQ(textureIn(80), row.forward ? t.refractionTexture : nullptr);
    for (uint32_t slot : zuLightManager::kLightingSlots) {
      const zuConstantBufferBinding* b = constantAt(main, zuSTAGE_PIXEL, slot);
      EXPECT_EQ(b ? b->buffer.get() : nullptr, row.forward ? lights->getConstantBuffer(slot) : nullptr) << slot;
    }
    if (set.pipelines[zuMesh::ZPREPASS]) {   // a blended batch has no depth pre-pass
      EXPECT_EQ(info(m, 0, 0, zuMesh::ZPREPASS).renderPass, t.occlusionQueryFramebuffer[0]->renderPass());
    }
    EXPECT_EQ(info(m, 0, 0, zuMesh::OCCLUSION).renderPass, t.occlusionQueryFramebuffer[1]->renderPass());
  }
}

TEST_F(MeshSetupTest, OpaqueCubeBindingsPerSlot) {
  CapturedLog log;
  // The baker leaves the texture slots disabled; enabling the albedo slot uses the checker texture.
  zuModel* m = model("cube.scn", [](zuModelResource& r) { materialBytes(r, 0)[264] = 1; });
  ASSERT_NE(m, nullptr);
  // The test textures are not sRGB: one line for each pipeline that binds the albedo (main and
  // lightweight; an opaque material binds no textures in its depth passes).
  EXPECT_EQ(log.startingWith("アルベドテクスチャがsRGBとして読まれませんでした。").size(), 2u);
  zuSceneCommonResourceHolder* common = &context_->common();
  zuMesh* mesh = m->getMesh(0);
  const zuMesh::PipelineSet& set = mesh->pipelineSets()[0];

  const zuPipelineCreateInfo& main = info(m, 0, 0, zuMesh::MAIN);
  EXPECT_EQ(main.shaders[zuSTAGE_VERTEX], vs(0));
  EXPECT_EQ(main.shaders[zuSTAGE_PIXEL], common->getPixelShader(0));
  EXPECT_EQ(main.renderPass, context_->table()->gBufferFramebuffer->renderPass());
  EXPECT_EQ(main.vertexFormat, common->getInputLayout(0));
  EXPECT_EQ(main.vertexStride, 48);
  EXPECT_EQ(textureSlots(main, zuSTAGE_PIXEL), "0,5,4,6,1,3,2,10,7,8,9,11,12,13");
  EXPECT_EQ(constantSlots(main, zuSTAGE_VERTEX), "0,5");
  EXPECT_EQ(constantSlots(main, zuSTAGE_PIXEL), "0,5");
  EXPECT_EQ(main.pushConstants[zuSTAGE_VERTEX].size, 128u);   // no transform buffer: world and previous pushed
  EXPECT_EQ(main.pushConstants[zuSTAGE_VERTEX].slot, 2);
  EXPECT_EQ(constantAt(main, zuSTAGE_PIXEL, 5)->buffer.get(), set.materialConstants.get());
  // The checker texture is the albedo; what the material does not use is the default texture.
  EXPECT_EQ(textureAt(main, zuSTAGE_PIXEL, 0)->resource.get(), m->resource()->getTextureElement(0)->texture.get());
  EXPECT_EQ(textureAt(main, zuSTAGE_PIXEL, 4)->resource.get(), common->getDefaultTexture(4));
  EXPECT_EQ(textureAt(main, zuSTAGE_PIXEL, 13)->resource.get(), common->getDefaultTexture(1));
  const zuPipelineCreateInfo& noDepth = info(m, 0, 0, zuMesh::MAIN_NO_DEPTH_WRITE);
  EXPECT_EQ(noDepth.depthStencilState, context_->states().getDepthStencilState(true, false, false));
  EXPECT_EQ(main.depthStencilState, context_->states().getDepthStencilState(true, true, true));

  for (uint32_t c = 0; c < 4; ++c) {
    const zuPipelineCreateInfo& shadow = info(m, 0, 0, zuMesh::SHADOW0 + c);
    EXPECT_EQ(shadow.shaders[zuSTAGE_VERTEX], vs(12)) << c;   // no textures for an opaque material
    EXPECT_EQ(constantAt(shadow, zuSTAGE_VERTEX, 4)->buffer.get(), context_->table()->singleShadowConstants[c]) << c;
    EXPECT_EQ(constantSlots(shadow, zuSTAGE_GEOMETRY), "0,4") << c;
    EXPECT_EQ(textureSlots(shadow, zuSTAGE_PIXEL), "") << c;
    EXPECT_EQ(shadow.rasterizerState, context_->states().getRasterizerState(7)) << c;
    EXPECT_EQ(shadow.renderPass, context_->table()->varianceShadowFramebuffer->renderPass()) << c;
  }
  EXPECT_EQ(info(m, 0, 0, zuMesh::ZPREPASS).shaders[zuSTAGE_VERTEX], vs(31));
  const zuPipelineCreateInfo& occlusion = info(m, 0, 0, zuMesh::OCCLUSION);
  EXPECT_EQ(occlusion.shaders[zuSTAGE_VERTEX], vs(32));
  EXPECT_EQ(occlusion.pushConstants[zuSTAGE_VERTEX].size, 64u);
  ASSERT_NE(zuPrimitive::shared(device_), nullptr);
  EXPECT_EQ(constantAt(occlusion, zuSTAGE_VERTEX, 1)->buffer.get(), zuPrimitive::shared(device_)->vertexTable);
  EXPECT_EQ(occlusion.vertexFormat, nullptr);
  const zuPipelineCreateInfo& lightweight = info(m, 0, 0, zuMesh::LIGHTWEIGHT);
  EXPECT_EQ(lightweight.shaders[zuSTAGE_VERTEX], vs(36));
  EXPECT_EQ(lightweight.renderPass, context_->table()->tmpMainFramebuffer->renderPass());
  EXPECT_EQ(set.decalSetup->shaders[zuSTAGE_VERTEX], vs(38));
  EXPECT_EQ(set.decalSetup->blendState, context_->states().getBlendState(7, false));
  EXPECT_EQ(set.decalSetup->renderPass, nullptr);   // chosen when the decal targets exist
  EXPECT_EQ(set.decalZPrepass->createInfo()->shaders[zuSTAGE_VERTEX], vs(40));
}

TEST_F(MeshSetupTest, TransformSourcesFollowTheMeshKind) {
  // Skinned: two 16 KiB transform buffers bound as a constant buffer, with dynamic offsets when the
  // device has them.
  zuModel* bar = model("skinned_bar.scn");
  ASSERT_NE(bar, nullptr);
  zuMesh* skinned = bar->getMesh(0);
  ASSERT_NE(skinned->transformBuffer(0), nullptr);
  ASSERT_NE(skinned->transformBuffer(1), nullptr);
  EXPECT_NE(skinned->transformBuffer(0), skinned->transformBuffer(1));
  EXPECT_EQ(skinned->transformBuffer(0)->getDataSize(), 16384u);
  EXPECT_EQ(skinned->joints().size(), 2u);
  EXPECT_EQ(skinned->transformData().size(), 256u);
  const zuPipelineCreateInfo& main = info(bar, 0, 0, zuMesh::MAIN);
  EXPECT_EQ(main.shaders[zuSTAGE_VERTEX], vs(2));
  EXPECT_EQ(main.vertexFormat, context_->common().getInputLayout(1));
  ASSERT_NE(constantAt(main, zuSTAGE_VERTEX, 2), nullptr);
  EXPECT_EQ(constantAt(main, zuSTAGE_VERTEX, 2)->buffer.get(), skinned->transformBuffer(0));
  EXPECT_EQ(constantAt(main, zuSTAGE_VERTEX, 2)->isDynamic, zuMesh::usesDynamicConstants(device_));
  EXPECT_EQ(main.pushConstants[zuSTAGE_VERTEX].size, 0u);
  EXPECT_EQ(info(bar, 0, 0, zuMesh::ZPREPASS).shaders[zuSTAGE_VERTEX], vs(33));

  zuModel* half = model("half/skinned_bar.scn");
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(info(half, 0, 0, zuMesh::MAIN).vertexFormat, context_->common().getInputLayout(3));

  // Instanced: per-instance transforms and records as vertex-stage structured buffers.
  zuModel* trio = model("instanced_trio.scn");
  ASSERT_NE(trio, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    zuMesh* mesh = trio->getMesh(i);
    EXPECT_EQ(mesh->instanceCount(), 3u);
    ASSERT_NE(mesh->transformBuffer(0), nullptr);
    EXPECT_EQ(mesh->transformBuffer(0)->getDataSize(), 3u * 64u);
    EXPECT_EQ(mesh->instanceBuffer(1)->getDataSize(), 3u * 16u);
    const zuPipelineCreateInfo& instanced = info(trio, i, 0, zuMesh::MAIN);
    EXPECT_EQ(instanced.shaders[zuSTAGE_VERTEX], vs(1));
    EXPECT_EQ(textureSlots(instanced, zuSTAGE_VERTEX), "2,4");
    EXPECT_EQ(textureAt(instanced, zuSTAGE_VERTEX, 4)->resource.get(), mesh->instanceBuffer(0));
  }

  // Blend shapes: the blended vertex buffer, the 4104-byte weight block and the compute pipeline.
  zuModel* plane = model("morph_plane.scn");
  ASSERT_NE(plane, nullptr);
  zuMesh* morph = plane->getMesh(0);
  ASSERT_NE(morph->blendShapePipeline(), nullptr);
  EXPECT_EQ(morph->blendShapeInstanceCount(), 2u);
  EXPECT_NE(morph->blendShapeInstance(0), nullptr);
  EXPECT_EQ(morph->blendShapeConstants()->hostCopySize(), 4112u);
  EXPECT_EQ(morph->blendedVertices()->getDataSize(), morph->getVertexCount() * morph->getVertexStride());
  EXPECT_EQ(morph->blendShapePipeline()->createInfo()->shaders[zuSTAGE_COMPUTE],
            context_->common().getComputeShader(0));
}

// The refraction and colour-only programs of each kind's main pipeline; tessellated refraction takes
// the refraction hull and domain programs, and on a device without the tessellation stages its
// untessellated programs as triangles.
TEST_F(MeshSetupTest, RefractionAndColourOnlyTakeTheirPrograms) {
  zuSceneCommonResourceHolder& common = context_->common();
  const auto made = [this](uint8_t kind, uint8_t blend, uint8_t tessellation) {
    return model("cube.scn", [=](zuModelResource& r) {
      uint8_t* b = materialBytes(r, 0);
      b[zuMaterialElement::kShaderType] = kind;
      b[zuMaterialBase::kAlphaBlendType] = blend;
      b[zuMaterialBase::kTessellation] = tessellation;
    });
  };
  const zuPipelineCreateInfo& refraction = info(made(3, 4, 0), 0, 0, zuMesh::MAIN);
  EXPECT_EQ(refraction.shaders[zuSTAGE_VERTEX], vs(22));
  EXPECT_EQ(refraction.shaders[zuSTAGE_PIXEL], common.getPixelShader(11));
  const zuPipelineCreateInfo& tessellated = info(made(3, 4, 1), 0, 0, zuMesh::MAIN);
  EXPECT_EQ(tessellated.shaders[zuSTAGE_VERTEX], vs(16));
  EXPECT_EQ(tessellated.shaders[zuSTAGE_HULL], common.getHullShader(2));
  EXPECT_EQ(tessellated.shaders[zuSTAGE_DOMAIN], common.getDomainShader(3));
  EXPECT_EQ(tessellated.shaders[zuSTAGE_PIXEL], common.getPixelShader(11));
  const zuPipelineCreateInfo& opaque = info(made(5, 4, 0), 0, 0, zuMesh::MAIN);
  EXPECT_EQ(opaque.shaders[zuSTAGE_VERTEX], vs(29));
  EXPECT_EQ(opaque.shaders[zuSTAGE_PIXEL], common.getPixelShader(13));
  const zuPipelineCreateInfo& additive = info(made(5, 2, 0), 0, 0, zuMesh::MAIN);
  EXPECT_EQ(additive.shaders[zuSTAGE_VERTEX], vs(27));
  EXPECT_EQ(additive.shaders[zuSTAGE_PIXEL], common.getPixelShader(12));
  // The blended program's depth fade reads the frame's linear depth at t11.
  ASSERT_NE(textureAt(additive, zuSTAGE_PIXEL, 11), nullptr);
  EXPECT_EQ(textureAt(additive, zuSTAGE_PIXEL, 11)->resource.get(), context_->table()->linearDepth);

  zuDevice::setCapsOverride([](zvkDeviceCaps& caps) { caps.caps[3] = 0; });
  TearDown();
  SetUp();
  zuModel* flat = made(3, 4, 1);
  zuDevice::setCapsOverride(nullptr);
  ASSERT_NE(flat, nullptr);
  const zuPipelineCreateInfo& untessellated = info(flat, 0, 0, zuMesh::MAIN);
  EXPECT_EQ(untessellated.primitiveTopology, 4);
  EXPECT_EQ(untessellated.shaders[zuSTAGE_VERTEX], vs(22));
  EXPECT_EQ(untessellated.shaders[zuSTAGE_HULL], nullptr);
  EXPECT_EQ(untessellated.shaders[zuSTAGE_DOMAIN], nullptr);
  EXPECT_EQ(untessellated.shaders[zuSTAGE_PIXEL], context_->common().getPixelShader(11));
}

TEST_F(MeshSetupTest, WithoutDynamicOffsetsTheTransformBufferIsBoundPlain) {
  zuDevice::setCapsOverride([](zvkDeviceCaps& caps) { caps.context1 = 0; });
  TearDown();
  SetUp();
  zuModel* bar = model("skinned_bar.scn");
  zuDevice::setCapsOverride(nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(zuMesh::usesDynamicConstants(device_));
  const zuPipelineCreateInfo& main = info(bar, 0, 0, zuMesh::MAIN);
  ASSERT_NE(constantAt(main, zuSTAGE_VERTEX, 2), nullptr);
  EXPECT_FALSE(constantAt(main, zuSTAGE_VERTEX, 2)->isDynamic);
}

TEST_F(MeshSetupTest, AMissingJointListsTheModelsNodes) {
  CapturedLog log;
  zuModel* bar = model("skinned_bar.scn", [](zuModelResource& r) {
    // The second joint names a node the model does not have.
    auto* joints = const_cast<std::vector<zuJoint>*>(r.getSkeleton(0));
    static zuNodeHeader stranger;
    joints->at(1).node = &stranger;
  });
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getMesh(0)->joints()[1], nullptr);
  EXPECT_EQ(log.startingWith("<zuMesh::setupSkeleton_>スケルトン").size(), 1u);
  EXPECT_EQ(log.count(zuLOG_DEBUG, "\n=== nodes ==="), 1);
  EXPECT_EQ(log.startingWith("node[000]:").size(), 1u);
}

// The transform block holds the model matrix and 255 joints: a longer skeleton is cut there, with a line.
TEST_F(MeshSetupTest, ASkeletonLongerThanTheTransformBlockIsCut) {
  CapturedLog log;
  zuModel* bar = model("skinned_bar.scn", [](zuModelResource& r) {
    auto* joints = const_cast<std::vector<zuJoint>*>(r.getSkeleton(0));
    joints->resize(300, joints->at(0));
  });
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getMesh(0)->joints().size(), 255u);
  EXPECT_EQ(log.startingWith("<zuMesh::setupSkeleton_> 300 joints, the transform block holds 255").size(), 1u);
}

// An element naming a geometry cache: without the cache manager (or with a file it cannot open) the
// mesh is not set up; with it the mesh draws the cache's vertices and plays it by its status property.
TEST_F(MeshSetupTest, GeometryCacheMeshes) {
  const auto naming = [](const std::string& path) {
    return [path](zuModelResource& r) {
      std::strcpy(const_cast<char*>(r.getMeshElement(0)->geometryCachePath()), path.c_str());
    };
  };
  const std::string wave = std::string(QEL_BAKED_SCENES_DIR) + "/cache/wave.cba";
  const zuKey status("zuALEMBIC_STATUS"), alias("zuALEMBIC_STATUS2");
  {
    CapturedLog log;
    zuModel* m = model("cube.scn", naming(wave));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->getMesh(0)->pipelineSets().empty());
    EXPECT_EQ(log.count(zuLOG_ERROR, "ジオメトリキャッシュをサポートしていません"), 1);
    EXPECT_EQ(m->getMesh(0)->getProperty(status).toInt(-1), 1);
    EXPECT_EQ(log.count(zuLOG_DEBUG, "<zuMesh::getGeometryCacheStatus> geometryCache_ == nullptr"), 1);
    m->getMesh(0)->setProperty(status, zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(0); }));
    EXPECT_EQ(log.count(zuLOG_DEBUG, "<zuMesh::setGeometryCacheStatus> geometryCache_ == nullptr"), 1);
  }
  zu::gfx::scene::zuGeometryCacheManager manager;
  manager.initialize(device_, 1);
  {
    CapturedLog log;
    zuModel* missing = model("cube.scn", naming("/nowhere/none.cba"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->getMesh(0)->pipelineSets().empty());
    EXPECT_EQ(log.count(zuLOG_ERROR, "ジオメトリキャッシュが読み込めませんでした /nowhere/none.cba"), 1);
  }
  zuModel* m = model("cube.scn", naming(wave));
  ASSERT_NE(m, nullptr);
  zuMesh* mesh = m->getMesh(0);
  zu::gfx::scene::zuGeometryCachePlayer* cache = mesh->geometryCache();
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(mesh->pipelineSets().size(), 1u);
  const zuPipelineCreateInfo& main = info(m, 0, 0, zuMesh::MAIN);
  EXPECT_EQ(main.vertexFormat, context_->common().getInputLayout(zuSceneCommonResourceHolder::INPUT_GEOMETRY_CACHE));
  EXPECT_EQ(main.vertexStride, int32_t(cache->vertexStride()));
  EXPECT_EQ(main.primitiveTopology, 4);
  // Stopped reads 1; 2 rewinds to the start and plays, read back as 0 through either name.
  mesh->setProperty(status, zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(1); }));
  EXPECT_EQ(cache->state(), zu::gfx::scene::zuGeometryCachePlayer::STATE_STOPPED);
  EXPECT_EQ(mesh->getProperty(alias).toInt(-1), 1);
  mesh->setProperty(alias, zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(2); }));
  EXPECT_TRUE(cache->restart());
  EXPECT_EQ(mesh->getProperty(status).toInt(-1), 0);
  // The cache follows the model's visibility.
  m->setVisible(false);
  EXPECT_FALSE(cache->active());
  m->setVisible(true);
  EXPECT_TRUE(cache->active());
  destroyModels();
  manager.shutdown();
}

}  // namespace
