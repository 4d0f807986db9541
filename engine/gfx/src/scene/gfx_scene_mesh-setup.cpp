// Mesh set-up: binding a mesh to its element, node and model, its skeleton and blend shapes, the GPU
// buffers it draws with, and the pipelines of every render pass for each draw batch; teardown and
// replacement by the geometry of another model's mesh.

#include <algorithm>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/device.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/model.h"
#include "zu/gfx/pbrsharedresources.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/sg/node.h"

namespace zu::gfx::scene {

using zu::sg::zuMatrix;

namespace {

// Prepares a mesh for drawing and takes it apart again. The set-up runs in dependency order:
// joints first, then the geometry cache, transform and material buffers, blend shapes, instancing
// and occlusion queries, and last the pipelines, whose descriptions hold raw pointers to the
// buffers made before them. The shared state is pipelineSets_, one entry per material; a pipeline
// is built where its slot is empty, so fresh buffers need cleared sets first. Replacement chains
// teardown and set-up, feeding this mesh another mesh's element while it keeps its own model,
// node, name and owner.
constexpr int32_t kSetupViewTexture = 6;

// A missing framebuffer yields a null render pass instead of a crash, so a pipeline description
// can be filled in before its target exists.
zuRenderPass* renderPassOf(const zuFramebuffer* framebuffer) { return framebuffer ? framebuffer->renderPass() : nullptr; }

// Type 4 falls outside the range on purpose of the test: it counts as unblended here, which agrees
// with setMaterialBlend giving it state 0.
bool setupBlendedType(uint8_t t) { return t >= 1 && t <= 3; }

// Refraction and movie materials count as transparent whatever their blend type. A movie with
// blend type 0 therefore goes to the A-buffer pass and gets no depth pre-pass pipeline.
bool transparentMaterial(const zuMaterialBase* m) {
  return setupBlendedType(m->alphaBlendType()) || m->shaderType() == zuSHADER_REFRACTION || m->shaderType() == zuSHADER_MOVIE;
}

// The blend state of a material: 1-3 for the blend types, 0 for none and 4; null and a line for others.
void setMaterialBlend(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, const zuMaterialBase* m) {
  const uint8_t t = m->alphaBlendType();
  // The description keeps whatever blend state it had; the caller still goes on to create its
  // pipeline.
  if (t >= 5) {
    zuLogError("<DEBUG_ASSERT> !\"想定外のアルファブレンドタイプ\"");
    return;
  }
  info.setBlendState(shared->renderStates->getBlendState(t >= 1 && t <= 3 ? t : 0, false));
}

// Binds the per-frame constants to slot 0 of the vertex, hull, domain and pixel stages. The
// geometry stage is opt-in: the shadow and depth pre-pass pipelines ask for it, the main ones do
// not.
void setGlobalConstants(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, bool geometry) {
  zuBuffer* global = shared->everyFrameConstants;
  info.setVertexConstantBuffer(0, global, false, 0);
  info.setHullConstantBuffer(0, global, false, 0);
  info.setDomainConstantBuffer(0, global, false, 0);
  info.setPixelConstantBuffer(0, global, false, 0);
  if (geometry) info.setGeometryConstantBuffer(0, global);
}

// Without a light manager the slots are still set, to null, so the description names the same
// slots in both cases.
void setLightingBuffers(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared) {
  zuLightManager* lights = shared->lightManager;
  for (uint32_t slot : zuLightManager::kLightingSlots)
    info.setPixelConstantBuffer(slot, lights ? lights->getConstantBuffer(slot) : nullptr, false, 0);
}

// Pixel textures 80 and 100-107 the scene colour (the refraction copy), 108-115 the radiance cube.
void setLocalLightTextures(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared) {
  info.setPixelTexture(80, shared->refractionTexture, kSetupViewTexture);
  for (uint32_t s = 100; s <= 107; ++s) info.setPixelTexture(s, shared->refractionTexture, kSetupViewTexture);
  for (uint32_t s = 108; s <= 115; ++s) info.setPixelTexture(s, shared->radianceCubeMap, kSetupViewTexture);
}

}  // namespace

// A null device counts as having no support, so the answer is false rather than a crash.
bool zuMesh::usesDynamicConstants(const zuDevice* device) { return device && device->caps().context1 != 0; }

// Binds the mesh to an element and creates what it needs for drawing. With a null element it
// stores the element and model and stops there, leaving the remaining members as they were. The
// steps below depend on one another, so check what a step reads before moving it.
void zuMesh::setup(zuDevice* device, zuMeshElement* element, zuModel* model, const zuPBRSharedResources* shared) {
  element_ = element;
  // A node that is already set wins over the element's node index. replace relies on this: it puts
  // the old node back before calling here, so borrowed geometry stays at this mesh's place in the
  // hierarchy.
  if (!node_ && model && element) node_ = model->getHierarchyNode(element->nodeIndex());
  model_ = model;
  if (!element) return;

  const zuModelResource* resource = element->resource();
  // Called even when there is no resource or the skeleton index is negative, because a null
  // skeleton still gets the identity palette.
  setupSkeleton_(resource && element->skeletonIndex() >= 0 ? resource->getSkeleton(uint32_t(element->skeletonIndex()))
                                                           : nullptr,
                 model);
  zuMatrix bounds;
  getBoundsMatrix(bounds, false);
  const float measure = zuGetMatrixScale(bounds);
  // Ratio of the element's bounding radius to the scale of its bounds matrix: radius 3 with scale
  // 1.5 gives 2. Bounds without extent give 0 and avoid a division by zero.
  radiusScale_ = measure > 0 ? element->boundingRadius() / measure : 0.0f;

  // The cache has to be open before the pipelines are built, since its presence changes both the
  // vertex layout and the transform binding. If opening fails, set-up ends here, with the element
  // and joints bound but no pipeline sets created.
  if (element->geometryCachePath()[0] && !openGeometryCache_(device, element->geometryCachePath())) return;

  createTransformBuffers_(device);
  // Clearing before resizing matters: resize alone would keep the old entries, and buildPipelines_
  // would skip their filled slots, leaving pipelines described with the previous buffers.
  pipelineSets_.clear();
  pipelineSets_.resize(getMaterialCount());
  createMaterialConstantBuffers_(device);

  zuSceneCommonResourceHolder* common = shared ? shared->sceneCommonResources : nullptr;
  if (element->blendShapeSlotCount() > 0 && element->vertexBuffer() && model) {
    uint32_t count = element->blendShapeSlotCount();
    if (count > kMaxBlendShapes) {
      zuLogWarn("<zuMesh::setup> %u blend shapes, the weight block holds %u: the rest are not blended", count,
                kMaxBlendShapes);
      // The clamped count sizes the instance table too, so the shapes beyond the limit get no
      // entry at all.
      count = kMaxBlendShapes;
    }
    blendShapeInstances_.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
      const zuBlendShapeHeader* header = element->getBlendShapeHeader(i);
      // An entry stays null when the shape has no header; otherwise the model is searched by the
      // hash of the shape's full path. The index in this table remains the element's slot number.
      blendShapeInstances_[i] = header ? model->findBlendShapeInstance(header->fullPathHash) : nullptr;
    }
    // The blended copy is as large as the source vertices and is addressed in 4-byte units: 1000
    // vertices of 32 bytes make 32000 bytes, so 8000 units. It needs raw usage for the compute
    // shader that writes it and vertex usage to be drawn from.
    const uint32_t bytes = element->vertexCount() * element->vertexStride();
    blendShapeVertices_ = device->createBuffer(
        {zvkBUFFER_DESC_CODE, 4, bytes / 4, zvkBufferUsage::RAW_BIT | zvkBufferUsage::VERTEX_BIT, 0}, nullptr, nullptr);
    blendShapeConstants_ = device->createConstantBuffer(kBlendShapeBlockBytes, nullptr, nullptr);
    // The pipeline reads the element's own vertices and writes the blended copy, so the source
    // geometry stays intact for other meshes that use it. Without the common resources the buffers
    // exist but blendShapePipeline_ is not created here.
    if (common) {
      zuPipelineCreateInfo info;
      // The shader index packs two flags, half precision as 2 and skinning as 1: a skinned
      // half-precision mesh uses shader 3, a plain one shader 0. setupInputLayout_ numbers its
      // vertex layouts the same way.
      info.setComputeShader(common->getComputeShader((element->halfPrecision() ? 2 : 0) + (element->skinned() ? 1 : 0)));
      info.setComputeConstantBuffer(2, blendShapeConstants_.get());
      info.setComputeTexture(0, element->vertexBuffer(), 0);
      info.setComputeUnorderedAccess(1, blendShapeVertices_.get());
      blendShapePipeline_.reset(device->createComputePipeline(info));
    }
  }

