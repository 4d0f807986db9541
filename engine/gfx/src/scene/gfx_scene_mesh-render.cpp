// Drawing a mesh batch in every phase of the rendering passes: gathering into the render queues with
// culling, LOD and sort keys; the indirect-draw records; occlusion queries; the shadow, depth,
// G-buffer, forward, environment and lightweight draws; and the decal textures. Everything that
// changes the mesh or its model happens in the gathering phase (0) and the buffer phase (22), on the
// render thread; the G-buffer draws (phase 7), which may run on several jobs at once, only read.

#include <cmath>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/custompbrmaterial.h"
#include "zu/gfx/device.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/model.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrsharedresources.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/sg/node.h"

namespace zu::gfx::scene {

using zu::sg::zuMatrix;

namespace {

constexpr const char* kSource = "engine/gfx/src/scene/gfx_scene_mesh-render";
// Bits of the node's render flags. A batch whose node carries kNodeKind enters no view queue, is
// gathered for the shadow queues even without kShadowCast, and is passed over by the decal setup.
constexpr uint32_t kShadowCast = 1u << 0;
constexpr uint32_t kNodeKind = 1u << 2;
constexpr uint32_t kStaticObject = 1u << 3;

// Refraction and movie materials count as blended even with blend type 0, so kShadowCast alone
// does not make them cast a shadow.
bool blendedBatch(const zuMaterialBase* m) {
  const uint8_t t = m->alphaBlendType();
  return (t >= 1 && t <= 3) || m->shaderType() == zuSHADER_REFRACTION || m->shaderType() == zuSHADER_MOVIE;
}

// The decal targets' formats: the first of each list the device renders to.
zvkFormat decalFormat(zuDevice* device, std::initializer_list<zvkFormat> candidates) {
  zvkFormat last = zvkFormat::R8G8B8A8_UNORM;
  for (zvkFormat f : candidates) {
    last = f;
    const zvkTextureDesc desc{5400, f, {128, 128, 1}, 1, 1, zvkTextureUsage::ATTACHMENT_BIT, 0};
    if (zvkCheckFormatSupport(device->getZvkInstance(), &desc) == zvkSUCCESS) return f;
  }
  // No candidate passed the check, so the last one tried is used. An empty list gives
  // R8G8B8A8_UNORM, which also ends the lists passed in this file.
  return last;
}

void clearDecalTargets(zuContext* context, zuRenderBuffer* targets) {
  // The state of a surface without decals: use_decal at 0, a normal of (0.5, 0.5, 1), which
  // unpacks by 2v - 1 to (0, 0, 1), then roughness 1 and metallic 0.
  static constexpr float kClears[3][4] = {{0, 0, 0, 0}, {0.5f, 0.5f, 1, 0}, {1, 0, 0, 0}};
  for (uint32_t t = 0; t < 3; ++t) {
    zvkClearValue value{};
    std::memcpy(value.color, kClears[t], sizeof kClears[t]);
    context->clearRenderTarget(targets->renderTargetGroup(), t, value, {0, 1, 0, 1});
  }
}

bool activeInHierarchy(const zuMesh* mesh) {
  const zu::sg::zuNode* owner = mesh->owner();
  return !owner || owner->activeInHierarchy();
}

}  // namespace

// Runs one batch through one phase; the same item comes back for later phases. Gathering puts it
// into queues and reserves an indirect-draw slot, the buffer phase fills that slot, and the draws
// read it. The checks ahead of the switch are shared, so a new phase has to fit them or leave
// before them, as the setup phase does because it builds the pipelines.
void zuPrimitive::render(zuDrawContext* arg, const zuDrawItem* item) {
  auto* primitive = static_cast<zuPrimitive*>(item ? item->subject : nullptr);
  if (!arg || !primitive || !primitive->mesh) return;
  zuMesh* mesh = primitive->mesh;
  const uint32_t index = primitive->materialIndex;
  const uint32_t phase = arg->drawMode;
  if (phase == zuPHASE_SETUP) {
    mesh->buildPipelines_(arg->device, arg->sharedResources, index);
    return;
  }
  zuMaterialBase* material = mesh->getMaterial(index);
  zuMesh::PipelineSet& set = mesh->pipelineSets_.at(index);
  // Batches of materials the model could not make have no pipelines and draw nothing.
  if (!material || material->shaderType() == zuSHADER_INVALID || material->shaderType() > zuSHADER_CUSTOM2) return;
  zuHierarchyNode* node = mesh->node_;
  zuMeshElement* element = mesh->element_;
  zuModel* model = mesh->model_;
  if (!element || !model) return;
  // Without a node the flags are 0 and the batch counts as invisible, so gathering puts it into no
  // draw queue and the ordinary draws skip it.
  const uint32_t flags = node ? node->renderFlags() : 0;
  const bool visible = node && node->isVisible() && mesh->isModelVisible() && activeInHierarchy(mesh);
  // Only the depth pre-pass and the shadow phases draw a wholly blended mesh's batches as one; no
  // other phase asks whether it is (a walk over every batch's material).
  const bool merged = phase >= 2 && phase <= 6 && !mesh->geometryCache_ && mesh->isAllBlended();
  // Batch 0 stands in for the others in a merged draw.
  if (merged && index != 0) return;
  const bool instanced = mesh->instancingReserveCount_ > 0;
  const bool blended = blendedBatch(material);
  // The same index serves the main and the shadow queue sets, so a batch is classed alike in both.
  const uint32_t queueIndex =
      zuSelectRenderQueueIndex(material->alphaTest(), material->alphaBlendType() == 0, mesh->geometryCache_ != nullptr,
                               (flags & kStaticObject) != 0, element->skinned(), instanced);
  const bool readOnly = phase == zuPHASE_RENDER_TO_GBUFFER;

  if (phase != zuPHASE_COLLECTING && visible) {
    if (phase == 2 || phase == 7 || phase == 8 || phase == 9) {
      if ((arg->refractionOnly & 1) && material->shaderType() != zuSHADER_REFRACTION) return;
      // The batch is skipped only when the poll succeeds and reports no samples. When the poll
      // fails, samples is no more than its initial 0 and says nothing, so the batch is drawn.
      if (set.occlusionQueryIssued && set.occlusionQuery) {
        uint64_t samples = 0;
        if (arg->context && arg->context->pollQueryResults(set.occlusionQuery.get(), &samples, sizeof samples) &&
            samples == 0)
          return;
      }
    }
    if (phase != zuPHASE_OCCLUSION_QUERY && phase != zuPHASE_UPDATE_BUFFER) {
      if (readOnly) {
        // The gathering and buffer phases of this frame have done the mesh's work already.
        if ((instanced && mesh->opaqueListStamp_ != int32_t(arg->frameNumber)) || mesh->transformDirty_ || mesh->uploadBoth_)
          zuLogError("<DEBUG_ASSERT> phase 7 found the mesh's per-frame data stale; it is drawn as it stands");
        if (instanced && mesh->visibleCount_ == 0) return;
      } else {
        if (instanced && !mesh->rebuildInstanceList(*arg, phase, blended)) return;
        mesh->uploadTransforms(*arg);
      }
    }
  }

  zuContext* context = arg->context;
  const zuDrawBlock& block = mesh->getDrawBatch(index);

  // The batch's buffers and transforms, as every draw binds them.
  const auto bindGeometry = [&]() {
    if (index >= mesh->getMaterialCount()) zuLogError("<DEBUG_ASSERT> getMaterialCount() > materialIndex");
    zuIndexBuffer* indices = mesh->getIndexBuffer(index);
    if (indices) context->bindIndexBuffer(indices, zvkFormat(mesh->getIndexFormat(index)), 0);
    // Blend-shape vertices, where the mesh has them, take the place of its own at the same
    // binding, and the indices are shared by both.
    zuBuffer* vertices = mesh->blendShapeVertices_ ? mesh->blendShapeVertices_.get() : mesh->getVertexBuffer();
    context->bindVertexBuffer(0, vertices, 0);
  };
  const auto bindTransforms = [&](zuPipeline* pipeline, bool markedForUpdate) {
    // Consecutive frames read different buffers: frame 6 takes 0 and frame 7 takes 1. Whatever
    // fills them has to go by the same parity.
    const uint32_t p = arg->frameNumber & 1;
    if (mesh->transformBuffers_[0]) {
      if (instanced && !mesh->geometryCache_) {
        pipeline->setVertexTexture(2, mesh->transformBuffers_[p].get(), 0);
        pipeline->setVertexTexture(4, mesh->instanceBuffers_[p].get(), 0);
      } else if (zuMesh::usesDynamicConstants(arg->device) && mesh->dynamicTransforms_) {
        // The data went to the frame's dynamic constants, so those are what the draw reads.
        pipeline->setVertexConstantBuffer(2, mesh->dynamicTransforms_.get(), true, int32_t(mesh->transformOffset_));
      } else {
        pipeline->setVertexConstantBuffer(2, mesh->transformBuffers_[p].get(), false, 0);
      }
      pipeline->update(arg->device);
    } else {
      // Without transform buffers the current and previous matrices go straight into the command
      // stream, so the pipeline needs an update only when the caller has changed its other
      // bindings.
      zuMatrix pushed[2] = {mesh->palette_.empty() ? zuMatrix::identity() : mesh->palette_[0], mesh->previous_};
      zvkCmdPushConstantsArgs push{zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(),
                                   1u << uint32_t(zvkShaderStage::VERTEX), 0, sizeof pushed, pushed};
      context->pushConstants(push);
      if (markedForUpdate) pipeline->update(arg->device);
    }
  };
  const auto drawBatch = [&](bool allowMerge, bool indirect) {
    const uint32_t first = allowMerge ? uint32_t(mesh->firstIndex_) : block.indexOffset;
    const uint32_t count = allowMerge ? uint32_t(mesh->indexSpan_) : block.indexCount;
    // An offset of -1 marks a batch that got no slot while gathering, and it falls through to the
    // direct draw. Indirect draws are not counted in totalIndices.
    if (indirect && arg->indirectBuffer && set.indirectDraw.offset >= 0) {
      context->drawIndexedIndirect(arg->indirectBuffer, uint32_t(set.indirectDraw.offset));
      return;
    }
    if (instanced) {
      if (mesh->visibleCount_ == 0) return;
      context->drawIndexedInstanced(count, mesh->visibleCount_, first, 0, 0);
      // Widened before the multiplication so that a large product does not wrap at 32 bits; 300
      // indices over 4 instances add 1200.
      arg->totalIndices += uint64_t(count) * mesh->visibleCount_;
    } else {
      context->drawIndexed(count, first, 0);
      arg->totalIndices += count;
    }
  };

  switch (phase) {
  // A pending decal clear is queued ahead of the visibility test, so a hidden mesh gets its
  // targets emptied too.
  case zuPHASE_COLLECTING: {
    // The name is built and looked up only while some slot of the model waits for its clear.
    if (model->hasDecalClearRequests() && model->isDecalTextureClearRequested(mesh->getDecalTextureName(), index) &&
        arg->decalClearQueue)
      arg->decalClearQueue->push(*item, 0.0f);
    // Reset before the returns below, so a query from an earlier frame cannot hide the batch in
    // this one.
    set.occlusionQueryIssued = false;
    if ((!mesh->geometryCache_ && !mesh->getVertexBuffer()) || !visible) return;
    const zuMatrix lodMatrix =
        element->skinned() && !mesh->joints_.empty() && mesh->joints_[0] ? mesh->joints_[0]->worldMatrix() : zuMatrix::identity();
    float centre[4], radius = 0;
    mesh->getBoundingSphere(centre, &radius);
    if (instanced || mesh->geometryCache_) radius = -1;
    const int32_t viewLod = model->selectLod(int32_t(arg->frameNumber), arg->cameraPosition, lodMatrix, false, arg->forcedLod,
                                             arg->viewLodBias, arg->shadowLodBias, true);
    // A culled batch does not return here, because the shadow queues choose their LOD and cull by
    // themselves and may still take it. The world update and the blend shapes below run for it for
    // the same reason.
    bool culled = element->lod() != viewLod;
    if (!culled && arg->cullingView) culled = arg->cullingView->isCulled(centre, radius, false, mesh->layer_);
    mesh->updateWorld(arg->frameNumber);
    if (element->blendShapeSlotCount() > 0 && context) mesh->dispatchBlendShapes(context, arg->frameNumber);

    bool pushed = false;
    if (!(flags & kNodeKind) && !culled) {
      const float key = mesh->depthKey(arg->viewMatrix, arg->cameraPosition);
      const uint8_t kind = material->shaderType();
      const int32_t pick =
          kind == zuSHADER_CUSTOM2 ? static_cast<zuCustomPBRMaterial*>(material)->colorPickTiming() : 0;
      // Preferred queues come first and the plain transparent queue last, and the first that
      // exists takes the batch. With pick 1, render timing 1 and no customPickQueue1 it lands in
      // transparentLateQueue. At most three of the four places fill, since pick cannot be 1 and 2
      // at once.
      zuRenderQueue* choices[4] = {};
      int n = 0;
      // A blended material that needs subsurface falls through to the choices for opaque batches.
      if (blended && !material->needsSubsurface()) {
        if (pick == 1) choices[n++] = arg->customPickQueue1;
        if (pick == 2) choices[n++] = arg->customPickQueue2;
        if (element->renderTiming() == 1) choices[n++] = arg->transparentLateQueue;
        choices[n++] = arg->transparentQueue;
        for (int c = 0; c < n && !pushed; ++c)
          if (choices[c]) {
            choices[c]->push(*item, key);
            pushed = true;
          }
      } else if (kind == zuSHADER_CUSTOM2 && arg->customOpaqueQueue) {
        arg->customOpaqueQueue->push(*item, key);
        pushed = true;
      } else if (kind == zuSHADER_COLOR_ONLY && arg->colorOnlyQueue) {
        arg->colorOnlyQueue->push(*item, key);
        pushed = true;
      } else if (arg->mainQueueSet) {
        arg->mainQueueSet->push(*item, queueIndex, key);
        pushed = true;
      }
    }

    const bool shadowCaster = ((flags & kShadowCast) && !blended && material->shaderType() != zuSHADER_COLOR_ONLY) ||
                              (flags & kNodeKind);
    if (arg->shadowQueueSetCount > 0 && shadowCaster &&
        model->selectLod(int32_t(arg->frameNumber), arg->cameraPosition, lodMatrix, true, arg->forcedLod, arg->viewLodBias,
                         arg->shadowLodBias, true) == element->lod()) {
      // The sort key is worked out anew from the light, since the one above orders batches by the
      // camera.
      const float key = mesh->depthKey(arg->lightViewMatrix, arg->lightPosition);
      for (uint32_t c = 0; c < arg->shadowQueueSetCount && c < zuDrawContext::kMaxCascades; ++c) {
        if (!arg->shadowQueueSets[c]) continue;
        // Instanced batches, and queue sets past cascadeCount or without a view, are pushed
        // without a culling test.
        if (!instanced && c < arg->cascadeCount && arg->cascadeViews[c] &&
            arg->cascadeViews[c]->isCulled(centre, radius, true, mesh->layer_))
          continue;
        arg->shadowQueueSets[c]->push(*item, queueIndex, key);
        pushed = true;
      }
    }

    // Set even when no queue took the batch. An upload has to follow before phase 7, which logs an
    // error on finding transformDirty_ still set.
    mesh->transformDirty_ = true;
    set.constantsDirty = true;
    // A batch that no queue took must not use up a slot in the indirect arrays.
    if (!pushed) return;
    // A draw without a slot in the frame's arrays (refused on a job's read-only copy) draws directly.
    uint32_t argOffset = 0;
    int32_t drawIndex = -1;
    // The 20 bytes are the five 32-bit words of an indexed indirect draw, written at this offset
    // in the buffer phase.
    const bool slot = arg->appendDraw(20, &argOffset, &drawIndex);
    set.indirectDraw.offset = slot ? int32_t(argOffset) : -1;
    set.indirectDraw.index = slot ? drawIndex : -1;
    if (instanced) mesh->rebuildInstanceList(*arg, zuPHASE_COLLECTING, blended);
    // Compared before lastFrame_ is stored below, so one batch of the mesh carries the mark per
    // frame and uploads the transforms for the rest in the buffer phase. In frame 12 the first
    // batch pushed finds an older number and gets 1; the next finds 12 and gets 0.
    primitive->firstThisFrame = arg->frameNumber != mesh->lastFrame_ ? 1 : 0;
    if (arg->indirectQueue) arg->indirectQueue->push(*item, 0.0f);
    mesh->lastFrame_ = arg->frameNumber;
    return;
  }

  case zuPHASE_UPDATE_BUFFER: {
    // A billboard depends on the camera, so its matrices are updated and uploaded here for
    // whichever batch comes; other meshes upload through the marked batch.
    if (mesh->billboardType_ != 0) {
      mesh->updateBillboard(arg->cameraBasis);
      mesh->uploadTransforms(*arg);
    } else if (primitive->firstThisFrame == 1) {
      mesh->uploadTransforms(*arg);
    }
    if (!mesh->geometryCache_ || mesh->geometryCacheIndexCount_() != 0) mesh->uploadMaterialConstants(*arg, index);
    const int32_t at = set.indirectDraw.index;
    if (arg->indirectArgs && at >= 0) {
      // The offset counts bytes and the pointer steps in words, so offset 40 begins at word 10.
      // The order below is fixed by the indexed indirect command: index count, instance count,
      // first index, vertex offset, first instance.
      uint32_t* args = arg->indirectArgs + set.indirectDraw.offset / 4;
      args[0] = block.indexCount;
      args[1] = instanced ? mesh->visibleCount_ : 1;
      args[2] = block.indexOffset;
      args[3] = 0;
      args[4] = 0;
      // Records, object ids and id colours are shifted by one, and entry 0 is not written here:
      // draw 0 has its record at element 32 and its id at 1. The mesh's own id or colour wins over
      // the node's, with 0 meaning that it has none.
      if (arg->drawRecords) mesh->writeIndirectMaterialParams(index, arg->drawRecords + size_t(at + 1) * 32, arg->displayMode);
      if (arg->objectIds) arg->objectIds[at + 1] = mesh->objectId_ ? mesh->objectId_ : (node ? node->header()->uid : 0);
      if (arg->idColors) arg->idColors[at + 1] = mesh->idColor_ ? mesh->idColor_ : (node ? node->header()->idColor : 0);
    }
    if (arg->spheres && at >= 0) {
      if (!(at < arg->drawIndirectIndex))
        zuAssertionFailure("pipelineSets_[materialIndex].indirectDraw.index < arg->drawIndirectIndex", kSource, __LINE__);
      float centre[4], radius = 0;
      mesh->getBoundingSphere(centre, &radius);
      // The spheres are indexed without that shift, four floats to a draw.
      float* sphere = arg->spheres + size_t(at) * 4;
      sphere[0] = centre[0];
      sphere[1] = centre[1];
      sphere[2] = centre[2];
      sphere[3] = radius * 0.5f;
    }
    return;
  }

  case zuPHASE_OCCLUSION_QUERY: {
    // Cleared first, so an early return below leaves the batch to be drawn without consulting a
    // query.
    set.occlusionQueryIssued = false;
    if (material->tessellation() && material->alphaBlendType() >= 1 && material->alphaBlendType() <= 3) return;
    if (instanced || mesh->geometryCache_ || !context) return;
    // Seen from inside, the bounding volume may yield no samples although the mesh is in view, so
    // no query is issued then.
    if (mesh->cameraInsideBounds_(arg->cameraPosition)) return;
    zuPipeline* pipeline = set.pipelines[zuMesh::OCCLUSION].get();
    if (!pipeline) {
      zuAssertionFailure("pipeline", kSource, __LINE__);
      return;
    }
    context->bindPipeline(pipeline);
    float centre[4], r = 0;
    mesh->getBoundingSphere(centre, &r);
    // Scales by the radius and moves to the centre, with the translation in the last column: a
    // point at x = 1 lands at centre[0] + r.
    const float rows[16] = {r, 0, 0, centre[0], 0, r, 0, centre[1], 0, 0, r, centre[2], 0, 0, 0, 1};
    context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(),
                            1u << uint32_t(zvkShaderStage::VERTEX), 0, sizeof rows, rows});
    context->beginQuery(set.occlusionQuery.get());
    set.occlusionQueryIssued = true;
    context->draw(36, 0);
    context->endQuery(set.occlusionQuery.get());
    return;
  }

