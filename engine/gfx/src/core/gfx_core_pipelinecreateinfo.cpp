/*
 * Keeps the resource bindings of a pipeline in small lists, split by kind and shader stage, in
 * which a slot has one entry that later binds overwrite. The public setters pick the list and hand
 * it to shared bind helpers, which copy the native handle, and for textures also a serial, into
 * the entry. Two objects are later compared by those copies, so a bind has to be repeated after a
 * resource changes underneath. Dynamic constant-buffer offsets take a separate path: binding marks
 * them stale, and the flat array is refilled when it is next asked for.
 */
#include "zu/gfx/pipelinecreateinfo.h"

#include <cstring>

#include "engine/zvk/src/zvk_serial.h"
#include "zu/foundation/assert.h"
#include "zu/gfx/texture.h"

namespace {

// Widens the native handle to a 64-bit integer so that entries can be compared by value. The
// resource must not be null; callers return early in that case.
uint64_t handleOf(zuDeviceResource* resource) { return reinterpret_cast<uintptr_t>(resource->getNativeHandle()); }

// Kind 1 is the texture kind, which is what makes the static_cast valid; other kinds get serial 0.
// The serial lets a comparison fail even when object pointer and native handle both match.
uint64_t serialOf(zuDeviceResource* resource) {
  return resource->getResourceKind() == 1 ? zvkGetTextureSerial(static_cast<zuTexture*>(resource)->getZvkTexture()) : 0;
}

bool sameRange(const zuDeviceResource::Range& a, const zuDeviceResource::Range& b) {
  return a.baseMip == b.baseMip && a.mipCount == b.mipCount && a.baseLayer == b.baseLayer &&
         a.layerCount == b.layerCount;
}

// Offset, dynamic flag and buffer pointer take no part: one handle bound at offsets 0 and 256
// counts as equal. Dynamic offsets are delivered by getDynamicOffsets() instead.
bool equal(const zuConstantBufferBinding& a, const zuConstantBufferBinding& b) {
  return a.slot == b.slot && a.handle == b.handle;
}
bool equal(const zuShaderResourceBinding& a, const zuShaderResourceBinding& b) {
  return a.slot == b.slot && a.tag == b.tag && a.resource == b.resource && a.handle == b.handle &&
         a.serial == b.serial && sameRange(a.range, b.range);
}
bool equal(const zuUnorderedAccessBinding& a, const zuUnorderedAccessBinding& b) {
  return a.slot == b.slot && a.resource == b.resource && a.handle == b.handle && a.serial == b.serial &&
         sameRange(a.range, b.range);
}
bool equal(const zuSamplerBinding& a, const zuSamplerBinding& b) { return a.slot == b.slot && a.sampler == b.sampler; }

// Compares position by position, so order matters: the same two entries stored as slots 0, 1 and
// as slots 1, 0 are unequal.
template <class A, class B>
bool equalLists(const A& a, const B& b) {
  // Has to come first, because the loop indexes b with the size of a.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!equal(a[i], b[i])) return false;
  return true;
}

}  // namespace

// Returns true when the slot is new or its native handle differs from the recorded one. A change
// of offset alone returns false and only raises dynamicOffsetsStale_, in line with equal(), which
// ignores offsets.
template <class List>
bool zuPipelineCreateInfo::bindConstantBuffer(List& list, uint32_t slot, zuBuffer* buffer, bool isDynamic,
                                              int32_t offset) {
  // Nothing to bind: the slot keeps what it has (a null object has no handle to bind).
  if (!buffer) return false;
  const uint64_t handle = reinterpret_cast<uintptr_t>(buffer->getNativeHandle());
  for (zuConstantBufferBinding& curs : list) {
    if (curs.slot != slot) continue;
    // A slot keeps the dynamic flag it was first bound with. dynamicOffsets_ gains one element
    // when a dynamic entry is inserted, so flipping the flag later would leave that array with the
    // wrong length.
    if (curs.isDynamic != isDynamic) {
      zuAssertionFailure("curs.isDynamic == isDynamic", __FILE__, __LINE__);
      return false;
    }
    // Runs before the handle test below, because rebinding the same buffer at a new offset must
    // still record the offset.
    if (curs.offset != offset) {
      curs.offset = offset;
      dynamicOffsetsStale_ = true;
    }
    if (handle == curs.handle) return false;
    // The same buffer object can arrive with a new native handle; then only the recorded handle is
    // replaced.
    if (buffer != curs.buffer.get()) curs.buffer.reset(buffer);
    curs.handle = handle;
    return true;
  }
  // Finds the first entry whose slot is not lower: with slots 0 and 3 present, slot 2 goes in at
  // index 1. getDynamicOffsets() needs this order to emit offsets by ascending slot.
  size_t at = 0;
  while (at < list.size() && list[at].slot < slot) ++at;
  zuConstantBufferBinding entry;
  entry.slot = slot;
  entry.buffer.reset(buffer);
  entry.handle = handle;
  entry.offset = offset;
  entry.isDynamic = isDynamic;
  list.insert(at, std::move(entry));
  if (isDynamic) {
    // The push only makes room, and its position may not match the sorted list. Binding slot 2 at
    // 512 and then slot 0 at 256 gives {512, 256} here; the stale flag makes getDynamicOffsets()
    // rewrite it as {256, 512}.
    dynamicOffsetsStale_ = true;
    dynamicOffsets_.push_back(uint32_t(offset));
  }
  return true;
}

