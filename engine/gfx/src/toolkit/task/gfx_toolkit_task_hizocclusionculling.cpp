/*
 * Tests a list of spheres in a compute pass that reads a Hi-Z texture and writes an indirect
 * argument buffer. Per frame, the caller uses reserve to set the count and get the CPU array to
 * fill, passes the camera through setMatrices, then calls render. spheres_ and cb_ are CPU copies
 * that reach the GPU only in render, which also adds the screen size and the count to the block.
 * The argument buffer comes from the constructor or setIndirectBuffer and must be present before
 * initialize.
 */
#include "zu/gfx/hizocclusionculling.h"

#include <algorithm>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
constexpr int32_t kHiZOcclusionCullingPointSampler = 3, kHiZOcclusionCullingBlockSlot = 2, kHiZSlot = 0, kSphereSlot = 1, kArgumentSlot = 2;
constexpr uint32_t kImmediateUploadAbove = 0xFFFF;
}  // namespace

// Rounds up to whole steps with a minimum of one: 0 gives kSphereStep and kSphereStep + 1 gives
// twice that. The buffer is thus never empty, and small rises in count do not reallocate it.
uint32_t zuHiZOcclusionCulling::capacityFor(uint32_t count) {
  const uint32_t at = std::max(count, kSphereStep);
  return (at + kSphereStep - 1) / kSphereStep * kSphereStep;
}

uint32_t zuHiZOcclusionCulling::groupCount(uint32_t count) {
  return std::min((count + kGroupSize - 1) / kGroupSize, 0xFFFFu);
}

zuHiZOcclusionCulling::zuHiZOcclusionCulling(zuBuffer* indirectArguments) : indirectBufferRef_(indirectArguments) {}

zuHiZOcclusionCulling::~zuHiZOcclusionCulling() { terminate(); }

bool zuHiZOcclusionCulling::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // terminate drops the argument buffer too, so initialising again needs setIndirectBuffer first.
  if (!zuASSERT(!pipeline_ && indirectBufferRef_)) return false;
  stateSets_ = states;
  hiZ_ = holder->getDefaultTexture(kHiZ);
  // Gives the block its full size, which setMatrices checks; matrices passed before this point are
  // rejected.
  cb_.assign(kBlockSize / 4, 0.0f);
  constantBuffer_ = device->createConstantBuffer(kBlockSize, nullptr, "zuOcclusionCulling");
  // A count of 0 still creates a buffer of one step, so there is something to bind at kSphereSlot
  // below.
  reserve(device, 0);
  zuPipelineCreateInfo info;
  info.setComputeShader(holder->getComputeShader(kComputeShader));
  info.setComputeSampler(0, states->getSampler(kHiZOcclusionCullingPointSampler));
  info.setComputeConstantBuffer(kHiZOcclusionCullingBlockSlot, constantBuffer_.get());
  if (hiZ_) info.setComputeTexture(kHiZSlot, hiZ_, 0);
  if (sphereBuffer_) info.setComputeTexture(kSphereSlot, sphereBuffer_.get(), 0);
  info.setComputeUnorderedAccess(kArgumentSlot, indirectBufferRef_.get());
  pipeline_.reset(device->createComputePipeline(info));
  return true;
}

// Returns room for four floats per sphere. A call that grows the capacity zeroes the earlier
// contents and may move the array, so fetch the pointer again after every call and refill it. A
// smaller count keeps the existing buffer.
float* zuHiZOcclusionCulling::reserve(zuDevice* device, uint32_t count) {
  count_ = count;
  const uint32_t capacity = capacityFor(count);
  if (!sphereBuffer_ || capacity_ < capacity) {
    capacity_ = capacity;
    sphereBuffer_ = zuGrab<zuBuffer>(device->createBuffer(
        {zvkBUFFER_DESC_CODE, 16, capacity, zvkBufferUsage::STRUCTURED_BIT, zvkBufferMemory::GPU}, nullptr,
        "zuHiZOcclusionCulling.spheres"));
    spheres_.assign(size_t(capacity) * 4, 0.0f);
    if (pipeline_ && sphereBuffer_) pipeline_->setComputeTexture(kSphereSlot, sphereBuffer_.get(), 0);
  }
  return spheres_.data();
}