  instanceCount_ = element->instanceCount();
  // Has to follow setupSkeleton_, because the matrix buffer is sized by the joint count, and
  // precede buildPipelines_, because the pipelines bind these buffers. It also discards the
  // constant buffers that createTransformBuffers_ may have made.
  if (instanceCount_ != 0) setupInstancing_(device, instanceCount_);
  // Stamps go back to -1 so that values recorded for earlier geometry do not carry over to the new
  // one.
  worldStamp_ = opaqueListStamp_ = transparentListStamp_ = -1;
  blendShapeStamp_ = -1;
  createOcclusionQueries_(device);
  // A scene file stores 7 for an element without a billboard setting: such an element is no billboard.
  billboardType_ = element->billboardType() == 7 ? 0 : element->billboardType();
  // Runs after the buffers are in place, since the descriptions take their pointers. A batch that
  // gets no pipelines still keeps its entry, so the indices of the others do not shift.
  for (uint32_t i = 0; i < pipelineSets_.size(); ++i) buildPipelines_(device, shared, i);

  // Finds the index range that covers the draw blocks, including any gaps between them. Blocks at
  // offset 0 with 300 indices and at 360 with 60 give first index 0 and span 420.
  uint32_t lowest = 0xFFFFFFFFu, highest = 0;
  for (uint32_t i = 0; i < element->getMaterialCount(); ++i) {
    const zuDrawBlock& b = element->getDrawBlock(i);
    lowest = std::min(lowest, b.indexOffset);
    highest = std::max(highest, b.indexOffset + b.indexCount);
  }
  // The check for no materials is needed because the start values would otherwise leak out:
  // 0xFFFFFFFF would become a first index of -1, and 0 minus 0xFFFFFFFF wraps to a span of 1.
  firstIndex_ = element->getMaterialCount() ? int32_t(lowest) : 0;
  indexSpan_ = element->getMaterialCount() ? int32_t(highest - lowest) : 0;
  layer_ = node_ ? uint32_t(node_->layerIndex()) : 0;
  common_ = common;
  constantsChanged_ = true;
}