// A rebind overwrites the slot's entry and a new slot goes to the end, so the list is in
// first-bind order, not slot order. Null is refused and leaves the slot as it was.
template <class List>
bool zuPipelineCreateInfo::bindResource(List& list, uint32_t slot, zuDeviceResource* resource, int32_t tag) {
  if (!resource) return false;
  const zuDeviceResource::Range range = resource->range();
  const uint64_t handle = handleOf(resource), serial = serialOf(resource);
  for (zuShaderResourceBinding& curs : list) {
    if (curs.slot != slot) continue;
    // The pointer alone is not enough: the same object may have a new handle, serial or range
    // since the last bind, and each of these has to count as a change.
    if (curs.resource.get() == resource && curs.handle == handle && curs.serial == serial && curs.tag == tag &&
        sameRange(curs.range, range))
      return false;
    if (curs.resource.get() != resource) curs.resource.reset(resource);
    curs.tag = tag;
    curs.range = range;
    curs.handle = handle;
    curs.serial = serial;
    return true;
  }
  zuShaderResourceBinding entry;
  entry.slot = slot;
  entry.tag = tag;
  entry.resource.reset(resource);
  entry.range = range;
  entry.handle = handle;
  entry.serial = serial;
  list.push_back(std::move(entry));
  return true;
}

// Works like bindResource() without a tag, on the single list uav_. A null resource returns false
// and does not unbind the slot.
bool zuPipelineCreateInfo::setComputeUnorderedAccess(uint32_t slot, zuDeviceResource* resource) {
  if (!resource) return false;
  const zuDeviceResource::Range range = resource->range();
  const uint64_t handle = handleOf(resource), serial = serialOf(resource);
  for (zuUnorderedAccessBinding& curs : uav_) {
    if (curs.slot != slot) continue;
    if (curs.resource.get() == resource && curs.handle == handle && curs.serial == serial &&
        sameRange(curs.range, range))
      return false;
    if (curs.resource.get() != resource) curs.resource.reset(resource);
    curs.range = range;
    curs.handle = handle;
    curs.serial = serial;
    return true;
  }
  zuUnorderedAccessBinding entry;
  entry.slot = slot;
  entry.resource.reset(resource);
  entry.handle = handle;
  entry.serial = serial;
  entry.range = range;
  uav_.push_back(std::move(entry));
  return true;
}

// Unlike the other binds, this one stores null as given, so a null sampler replaces the previous
// one, and the caller is not told whether anything changed.
template <class List>
void zuPipelineCreateInfo::bindSampler(List& list, uint32_t slot, zuSampler* sampler) {
  for (zuSamplerBinding& curs : list)
    if (curs.slot == slot) {
      curs.sampler = sampler;
      return;
    }
  list.push_back({slot, sampler});
}

