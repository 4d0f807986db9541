// Models of the baked scenes: what creation makes of each resource, LOD selection by camera distance,
// instance tables, decal textures, mesh replacement, bounds collection and the destruction that hands
// everything back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_model_util.h"
#include "zu/foundation/crc.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/rendertarget.h"

namespace {

using gfx::testing::liveTotals;
using gfx::testing::SceneModelTest;
using zu::gfx::scene::zuHierarchyNode;
using zu::gfx::scene::zuMesh;
using zu::gfx::scene::zuModel;
using zu::sg::zuMatrix;

using ModelTest = SceneModelTest;

float translation(const zuHierarchyNode* node, int axis) { return node->worldMatrix().at(3, axis); }

TEST_F(ModelTest, CreationFromEachBakedModel) {
  struct Row {
    const char* model;
    uint32_t nodes, meshes, materials, cameras, blendShapes, params;
    float boundingRadius;
  } rows[] = {
      {"cube.scn", 1, 1, 1, 0, 0, 0, 0.866f},
      {"skinned_bar.scn", 3, 1, 1, 0, 0, 0, -1},
      {"morph_plane.scn", 1, 1, 1, 0, 2, 0, -1},
      {"instanced_trio.scn", 4, 3, 1, 0, 0, 0, -1},
      {"lod_sphere.scn", 3, 2, 1, 0, 0, 0, 1.732f},   // the element's radius is its box's half diagonal
      {"lit_set.scn", 8, 1, 1, 1, 0, 4, -1},
      {"wedge.scn", 1, 1, 2, 0, 0, 0, -1},
  };
  for (const Row& row : rows) {
    CapturedLog log;
    zuModel* m = model(row.model);
    ASSERT_NE(m, nullptr) << row.model;
    EXPECT_EQ(m->getHierarchyNodeCount(), row.nodes) << row.model;
    EXPECT_EQ(m->root(), m->getHierarchyNode(0)) << row.model;
    EXPECT_EQ(m->getMeshCount(), row.meshes) << row.model;
    EXPECT_EQ(m->getMaterialCount(), row.materials) << row.model;
    for (uint32_t i = 0; i < m->getMaterialCount(); ++i) {
      ASSERT_NE(m->getMaterial(i), nullptr) << row.model;
      EXPECT_EQ(m->getMaterial(i)->shaderType(), 1) << row.model;
    }
    EXPECT_EQ(m->getCameraCount(), row.cameras) << row.model;
    EXPECT_EQ(m->getBlendShapeInstanceCount(), row.blendShapes) << row.model;
    EXPECT_EQ(m->getPostEffectParamCount(), row.params) << row.model;
    EXPECT_TRUE(m->isVisible()) << row.model;
    if (row.boundingRadius > 0) {
      EXPECT_NEAR(m->boundingRadius(), row.boundingRadius, 1e-3f) << row.model;
    }
    for (uint32_t i = 0; i < m->getMeshCount(); ++i) {
      zuMesh* mesh = m->getMesh(i);
      EXPECT_EQ(mesh->model(), m) << row.model;
      EXPECT_EQ(mesh->node(), m->getHierarchyNode(mesh->getMeshElement()->nodeIndex())) << row.model;
      EXPECT_TRUE(mesh->node()->isVisible()) << row.model;
    }
  }
}

TEST_F(ModelTest, NodesWorldMatricesCamerasAndParameters) {
  zuModel* trio = model("instanced_trio.scn");
  ASSERT_NE(trio, nullptr);
  for (uint32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(trio->getHierarchyNode(i)->parent(), trio->root()) << i;
    EXPECT_FLOAT_EQ(translation(trio->getHierarchyNode(i), 0), float(i) - 2.0f) << i;
  }
  // Every crate's instance table lists the three meshes sharing the geometry, in mesh order.
  for (uint32_t i = 0; i < 3; ++i) {
    const std::vector<zuMesh*>& table = trio->getMesh(i)->instanceTable();
    ASSERT_EQ(table.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(table[k], trio->getMesh(k)) << i << "," << k;
  }

  CapturedLog log;
  zuModel* set = model("lit_set.scn");
  ASSERT_NE(set, nullptr);
  EXPECT_FLOAT_EQ(translation(set->findHierarchyNodeById(3), 2), 8.0f);   // the camera node
  const zu::gfx::scene::zuModelCamera* camera = set->getCamera(0);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->element->id, 3u);
  EXPECT_EQ(camera->layerMask, set->findHierarchyNodeById(3)->layerMask());
  EXPECT_TRUE(camera->params.empty());
  EXPECT_EQ(set->getCamera(1), nullptr);
  // Parameters find their node by id; two name no node and say so.
  const zu::gfx::scene::zuPostEffectNodeParam& gravity = set->getPostEffectParam(0);
  EXPECT_STREQ(gravity.name, "gravity");
  EXPECT_EQ(gravity.node, set->findHierarchyNodeById(1));
  const std::string path = std::string(gravity.node->path().str()) + ":postEffect.gravity";
  EXPECT_STREQ(gravity.path.str(), path.c_str());
  EXPECT_EQ(gravity.pathKey, zuCrc32(path.data(), path.size(), 0));
  EXPECT_EQ(gravity.componentKey, zuCrc32("postEffect", 10, 0));
  EXPECT_EQ(gravity.nameKey, zuCrc32("gravity", 7, 0));
  EXPECT_EQ(set->getPostEffectParam(2).node, nullptr);
  // One light record per light element, list by list, with the kind codes of the records.
  ASSERT_EQ(set->getLightCount(), 9u);
  const uint8_t kinds[9] = {0, 2, 3, 1, 4, 5, 6, 7, 8};
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(set->getLight(i)->kind, kinds[i]) << i;
    if (zuHierarchyNode* node = set->findHierarchyNodeById(uint32_t(set->getLight(i)->nodeID))) {
      EXPECT_EQ(set->getLight(i)->layerMask, node->layerMask()) << i;
    }
  }
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> node_"), 2);
}