// Resolves the skeleton's joints to nodes of the given model, not of the model the skeleton came
// from. That is what lets a replaced mesh follow its own model's hierarchy. The skeleton vector is
// kept by pointer and not copied, so it must outlive this binding.
void zuMesh::setupSkeleton_(const std::vector<zuJoint>* skeleton, zuModel* model) {
  palette_.clear();
  joints_.clear();
  skeletonRoot_ = zuMatrix::identity();
  skeleton_ = skeleton;
  if (skeleton && !skeleton->empty()) {
    size_t count = skeleton->size();
    // One palette entry is held back, so the joints plus the one extra matrix that
    // setupInstancing_ adds per instance never exceed kBonePaletteSize.
    if (count > kBonePaletteSize - 1) {
      zuLogWarn("<zuMesh::setupSkeleton_> %zu joints, the transform block holds %u: the rest stay at rest", count,
                kBonePaletteSize - 1);
      count = kBonePaletteSize - 1;
    }
    joints_.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
      const zuNodeHeader* ref = (*skeleton)[i].node;
      zuHierarchyNode* found = model ? model->findHierarchyNode(ref) : nullptr;
      // A joint that is not found keeps its place as a null entry, so later joints keep their
      // indices. Code walking joints_ has to allow for null.
      joints_[i] = found;
      if (found) continue;
      zuLogWarn("<zuMesh::setupSkeleton_>スケルトン%sが見つからない", ref && ref->text(ref->name) ? ref->text(ref->name) : "");
      zuLogDebug("\n=== nodes ===");
      // Lists the model's nodes for comparison with the missing name. This repeats for each
      // missing joint, and without a model the list is empty.
      for (uint32_t n = 0; model && n < model->getHierarchyNodeCount(); ++n) {
        zuHierarchyNode* node = model->getHierarchyNode(n);
        zuLogDebug("node[%03d]:%s", int(n), node ? node->name().str() : "(not found)");
      }
      zuLogDebug("\n\n");
    }
  }
  // Filled at full size whether or not there is a skeleton, so after set-up any index below
  // kBonePaletteSize reads a valid matrix. After teardown the palette is empty.
  palette_.assign(kBonePaletteSize, zuMatrix::identity());
}