// An offset passed with isDynamic false is stored in the entry but skipped by getDynamicOffsets().
bool zuPipelineCreateInfo::setVertexConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset) {
  return bindConstantBuffer(cbVertex_, slot, buffer, isDynamic, offset);
}
bool zuPipelineCreateInfo::setHullConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset) {
  return bindConstantBuffer(cbHull_, slot, buffer, isDynamic, offset);
}
bool zuPipelineCreateInfo::setDomainConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset) {
  return bindConstantBuffer(cbDomain_, slot, buffer, isDynamic, offset);
}
bool zuPipelineCreateInfo::setPixelConstantBuffer(uint32_t slot, zuBuffer* buffer, bool isDynamic, int32_t offset) {
  return bindConstantBuffer(cbPixel_, slot, buffer, isDynamic, offset);
}
// Geometry and compute buffers are bound as non-dynamic at offset 0, which is why
// getDynamicOffsets() can leave both stages out of its walk.
bool zuPipelineCreateInfo::setGeometryConstantBuffer(uint32_t slot, zuBuffer* buffer) {
  return bindConstantBuffer(cbGeometry_, slot, buffer, false, 0);
}
bool zuPipelineCreateInfo::setComputeConstantBuffer(uint32_t slot, zuBuffer* buffer) {
  return bindConstantBuffer(cbCompute_, slot, buffer, false, 0);
}
bool zuPipelineCreateInfo::setVertexTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag) {
  return bindResource(srVertex_, slot, resource, tag);
}
bool zuPipelineCreateInfo::setDomainTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag) {
  return bindResource(srDomain_, slot, resource, tag);
}
bool zuPipelineCreateInfo::setPixelTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag) {
  return bindResource(srPixel_, slot, resource, tag);
}
bool zuPipelineCreateInfo::setComputeTexture(uint32_t slot, zuDeviceResource* resource, int32_t tag) {
  return bindResource(srCompute_, slot, resource, tag);
}
void zuPipelineCreateInfo::setVertexSampler(uint32_t slot, zuSampler* sampler) { bindSampler(smVertex_, slot, sampler); }
void zuPipelineCreateInfo::setDomainSampler(uint32_t slot, zuSampler* sampler) { bindSampler(smDomain_, slot, sampler); }
void zuPipelineCreateInfo::setPixelSampler(uint32_t slot, zuSampler* sampler) { bindSampler(smPixel_, slot, sampler); }
void zuPipelineCreateInfo::setComputeSampler(uint32_t slot, zuSampler* sampler) { bindSampler(smCompute_, slot, sampler); }

// The compute list is served by the default branch, which also catches any stage value not listed.
// The other per-stage getters follow the same pattern.
uint32_t zuPipelineCreateInfo::getConstantBufferCount(zuStage stage) const {
  switch (stage) {
    case zuSTAGE_VERTEX: return uint32_t(cbVertex_.size());
    case zuSTAGE_HULL: return uint32_t(cbHull_.size());
    case zuSTAGE_DOMAIN: return uint32_t(cbDomain_.size());
    case zuSTAGE_GEOMETRY: return uint32_t(cbGeometry_.size());
    case zuSTAGE_PIXEL: return uint32_t(cbPixel_.size());
    default: return uint32_t(cbCompute_.size());
  }
}

// The index counts entries, not slots: with slots 0 and 3 bound, index 1 is slot 3. It must be
// below getConstantBufferCount() for the same stage, and binding a lower slot later shifts the
// entries behind it.
const zuConstantBufferBinding& zuPipelineCreateInfo::getConstantBufferBinding(zuStage stage, uint32_t index) const {
  switch (stage) {
    case zuSTAGE_VERTEX: return cbVertex_[index];
    case zuSTAGE_HULL: return cbHull_[index];
    case zuSTAGE_DOMAIN: return cbDomain_[index];
    case zuSTAGE_GEOMETRY: return cbGeometry_[index];
    case zuSTAGE_PIXEL: return cbPixel_[index];
    default: return cbCompute_[index];
  }
}

uint32_t zuPipelineCreateInfo::getTextureCount(zuStage stage) const {
  switch (stage) {
    case zuSTAGE_VERTEX: return uint32_t(srVertex_.size());
    case zuSTAGE_HULL: return uint32_t(srHull_.size());
    case zuSTAGE_DOMAIN: return uint32_t(srDomain_.size());
    case zuSTAGE_GEOMETRY: return uint32_t(srGeometry_.size());
    case zuSTAGE_PIXEL: return uint32_t(srPixel_.size());
    default: return uint32_t(srCompute_.size());
  }
}

// Entries come in first-bind order, so after binding slot 5 and then slot 1, index 0 is slot 5.
// Read the slot from the entry instead of deriving it from the index.
const zuShaderResourceBinding& zuPipelineCreateInfo::getTextureBinding(zuStage stage, uint32_t index) const {
  switch (stage) {
    case zuSTAGE_VERTEX: return srVertex_[index];
    case zuSTAGE_HULL: return srHull_[index];
    case zuSTAGE_DOMAIN: return srDomain_[index];
    case zuSTAGE_GEOMETRY: return srGeometry_[index];
    case zuSTAGE_PIXEL: return srPixel_[index];
    default: return srCompute_[index];
  }
}

