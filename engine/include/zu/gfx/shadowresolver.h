#pragma once

// The sun's shadow resolve (task slot 31): for every pixel of the G-buffer the cascaded shadow map is
// looked up with one of six filters (hard edge, silhouette, PCF, ESM, VSM, EVSM) and the lit factor
// written into "SS Shadow Target" (holder target 7), which the deferred lighting reads. While shadows
// are off the target is kept cleared to fully lit, once. A filter type outside 0-5 counts as shadows
// off (one line when the type is set to it). The debug views 22 and 24 first clear G-buffer
// attachments 2 and 0.

#include <cstdint>
#include <memory>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/toolkittask.h"

class zuPipeline;

class zuShadowResolver final : public zuToolkitTask {
public:
  static constexpr int32_t kFilterCount = 6;
  // The holder's pixel shaders "shadow" ... "shadow_evsm", in filter order.
  static constexpr int32_t kFirstPixelShader = 60;
  // The shadow image at t8: the depth array (holder texture 6) or the moment maps (5).
  static constexpr int32_t kShadowImageSlot = 8;
  // The PCF block (holder constant buffer 2): 1024 float4 taps, then the tap count.
  static constexpr uint32_t kPcfTapCapacity = 1024;
  static constexpr uint32_t kPcfBlockSize = kPcfTapCapacity * 16 + 4;

  zuShadowResolver();
  ~zuShadowResolver() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Resolves into the holder's target 7 (`destination` is not used).
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // What the pass sets before each render.
  void setEnabled(bool on) { enabled_ = on; }
  void setShadowType(int32_t type);
  void setViewKind(int32_t kind) { viewKind_ = kind; }
  // Marks the PCF table for rebuilding when the power moves by more than 0.0001.
  void setPcfPower(float power);

  bool enabled() const { return enabled_; }
  int32_t shadowType() const { return shadowType_; }
  int32_t viewKind() const { return viewKind_; }
  bool pcfDirty() const { return pcfDirty_; }
  bool targetWritten() const { return targetWritten_; }
  float pcfPower() const { return pcfPower_; }
  zuPipeline* pipeline(int32_t filter) const;
  // The CPU copy of the PCF block as last built.
  const uint8_t* pcfBlock() const { return pcfParams_.get(); }

  // The PCF table of a power into `block` (kPcfBlockSize bytes): n x n Hammersley taps centred on 0,
  // n = trunc(min(2^max(power, 0) + (5 when power <= 1, else 8), 32)); returns the tap count.
  static uint32_t buildPcfTable(float power, uint8_t* block);

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipelines_[kFilterCount];
  bool enabled_ = false;
  bool targetWritten_ = true;
  bool pcfDirty_ = true;
  float pcfPower_ = 0.0f;
  int32_t shadowType_ = 2;
  std::unique_ptr<uint8_t[]> pcfParams_;
  int32_t viewKind_ = 0;
};