void zuHiZOcclusionCulling::setMatrices(const float view[16], const float projection[16]) {
  if (!zuASSERT(cb_.size() == kBlockSize / 4)) return;
  // kView and kProjection are offsets in floats, not bytes, because they are added to a float
  // pointer; each matrix takes 16 floats, or 64 bytes.
  std::memcpy(cb_.data() + kView, view, 64);
  std::memcpy(cb_.data() + kProjection, projection, 64);
}

void zuHiZOcclusionCulling::setIndirectBuffer(zuBuffer* buffer) {
  indirectBufferRef_ = buffer;
  // A null buffer is stored but leaves the pipeline's binding alone; render then returns early.
  if (pipeline_ && buffer) pipeline_->setComputeUnorderedAccess(kArgumentSlot, buffer);
}

void zuHiZOcclusionCulling::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  lastGroups_ = 0;
  if (!zuASSERT(pipeline_)) return;
  if (count_ == 0 || !sphereBuffer_ || !constantBuffer_ || !indirectBufferRef_) return;
  // Uploads the whole capacity rather than count_ spheres, at 16 bytes each. A capacity of 4096
  // gives 65536 bytes, just over the limit, and so goes through the device instead of the context.
  const uint32_t bytes = capacity_ * 16;
  if (bytes > kImmediateUploadAbove) device->updateBuffer(sphereBuffer_.get(), 0, bytes, spheres_.data());
  else context->updateBuffer(sphereBuffer_.get(), 0, bytes, spheres_.data());

  // The 1x1 fallback keeps the reciprocals finite when there is no Hi-Z texture.
  const uint32_t w = hiZ_ ? hiZ_->getWidth() : 1, h = hiZ_ ? hiZ_->getHeight() : 1;
  const float size[4] = {float(w), float(h), 1.0f / float(w), 1.0f / float(h)};
  std::memcpy(cb_.data() + kScreenSize, size, sizeof size);
  // The first entry is the last mip index, so 10 mips give 9. memcpy keeps the integer bit
  // patterns inside the float array; plain assignment would convert them to floating point.
  const uint32_t param[4] = {hiZ_ ? hiZ_->getMipLevels() - 1 : 0, count_, 0, 0};
  std::memcpy(cb_.data() + kParam, param, sizeof param);
  context->updateBuffer(constantBuffer_.get(), 0, kBlockSize, cb_.data());
  if (hiZ_) {
    // Opens the view to the full mip chain, because building the pyramid as zuHiZBuilder does
    // leaves it on a single level.
    hiZ_->setViewRange(0, hiZ_->getMipLevels(), 0, 1);
    pipeline_->setComputeTexture(kHiZSlot, hiZ_, 0);
  }
  pipeline_->setComputeTexture(kSphereSlot, sphereBuffer_.get(), 0);
  pipeline_->setComputeUnorderedAccess(kArgumentSlot, indirectBufferRef_.get());
  pipeline_->update(device);
  context->bindPipeline(pipeline_.get());
  lastGroups_ = groupCount(count_);
  context->dispatch(lastGroups_, 1, 1);
}

// With capacity_ at 0 and no buffer, the next reserve allocates afresh; with cb_ empty,
// setMatrices asserts until initialize runs again.
void zuHiZOcclusionCulling::terminate() {
  pipeline_.reset();   // to the releaser
  constantBuffer_ = nullptr;
  sphereBuffer_ = nullptr;
  spheres_.clear();
  cb_.clear();
  capacity_ = count_ = 0;
  indirectBufferRef_ = nullptr;
  hiZ_ = nullptr;
  stateSets_ = nullptr;
}