// Makes the pair of constant buffers for a skinned mesh that is not instanced. Other meshes leave
// here with both empty: instanced ones get structured buffers from setupInstancing_, and rigid
// ones fall through to push constants in bindTransformBuffer_.
void zuMesh::createTransformBuffers_(zuDevice* device) {
  transformBuffers_[0].reset();
  transformBuffers_[1].reset();
  if (instanceCount_ != 0 || !element_ || !element_->skinned()) return;
  for (auto& b : transformBuffers_)
    b = device->createBuffer({zvkBUFFER_DESC_CODE, kTransformBufferBytes, 1, zvkBufferUsage::CONSTANT_BIT, 2}, nullptr,
                             "zuMesh.transformBuffer");
}

// Allocates the CPU lists and the paired GPU buffers for count instances, replacing earlier ones
// without copying their contents.
void zuMesh::setupInstancing_(zuDevice* device, uint32_t count) {
  // The reserve is expected to grow with each call; teardown sets it back to 0, so a mesh that was
  // torn down can be set up with the same count again. The check only logs, and the allocation
  // goes ahead regardless.
  if (instancingReserveCount_ >= count) zuLogError("<DEBUG_ASSERT> instancingReserveCount_ < count");
  instancingReserveCount_ = count;
  for (auto& b : instanceBuffers_) b.reset();
  for (auto& b : transformBuffers_) b.reset();
  visible_.assign(count, VisibleInstance{});
  instances_.assign(count, nullptr);
  // Each instance owns a run of matrices, one per joint plus one. With 20 joints and 100 instances
  // that is 21 slots each, 2100 matrices of 64 bytes, or 134400 bytes per buffer. A rigid mesh has
  // no joints and uses one slot.
  const uint32_t slots = uint32_t(joints_.size()) + 1;
  for (int p = 0; p < 2; ++p) {
    instanceBuffers_[p] = device->createBuffer({zvkBUFFER_DESC_CODE, 16, count, zvkBufferUsage::STRUCTURED_BIT, 0},
                                               nullptr, "zuMesh.instanceBuffer");
    transformBuffers_[p] = device->createBuffer(
        {zvkBUFFER_DESC_CODE, 64, count * slots, zvkBufferUsage::STRUCTURED_BIT, 2}, nullptr, "zuMesh.transformBuffer");
  }
}

// Expects pipelineSets_ to be sized already, one entry per material. It must run before
// buildPipelines_, which puts the buffer pointers into its descriptions.
void zuMesh::createMaterialConstantBuffers_(zuDevice* device) {
  if (pipelineSets_.size() != getMaterialCount())
    zuAssertionFailure("pipelineSets_.size() == int(getMaterialCount())", __FILE__, __LINE__);
  constantsChanged_ = true;
  for (uint32_t i = 0; i < pipelineSets_.size(); ++i) {
    PipelineSet& set = pipelineSets_[i];
    const zuMaterialBase* m = getMaterial(i);
    set.materialConstants.reset();
    set.secondMaterialConstants.reset();
    // A material with an empty parameter block gets no buffer, so materialConstants may be null
    // wherever it is bound. The same holds for the second buffer and its size.
    if (m && m->parameterBlockSize()) set.materialConstants = device->createConstantBuffer(m->parameterBlockSize(), nullptr, nullptr);
    if (m && m->constantDataSize())
      set.secondMaterialConstants = device->createConstantBuffer(m->constantDataSize(), nullptr, nullptr);
    // New buffers start without contents, so the set is marked for upload.
    set.constantsDirty = true;
  }
}

// Gives each batch its own pool of one query, and points its primitive back at this mesh and
// material index. The back pointer is raw, so the sets must not outlive the mesh.
void zuMesh::createOcclusionQueries_(zuDevice* device) {
  for (uint32_t i = 0; i < pipelineSets_.size(); ++i) {
    PipelineSet& set = pipelineSets_[i];
    set.primitive.mesh = this;
    set.primitive.materialIndex = i;
    set.occlusionQuery.reset(device->createQueryPool({1}));
    // A new pool holds no result yet, so a query from before must not count as issued.
    set.occlusionQueryIssued = false;
  }
}

// Picks how vertex shaders receive transforms, in order of precedence: instanced buffers read as
// textures, a constant buffer, then push constants. The choice depends on which buffers exist at
// this moment, so they must be created before any pipeline is described.
void zuMesh::bindTransformBuffer_(zuDevice* device, zuPipelineCreateInfo& info) {
  if (instanceCount_ != 0 && !geometryCache_) {
    info.setVertexTexture(2, transformBuffers_[0].get(), 0);
    info.setVertexTexture(4, instanceBuffers_[0].get(), 0);
  } else if (transformBuffers_[0]) {
    info.setVertexConstantBuffer(2, transformBuffers_[0].get(), usesDynamicConstants(device), 0);
  } else {
    info.setVertexPushConstants(2, 128, 0);
  }
}