uint32_t zuPipelineCreateInfo::getSamplerCount(zuStage stage) const {
  switch (stage) {
    case zuSTAGE_VERTEX: return uint32_t(smVertex_.size());
    case zuSTAGE_HULL: return uint32_t(smHull_.size());
    case zuSTAGE_DOMAIN: return uint32_t(smDomain_.size());
    case zuSTAGE_GEOMETRY: return uint32_t(smGeometry_.size());
    case zuSTAGE_PIXEL: return uint32_t(smPixel_.size());
    default: return uint32_t(smCompute_.size());
  }
}

// The index must be below getSamplerCount() for the same stage; samplers too sit in first-bind
// order.
const zuSamplerBinding& zuPipelineCreateInfo::getSamplerBinding(zuStage stage, uint32_t index) const {
  switch (stage) {
    case zuSTAGE_VERTEX: return smVertex_[index];
    case zuSTAGE_HULL: return smHull_[index];
    case zuSTAGE_DOMAIN: return smDomain_[index];
    case zuSTAGE_GEOMETRY: return smGeometry_[index];
    case zuSTAGE_PIXEL: return smPixel_[index];
    default: return smCompute_[index];
  }
}

// Hands out a pointer into dynamicOffsets_, not a copy, so use it before the next bind, which may
// grow the array. Without dynamic buffers the count is 0 and the pointer is null.
void zuPipelineCreateInfo::getDynamicOffsets(int32_t* count, const uint32_t** offsets) {
  if (dynamicOffsetsStale_) {
    size_t next = 0;
    // This order fixes the layout of the array: by stage as listed, then by ascending slot. Vertex
    // slot 1 at 64 and pixel slot 0 at 256 give {64, 256}, whichever was bound first.
    for (zuStage stage : {zuSTAGE_VERTEX, zuSTAGE_HULL, zuSTAGE_DOMAIN, zuSTAGE_PIXEL})
      for (uint32_t i = 0; i < getConstantBufferCount(stage); ++i) {
        const zuConstantBufferBinding& entry = getConstantBufferBinding(stage, i);
        // next advances only for dynamic entries, so the others leave no gap, and the size test
        // keeps the write inside the array.
        if (entry.isDynamic && next < dynamicOffsets_.size()) dynamicOffsets_[next++] = uint32_t(entry.offset);
      }
    dynamicOffsetsStale_ = false;
  }
  *count = int32_t(dynamicOffsets_.size());
  *offsets = dynamicOffsets_.empty() ? nullptr : dynamicOffsets_.data();
}

// Looks only at values recorded at bind time and does not ask the live objects for their current
// handles. Objects that differ just in constant-buffer offsets compare equal.
bool zuPipelineCreateInfo::equalBindings(const zuPipelineCreateInfo& o) const {
  return equalLists(cbVertex_, o.cbVertex_) && equalLists(cbHull_, o.cbHull_) && equalLists(cbDomain_, o.cbDomain_) &&
         equalLists(cbGeometry_, o.cbGeometry_) && equalLists(cbPixel_, o.cbPixel_) &&
         equalLists(cbCompute_, o.cbCompute_) && equalLists(srVertex_, o.srVertex_) &&
         equalLists(srHull_, o.srHull_) && equalLists(srDomain_, o.srDomain_) &&
         equalLists(srGeometry_, o.srGeometry_) && equalLists(srPixel_, o.srPixel_) &&
         equalLists(srCompute_, o.srCompute_) && equalLists(uav_, o.uav_) && equalLists(smVertex_, o.smVertex_) &&
         equalLists(smHull_, o.smHull_) && equalLists(smDomain_, o.smDomain_) &&
         equalLists(smGeometry_, o.smGeometry_) && equalLists(smPixel_, o.smPixel_) &&
         equalLists(smCompute_, o.smCompute_);
}

// Appends to out without clearing it: constant buffers first, then textures, then unordered-access
// entries. A resource bound in two places is added once per binding, and samplers are not
// collected.
void zuPipelineCreateInfo::collectResources(zuResourceReferences& out) const {
  for (uint32_t stage = 0; stage < zuSTAGE_COUNT; ++stage)
    for (uint32_t i = 0; i < getConstantBufferCount(zuStage(stage)); ++i)
      if (zuBuffer* buffer = getConstantBufferBinding(zuStage(stage), i).buffer.get()) out.emplace_back(buffer);
  for (uint32_t stage = 0; stage < zuSTAGE_COUNT; ++stage)
    for (uint32_t i = 0; i < getTextureCount(zuStage(stage)); ++i)
      if (zuDeviceResource* resource = getTextureBinding(zuStage(stage), i).resource.get()) out.emplace_back(resource);
  for (const zuUnorderedAccessBinding& entry : uav_)
    if (entry.resource) out.emplace_back(entry.resource.get());
}