TEST_F(ModelTest, AFullInstanceTableStopsFilling) {
  CapturedLog log;
  // Two slots reserved for three meshes sharing geometry: the third is left out, with the line.
  zuModel* trio = model("instanced_trio.scn", [](zuModelResource& r) {
    for (uint32_t i = 0; i < r.getMeshElementCount(); ++i) r.getMeshElement(i)->setInstanceCount(2);
  });
  ASSERT_NE(trio, nullptr);
  const std::vector<zuMesh*>& table = trio->getMesh(0)->instanceTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], trio->getMesh(0));
  EXPECT_EQ(table[1], trio->getMesh(1));
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> index < instancingReserveCount_"), 3);
}

TEST_F(ModelTest, LodByCameraDistance) {
  zuModel* sphere = model("lod_sphere.scn");
  ASSERT_NE(sphere, nullptr);
  // The view table is 30, 150, -300, -500, then no levels: a distance up to 30 is level 0, beyond it 1
  // (2 and 3 are disabled, so nothing goes further).
  struct Case {
    float distance;
    int32_t forced;
    float offset;
    int32_t view;
  } cases[] = {
      {10, -1, 0, 0}, {29.9f, -1, 0, 0}, {31, -1, 0, 1}, {100, -1, 0, 1}, {1000, -1, 0, 1},
      {10, -1, 1.0f, 1},   // the offset moves the value on a level
      {1000, 0, 0, 0},     // a forced level ignores the distance
      {10, 1, 0, 1},  {10, 3, 0, 1},   // level 3 is disabled: the greatest enabled level below it
  };
  int32_t key = 100;
  for (const Case& c : cases) {
    const float eye[4] = {0, 0, c.distance, 1};
    EXPECT_EQ(sphere->selectLod(key++, eye, zuMatrix::identity(), false, c.forced, c.offset, 0, true), c.view)
        << c.distance << " forced " << c.forced << " offset " << c.offset;
  }
  // A repeated key reads the stored levels; a new one computes them again.
  const float near[4] = {0, 0, 5, 1}, far[4] = {0, 0, 200, 1};
  EXPECT_EQ(sphere->selectLod(7, near, zuMatrix::identity(), false, -1, 0, 0, true), 0);
  EXPECT_EQ(sphere->selectLod(7, far, zuMatrix::identity(), false, -1, 0, 0, true), 0);
  EXPECT_EQ(sphere->selectLod(7, far, zuMatrix::identity(), false, -1, 0, 0, false), 1);
  EXPECT_EQ(sphere->selectLod(8, near, zuMatrix::identity(), true, -1, 0, 1.0f, true), 1);   // shadow offset
  // The owner and model matrices place the model: moved next to the camera, it is near again.
  zuMatrix moved = zuMatrix::identity();
  moved.at(3, 2) = 200;
  EXPECT_EQ(sphere->selectLod(9, far, moved, false, -1, 0, 0, true), 0);

  // The first call of a new model computes even with key 0 and the cache on.
  zuModel* fresh = model("lod_sphere.scn");
  EXPECT_EQ(fresh->selectLod(0, far, zuMatrix::identity(), false, -1, 0, 0, true), 1);
}

