// The per-frame GPU data of a mesh batch, brought up to date before it is drawn: the depth key it
// sorts by, world and skinning matrices, billboard orientation, blend-shape weights, the visible
// instances, the double-buffered transform buffers and the material's constant block with its
// per-draw values. Mesh-wide steps run at most once per frame id.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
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
#include "zu/gfx/toolkitresourceholder.h"

namespace zu::gfx::scene {

using zu::sg::zuMatrix;

namespace {

// Bit 1 of the node's render flags; uploadMaterialConstants turns it into the float at byte 200 of
// the PBR block.
constexpr uint32_t kShadowReceive = 1u << 1;
constexpr uint32_t kMaxLocalLights = zuLocalLightList::kMaxLights;
// The largest material constant block built on the stack (the PBR block is 304 bytes).
constexpr uint32_t kStackParameterBlock = 1024;

// Palette entries are stored in this transposed form, while world_ and current_ are not.
// Translation sits in row 3, so m[12] lands in t[3]; a palette entry must not be used as a world
// matrix without transposing it back.
zuMatrix transposed(const zuMatrix& m) {
  zuMatrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[c * 4 + r] = m.m[r * 4 + c];
  return t;
}

zuVector3 row3(const zuMatrix& m, int r) { return {m.at(r, 0), m.at(r, 1), m.at(r, 2)}; }
// A zero vector comes back unchanged, which keeps a division by zero from filling a billboard's
// rows with NaN.
zuVector3 normalised(zuVector3 v) {
  const float l = zuLength(v);
  return l > 0 ? zuVector3{v.x / l, v.y / l, v.z / l} : v;
}
void setRow(zuMatrix& m, int r, zuVector3 v) {
  m.at(r, 0) = v.x;
  m.at(r, 1) = v.y;
  m.at(r, 2) = v.z;
}

// Blend types 1 to 3 count as blended, and so do refraction and movie materials whatever their
// type. The answer decides whether a PBR or zuSHADER_CUSTOM batch gets its local lights.
bool blended(const zuMaterialBase* m) {
  const uint8_t t = m->alphaBlendType();
  return (t >= 1 && t <= 3) || m->shaderType() == zuSHADER_REFRACTION || m->shaderType() == zuSHADER_MOVIE;
}

// The block is raw bytes, so values go through memcpy; a float or uint32_t pointer into it would
// break aliasing rules. Offsets are in bytes, and the caller keeps offset + 4 within the block.
void putU32(uint8_t* block, size_t offset, uint32_t v) { std::memcpy(block + offset, &v, 4); }
void putF32(uint8_t* block, size_t offset, float v) { std::memcpy(block + offset, &v, 4); }
float getF32(const uint8_t* block, size_t offset) {
  float v;
  std::memcpy(&v, block + offset, 4);
  return v;
}

// Writes the block when its bytes differ from the buffer's copy of what was uploaded last.
void uploadIfChanged(zuContext* context, zuConstantBuffer* buffer, const uint8_t* bytes, uint32_t size) {
  if (!buffer || !size) return;
  uint8_t* copy = buffer->hostCopy();
  const uint32_t n = std::min(size, buffer->hostCopySize());
  // The comparison holds only while the host copy mirrors the buffer: code that writes such a
  // buffer another way has to refresh the copy too, or a needed upload is skipped.
  if (copy && std::memcmp(copy, bytes, n) == 0) return;
  if (copy) std::memcpy(copy, bytes, n);
  context->updateBuffer(buffer, 0, n, bytes);
}

}  // namespace

// Takes the point half a radius from the sphere's centre towards the eye and returns its
// view-space z, less the element's sort offset. With the eye at the origin, a centre at (0, 0, 10)
// and a radius of 4, the point is (0, 0, 8); under an identity view and an offset of 1 the key is
// 7.
float zuMesh::depthKey(const zuMatrix& view, const float* eye) const {
  float centre[4], radius = 0;
  getBoundingSphere(centre, &radius);
  const float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
  float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Written as a negation so that a NaN length is replaced too. With the eye exactly at the
  // centre, d is zero and this floor turns 0 / 0 into 0, so p is the centre itself.
  if (!(len > 1e-5f)) len = 1e-5f;
  float p[3];
  for (int k = 0; k < 3; ++k) p[k] = centre[k] - d[k] / len * 0.5f * radius;
  const float z = p[0] * view.at(0, 2) + p[1] * view.at(1, 2) + p[2] * view.at(2, 2) + view.at(3, 2);
  const float evalValue = z - (element_ ? element_->sortOffset() : 0.0f);
  if (std::isnan(evalValue) || std::isinf(evalValue))
    zuLogError("<DEBUG_ASSERT> !std::isnan(evalValue) && !std::isinf(evalValue)");
  return evalValue;
}

// Slot 0 of the palette holds the mesh's own matrix and slot i + 1 that of joint i. A skinned mesh
// puts only the model matrix in slot 0, because the node's matrix is already multiplied into the
// joint slots; an unskinned one puts the full world matrix there.
void zuMesh::updateWorld(uint32_t frameId) {
  if (worldStamp_ == int32_t(frameId)) return;
  // Stamped before the instances are visited: a table lists its own mesh too.
  worldStamp_ = int32_t(frameId);
  const zuMatrix modelMatrix = model_ ? model_->modelMatrix() : zuMatrix::identity();
  world_ = node_ ? zu::sg::zuMatrixMultiply(node_->worldMatrix(), modelMatrix) : modelMatrix;
  if (element_ && element_->skinned() && !joints_.empty() && skeleton_) {
    current_ = modelMatrix;
    const zuMatrix nodeMatrix = node_ ? node_->worldMatrix() : zuMatrix::identity();
    // Stops at the shorter of the joint list and the palette less its slot 0: four joints with a
    // palette of four fill slots 1 to 3. A null joint counts as identity.
    for (size_t i = 0; i < joints_.size() && i + 1 < palette_.size(); ++i) {
      zuMatrix inverseBind;
      std::memcpy(inverseBind.m, (*skeleton_)[i].inverseBindPose, sizeof inverseBind.m);
      const zuMatrix joint = joints_[i] ? joints_[i]->worldMatrix() : zuMatrix::identity();
      palette_[i + 1] = transposed(zu::sg::zuMatrixMultiply(zu::sg::zuMatrixMultiply(nodeMatrix, inverseBind), joint));
    }
  } else {
    current_ = world_;
    // With uploadBoth_ set, slot 0 takes the current matrix first, so previous_ equals it and the
    // mesh shows no movement. Otherwise previous_ gets what slot 0 held before this update. Both
    // lines must run before slot 0 is overwritten below.
    if (uploadBoth_ && !palette_.empty()) palette_[0] = transposed(world_);
    if (!palette_.empty()) previous_ = palette_[0];
  }
  if (!palette_.empty()) palette_[0] = transposed(current_);
  // Instances that list each other do not recurse for ever, since a mesh is stamped before it
  // visits its list.
  for (zuMesh* instance : instances_)
    if (instance && instance != this) instance->updateWorld(frameId);
  transformDirty_ = true;
}

// Rebuilds the world matrix from the node, then turns its first three rows to the camera's basis.
// Types 1 to 4 replace rows but give the new ones the old lengths, which keeps the scale; types 5
// to 7 multiply the existing rows by a new basis. Row 3, the position, is untouched by these
// types.
void zuMesh::updateBillboard(const float (*cameraBasis)[4]) {
  if (element_ && element_->skinned()) return;
  const zuMatrix modelMatrix = model_ ? model_->modelMatrix() : zuMatrix::identity();
  zuMatrix m = node_ ? zu::sg::zuMatrixMultiply(node_->worldMatrix(), modelMatrix) : modelMatrix;
  const zuVector3 cx = normalised({cameraBasis[0][0], cameraBasis[0][1], cameraBasis[0][2]});
  const zuVector3 cy = normalised({cameraBasis[1][0], cameraBasis[1][1], cameraBasis[1][2]});
  const zuVector3 cz = normalised({cameraBasis[2][0], cameraBasis[2][1], cameraBasis[2][2]});
  const zuVector3 r0 = row3(m, 0), r1 = row3(m, 1), r2 = row3(m, 2);
  // Each row is read in full before it is written, so this works in place. A row (2, 0, 0) becomes
  // 2 * x.
  const auto reexpress = [&m](zuVector3 x, zuVector3 y, zuVector3 z) {
    for (int r = 0; r < 3; ++r) {
      const float a = m.at(r, 0), b = m.at(r, 1), c = m.at(r, 2);
      setRow(m, r, {a * x.x + b * y.x + c * z.x, a * x.y + b * y.y + c * z.y, a * x.z + b * y.z + c * z.z});
    }
  };
  switch (billboardType_) {
  case 1:
    setRow(m, 0, cx * zuLength(r0));
    setRow(m, 1, cy * zuLength(r1));
    setRow(m, 2, cz * zuLength(r2));
    break;
  // Row 0 is the fixed axis. w is perpendicular to it and to the camera's z, so crossing w with
  // the axis gives row 1 the part of the camera's z at right angles to row 0. Types 3 and 4 do the
  // same about rows 1 and 2, with rows 2 and 0 facing the camera.
  case 2: {
    const zuVector3 w = zuCross(normalised(r0), cz);
    setRow(m, 2, normalised(w) * zuLength(r2));
    setRow(m, 1, normalised(zuCross(w, normalised(r0))) * zuLength(r1));
    break;
  }
  case 3: {
    const zuVector3 w = zuCross(normalised(r1), cz);
    setRow(m, 0, normalised(w) * zuLength(r0));
    setRow(m, 2, normalised(zuCross(w, normalised(r1))) * zuLength(r2));
    break;
  }
  case 4: {
    const zuVector3 w = zuCross(normalised(r2), cz);
    setRow(m, 1, normalised(w) * zuLength(r1));
    setRow(m, 0, normalised(zuCross(w, normalised(r2))) * zuLength(r0));
    break;
  }
  // Keeps the camera's y and derives the other axes from it and the world x axis: a camera y of
  // (0, 1, 0) gives z = (0, 0, -1) and x = (-1, 0, 0).
  case 5: {
    const zuVector3 y = cy, z = normalised(zuCross(y, {1, 0, 0})), x = normalised(zuCross(y, z));
    reexpress(x, y, z);
    break;
  }
  case 6: {
    const zuVector3 x = cx, z = normalised(zuCross(x, {0, 1, 0})), y = normalised(zuCross(z, x));
    reexpress(x, y, z);
    break;
  }
  case 7: {
    const zuVector3 z = cz, x = normalised(zuCross({0, 0, 1}, z)), y = normalised(zuCross(z, x));
    reexpress(x, y, z);
    break;
  }
  default:
    zuAssertionFailure("!\"not billboard. implement bug?\"", __FILE__, __LINE__);
    m = zuMatrix::identity();
    break;
  }
  world_ = current_ = m;
  if (!palette_.empty()) {
    // Copied before slot 0 is replaced, or previous_ would equal the new matrix.
    previous_ = palette_[0];
    palette_[0] = transposed(m);
  }
  for (zuMesh* instance : instances_)
    if (instance && instance != this) instance->updateBillboard(cameraBasis);
  transformDirty_ = true;
}

// The stamp is set only once the pipeline, constants and element are there, so a call that came
// too early can be repeated in the same frame.
void zuMesh::dispatchBlendShapes(zuContext* context, uint32_t frameId) {
  if (blendShapeStamp_ == int32_t(frameId) || !blendShapePipeline_ || !blendShapeConstants_ || !element_) return;
  blendShapeStamp_ = int32_t(frameId);
  uint8_t block[kBlendShapeBlockBytes] = {};
  // The count includes one extra entry, bytes 8 to 23, which stays zero. Weight i starts at 8 + 16
  // * (i + 1), so weight 0 fills bytes 24 to 39, repeated in four lanes.
  putU32(block, 0, uint32_t(blendShapeInstances_.size()) + 1);
  putU32(block, 4, element_->vertexCount());
  for (size_t i = 0; i < blendShapeInstances_.size(); ++i) {
    const float w = blendShapeInstances_[i] ? blendShapeInstances_[i]->weight : 0.0f;
    for (int lane = 0; lane < 4; ++lane) putF32(block, 8 + 16 * (i + 1) + size_t(lane) * 4, w);
  }
  uploadIfChanged(context, blendShapeConstants_.get(), block, kBlendShapeBlockBytes);
  context->bindPipeline(blendShapePipeline_.get());
  // Integer division plus one: 250 vertices give 3 groups, 200 also give 3, and fewer than 100
  // still give one.
  context->dispatch(element_->vertexCount() / 100 + 1, 1, 1);
}

// Fills visible_ with the instances that pass the alpha and culling tests, sorted for the phase.
// visible_ holds one list at a time; the two stamps keep the opaque and the blended list from
// being built twice in a frame, and a phase not named here reports on the last list built.
bool zuMesh::rebuildInstanceList(const zuDrawContext& arg, uint32_t phase, bool blendedBatch) {
  int32_t* stamp = nullptr;
  bool testAlpha = true;
  float sign = -1.0f;
  // Keys are depthKey times sign, sorted ascending. For z values -10 and -3 the opaque keys are 10
  // and 3, so -3 comes first; the blended keys are -10 and -3, so -10 comes first. Collecting
  // opaque batches skips the alpha test, so an instance with alpha 0 stays in that list.
  if (phase == zuPHASE_COLLECTING) {
    stamp = blendedBatch ? &transparentListStamp_ : &opaqueListStamp_;
    testAlpha = blendedBatch;
    sign = blendedBatch ? 1.0f : -1.0f;
  } else if (phase == 2 || phase == 7 || phase == 8 || phase == 16) {
    stamp = &opaqueListStamp_;
  } else if (phase == 9) {
    stamp = &transparentListStamp_;
    sign = 1.0f;
  } else {
    return visibleCount_ > 0;
  }
  if (*stamp == int32_t(arg.frameNumber)) return visibleCount_ > 0;
  *stamp = int32_t(arg.frameNumber);
  visibleCount_ = 0;
  for (uint32_t i = 0; i < instances_.size(); ++i) {
    zuMesh* instance = instances_[i];
    if (!instance) continue;
    if (testAlpha && instance->node_ && instance->node_->alpha() <= 0.0f) continue;
    float centre[4], radius = 0;
    instance->getBoundingSphere(centre, &radius);
    if (arg.cullingView && arg.cullingView->isCulled(centre, radius, false, instance->layer_)) continue;
    // visible_ is not grown here: once it is full, further instances are left out.
    if (visibleCount_ < visible_.size())
      visible_[visibleCount_++] = {instance, i, sign * instance->depthKey(arg.viewMatrix, arg.cameraPosition)};
  }
  std::sort(visible_.begin(), visible_.begin() + visibleCount_,
            [](const VisibleInstance& a, const VisibleInstance& b) { return a.sortKey < b.sortKey; });
  // Matrices are packed in list order, so a new order needs an upload even when nothing has moved.
  transformDirty_ = true;
  return visibleCount_ > 0;
}

// Frame parity picks one of two buffers, and the other keeps what was last written to it.
// transformDirty_ asks for a write to this frame's buffer, uploadBoth_ for one to the other. Both
// are cleared at the end, so code that changes a matrix has to set transformDirty_ again.
void zuMesh::uploadTransforms(const zuDrawContext& arg) {
  if (!transformDirty_ && !uploadBoth_) return;
  const uint32_t p = arg.frameNumber & 1;
  zuContext* context = arg.context;
  if (instancingReserveCount_ > 0 && visibleCount_ > 0 && context) {
    const uint32_t slots = uint32_t(joints_.size()) + 1;
    std::vector<uint32_t> records(size_t(visibleCount_) * 4);
    std::vector<zuMatrix> data;
    data.reserve(size_t(visibleCount_) * slots);
    for (uint32_t i = 0; i < visibleCount_; ++i) {
      // A record holds the instance's place in the list, its matrix count and its first matrix.
      // With three joints slots is 4, so the third instance gets 2, 4, 8, 0.
      records[i * 4 + 0] = i;
      records[i * 4 + 1] = slots;
      records[i * 4 + 2] = i * slots;
      records[i * 4 + 3] = 0;
      const std::vector<zuMatrix>& source = visible_[i].mesh->palette_;
      // The offsets above assume exactly `slots` matrices per instance, so a short palette is
      // filled up with identity and a long one is cut.
      for (uint32_t s = 0; s < slots; ++s) data.push_back(s < source.size() ? source[s] : zuMatrix::identity());
    }
    const uint32_t recordBytes = uint32_t(records.size() * 4), dataBytes = uint32_t(data.size() * 64);
    for (uint32_t parity : {p, 1 - p}) {
      const bool wanted = parity == p ? transformDirty_ : uploadBoth_;
      if (!wanted) continue;
      if (instanceBuffers_[parity]) context->updateBuffer(instanceBuffers_[parity].get(), 0, recordBytes, records.data());
      if (transformBuffers_[parity]) context->updateBuffer(transformBuffers_[parity].get(), 0, dataBytes, data.data());
    }
  } else if (instancingReserveCount_ == 0 && transformBuffers_[0] && context) {
    const uint32_t bytes = uint32_t(palette_.size() * 64) & ~63u;
    if (usesDynamicConstants(arg.device) && arg.resourceHolder) {
      uint32_t offset = 0;
      dynamicTransforms_ =
          arg.resourceHolder->allocateConstantBuffer(arg.device, 0, bytes, bytes, palette_.data(), &offset);
      transformOffset_ = offset;
    } else {
      if (transformDirty_) context->updateBuffer(transformBuffers_[p].get(), 0, bytes, palette_.data());
      if (uploadBoth_) context->updateBuffer(transformBuffers_[1 - p].get(), 0, bytes, palette_.data());
    }
  }
  transformDirty_ = false;
  uploadBoth_ = false;
}

// Copies the material's parameters, patches in the per-draw values and uploads the result if it
// changed. An occlusion-query draw returns with the dirty flag still set, leaving the work to the
// next ordinary draw.
void zuMesh::uploadMaterialConstants(const zuDrawContext& arg, uint32_t batch) {
  PipelineSet& set = pipelineSets_.at(batch);
  if (!set.constantsDirty || arg.drawMode == zuPHASE_OCCLUSION_QUERY) return;
  set.constantsDirty = false;
  zuMaterialBase* m = getMaterial(batch);
  if (!m || !arg.context) return;
  const uint32_t size = m->parameterBlockSize();
  // Built on the stack, as a frame uploads thousands of these; a block larger than any material's
  // today would take the heap.
  const uint32_t blockSize = std::max<uint32_t>(size, 304);
  uint8_t stackBlock[kStackParameterBlock];
  std::vector<uint8_t> heapBlock(blockSize > kStackParameterBlock ? blockSize : 0);
  // The block has at least 304 bytes, so the writes below, which end at byte 303, stay inside it
  // even for a smaller material; the min at the final upload trims it back to the material's size.
  const std::span<uint8_t> block(blockSize > kStackParameterBlock ? heapBlock.data() : stackBlock, blockSize);
  std::memset(block.data(), 0, block.size());
  if (m->parameterBlock() && size) std::memcpy(block.data(), m->parameterBlock(), size);
  const float alpha = node_ ? node_->alpha() : 1.0f;
  const uint32_t flags = node_ ? node_->renderFlags() : 0;
  const uint32_t drawIndex = uint32_t(set.indirectDraw.index + 1);
  const uint32_t mask = m->getPosteffectCullingMask();

  // Local lights of forward batches: their textures bound to the pipeline, their counts and packed
  // indices in the block.
  const auto localLights = [&]() {
    zuLightManager* lights = arg.sharedResources ? arg.sharedResources->lightManager : nullptr;
    if (!lights) return;
    float centre[4], radius = 0;
    getBoundingSphere(centre, &radius);
    zuPipeline* pipeline = set.pipelines[MAIN].get();
    bool any = false;
    for (uint32_t list = 0; list < 3; ++list) {
      zuLocalLightList found = lights->queryLocalLights(list, layer_, centre, radius);
      if (found.count > kMaxLocalLights) {
        zuLogWarn("<zuPrimitive> %u local lights of list %u touch the mesh, %u are drawn", found.count, list,
                  kMaxLocalLights);
        found.count = kMaxLocalLights;
      }
      // Counts go to bytes 0, 4 and 8, packed indices to 16, 20 and 24.
      putU32(block.data(), list * 4, found.count);
      putU32(block.data(), 16 + list * 4, found.packedIndices);
      for (uint32_t k = 0; k < found.count && pipeline; ++k) {
        // Lists 0 and 1 have four slots each, from 100 and 104; list 2 takes pairs from 108, so
        // its light 1 uses 110 and 111. A light limit above four would make the lists overlap.
        if (list < 2) {
          pipeline->setPixelTexture(100 + list * 4 + k, found.textures[k], 6);
        } else {
          pipeline->setPixelTexture(108 + 2 * k, found.textures[2 * k], 6);
          pipeline->setPixelTexture(109 + 2 * k, found.textures[2 * k + 1], 6);
        }
      }
      any = any || found.count != 0;
    }
    if (any && pipeline) pipeline->update(arg.device);
  };

  uint32_t uploadSize = 0;
  // This form replaces the material's block: the copied parameters are wiped and these 148 bytes
  // take their place, with zeros after them up to the material's size. Alpha is squared, so 0.5 is
  // stored as 0.25.
  if (arg.lightweightConstants) {
    uint8_t light[148] = {};
    const float* emissive = m->getEmissiveColor();
    std::memcpy(light + 0, emissive, 16);
    const float* albedo = m->getAlbedoColor();
    std::memcpy(light + 16, albedo, 12);
    putF32(light, 28, alpha * alpha);
    const float* o01 = m->getUVOffset01();
    const float* o23 = m->getUVOffset23();
    const float* s01 = m->getUVScale01();
    const float* s23 = m->getUVScale23();
    std::memcpy(light + 32, o01, 16);
    std::memcpy(light + 48, o23, 16);
    std::memcpy(light + 64, s01, 16);
    std::memcpy(light + 80, s23, 16);
    putF32(light, 96, m->alphaTest() ? 1.0f : 0.0f);
    putF32(light, 100, m->usesAlbedoTexture() ? 1.0f : 0.0f);
    putF32(light, 104, m->usesAlbedoDetailTexture() ? 1.0f : 0.0f);
    putF32(light, 108, m->usesDepthFade() ? 1.0f : 0.0f);
    putF32(light, 112, m->getDepthFadeStart());
    putF32(light, 116, m->getDepthFadePower());
    putF32(light, 120, m->getAddBlendScale());
    putF32(light, 124, m->getBloomScale());
    putF32(light, 128, m->alphaTestThreshold());
    putU32(light, 132, uint32_t(m->getAlbedoUVChannel()));
    putU32(light, 136, uint32_t(m->getAlbedoDetailUVChannel()));
    putU32(light, 140, drawIndex);
    putU32(light, 144, mask);
    uploadSize = size;
    std::memset(block.data(), 0, block.size());
    std::memcpy(block.data(), light, std::min<uint32_t>(size, 148));
  } else {
    switch (m->shaderType()) {
    case zuSHADER_INVALID:
      zuLogError("<DEBUG_ASSERT> !\"不正なシェーダタイプのまま処理されています\"");
      return;
    case zuSHADER_PBR:
    case zuSHADER_PBR2:
      uploadSize = 304;
      // Only the local copy is scaled; the material keeps its own value, so alpha does not build
      // up from frame to frame.
      putF32(block.data(), 60, getF32(block.data(), 60) * alpha);
      putF32(block.data(), 200, (flags & kShadowReceive) ? 1.0f : 0.0f);
      if (blended(m)) localLights();
      putU32(block.data(), 292, drawIndex);
      putU32(block.data(), 296, mask);
      putU32(block.data(), 300, 31);
      break;
    case zuSHADER_REFRACTION:
      uploadSize = 192;
      putF32(block.data(), 28, getF32(block.data(), 28) * alpha);
      break;
    case zuSHADER_MOVIE:
      uploadSize = 60;
      putF32(block.data(), 28, getF32(block.data(), 28) * alpha);
      break;
    case zuSHADER_COLOR_ONLY:
      uploadSize = 148;
      putF32(block.data(), 28, getF32(block.data(), 28) * alpha);
      putU32(block.data(), 140, drawIndex);
      putU32(block.data(), 144, mask);
      break;
    case zuSHADER_CUSTOM:
    case zuSHADER_CUSTOM2:
      uploadSize = size;
      if (m->shaderType() == zuSHADER_CUSTOM2) {
        // Lowers the float at byte 44 by one, down to zero at least: 2.5 becomes 1.5 and 0.4
        // becomes 0. writeIndirectMaterialParams tests the same display modes, so the two have to
        // change together.
        if (arg.displayMode == 34) {
          putF32(block.data(), 44, std::max(getF32(block.data(), 44) - 1.0f, 0.0f));
        } else if (arg.displayMode == 3 || arg.displayMode == 4 || arg.displayMode == 10 || arg.displayMode == 11 ||
                   (arg.displayMode >= 13 && arg.displayMode <= 16)) {
          const float black[4] = {0, 0, 0, 1};
          std::memcpy(block.data() + 32, black, 16);
        }
      }
      putU32(block.data(), 292, drawIndex);
      putU32(block.data(), 296, mask);
      if (m->shaderType() == zuSHADER_CUSTOM2 || blended(m)) localLights();
      putU32(block.data(), 300, 31);
      if (m->constantDataSize() && m->constantData())
        uploadIfChanged(arg.context, set.secondMaterialConstants.get(), static_cast<const uint8_t*>(m->constantData()),
                        m->constantDataSize());
      break;
    default: return;
    }
  }
  uploadIfChanged(arg.context, set.materialConstants.get(), block.data(), std::min<uint32_t>(uploadSize, size));
}

}  // namespace zu::gfx::scene
