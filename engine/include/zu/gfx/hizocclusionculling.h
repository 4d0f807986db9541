#pragma once

// GPU occlusion culling (task slot 23): one bounding sphere per draw tested against the Hi-Z pyramid
// ("Current HiZ", holder texture 3) in a compute program; the indirect-argument record (20 bytes at
// 20 x i in a raw buffer: index count, instance count, start index, base vertex, start instance) of
// every sphere found hidden gets its first three words zeroed, so the draw draws nothing. A sphere
// that reaches the near plane stays visible.
//
// The task holds a counted reference to the pass's indirect-argument buffer; when the pass replaces
// that buffer to grow it, it hands the task the new one (`setIndirectBuffer`, rebinding u2).

#include <cstdint>
#include <vector>

#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/toolkittask.h"

class zuBuffer;
class zuConstantBuffer;
class zuPipeline;

class zuHiZOcclusionCulling final : public zuToolkitTask, public zuHiZCullingInputs {
public:
  static constexpr int32_t kComputeShader = 2;   // "occlusion_culling"
  static constexpr int32_t kHiZ = 3;             // holder texture
  static constexpr uint32_t kBlockSize = 160, kGroupSize = 64, kSphereStep = 1024, kRecordSize = 20;
  // The block by float: the pyramid's size, (levels - 1, count), the view, the projection.
  enum BlockOffset : uint32_t { kScreenSize = 0, kParam = 4, kView = 8, kProjection = 24 };

  // The sphere capacity `count` asks for: at least 1024, a multiple of 1024.
  static uint32_t capacityFor(uint32_t count);
  // Groups of 64 covering `count` (rounded up, at most 0xFFFF).
  static uint32_t groupCount(uint32_t count);

  explicit zuHiZOcclusionCulling(zuBuffer* indirectArguments);
  ~zuHiZOcclusionCulling() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Uploads the spheres and dispatches the test (`destination` is not used); nothing without spheres.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // Sets the count and answers the CPU sphere array (centre x, y, z and radius a sphere, world
  // space) the caller fills with `count` spheres; the buffers are kept while they hold the capacity.
  float* reserve(zuDevice* device, uint32_t count);
  // zuHiZCullingInputs: the view and the projection (transposed, as the shaders read them).
  void setMatrices(const float view[16], const float projection[16]) override;
  // The pass's new indirect-argument buffer after it grew (one reference held; rebinds u2).
  void setIndirectBuffer(zuBuffer* buffer);

  zuBuffer* indirectBuffer() const { return indirectBufferRef_.get(); }
  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  const float* block() const { return cb_.data(); }
  zuPipeline* pipeline() const { return pipeline_.get(); }
  uint32_t lastGroupCount() const { return lastGroups_; }

private:
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuGrab<zuConstantBuffer> constantBuffer_;
  std::vector<float> cb_;
  zuGrab<zuBuffer> sphereBuffer_;
  std::vector<float> spheres_;
  uint32_t count_ = 0, capacity_ = 0;
  zuGrab<zuBuffer> indirectBufferRef_;
  zuTexture* hiZ_ = nullptr;
  zuRenderStateSet* stateSets_ = nullptr;
  uint32_t lastGroups_ = 0;
};