  case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case zuPHASE_RENDER_LIGHTWEIGHT: {
    if (!visible || !context) return;
    const bool useCache = mesh->geometryCache_ && mesh->geometryCacheVertexBuffer_();
    arg->drawCount += 1;
    uint32_t slot;
    switch (phase) {
    case 2: slot = zuMesh::ZPREPASS; break;
    case 7:
    case 8: slot = arg->useAltPipeline ? zuMesh::MAIN : zuMesh::MAIN_NO_DEPTH_WRITE; break;
    case 9: slot = zuMesh::MAIN; break;
    case zuPHASE_RENDER_LIGHTWEIGHT: slot = zuMesh::LIGHTWEIGHT; break;
    // Phases 3 to 6 map onto consecutive slots, so phase 5 takes SHADOW0 + 2.
    default: slot = zuMesh::SHADOW0 + (phase - 3); break;
    }
    zuPipeline* pipeline = set.pipelines[slot].get();
    if (!pipeline) {
      zuAssertionFailure("pipeline", kSource, __LINE__);
      return;
    }
    // Notes that bindings of the pipeline were changed; these need an update before bindPipeline
    // for the draw to see them.
    bool marked = false;
    if (phase == 7 && model->holdsDecalTextures()) {
      // The G-buffer jobs draw on several threads: each builds the name in a string of its own.
      thread_local std::string decalName;
      mesh->decalTextureName_(decalName);
      if (zuRenderBuffer* targets = model->findDecalTexture(decalName, index)) {
        // Slots 11, 12 and 13 receive albedo, normal, and roughness with metallic, in the order in
        // which the setup phase creates the targets.
        for (uint32_t t = 0; t < 3; ++t) pipeline->setPixelTexture(11 + t, targets->attachment(t), 6);
        set.constantsDirty = true;
        mesh->uploadMaterialConstants(*arg, index);
        marked = true;
      }
    }
    const uint8_t kind = material->shaderType();
    const zuPBRSharedResources* rc = arg->sharedResources;
    if (rc && ((phase == 9 && (kind == zuSHADER_PBR || kind == zuSHADER_CUSTOM || kind == zuSHADER_CUSTOM2)) ||
               (phase == 8 && kind == zuSHADER_CUSTOM2))) {
      if (zuLightManager* lights = rc->lightManager)
        for (uint32_t s : zuLightManager::kLightingSlots) pipeline->setPixelConstantBuffer(s, lights->getConstantBuffer(s), false, 0);
      // Phase 7 may have put a decal target into slot 11 of the same MAIN pipeline, so the forward
      // phase binds a default texture over it.
      if (phase == 9 && arg->resourceHolder) pipeline->setPixelTexture(11, arg->resourceHolder->getDefaultTexture(18), 5);
      if (phase == 8) {
        pipeline->setPixelTexture(4, rc->radianceCubeMap, 6);
        pipeline->setPixelTexture(5, rc->irradianceCubeMap, 6);
      }
      pipeline->setPixelTexture(15, arg->textureSlot15, 0);
      pipeline->setPixelTexture(80, rc->brdfLut, 8);
      marked = true;
    } else if (rc && phase == 9 && kind == zuSHADER_REFRACTION) {
      pipeline->setPixelTexture(80, rc->brdfLut, 8);
      marked = true;
    }
    bindTransforms(pipeline, marked);
    if (marked && !mesh->transformBuffers_[0]) pipeline->update(arg->device);
    context->bindPipeline(pipeline);
    context->setStencilReference(mesh->stencilReference_);
    if (useCache) {
      mesh->drawGeometryCache_(*arg);
      return;
    }
    // A geometry cache without a vertex buffer has nothing to draw, and its mesh must not go on to
    // the ordinary buffers below.
    if (mesh->geometryCache_) {
      mesh->transformDirty_ = false;
      return;
    }
    bindGeometry();
    // The shadow phases 3 to 6 and the lightweight phase draw directly even when an indirect
    // buffer exists.
    const bool indirect = (phase == 2 || phase == 7 || phase == 8 || phase == 9) && arg->indirectBuffer;
    drawBatch(phase >= 2 && phase <= 6 && merged, indirect);
    return;
  }