// Sets topology and vertex layout together. A geometry cache brings its own layout and stride and
// is drawn with topology 4 even if the material tessellates; otherwise the material picks the
// topology and the element the layout.
void zuMesh::setupInputLayout_(zuPipelineCreateInfo& info, zuSceneCommonResourceHolder* common, zuMaterialBase* material) {
  if (geometryCache_) {
    info.setPrimitiveTopology(4);
    const bool half = geometryCacheHalf_();
    info.setVertexFormat(common->getInputLayout(half ? zuSceneCommonResourceHolder::INPUT_GEOMETRY_CACHE_HALF
                                                     : zuSceneCommonResourceHolder::INPUT_GEOMETRY_CACHE),
                         int32_t(geometryCacheStride_()));
    return;
  }
  info.setPrimitiveTopology(material->tessellation() ? 12 : 4);
  const int32_t layout = (element_->halfPrecision() ? 2 : 0) + (element_->skinned() ? 1 : 0);
  info.setVertexFormat(common->getInputLayout(layout), int32_t(element_->vertexStride()));
}

// Builds the missing pipelines of one batch, pass by pass. Filled slots are skipped, so a repeated
// call is cheap and adds those not yet built. An index beyond the sets throws, because the entry
// is fetched with at().
void zuMesh::buildPipelines_(zuDevice* device, const zuPBRSharedResources* shared, uint32_t batch) {
  PipelineSet& set = pipelineSets_.at(batch);
  zuMaterialBase* m = getMaterial(batch);
  // A batch without a material (an unsupported shader type) gets no pipelines and is never drawn.
  if (!m || !shared || !shared->renderStates || !shared->sceneCommonResources || m->shaderType() == zuSHADER_INVALID || m->shaderType() > zuSHADER_CUSTOM2) return;
  zuSceneCommonResourceHolder* common = shared->sceneCommonResources;
  const uint8_t kind = m->shaderType();
  const bool transparent = transparentMaterial(m);
  const bool shadows = castsShadow_(m);
  // Tells the shadow and pre-pass pipelines whether to bind the full material constants. A plain
  // blended material passes false; one that is unblended, tessellates or tests alpha passes true.
  const bool depthConstants = m->tessellation() || m->alphaBlendType() == 0 || m->alphaTest();
  // The closing steps shared by the main, shadow, pre-pass and lightweight pipelines. Callers put
  // their own state in first and create the pipeline right afterwards.
  const auto finish = [&](zuPipelineCreateInfo& info, uint32_t pass, bool allConstants) {
    bindMaterialTextures_(info, shared, pass, m);
    bindMaterialConstants_(info, batch, allConstants);
    setupInputLayout_(info, common, m);
    setupShaders_(info, common, pass, m);
    bindTransformBuffer_(device, info);
  };

  // Main pipelines.
  if (!set.pipelines[MAIN] || shared->rebuildRequest == 1) {
    // A rebuild request of 1 drops just this pair; the other passes keep their pipelines. Both are
    // cleared because the second is recreated for opaque batches only.
    set.pipelines[MAIN].reset();
    set.pipelines[MAIN_NO_DEPTH_WRITE].reset();
    zuPipelineCreateInfo info;
    uint32_t pass;
    zuRasterizerState* rasterizer;
    if (transparent) {
      pass = zuPHASE_RENDER_TO_ABUFFER;
      setMaterialBlend(info, shared, m);
      info.setRenderPass(renderPassOf(shared->compositeAlphaFramebuffer));
      rasterizer = shared->renderStates->getRasterizerState(3);
      info.setPixelSampler(5, shared->renderStates->getSampler(0));
      info.setPixelSampler(6, shared->renderStates->getSampler(1));
      info.setPixelTexture(4, shared->radianceCubeMap, kSetupViewTexture);
      info.setPixelTexture(12, shared->radianceCubeMap, kSetupViewTexture);
      info.setPixelTexture(5, shared->irradianceCubeMap, kSetupViewTexture);
      info.setPixelTexture(13, shared->irradianceCubeMap, kSetupViewTexture);
      info.setPixelTexture(11, common->getDefaultTexture(2), 5);
      // These kinds compute their lighting while drawing transparent surfaces, so they need the
      // light buffers and local light textures here. Refraction needs just the scene colour copy.
      if (kind == zuSHADER_PBR || kind == zuSHADER_CUSTOM || kind == zuSHADER_CUSTOM2) {
        info.setPixelSampler(8, shared->renderStates->getSampler(5));
        setLightingBuffers(info, shared);
        info.setPixelTexture(15, common->getBuffer(0), 0);
        setLocalLightTextures(info, shared);
      } else if (kind == zuSHADER_REFRACTION) {
        info.setPixelSampler(8, shared->renderStates->getSampler(5));
        info.setPixelTexture(10, shared->refractionTexture, 7);
        info.setPixelTexture(80, shared->refractionTexture, kSetupViewTexture);
      }
      // The custom kinds also get the scene colour, screen-space shadow and shadow constants,
      // which a transparent PBR material goes without.
      if (kind == zuSHADER_CUSTOM || kind == zuSHADER_CUSTOM2) {
        info.setPixelSampler(2, shared->renderStates->getSampler(6));
        info.setPixelTexture(10, shared->refractionTexture, 7);
        info.setPixelTexture(14, shared->ssShadowTexture, 2);
        info.setPixelConstantBuffer(4, shared->shadowConstants, false, 0);
      }
      info.setPixelSampler(7, shared->renderStates->getSampler(4));
      // Transparent surfaces test depth without writing it, so one does not hide another behind
      // it.
      info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, false, false), 0);
    } else {
      pass = zuPHASE_RENDER_TO_GBUFFER;
      info.setBlendState(shared->renderStates->getBlendState(0, false));
      rasterizer = shared->renderStates->getRasterizerState(shared->wireframe ? 4 : 3);
      // Colour-only materials draw into a different framebuffer, although their pass number stays
      // that of the G-buffer; the pipeline must match the render pass of the target it really
      // draws to.
      info.setRenderPass(renderPassOf(kind == zuSHADER_COLOR_ONLY ? shared->forwardWithIdFramebuffer
                                                                 : shared->gBufferFramebuffer));
      info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, true, true), 0);
      // Of the opaque kinds, this one alone gets the lighting inputs during the G-buffer pass:
      // environment cubes, shadows, occlusion, scene colour and light buffers.
      if (kind == zuSHADER_CUSTOM2) {
        info.setPixelTexture(4, shared->radianceCubeMap, kSetupViewTexture);
        info.setPixelTexture(5, shared->irradianceCubeMap, kSetupViewTexture);
        info.setPixelSampler(7, shared->renderStates->getSampler(4));
        info.setPixelSampler(8, shared->renderStates->getSampler(5));
        info.setPixelSampler(2, shared->renderStates->getSampler(6));
        info.setPixelTexture(10, shared->refractionTexture, 7);
        info.setPixelTexture(14, shared->ssShadowTexture, 7);
        info.setPixelTexture(16, shared->ssaoTexture, 7);
        info.setPixelConstantBuffer(4, shared->shadowConstants, false, 0);
        setLightingBuffers(info, shared);
        info.setPixelTexture(15, common->getBuffer(0), 0);
        setLocalLightTextures(info, shared);
      }
    }
    setGlobalConstants(info, shared, false);
    info.setRasterizerState(rasterizer);
    finish(info, pass, true);
    set.pipelines[MAIN].reset(device->createGraphicsPipeline(info));
    // The same description is reused with depth writing turned off, for opaque batches. For a
    // transparent batch MAIN_NO_DEPTH_WRITE stays null, as its main pipeline already leaves depth
    // unwritten.
    info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, false, false), 0);
    if (pass == zuPHASE_RENDER_TO_GBUFFER) set.pipelines[MAIN_NO_DEPTH_WRITE].reset(device->createGraphicsPipeline(info));
  }

  // Shadow cascades.
  for (uint32_t c = 0; c < 4 && shadows; ++c) {
    if (set.pipelines[SHADOW0 + c]) continue;
    zuPipelineCreateInfo info;
    info.setBlendState(shared->renderStates->getBlendState(0, false));
    info.setRenderPass(renderPassOf(shared->varianceShadowFramebuffer));
    setGlobalConstants(info, shared, true);
    zuBuffer* cascade = shared->singleShadowConstants[c];
    info.setGeometryConstantBuffer(4, cascade);
    info.setPixelConstantBuffer(4, cascade, false, 0);
    info.setVertexConstantBuffer(4, cascade, false, 0);
    info.setDomainConstantBuffer(4, cascade, false, 0);
    info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, true, false), 0);
    info.setRasterizerState(shared->renderStates->getRasterizerState(7));
    finish(info, zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_0 + c, depthConstants);
    set.pipelines[SHADOW0 + c].reset(device->createGraphicsPipeline(info));
  }

  // Depth pre-pass.
  if (!set.pipelines[ZPREPASS] && !transparent) {
    zuPipelineCreateInfo info;
    info.setRenderPass(renderPassOf(shared->occlusionQueryFramebuffer[0]));
    info.setBlendState(shared->renderStates->getBlendState(0, false));
    info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, true, false), 0);
    setGlobalConstants(info, shared, true);
    info.setRasterizerState(shared->renderStates->getRasterizerState(3));
    finish(info, zuPHASE_ZPREPASS, depthConstants);
    set.pipelines[ZPREPASS].reset(device->createGraphicsPipeline(info));
  }

  // Occlusion query: the bounding box drawn with the box drawer's unit-box table of the device.
  if (!set.pipelines[OCCLUSION]) {
    zuPipelineCreateInfo info;
    info.setRenderPass(renderPassOf(shared->occlusionQueryFramebuffer[1]));
    info.setRasterizerState(shared->renderStates->getRasterizerState(3));
    info.setBlendState(shared->renderStates->getBlendState(0, false));
    info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, false, false), 0);
    info.setPrimitiveTopology(4);
    info.setVertexConstantBuffer(0, shared->everyFrameConstants, false, 0);
    // The box needs 64 bytes of push constants, against the 128 of a mesh without transform
    // buffers. Vertices come from the table in slot 1, so neither the mesh's layout nor its
    // transform buffers are bound.
    info.setVertexPushConstants(2, 64, 0);
    const ::zuPrimitive::Shared* boxes = ::zuPrimitive::shared(device);
    info.setVertexConstantBuffer(1, boxes ? boxes->vertexTable : nullptr, false, 0);
    setupShaders_(info, common, zuPHASE_OCCLUSION_QUERY, m);
    set.pipelines[OCCLUSION].reset(device->createGraphicsPipeline(info));
  }

  // Lightweight pass.
  if (!set.pipelines[LIGHTWEIGHT]) {
    zuPipelineCreateInfo info;
    // Transparency is decided as in the main pass, but both cases share one framebuffer here; they
    // differ in blend state and in whether depth is written.
    if (transparent) {
      setMaterialBlend(info, shared, m);
      info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, false, false), 0);
    } else {
      info.setBlendState(shared->renderStates->getBlendState(0, false));
      info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, true, false), 0);
    }
    info.setRenderPass(renderPassOf(shared->tmpMainFramebuffer));
    info.setPixelSampler(5, shared->renderStates->getSampler(0));
    info.setPixelSampler(6, shared->renderStates->getSampler(1));
    info.setPixelTexture(0, common->getDefaultTexture(2), kSetupViewTexture);
    info.setPixelTexture(1, common->getDefaultTexture(2), kSetupViewTexture);
    info.setVertexConstantBuffer(0, shared->everyFrameConstants, false, 0);
    info.setPixelConstantBuffer(0, shared->everyFrameConstants, false, 0);
    info.setRasterizerState(shared->renderStates->getRasterizerState(3));
    finish(info, zuPHASE_RENDER_LIGHTWEIGHT, true);
    set.pipelines[LIGHTWEIGHT].reset(device->createGraphicsPipeline(info));
  }

  // Decals, for the PBR kinds that receive them: the draw's description is kept, its render pass
  // chosen when the decal targets exist.
  const bool receivesDecals = (kind == zuSHADER_PBR || kind == zuSHADER_CUSTOM) && !transparent;
  if (receivesDecals && !set.decalSetup) {
    // The description lives on the heap in the set and holds raw pointers to the material and
    // transform buffers. If those are recreated, it has to be discarded and built again, which
    // clearing pipelineSets_ does.
    auto info = std::make_unique<zuPipelineCreateInfo>();
    info->setBlendState(shared->renderStates->getBlendState(7, false));
    info->setDepthStencilState(shared->renderStates->getDepthStencilState(false, false, false), 0);
    info->setPixelSampler(0, shared->renderStates->getSampler(0));
    info->setPixelSampler(1, shared->renderStates->getSampler(1));
    for (uint32_t s = 8; s <= 11; ++s) info->setPixelTexture(s, common->getDefaultTexture(1), 1);
    info->setVertexConstantBuffer(0, shared->everyFrameConstants, false, 0);
    info->setPixelConstantBuffer(0, shared->everyFrameConstants, false, 0);
    info->setVertexConstantBuffer(5, set.materialConstants.get(), false, 0);
    info->setPixelConstantBuffer(5, set.materialConstants.get(), false, 0);
    info->setPixelTexture(12, common->getDefaultTexture(6), 0);
    info->setRasterizerState(shared->renderStates->getRasterizerState(0));
    setupInputLayout_(*info, common, m);
    bindTransformBuffer_(device, *info);
    setupShaders_(*info, common, zuPHASE_RENDER_TO_DECALTEXTURE_SETUP, m);
    set.decalSetup = std::move(info);
  }
  if (receivesDecals && !set.decalZPrepass) {
    zuPipelineCreateInfo info;
    zuRenderBuffer* mask = common->getRenderTarget(0);
    // The render pass comes from the mask target's present state, and is null when that target
    // does not exist.
    info.setRenderPass(mask ? mask->currentRenderPass() : nullptr);
    info.setBlendState(shared->renderStates->getBlendState(0, false));
    info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, true, false), 0);
    info.setVertexConstantBuffer(0, shared->everyFrameConstants, false, 0);
    info.setVertexConstantBuffer(5, set.materialConstants.get(), false, 0);
    info.setRasterizerState(shared->renderStates->getRasterizerState(3));
    setupInputLayout_(info, common, m);
    bindMaterialTextures_(info, shared, zuPHASE_RENDER_TO_DECALTEXTURE_ZPREPASS, m);
    setupShaders_(info, common, zuPHASE_RENDER_TO_DECALTEXTURE_ZPREPASS, m);
    bindTransformBuffer_(device, info);
    set.decalZPrepass.reset(device->createGraphicsPipeline(info));
  }
}