TEST_F(ModelTest, DecalTextureSlots) {
  zuModel* wedge = model("wedge.scn");
  ASSERT_NE(wedge, nullptr);
  struct Size {
    uint32_t level, width, height;
  } sizes[] = {{0, 512, 512}, {1, 256, 256}, {2, 128, 128}, {15, 128, 128}};
  for (const Size& s : sizes) {
    uint32_t w = 0, h = 0;
    wedge->getDecalTextureSize(s.level, &w, &h);
    EXPECT_EQ(w, s.width) << s.level;
    EXPECT_EQ(h, s.height) << s.level;
  }
  {
    CapturedLog log;
    wedge->setDecalTextureSize(16, 1, 1);
    EXPECT_EQ(log.count(zuLOG_ERROR, "想定外のLODの範囲です:16"), 1);
  }
  wedge->setDecalTextureSize(3, 64, 32);
  uint32_t w = 0, h = 0;
  wedge->getDecalTextureSize(3, &w, &h);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 32u);

  // Every mesh gets an entry under its node's name and LOD, one slot per material.
  zuMesh* mesh = wedge->getMesh(0);
  const std::string name = mesh->getDecalTextureName();
  EXPECT_EQ(name, std::string(mesh->node()->name().str()) + "0");
  EXPECT_EQ(wedge->getDecalTexture(name, 1), nullptr);
  EXPECT_EQ(wedge->decalTextureSlotCount(name), 2u);
  {
    CapturedLog log;
    EXPECT_EQ(wedge->getDecalTexture(name, 2), nullptr);
    EXPECT_EQ(log.count(zuLOG_ERROR, "指定の名前のメッシュが初期化されていませんでした: " + name), 1);
  }
  auto buffer = std::make_unique<zuRenderBuffer>();
  zuRenderBuffer* raw = buffer.get();
  wedge->setDecalTexture(name, 1, std::move(buffer));
  EXPECT_EQ(wedge->getDecalTexture(name, 1), raw);
  EXPECT_FALSE(wedge->isDecalTextureClearRequested(name, 1));
  wedge->clearDecalTextures();
  EXPECT_TRUE(wedge->isDecalTextureClearRequested(name, 0));
  wedge->setDecalTextureClearRequested(name, 0, false);
  EXPECT_FALSE(wedge->isDecalTextureClearRequested(name, 0));

  // A name the model does not know: registered with a warning, sized for its mesh's materials when a
  // mesh has that name, else empty (and its slots refused).
  wedge->eraseDecalTextures(name);
  {
    CapturedLog log;
    wedge->setDecalTexture(name, 1, std::make_unique<zuRenderBuffer>());
    EXPECT_EQ(wedge->decalTextureSlotCount(name), 2u);
  }
  {
    CapturedLog log;
    EXPECT_FALSE(wedge->isDecalTextureClearRequested("nobody", 0));
    EXPECT_EQ(log.count(zuLOG_ERROR, "指定の名前のメッシュが初期化されていませんでした: nobody"), 1);
    EXPECT_THROW(wedge->setDecalTexture("stranger", 0, std::make_unique<zuRenderBuffer>()), std::out_of_range);
    EXPECT_EQ(log.count(zuLOG_WARN, "未初期化のデカールテクスチャを登録しようとしました: stranger"), 1);
  }
  // The common decal texture drops the LOD from the name; its slots are made once for that mode.
  wedge->setUseCommonDecalTexture(true);
  EXPECT_EQ(mesh->getDecalTextureName(), mesh->node()->name().str());
  EXPECT_EQ(wedge->getDecalTexture(mesh->getDecalTextureName(), 0), nullptr);
  EXPECT_EQ(wedge->decalTextureSlotCount(mesh->getDecalTextureName()), 2u);
}