  case zuPHASE_RENDER_TO_DECALTEXTURE_SETUP: {
    // Reset ahead of the tests, so a null pipeline tells the caller that this batch takes no
    // decal.
    arg->decalPipelineOut = nullptr;
    if (element->lod() != model->selectLod(int32_t(arg->frameNumber), arg->cameraPosition, zuMatrix::identity(), false,
                                           arg->forcedLod, arg->viewLodBias, arg->shadowLodBias, false) ||
        !visible || (flags & kNodeKind) || !set.decalSetup)
      return;
    const std::string& name = mesh->getDecalTextureName();
    zuRenderBuffer* targets = model->getDecalTexture(name, index);
    if (!targets) {
      uint32_t width = 128, height = 128;
      // A negative LOD is raised to 0 first, since the unsigned cast would turn -1 into
      // 4294967295.
      model->getDecalTextureSize(uint32_t(std::max(element->lod(), 0)), &width, &height);
      zuDevice* device = arg->device;
      const zvkFormat formats[3] = {
          decalFormat(device, {zvkFormat::B5G5R5A1_UNORM, zvkFormat::ASTC_4x4_UNORM, zvkFormat::R8G8B8A8_UNORM}),
          decalFormat(device, {zvkFormat::EAC_R11G11_UNORM, zvkFormat::ASTC_4x4_UNORM, zvkFormat::R8G8_UNORM,
                               zvkFormat::R8G8B8A8_UNORM}),
          decalFormat(device, {zvkFormat::EAC_R11G11_UNORM, zvkFormat::ASTC_4x4_UNORM, zvkFormat::R8G8_UNORM,
                               zvkFormat::R8G8B8A8_UNORM})};
      const char* const labels[3] = {"[DECAL]RT0 |RGB5: albedo |A1: use_decal", "[DECAL]RT1 |RG8: normal",
                                     "[DECAL]RT2 |R8: roughness |G8: metallic"};
      auto made = std::make_unique<zuRenderBuffer>();
      // The targets keep what they hold when a decal draw begins on them (load operation 0): each decal
      // lies over the ones before it, and only a clear request empties them.
      made->create(device, 3, width, height, width, height, formats, nullptr, 0, 1, 1, 0, 0, 0, 1, 1.0f, labels, 3,
                   false);
      // Decal draws load what the targets hold, and fresh targets hold nothing defined, so they
      // are cleared before the first decal.
      if (context) clearDecalTargets(context, made.get());
      // The raw pointer is taken before ownership moves to the model; the move does not relocate
      // the buffer, so it stays valid for the rest of the phase.
      targets = made.get();
      model->setDecalTexture(name, index, std::move(made));
      model->setDecalTextureClearRequested(name, index, false);
    }
    // Made once and then kept. The pipeline needs the render pass of the targets, so it cannot be
    // created before they exist.
    if (!set.decalDraw) {
      set.decalSetup->setRenderPass(targets->currentRenderPass());
      set.decalDraw.reset(arg->device->createGraphicsPipeline(*set.decalSetup));
    }
    arg->decalPipelineOut = set.decalDraw.get();
    // The two 48-byte halves of decalData cover bytes 32 to 79 and 144 to 191, hence the minimum
    // of 192. They are laid over a copy, so the material's own block stays free of them.
    if (material->parameterBlockSize() >= 192 && set.materialConstants && context) {
      std::vector<uint8_t> decalBlock(material->parameterBlockSize());
      std::memcpy(decalBlock.data(), material->parameterBlock(), decalBlock.size());
      std::memcpy(decalBlock.data() + 32, arg->decalData, 48);
      std::memcpy(decalBlock.data() + 144, arg->decalData + 48, 48);
      zuConstantBuffer* buffer = set.materialConstants.get();
      const uint32_t n = std::min<uint32_t>(uint32_t(decalBlock.size()), buffer->hostCopySize());
      // The upload is skipped when the host copy already holds the same bytes. The host copy is
      // refreshed along with the buffer, or the next comparison would be against old data.
      if (!buffer->hostCopy() || std::memcmp(buffer->hostCopy(), decalBlock.data(), n) != 0) {
        if (buffer->hostCopy()) std::memcpy(buffer->hostCopy(), decalBlock.data(), n);
        context->updateBuffer(buffer, 0, n, decalBlock.data());
      }
    }
    return;
  }

