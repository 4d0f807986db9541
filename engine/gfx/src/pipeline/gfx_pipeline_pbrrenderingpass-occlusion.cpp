// The deferred pass's occlusion buffer: the indirect arguments the occlusion culling writes, grown by
// replacing it.
#include "zu/gfx/pbrrenderingpass.h"

#include "zu/gfx/device.h"
#include "zu/gfx/hizocclusionculling.h"

// Keeps the buffer at or above elementCount 4-byte elements; the mirror's size serves as the held
// capacity. Growing starts afresh: old contents are not copied and the mirror restarts at zero.
bool zuPBRRenderingPass::growOcclusionBuffer(zuDevice* device, uint32_t elementCount) {
  const uint32_t held = uint32_t(occlusionMirror_.size());
  if (occlusionBuffer_ && elementCount <= held) return true;
  // Rounds up to a multiple of kOcclusionCount, so one element past a multiple adds a whole
  // further group.
  const uint32_t count = (elementCount + kOcclusionCount - 1) / kOcclusionCount * kOcclusionCount;
  zuGrab<zuBuffer> grown(device->createBuffer(
      {zvkBUFFER_DESC_CODE, 4, count, zvkBufferUsage::RAW_BIT | zvkBufferUsage::INDIRECT_BIT, zvkBufferMemory::GPU},
      nullptr, "zuPBRRenderingPass.occlusionBuffer_"));
  // Members are still untouched here, so a failed creation keeps the old buffer and mirror in
  // step.
  if (!grown) return false;
  occlusionBuffer_ = grown;
  occlusionMirror_.assign(count, 0);
  if (auto* culling = dynamic_cast<zuHiZOcclusionCulling*>(task(kHiZOcclusionCullingTask)))
    culling->setIndirectBuffer(occlusionBuffer_.get());
  return true;
}