// What the frame's draws ask before they look a mesh's name up: whether a slot holds targets, and
// whether a slot waits for its clear, through every change of the slots.
TEST_F(ModelTest, DecalQueriesFollowTheSlots) {
  zuModel* wedge = model("wedge.scn");
  ASSERT_NE(wedge, nullptr);
  const std::string name = wedge->getMesh(0)->getDecalTextureName();
  const auto state = [&] { return std::pair{wedge->holdsDecalTextures(), wedge->hasDecalClearRequests()}; };
  EXPECT_EQ(state(), std::pair(false, false)) << "made";
  wedge->setDecalTexture(name, 1, std::make_unique<zuRenderBuffer>());
  EXPECT_EQ(state(), std::pair(true, false)) << "targets set";
  wedge->setDecalTexture(name, 1, std::make_unique<zuRenderBuffer>());
  wedge->setDecalTexture(name, 1, nullptr);
  EXPECT_EQ(state(), std::pair(false, false)) << "targets replaced, then taken away";
  wedge->setDecalTexture(name, 0, std::make_unique<zuRenderBuffer>());
  wedge->setDecalTextureClearRequested(name, 1, true);
  wedge->setDecalTextureClearRequested(name, 1, true);
  EXPECT_EQ(state(), std::pair(true, true)) << "one clear asked twice";
  wedge->setDecalTextureClearRequested(name, 1, false);
  EXPECT_EQ(state(), std::pair(true, false)) << "that clear done";
  wedge->clearDecalTextures();
  for (uint32_t slot = 0; slot < 2; ++slot) {
    EXPECT_TRUE(wedge->hasDecalClearRequests()) << slot;
    wedge->setDecalTextureClearRequested(name, slot, false);
  }
  EXPECT_EQ(state(), std::pair(true, false)) << "every clear done";
  wedge->clearDecalTextures();
  wedge->eraseDecalTextures(name);
  EXPECT_EQ(state(), std::pair(false, false)) << "the entry erased";

  // Clearing before any draw asked for the slots marks every mesh's slots.
  zuModel* fresh = model("wedge.scn");
  ASSERT_NE(fresh, nullptr);
  fresh->clearDecalTextures();
  EXPECT_TRUE(fresh->hasDecalClearRequests());
  EXPECT_TRUE(fresh->isDecalTextureClearRequested(name, 0));
}

TEST_F(ModelTest, MeshReplacementDrawsWithTheSourcesMaterials) {
  zuModel* target = model("lod_sphere.scn");
  zuModel* source = model("lod_sphere.scn");
  ASSERT_NE(target, nullptr);
  ASSERT_NE(source, nullptr);
  zuMesh* fine = target->getMesh(0);
  target->replaceMesh(source, "sphere_lod0", device_, context_->table());
  EXPECT_EQ(fine->sourceMesh(), source->getMesh(0));
  EXPECT_EQ(fine->getMaterial(0), source->getMaterial(0));
  EXPECT_EQ(fine->node(), target->getHierarchyNode(1));
  EXPECT_EQ(fine->model(), target);
  EXPECT_EQ(fine->pipelineSets().size(), 1u);
  EXPECT_NE(fine->pipelineSets()[0].pipelines[zuMesh::MAIN].get(), nullptr);
  EXPECT_EQ(target->getMesh(1)->sourceMesh(), nullptr);
  // The same source again changes nothing; none brings the mesh's own geometry back.
  zuPipeline* built = fine->pipelineSets()[0].pipelines[zuMesh::MAIN].get();
  fine->replace(source->getMesh(0), device_, context_->table());
  EXPECT_EQ(fine->pipelineSets()[0].pipelines[zuMesh::MAIN].get(), built);
  fine->replace(nullptr, device_, context_->table());
  EXPECT_EQ(fine->sourceMesh(), nullptr);
  EXPECT_EQ(fine->getMaterial(0), target->getMaterial(0));
  EXPECT_EQ(fine->getMeshElement(), target->resource()->getMeshElement(0));

  CapturedLog log;
  target->replaceMesh(source, "nothing", device_, context_->table());
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuModel::replaceMesh>'nothing'で始まるメッシュが無い"), 1);
  zuModel* cube = model("cube.scn");
  target->replaceMesh(cube, "SPHERE_LOD1", device_, context_->table());
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuModel::replaceMesh>コピー元に対応するメッシュが無い:sphere_lod1(lod=1)"), 1);
  EXPECT_EQ(target->getMesh(1)->sourceMesh(), nullptr);
}

TEST_F(ModelTest, VisibilityLayersAndStencil) {
  zuModel* trio = model("instanced_trio.scn");
  ASSERT_NE(trio, nullptr);
  trio->setMeshVisibility("CRATE1", false);
  EXPECT_TRUE(trio->getMesh(0)->node()->isVisible());
  EXPECT_FALSE(trio->getMesh(1)->node()->isVisible());
  trio->setMeshVisibility("crate", true);
  EXPECT_TRUE(trio->getMesh(1)->node()->isVisible());
  trio->setLayerIndex(5);
  trio->setStencilReference(9);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(trio->getMesh(i)->layer(), 5u);
    EXPECT_EQ(trio->getMesh(i)->stencilReference(), 9);
  }
  trio->setVisible(false);
  EXPECT_FALSE(trio->getMesh(0)->isModelVisible());
  EXPECT_FALSE(trio->getMaterial(0)->isVisible());
}