  case zuPHASE_RENDER_TO_DECALTEXTURE_ZPREPASS:
  case zuPHASE_RENDER_TO_DECALTEXTURE_DRAW: {
    if (!context) return;
    zuPipeline* pipeline = nullptr;
    if (phase == zuPHASE_RENDER_TO_DECALTEXTURE_ZPREPASS) {
      // The depth pre-pass begins no render pass here and draws within the caller's, while the
      // draw phase opens its own over the decal targets.
      pipeline = set.decalZPrepass.get();
    } else {
      zuRenderBuffer* targets = model->getDecalTexture(mesh->getDecalTextureName(), index);
      pipeline = set.decalDraw.get();
      // Both are tested before the render pass begins. From there to endRenderPass nothing may
      // return, or the pass would stay open; the null test further down can therefore stop only
      // the pre-pass.
      if (!targets || !pipeline) return;
      context->beginRenderPass(targets->currentRenderPass(), 0, nullptr, false);
      context->setViewport({0, 0, targets->getViewportWidth(), targets->getViewportHeight(), 0.0f, 1.0f});
      const zvkRect2D scissor{0, 0, targets->getViewportWidth(), targets->getViewportHeight()};
      context->setScissors(1, &scissor);
      arg->drawCount += 1;
      pipeline->setPixelTexture(12, mesh->common_ ? mesh->common_->getDefaultTexture(6) : nullptr, 0);
    }
    if (!pipeline) return;
    bindGeometry();
    pipeline->setVertexConstantBuffer(5, set.materialConstants.get(), false, 0);
    pipeline->setPixelConstantBuffer(5, set.materialConstants.get(), false, 0);
    bindTransforms(pipeline, true);
    pipeline->update(arg->device);
    context->bindPipeline(pipeline);
    drawBatch(false, arg->indirectBuffer != nullptr);
    if (phase == zuPHASE_RENDER_TO_DECALTEXTURE_DRAW) context->endRenderPass();
    return;
  }

  case zuPHASE_CLEAR_DECALTEXTURE: {
    const std::string& name = mesh->getDecalTextureName();
    if (!model->isDecalTextureClearRequested(name, index)) return;
    // The request is dropped even when the batch has no targets, as the setup phase clears new
    // ones when it makes them.
    model->setDecalTextureClearRequested(name, index, false);
    if (zuRenderBuffer* targets = model->getDecalTexture(name, index))
      if (context) clearDecalTargets(context, targets);
    return;
  }

  // Listed so that the phase is not logged as unknown; a mesh batch draws nothing in it.
  case zuPHASE_RENDER_TO_HUDBUFFER: return;

  default: zuLogDebug("zuPrimitive::render phase = UNKNOWN %u", phase); return;
  }
}

}  // namespace zu::gfx::scene