// Swaps in the geometry of another mesh, or restores the mesh's own when source is null. Model,
// node, name and owner survive the change.
void zuMesh::replace(zuMesh* source, zuDevice* device, const zuPBRSharedResources* shared) {
  // Covers null as well: a mesh without a borrowed source that is asked to restore itself has
  // nothing to do.
  if (source == source_.get()) return;
  // Copied before teardown, which clears node_ and model_; setup needs both again.
  zuModel* model = model_;
  zuHierarchyNode* node = node_;
  const zuInternedString name = this->name();
  zu::sg::zuNode* owner = this->owner();
  zuGrab<zuMesh> self(this);   // the owner's detach must not free the mesh
  // Holds the source across teardown, which drops the reference in source_ and may otherwise
  // release something the source depends on for its life.
  zuGrab<zuMesh> held(source);
  teardown();
  setName(name);
  if (owner) setOwner(owner);
  node_ = node;
  if (held) {
    source_ = held;
    // The element comes from the source but the model is this mesh's own, so joints and blend
    // shapes are looked up by name or hash in the model being drawn.
    setup(device, held->element_, model, shared);
    return;
  }
  // With no source, the mesh finds its own position in the model, which is also the index of its
  // original element in the resource. If there is no model or no match, it stays torn down, with
  // its name, owner and node restored.
  for (uint32_t i = 0; model && i < model->getMeshCount(); ++i)
    if (model->getMesh(i) == this) {
      setup(device, model->resource()->getMeshElement(i), model, shared);
      return;
    }
}

// Releases the GPU objects and clears the links to model, node, element and source. The mesh
// object itself remains and can be given to setup again.
void zuMesh::teardown() {
  zuPiece::destroy();
  palette_.clear();
  joints_.clear();
  skeleton_ = nullptr;
  blendShapePipeline_.reset();
  transformBuffers_[0].reset();
  transformBuffers_[1].reset();
  pipelineSets_.clear();
  blendShapeConstants_.reset();
  blendShapeVertices_.reset();
  instanceBuffers_[0].reset();
  instanceBuffers_[1].reset();
  blendShapeInstances_.clear();
  instances_.clear();
  visible_.clear();
  releaseGeometryCache_();
  dynamicTransforms_ = nullptr;
  transformOffset_ = 0;
  node_ = nullptr;
  source_.reset();
  model_ = nullptr;
  element_ = nullptr;
  // The zero counts matter for the next set-up: createTransformBuffers_ reads instanceCount_
  // before it is reassigned, and setupInstancing_ compares the reserve with the new count.
  instanceCount_ = instancingReserveCount_ = visibleCount_ = 0;
}

}  // namespace zu::gfx::scene