TEST_F(ModelTest, PropertyModifiersByTypeKey) {
  zuModel* plane = model("morph_plane.scn");
  zuModel* bar = model("skinned_bar.scn");
  ASSERT_NE(plane, nullptr);
  ASSERT_NE(bar, nullptr);
  const zuKey node = zuKey::fromHash(0x1897706b), material("material"), blendShape("blendShape"),
             movie("movieDecoder"), other("light");
  zuHierarchyNode* bone = bar->getHierarchyNode(2);
  struct Row {
    const char* what;
    zuModel* model;
    zuKey name, type, property;
    bool found;
  } rows[] = {
      {"a mesh's cache status by its node's path", bar, zuKey::fromHash(bar->getMesh(0)->node()->pathId()), node,
       zuKey("zuALEMBIC_STATUS"), true},
      {"a node without the property", bar, zuKey::fromHash(bone->pathId()), node, zuKey("nothing"), false},
      {"a material by its name", plane, zuKey::fromHash(plane->getMaterial(0)->nameCrc()), material,
       zuKey("Roughness"), true},
      {"no material of that name", plane, zuKey("nobody"), material, zuKey("Roughness"), false},
      {"a blend shape's weight", plane, zuKey::fromHash(uint32_t(plane->getBlendShapeInstance(1)->id)), blendShape,
       zuKey("weight"), true},
      {"no blend shape of that id", plane, zuKey::fromHash(1), blendShape, zuKey("weight"), false},
      {"a movie decoder (no movies here)", plane, zuKey::fromHash(0), movie, zuKey("speed"), false},
      {"another type", plane, zuKey("plane"), other, zuKey("weight"), false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.model->makePropertyModifier({row.name, row.type, row.property}) != nullptr, row.found) << row.what;
}

TEST_F(ModelTest, DestroyHandsEveryGpuObjectBack) {
  collect();
  const auto before = liveTotals(device_->getZvkInstance());
  {
    std::vector<uint8_t> file = gfx::testing::readBakedScene("skinned_bar.scn");
    zuModelResource resource;
    ASSERT_TRUE(resource.load(device_, "skinned_bar.scn", file.data(), file.size(), *services_));
    const auto loaded = liveTotals(device_->getZvkInstance());
    zuModel m;
    m.create(device_, &resource, context_->table());
    EXPECT_GT(liveTotals(device_->getZvkInstance()).second, loaded.second);
    m.destroy();
    collect();
    EXPECT_EQ(liveTotals(device_->getZvkInstance()), loaded);
    EXPECT_EQ(m.getMeshCount(), 0u);
    EXPECT_EQ(m.getMaterialCount(), 0u);
    EXPECT_EQ(m.resource(), nullptr);
    EXPECT_EQ(m.root(), nullptr);
  }
  collect();
  EXPECT_EQ(liveTotals(device_->getZvkInstance()), before);
}

}  // namespace

namespace {

// The material board makes a material of every kind its records name: PBR for the floor and box, the
// refraction material and five colour-only ones, each set up from its record.
TEST_F(ModelTest, MaterialBoardMakesRefractionAndColourOnlyMaterials) {
  CapturedLog log;
  zuModel* m = model("material_board.scn");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getMaterialCount(), 8u);
  const struct {
    uint8_t kind;
    const char* type;
    uint8_t blend;
    bool alphaTest, depthFade, albedo, detail;
  } rows[] = {
      {1, "PBRMaterial", 4, false, false, false, false},      {1, "PBRMaterial", 4, false, false, false, false},
      {3, "RefractionMaterial", 4, false, false, false, false}, {5, "ColorOnlyMaterial", 4, false, false, false, false},
      {5, "ColorOnlyMaterial", 4, true, false, true, false},  {5, "ColorOnlyMaterial", 0, false, false, false, false},
      {5, "ColorOnlyMaterial", 2, false, true, false, false}, {5, "ColorOnlyMaterial", 4, false, false, false, true},
  };
  for (uint32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const zu::gfx::scene::zuMaterialBase* material = m->getMaterial(i);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->shaderType(), rows[i].kind);
    EXPECT_STREQ(material->getTypeInfo()->name(), rows[i].type);
    EXPECT_EQ(material->alphaBlendType(), rows[i].blend);
    EXPECT_EQ(material->alphaTest(), rows[i].alphaTest);
    EXPECT_EQ(material->usesDepthFade(), rows[i].depthFade);
    if (rows[i].kind == 5) {
      EXPECT_EQ(material->usesAlbedoTexture(), rows[i].albedo);
      EXPECT_EQ(material->usesAlbedoDetailTexture(), rows[i].detail);
    }
  }
  EXPECT_FLOAT_EQ(m->getMaterial(2)->getRefractionRatio(), 0.9f);
  EXPECT_FLOAT_EQ(m->getMaterial(4)->alphaTestThreshold(), 0.5f);
  EXPECT_FLOAT_EQ(m->getMaterial(6)->getAddBlendScale(), 1.5f);
  EXPECT_FLOAT_EQ(m->getMaterial(6)->getDepthFadeStart(), 0.5f);
  EXPECT_NEAR(m->getMaterial(5)->getAlbedoColor()[3], 0.5f, 0.003f);
  EXPECT_TRUE(log.startingWith("<zuModel::createMaterials>").empty());
  EXPECT_EQ(m->getMeshCount(), 8u);
}

}  // namespace

namespace {

// The trio's crates (boxes of half size 0.25 at x = -1, 0 and 1 on their nodes) into a bounds
// collector, with the model placed 2 up: a hidden model adds nothing only when visible boxes are
// wanted, a crate whose node is faded out likewise, and a crate whose node casts no shadow is left
// out of the shadow casters. Every box is the crate's own, placed by the model and its node.
TEST_F(ModelTest, BoundsOfTheMeshesFollowTheVisibilityAndShadowFilters) {
  zuModel* trio = model("instanced_trio.scn", [](zuModelResource& r) {
    for (size_t i = 1; i <= 3; ++i) {   // crate0 and crate1 cast shadows, crate2 none
      uint32_t& flags = const_cast<zuNodeHeader&>(r.nodeHeaders()[i]).flags;
      flags = i < 3 ? flags | 1u : flags & ~1u;
    }
  });
  ASSERT_NE(trio, nullptr);
  ASSERT_EQ(trio->getMeshCount(), 3u);
  trio->modelMatrix().at(3, 1) = 2.0f;
  const struct Row {
    const char* name;
    bool hideModel;
    int fadedMesh;   // the mesh whose node's alpha is 0, or -1
    bool onlyVisible, shadowCastersOnly;
    std::vector<uint32_t> meshes;
  } rows[] = {
      {"all visible", false, -1, true, false, {0, 1, 2}},
      {"hidden, visible only", true, -1, true, false, {}},
      {"hidden, every box", true, -1, false, false, {0, 1, 2}},
      {"crate1 faded, visible only", false, 1, true, false, {0, 2}},
      {"crate1 faded, every box", false, 1, false, false, {0, 1, 2}},
      {"shadow casters", false, -1, false, true, {0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    trio->setVisible(!row.hideModel);
    for (uint32_t i = 0; i < 3; ++i) trio->getMesh(i)->node()->setAlpha(int(i) == row.fadedMesh ? 0.0f : 1.0f);
    zu::gfx::scene::zuAABBCollector collector;
    trio->collectBounds(collector, row.onlyVisible, row.shadowCastersOnly);
    ASSERT_EQ(collector.entries().size(), row.meshes.size());
    for (size_t k = 0; k < row.meshes.size(); ++k) {
      const zu::gfx::scene::zuAABBCollector::Entry& e = collector.entries()[k];
      EXPECT_FLOAT_EQ(e.box.min.x, -0.25f);
      EXPECT_FLOAT_EQ(e.box.max.z, 0.25f);
      EXPECT_FLOAT_EQ(e.matrix.at(3, 0), float(row.meshes[k]) - 1.0f) << k;
      EXPECT_FLOAT_EQ(e.matrix.at(3, 1), 2.0f) << k;
    }
    if (row.meshes.size() == 3) {
      collector.compute();
      EXPECT_FLOAT_EQ(collector.result().min.x, -1.25f);
      EXPECT_FLOAT_EQ(collector.result().max.x, 1.25f);
      EXPECT_FLOAT_EQ(collector.result().min.y, 1.75f);
      EXPECT_FLOAT_EQ(collector.result().max.y, 2.25f);
    }
  }
}

}  // namespace
